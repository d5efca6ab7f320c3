// Residues modulo a prime p = 2^61 - c. Since 2^61 = c (mod p), a number's
// bits above the 61st fold back onto its low bits by one multiply (none for
// c = 1) and one addition.
#include "residue.h"
#include <cassert>
#include <cstring>

namespace {

using u128 = unsigned __int128;
constexpr uint64_t LOW_61_BITS = (1ull << 61) - 1;

// x mod (2^61 - 1) for x < 2^122; partial(x), for the same x, is only
// congruent to it and below 2^62, a fold shorter on a chain of them.
struct MersenneFold {
    uint64_t partial(u128 x) const
    {
        return ((uint64_t)x & LOW_61_BITS) + (uint64_t)(x >> 61);
    }
    uint64_t operator()(u128 x) const
    {
        uint64_t folded = partial(x);                       // < 2^62
        folded = (folded & LOW_61_BITS) + (folded >> 61);  // <= p
        return folded >= RESIDUE_PRIME ? folded - RESIDUE_PRIME : folded;
    }
};

// x mod (2^61 - c) for x < 2^122 and c < 2^32: each fold takes 28 bits or
// more off until x is near 2^61, and x < 2^61 after at most five folds.
// partial(x), for x < 2^116, is congruent to x and below 2^62 after two.
struct PseudoMersenneFold {
    uint64_t c;
    uint64_t partial(u128 x) const
    {
        x = (x >> 61) * c + (x & LOW_61_BITS);  // < 2^87 + 2^61
        return (uint64_t)((x >> 61) * c + (x & LOW_61_BITS));
    }
    uint64_t operator()(u128 x) const
    {
        while (x >> 61)
            x = (x >> 61) * c + (x & LOW_61_BITS);
        const uint64_t folded = (uint64_t)x, p = (1ull << 61) - c;
        return folded >= p ? folded - p : folded;
    }
};

// Eight characters as they lie in memory, less '0' in each byte: each byte
// is its digit's value where the character is a digit. The first character
// lands in the lowest byte.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "eight_values reads a little-endian word");
inline uint64_t eight_values(const char *digits)
{
    uint64_t word;
    memcpy(&word, digits, 8);
    return word - 0x3030303030303030ull;
}

// Bit 7 of a byte is set where that byte of eight_values was no digit: a
// value of 10 or more sets it in value + 0x76, one that wrapped below '0'
// or came from a byte of 0x80 and above sets it in value itself. A borrow or
// carry crosses into the next byte only from a byte that is set already,
// so no byte is set wrongly or missed while all below it are digits. The
// flags are gathered unmasked; NOT_DIGIT_BITS picks them out at the end.
inline uint64_t non_digit_flags(uint64_t values)
{
    return values | (values + 0x7676767676767676ull);
}
constexpr uint64_t NOT_DIGIT_BITS = 0x8080808080808080ull;

// The value of eight digits from eight_values: each step joins
// neighbouring groups inside one 64-bit word (pairs, then quadruples by two
// multiplies at once).
inline uint64_t eight_digits(uint64_t word)
{
    word = word * 10 + (word >> 8);  // byte 2i: the pair 10 d(2i) + d(2i+1)
    const uint64_t pairs = 0x000000FF000000FFull;
    word = ((word & pairs) * (100 + (1000000ull << 32)) +
            ((word >> 16) & pairs) * (1 + (10000ull << 32))) >> 32;
    return word;
}

constexpr uint64_t TEN_TO_8 = 100000000ull;
constexpr uint64_t TEN_TO_16 = TEN_TO_8 * TEN_TO_8;

template <class Fold>
DigitsResidue read_residue(const char *digits, uint32_t length, Fold reduce)
{
    // The first length mod 16 digits one at a time, then sixteen a step,
    // each step's fold partial: r 10^16 + (a 16-digit group) < 2^62 2^54.
    // Bytes that are no digits give other values, still inside that bound:
    // a head below 2^55, eight_digits below 2^32.
    uint64_t r = 0, flags = 0;
    const char *const groups = digits + length % 16, *const end = digits + length;
    for (; digits < groups; digits++) {
        const uint64_t value = (unsigned char)(*digits - '0');
        flags |= non_digit_flags(value);
        r = r * 10 + value;  // below 10^15 for digits
    }
    for (; digits < end; digits += 16) {
        const uint64_t high = eight_values(digits), low = eight_values(digits + 8);
        flags |= non_digit_flags(high) | non_digit_flags(low);
        const uint64_t group = eight_digits(high) * TEN_TO_8 + eight_digits(low);
        r = reduce.partial((u128)r * TEN_TO_16 + group);
    }
    return {reduce(r), (flags & NOT_DIGIT_BITS) == 0};
}

uint64_t power_modulo(uint64_t base, uint64_t exponent, uint64_t n)
{
    uint64_t result = 1 % n;
    for (base %= n; exponent != 0; exponent >>= 1) {
        if (exponent & 1)
            result = (uint64_t)((u128)result * base % n);
        base = (uint64_t)((u128)base * base % n);
    }
    return result;
}

// Miller-Rabin with the first twelve primes as witnesses, which decides
// every n below 3.3 * 10^24.
bool is_prime(uint64_t n)
{
    const uint64_t witnesses[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    for (uint64_t a : witnesses)
        if (n % a == 0)
            return n == a;
    uint64_t odd = n - 1;
    int twos = 0;
    for (; odd % 2 == 0; odd /= 2)
        twos++;
    for (uint64_t a : witnesses) {
        uint64_t x = power_modulo(a, odd, n);
        if (x == 1 || x == n - 1)
            continue;
        bool composite = true;
        for (int i = 1; i < twos && composite; i++) {
            x = (uint64_t)((u128)x * x % n);
            composite = x != n - 1;
        }
        if (composite)
            return false;
    }
    return true;
}

}  // namespace

DigitsResidue digits_residue(const char *digits, uint32_t length, ResidueModulus modulus)
{
    if (modulus.c == 1)
        return read_residue(digits, length, MersenneFold{});
    return read_residue(digits, length, PseudoMersenneFold{modulus.c});
}

uint64_t residue_product(uint64_t a, uint64_t b, ResidueModulus modulus)
{
    if (modulus.c == 1)
        return MersenneFold{}((u128)a * b);
    return PseudoMersenneFold{modulus.c}((u128)a * b);
}

uint64_t residue_power(uint64_t base, uint64_t exponent, ResidueModulus modulus)
{
    uint64_t result = 1;
    for (; exponent != 0; exponent >>= 1) {
        if (exponent & 1)
            result = residue_product(result, base, modulus);
        base = residue_product(base, base, modulus);
    }
    return result;
}

ResidueModulus modulus_for_base(const char *digits, uint32_t length)
{
    uint32_t zeros = 0;
    while (zeros < length && digits[zeros] == '0')
        zeros++;
    if (zeros == length)
        return MERSENNE_61;
    // A value below 10^12978189 < 2^(2^26) has fewer than 2^26 / 60 (1.2
    // million) prime factors above 2^60, and there are about 10^8 primes
    // 2^61 - c with c < 2^32: the search ends long before c could reach 2^32.
    for (ResidueModulus modulus = MERSENNE_61;; modulus.c += 2) {
        assert(modulus.c < (1ull << 32));
        if (is_prime(modulus.prime()) && digits_residue(digits, length, modulus).residue != 0)
            return modulus;
    }
}

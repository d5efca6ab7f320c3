// Residues modulo 2^61 - 1. Since 2^61 = 1 (mod p), a number's bits above the
// 61st fold back onto its low bits by one shift and one addition.
#include "residue.h"
#include <cstring>

namespace {

using u128 = unsigned __int128;

// x mod p for x < 2^122.
inline uint64_t reduce(u128 x)
{
    uint64_t folded = ((uint64_t)x & RESIDUE_PRIME) + (uint64_t)(x >> 61);  // < 2^62
    folded = (folded & RESIDUE_PRIME) + (folded >> 61);                     // <= p
    return folded >= RESIDUE_PRIME ? folded - RESIDUE_PRIME : folded;
}

// The value of eight digit characters: each step joins neighbouring groups
// inside one 64-bit word (pairs, then quadruples by two multiplies at once).
// The first character must land in the word's lowest byte.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "eight_digits reads a little-endian word");
inline uint64_t eight_digits(const char *digits)
{
    uint64_t word;
    memcpy(&word, digits, 8);
    word -= 0x3030303030303030ull;
    word = word * 10 + (word >> 8);  // byte 2i: the pair 10 d(2i) + d(2i+1)
    const uint64_t pairs = 0x000000FF000000FFull;
    word = ((word & pairs) * (100 + (1000000ull << 32)) +
            ((word >> 16) & pairs) * (1 + (10000ull << 32))) >> 32;
    return word;
}

constexpr uint64_t TEN_TO_8 = 100000000ull;
constexpr uint64_t TEN_TO_16 = TEN_TO_8 * TEN_TO_8;

}  // namespace

uint64_t digits_residue(const char *digits, uint32_t length)
{
    // The first length mod 16 digits one at a time, then sixteen a step:
    // r 10^16 + (a 16-digit group) < 2^61 2^54.
    uint64_t r = 0;
    uint32_t i = 0;
    for (; i < length % 16; i++)
        r = r * 10 + (uint64_t)(digits[i] - '0');  // below 10^15
    for (; i < length; i += 16) {
        const uint64_t group = eight_digits(digits + i) * TEN_TO_8 + eight_digits(digits + i + 8);
        r = reduce((u128)r * TEN_TO_16 + group);
    }
    return reduce(r);
}

uint64_t residue_product(uint64_t a, uint64_t b)
{
    return reduce((u128)a * b);
}

uint64_t residue_power(uint64_t base, uint64_t exponent)
{
    uint64_t result = 1;
    for (; exponent != 0; exponent >>= 1) {
        if (exponent & 1)
            result = residue_product(result, base);
        base = residue_product(base, base);
    }
    return result;
}

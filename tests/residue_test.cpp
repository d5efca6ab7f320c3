// Residues modulo 2^61 - c against GMP: the check is only as good as them.
#include <gtest/gtest.h>
#include <gmp.h>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>
#include "random_digits.h"
#include "residue.h"

namespace {

// 2^61 - 1, the next primes below it, and the last prime with c below 2^32.
const ResidueModulus MODULI[] = {MERSENNE_61, {31}, {45}, {229}, {4294967281}};

// The residues of digits modulo each of moduli, the digits read once.
std::vector<uint64_t> gmp_residues(const std::string &digits, const std::vector<ResidueModulus> &moduli)
{
    mpz_t value, prime, residue;
    mpz_inits(value, prime, residue, nullptr);
    mpz_set_str(value, digits.empty() ? "0" : digits.c_str(), 10);
    std::vector<uint64_t> residues;
    for (ResidueModulus modulus : moduli) {
        mpz_set_ui(prime, modulus.prime());
        mpz_mod(residue, value, prime);
        residues.push_back(mpz_get_ui(residue));
    }
    mpz_clears(value, prime, residue, nullptr);
    return residues;
}

uint64_t gmp_residue(const std::string &digits)
{
    return gmp_residues(digits, {MERSENNE_61})[0];
}

TEST(Residue, DigitStringsOfEveryKind)
{
    std::vector<std::string> strings = {"", "0", "00000000000000000000", "2305843009213693951",
                                        "2305843009213693952", "4611686018427387902"};
    for (uint32_t length = 0; length <= 300; length++)  // every head before the 16-digit groups
        for (Digits kind : {Digits::uniform, Digits::leading_zeros, Digits::nines_and_zeros})
            strings.push_back(random_digits(length, kind));
    for (uint32_t length : {1023u, 1024u, 1025u, 65535u, 65536u, 65537u})
        strings.push_back(std::string(length, '9'));
    strings.push_back(random_digits(12978189));
    strings.push_back(std::string(12978189, '9'));
    for (const std::string &digits : strings) {
        const DigitsResidue read = digits_residue(digits.data(), (uint32_t)digits.size());
        ASSERT_TRUE(read.all_digits) << digits.size() << " digits (seed " << test_seed() << ")";
        ASSERT_EQ(read.residue, gmp_residue(digits))
            << digits.size() << " digits: " << digits.substr(0, 40) << " (seed " << test_seed() << ")";
    }
    // Every seventh string, and the two longest, whose nines make the
    // largest groups on the longest chain of folds.
    const std::vector<ResidueModulus> moduli(std::begin(MODULI), std::end(MODULI));
    for (size_t i = 0; i < strings.size(); i++) {
        if (i % 7 != 0 && i + 2 < strings.size())
            continue;
        const std::vector<uint64_t> expected = gmp_residues(strings[i], moduli);
        for (size_t m = 0; m < moduli.size(); m++)
            ASSERT_EQ(digits_residue(strings[i].data(), (uint32_t)strings[i].size(), moduli[m]).residue,
                      expected[m])
                << "2^61 - " << moduli[m].c << ", " << strings[i].size() << " digits (seed " << test_seed() << ")";
    }
}

// A text is proved digits only if every byte is '0'..'9'. The reader tests
// eight bytes at once after the first length mod 16 one at a time, so a
// byte just outside ('/' and ':', which a carry fault leaves as "digits" -1
// and 10) must be seen at every place in a word and in the head, whatever
// its neighbours borrow or carry; so must every other byte value.
TEST(Residue, AByteThatIsNoDigitIsSeenAtEveryPosition)
{
    for (uint32_t length : {47u, 32u, 15u, 1u})  // head and two groups; groups only; head only
        for (char neighbours : {'0', '9'})
            for (uint32_t position = 0; position < length; position++)
                for (int byte = 0; byte < 256; byte++) {
                    std::string text(length, neighbours);
                    text[position] = (char)byte;
                    const bool digit = byte >= '0' && byte <= '9';
                    const DigitsResidue read = digits_residue(text.data(), length);
                    ASSERT_EQ(read.all_digits, digit)
                        << "byte " << byte << " at " << position << " of " << length << " among " << neighbours;
                    if (digit) {
                        ASSERT_EQ(read.residue, gmp_residue(text));
                    }
                }
}

TEST(Residue, OnlyDigitsWithTheExpectedValueProveIt)
{
    const uint64_t twelve = gmp_residue("12");
    EXPECT_TRUE(digits_residue("12", 2).proves(twelve));
    EXPECT_FALSE(digits_residue("13", 2).proves(twelve));
    // '<' counts as 12: 0 x 10 + 12, the value of 12 with its carry left in
    // place.
    EXPECT_EQ(digits_residue("0<", 2).residue, twelve);
    EXPECT_FALSE(digits_residue("0<", 2).proves(twelve));
}

TEST(Residue, ProductsAndPowers)
{
    mpz_t prime, base, power;
    mpz_inits(prime, base, power, nullptr);
    auto &random = test_random();
    for (ResidueModulus modulus : MODULI) {
        const uint64_t p = modulus.prime();
        mpz_set_ui(prime, p);
        for (int trial = 0; trial < 2000; trial++) {
            const uint64_t a = random() % p, b = trial < 10 ? p - 1 - trial : random() % p;
            const uint64_t exponent = trial % 3 == 0 ? (uint64_t)trial : random() % (1ull << 31);
            mpz_set_ui(base, a);
            mpz_mul_ui(power, base, b);
            mpz_mod(power, power, prime);
            ASSERT_EQ(residue_product(a, b, modulus), mpz_get_ui(power)) << a << " x " << b << " mod " << p;
            mpz_powm_ui(power, base, exponent, prime);
            ASSERT_EQ(residue_power(a, exponent, modulus), mpz_get_ui(power)) << a << " ^ " << exponent << " mod " << p;
        }
    }
    mpz_clears(prime, base, power, nullptr);
}

// A power run's modulus: the first prime 2^61 - c, from c = 1 downwards, that
// leaves Number a non-zero residue.
struct BaseModulusCase {
    std::vector<uint64_t> factors;  // of Number, beside 7
    uint64_t c;
    const char *why;
};

TEST(Residue, ThePowerRunsModulusLeavesNumberANonZeroResidue)
{
    const uint64_t two_61 = 1ull << 61;
    const BaseModulusCase cases[] = {
        {{}, 1, "an ordinary Number"},
        {{two_61 - 1}, 31, "a multiple of 2^61 - 1"},
        {{two_61 - 1, two_61 - 31, two_61 - 45}, 229, "a multiple of the first three primes"},
        {{two_61 - 31}, 1, "a multiple of a later prime only"},
        {{two_61 - 33}, 1, "2^61 - 33 is no prime"},
    };
    mpz_t number;
    mpz_init(number);
    for (const BaseModulusCase &row : cases) {
        mpz_set_ui(number, 7);
        for (uint64_t factor : row.factors)
            mpz_mul_ui(number, number, factor);
        char *text = mpz_get_str(nullptr, 10, number);
        const std::string digits = text;
        free(text);
        EXPECT_EQ(modulus_for_base(digits.data(), (uint32_t)digits.size()).c, row.c) << row.why;
    }
    mpz_clear(number);
    // Value 0: every residue is 0, and every product by it too.
    EXPECT_EQ(modulus_for_base("000", 3).c, 1u);
}

}  // namespace

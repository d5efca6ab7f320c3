// Residues modulo 2^61 - c against GMP: the check is only as good as them.
#include <gtest/gtest.h>
#include <gmp.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "random_digits.h"
#include "residue.h"

namespace {

// 2^61 - 1, the next primes below it, and the last prime with c below 2^32.
const ResidueModulus MODULI[] = {MERSENNE_61, {31}, {45}, {229}, {4294967281}};

uint64_t gmp_residue(const std::string &digits, ResidueModulus modulus = MERSENNE_61)
{
    mpz_t value, prime;
    mpz_inits(value, prime, nullptr);
    mpz_set_str(value, digits.empty() ? "0" : digits.c_str(), 10);
    mpz_set_ui(prime, modulus.prime());
    mpz_mod(value, value, prime);
    const uint64_t residue = mpz_get_ui(value);
    mpz_clears(value, prime, nullptr);
    return residue;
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
    for (const std::string &digits : strings)
        ASSERT_EQ(digits_residue(digits.data(), (uint32_t)digits.size()), gmp_residue(digits))
            << digits.size() << " digits: " << digits.substr(0, 40) << " (seed " << test_seed() << ")";
    for (ResidueModulus modulus : MODULI)
        for (size_t i = 0; i < strings.size(); i += 7)
            ASSERT_EQ(digits_residue(strings[i].data(), (uint32_t)strings[i].size(), modulus),
                      gmp_residue(strings[i], modulus))
                << "2^61 - " << modulus.c << ", " << strings[i].size() << " digits (seed " << test_seed() << ")";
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

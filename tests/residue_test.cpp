// Residues modulo 2^61 - 1 against GMP: the check is only as good as them.
#include <gtest/gtest.h>
#include <gmp.h>
#include <string>
#include "random_digits.h"
#include "residue.h"

namespace {

uint64_t gmp_residue(const std::string &digits)
{
    mpz_t value, prime;
    mpz_inits(value, prime, nullptr);
    mpz_set_str(value, digits.empty() ? "0" : digits.c_str(), 10);
    mpz_set_ui(prime, 1);
    mpz_mul_2exp(prime, prime, 61);
    mpz_sub_ui(prime, prime, 1);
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
}

TEST(Residue, ProductsAndPowers)
{
    mpz_t prime, base, power;
    mpz_inits(prime, base, power, nullptr);
    mpz_set_ui(prime, 1);
    mpz_mul_2exp(prime, prime, 61);
    mpz_sub_ui(prime, prime, 1);
    auto &random = test_random();
    for (int trial = 0; trial < 2000; trial++) {
        const uint64_t a = random() % RESIDUE_PRIME, b = trial < 10 ? RESIDUE_PRIME - 1 - trial : random() % RESIDUE_PRIME;
        const uint64_t exponent = trial % 3 == 0 ? (uint64_t)trial : random() % (1ull << 31);
        mpz_set_ui(base, a);
        mpz_mul_ui(power, base, b);
        mpz_mod(power, power, prime);
        ASSERT_EQ(residue_product(a, b), mpz_get_ui(power)) << a << " x " << b;
        mpz_powm_ui(power, base, exponent, prime);
        ASSERT_EQ(residue_power(a, exponent), mpz_get_ui(power)) << a << " ^ " << exponent;
    }
    mpz_clears(prime, base, power, nullptr);
}

}  // namespace

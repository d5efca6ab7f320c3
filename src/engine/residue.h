// Residues of digit strings modulo a prime p = 2^61 - c: the check of every
// product, by arithmetic that shares nothing with the digit tables or the
// kernels (the processor's own multiply, on 64-bit words).
//
// A product c of a and b is right only if c mod p = (a mod p)(b mod p) mod
// p. A wrong c passes only when it differs from the right one by a multiple
// of p: never for one wrong digit, or any error below p in size (d 10^k is
// no multiple of a prime p > 10), and for a random corruption about once in
// 2.3 * 10^18.
#pragma once
#include <cstdint>

// The prime 2^61 - c; c is odd and below 2^32. 2^61 = c (mod p), so a
// number's bits above the 61st fold back onto its low bits.
struct ResidueModulus {
    uint64_t c;
    constexpr uint64_t prime() const { return (1ull << 61) - c; }
};

// The modulus of every check but a power run's whose Number is a multiple of
// it: c = 1 folds by a shift and an addition alone.
constexpr ResidueModulus MERSENNE_61 = {1};
constexpr uint64_t RESIDUE_PRIME = MERSENNE_61.prime();

// Every result is checked; only a benchmark build that measures what the
// checks cost turns them off (cmake -DQUILBEX_RESULT_CHECK=OFF).
#ifdef QUILBEX_NO_RESULT_CHECK
constexpr bool CHECK_RESULTS = false;
#else
constexpr bool CHECK_RESULTS = true;
#endif

// What the reader found in a text: its value modulo the prime, and whether
// every byte was a digit '0'..'9'. A byte outside them still adds its code
// less '0' as a digit would (':' counts as 10), so a text whose carries went
// wrong can have the right residue: it proves nothing unless all_digits.
struct DigitsResidue {
    uint64_t residue;
    bool all_digits;
    // The text is digits and its value is the expected one.
    bool proves(uint64_t expected) const { return all_digits && residue == expected; }
};

// Reads length characters, most significant first, sixteen at a time, and
// tests each for a digit in the same pass.
DigitsResidue digits_residue(const char *digits, uint32_t length, ResidueModulus modulus = MERSENNE_61);

// (a b) mod p for a, b < p.
uint64_t residue_product(uint64_t a, uint64_t b, ResidueModulus modulus = MERSENNE_61);

// base^exponent mod p, by square and multiply.
uint64_t residue_power(uint64_t base, uint64_t exponent, ResidueModulus modulus = MERSENNE_61);

// The modulus that a power run of these digits (its Number) checks by.
// Products by the base are checked through the final result only, where a
// wrong product's error has been multiplied by Number as often as products
// followed it; modulo a prime that divides Number, that error is 0. So the
// run takes the first of 2^61 - 1 and the primes below it that leaves
// Number a non-zero residue. A Number of value 0 keeps 2^61 - 1: each
// product by it is 0 whatever came before, and the last one is read by the
// final check itself.
ResidueModulus modulus_for_base(const char *digits, uint32_t length);

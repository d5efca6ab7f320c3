// Residues of digit strings modulo the prime p = 2^61 - 1: the check of every
// product, by arithmetic that shares nothing with the digit tables or the
// kernels (the processor's own multiply, on 64-bit words).
//
// A product c of a and b is right only if c mod p = (a mod p)(b mod p) mod
// p. A wrong c passes only when it differs from the right one by a multiple
// of p: never for one wrong digit, or any error below p in size (d 10^k is
// no multiple of the prime p), and for a random corruption about once in
// 2.3 * 10^18.
#pragma once
#include <cstdint>

constexpr uint64_t RESIDUE_PRIME = (1ull << 61) - 1;

// Every result is checked; only a benchmark build that measures what the
// checks cost turns them off (cmake -DQUILBEX_RESULT_CHECK=OFF).
#ifdef QUILBEX_NO_RESULT_CHECK
constexpr bool CHECK_RESULTS = false;
#else
constexpr bool CHECK_RESULTS = true;
#endif

// The value of length digit characters ('0'..'9', most significant first)
// modulo RESIDUE_PRIME, read sixteen digits at a time.
uint64_t digits_residue(const char *digits, uint32_t length);

// (a b) mod RESIDUE_PRIME for a, b < RESIDUE_PRIME.
uint64_t residue_product(uint64_t a, uint64_t b);

// base^exponent mod RESIDUE_PRIME, by square and multiply.
uint64_t residue_power(uint64_t base, uint64_t exponent);

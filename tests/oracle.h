// Test-side oracle: products and powers computed with GMP, written with the
// tool's rule for product strings, and random digit strings to feed them.
#pragma once
#include <cstdint>
#include <random>
#include <string>

// The product string of two digit strings: "0" when either is exactly "0",
// otherwise the product written with len(a) + len(b) digits, less its first
// character if that is '0'.
std::string oracle_product(const std::string &a, const std::string &b);

// The same without the zero shortcut: what the serial multiplier's two
// steps give for any operands. With an addend, the text of a * b + addend,
// which must fit len(a) + len(b) digits: what they give when the
// accumulator already holds the addend's digits.
std::string oracle_product_text(const std::string &a, const std::string &b,
                                const std::string &addend = "");

// Number to the power P as the tool computes it, string rule included:
// plain multiplies by the base P - 1 times; turbo squares floor(log2 P)
// times, then multiplies by the base.
std::string oracle_power(const std::string &number, uint32_t power, bool turbo);

// Random digit strings. Each kind stresses something else: carries need
// long runs of 9s, zero handling long runs of 0s.
enum class Digits { uniform, nines_and_zeros, leading_zeros };

// The test's random engine, seeded from QUILBEX_TEST_SEED or the clock; the
// seed is printed so that a failure can be replayed.
std::mt19937_64 &test_random();
uint64_t test_seed();

std::string random_digits(uint32_t length, Digits kind = Digits::uniform);

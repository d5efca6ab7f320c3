// Random digit strings for the tests, and the seed that replays them.
#pragma once
#include <cstdint>
#include <random>
#include <string>

// Random digit strings. Each kind stresses something else: carries need
// long runs of 9s, zero handling long runs of 0s.
enum class Digits { uniform, nines_and_zeros, leading_zeros };

// The test's random engine, seeded from QUILBEX_TEST_SEED or the clock; the
// seed is printed so that a failure can be replayed.
std::mt19937_64 &test_random();
uint64_t test_seed();

std::string random_digits(uint32_t length, Digits kind = Digits::uniform);

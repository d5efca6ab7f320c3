// A chunk kernel called directly, with all of its rows at once: a product's
// panels never give a chunk more than 16,710 rows, so only such a call
// reaches past the row blocks of a kernel that sums four-row groups.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "kernels.h"

// Each settled: carried upward from the last entry, as the number the sums
// stand for (a kernel may weigh columns into the ones below them).
struct DirectChunk {
    std::vector<uint32_t> sums;              // what the kernel wrote, reading the panel
    std::vector<uint32_t> sums_from_copies;  // the same from window copies, if it takes them
    std::vector<uint32_t> expected;          // the oracle's sums of the same call
    // A kernel's chunk_digits over the same rows and window, if it has one,
    // onto digits of nine with the largest carry in, and what the oracle's
    // sums give so: the digits, least significant first, and the carry out.
    std::vector<unsigned char> digits, expected_digits;
    uint64_t carry = 0, expected_carry = 0;
};

// One chunk of kernel with x as its rows over a window whose characters
// repeat pattern, padded as far as the kernel contract lets it read; a
// kernel that takes window copies is called a second time with them.
DirectChunk direct_chunk_call(const Kernel &kernel, const std::string &x, const std::string &pattern);

// Test-side oracle: products and powers computed with GMP, written with the
// tool's rule for product strings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "random_digits.h"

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

// The column sums of one direct chunk-kernel call, as the kernel contract
// defines them, pair by pair with the processor's multiply: rows x, the
// window's characters (window[c] for c from -x.size() - 1 on), columns per
// chunk and the kernel's overhang s. Entry j is column j - s.
std::vector<uint32_t> oracle_chunk_sums(const std::string &x, const char *window, int columns,
                                        int overhang);

// What adding column sums into digits must give (ColumnsKernel): the number
// carry + sum over i of (sums[i] + digits[i]) 10^i, as its lowest
// sums.size() digits, least significant first, and what is left above them.
struct SettledColumns {
    std::vector<unsigned char> digits;
    uint64_t carry;
};
SettledColumns oracle_settled_columns(const std::vector<uint32_t> &sums,
                                      const std::vector<unsigned char> &digits, uint64_t carry);

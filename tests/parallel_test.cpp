// The sixteen piece products and their accumulation.
#include <gtest/gtest.h>
#include <gmp.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "digit_tables.h"
#include "piece_products.h"
#include "quilbex_mul.h"
#include "oracle.h"
#include "sanitized.h"

namespace {

size_t piece_digits(int order, uint32_t n)
{
    return order == 3 ? n - 3 * (n >> 2) : n >> 2;
}

std::vector<std::string> piece_strings(const std::string &a, const std::string &b,
                                       std::vector<bool> *tails_clear = nullptr)
{
    const uint32_t n = (uint32_t)a.size();
    char *buffers[PIECE_COUNT];
    compute_piece_products(buffers, a.c_str(), b.c_str(), n, n >> 2, DIGIT_TABLES.product_low,
                           DIGIT_TABLES.product_high);
    std::vector<std::string> strings;
    for (int k = 0; k < PIECE_COUNT; k++) {
        strings.emplace_back(buffers[k]);
        if (tails_clear) {
            // Every byte after the NUL up to the piece's width is zero: a
            // product one digit short of its width leaves its top byte clear.
            const PieceSection &section = PIECE_SECTIONS[k];
            const size_t width = piece_digits(section.multiplicand_piece, n) + piece_digits(section.multiplier_piece, n);
            bool clear = true;
            for (size_t i = strings.back().size(); i <= width; i++)
                clear = clear && buffers[k][i] == 0;
            tails_clear->push_back(clear);
        }
        free(buffers[k]);
    }
    return strings;
}

struct SectionCase {
    const char *a;
    const char *b;
    std::vector<std::string> sections;
};

const SectionCase SECTION_CASES[] = {
    // n = 4, q = 1: every piece one digit, every width 2.
    {"1234", "5678",
     {"32", "24", "28", "24", "21", "16", "8", "14", "18", "20", "7", "12", "15", "10", "6", "5"}},
    // n = 7, q = 1, top piece of four digits.
    {"1000000", "1000000",
     {"0", "0", "0", "0", "0", "0", "0000", "0", "0", "0000", "0000", "0", "0000", "0000", "0000", "1000000"}},
    // n = 5: 10 x 0 keeps one of its two zeros.
    {"10000", "10000",
     {"0", "0", "0", "0", "0", "0", "00", "0", "0", "00", "00", "0", "00", "00", "00", "100"}},
    // n = 8, q = 2: leading zeros inside pieces.
    {"00000501", "00001000",
     {"000", "000", "010", "000", "050", "000", "000", "000", "000", "000", "000", "000", "000", "000", "000", "000"}},
    // All zeros: w - 1 zeros, never empty.
    {"0000", "0000",
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
    // q = 2, pieces 01, 00, 00, 10.
    {"10000001", "10000001",
     {"001", "000", "000", "000", "000", "000", "010", "000", "000", "010", "000", "000", "000", "000", "000", "100"}},
};

TEST(PieceProducts, SixteenSectionStrings)
{
    for (const auto &c : SECTION_CASES) {
        std::vector<bool> tails;
        EXPECT_EQ(piece_strings(c.a, c.b, &tails), c.sections) << c.a << " x " << c.b;
        for (int k = 0; k < PIECE_COUNT; k++)
            EXPECT_TRUE(tails[k]) << c.a << " section " << k;
    }
}

TEST(PieceProducts, WeightedSumIsTheProduct)
{
    for (uint32_t n : {4u, 5u, 6u, 7u, 8u, 13u, 64u, 129u}) {
        const std::string a = random_digits(n), b = random_digits(n);
        const auto strings = piece_strings(a, b);
        mpz_t total, term, expected;
        mpz_inits(total, term, expected, nullptr);
        for (int k = 0; k < PIECE_COUNT; k++) {
            const unsigned shift = (unsigned)(PIECE_SECTIONS[k].multiplicand_piece +
                                              PIECE_SECTIONS[k].multiplier_piece);
            mpz_set_str(term, strings[k].c_str(), 10);
            mpz_ui_pow_ui(expected, 10, shift * (n >> 2));
            mpz_addmul(total, term, expected);
        }
        mpz_set_str(term, a.c_str(), 10);
        mpz_set_str(expected, b.c_str(), 10);
        mpz_mul(expected, expected, term);
        EXPECT_EQ(mpz_cmp(total, expected), 0) << a << " x " << b;
        mpz_clears(total, term, expected, nullptr);
    }
}

TEST(ParallelPath, MatchesGmpFromTheShortestLengthToLargeOnes)
{
    // Every quarter and top piece up to 75 (up to 6 in the sanitizer build,
    // every remainder of n / 4 six times), then chunks inside the pieces,
    // and in the optimised build pieces of two panels.
    std::vector<uint32_t> lengths;
    for (uint32_t n = 4; n <= (SANITIZED ? 27u : 300u); n++)
        lengths.push_back(n);
    for (uint32_t n : {10000u, 10003u})
        lengths.push_back(n);
    if (!SANITIZED)
        lengths.push_back(100000);
    for (uint32_t n : lengths)
        for (Digits kind : {Digits::uniform, Digits::leading_zeros, Digits::nines_and_zeros}) {
            if (n > 300 && kind != Digits::uniform)
                continue;
            const std::string a = random_digits(n, kind), b = random_digits(n, kind);
            std::vector<char> result(2 * (size_t)n + 1);
            ASSERT_EQ(MUL(result.data(), a.c_str(), b.c_str()), oracle_product(a, b))
                << n << " digits (seed " << test_seed() << ")";
        }
}

// Crafted piece strings for n = 8, q = 2, J = 16: section k's string ends at
// position 16 - 2 * shift(k); every section not listed is "0".
struct CraftedAccumulation {
    std::vector<std::pair<int, const char *>> pieces;
    const char *product;
    ptrdiff_t offset;  // of the product in the result
    const char *path;
};

const CraftedAccumulation CRAFTED_ACCUMULATIONS[] = {
    {{{0, "999"}, {1, "9"}, {15, "100"}}, "100000000001899", 1,
     "9 + 9 at position 12 carries, and the carry pass stops in the middle"},
    {{{13, "100"}, {15, "999"}}, "1000000000000000", 0,
     "the last section's 999 meets 001 on positions 1 to 3: its carry pass reaches position 0"},
    {{{0, "9999"}, {1, "1"}, {3, "9999"}, {10, "9999"}, {15, "999"}}, "1000000000000099", 0,
     "each of sections 1, 3, 10 and 15 carries out of its top, the last into position 0"},
};

TEST(Accumulation, CraftedPiecesGiveTheirSum)
{
    for (const CraftedAccumulation &row : CRAFTED_ACCUMULATIONS) {
        char *buffers[PIECE_COUNT];
        for (int k = 0; k < PIECE_COUNT; k++) {
            buffers[k] = (char *)malloc(8);
            strcpy(buffers[k], "0");
        }
        for (const auto &[k, digits] : row.pieces)
            strcpy(buffers[k], digits);
        char result[17] = {};
        const char *product = accumulate_piece_products(result, 16, 2, buffers, DIGIT_TABLES.sum_digit,
                                                        DIGIT_TABLES.sum_carry);
        EXPECT_STREQ(product, row.product) << row.path;
        EXPECT_EQ(product - result, row.offset) << row.path;
    }
}

}  // namespace

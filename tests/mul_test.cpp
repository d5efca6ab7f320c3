// MUL as a whole: the known-answer table, what it may touch, and random
// products against GMP over every small length pair.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "quilbex_mul.h"
#include "oracle.h"
#include "sanitized.h"

namespace {

// A result buffer with guard bytes on both sides; MUL may clear and write
// only result[0 .. n+m] (and, past the product, nothing at all).
struct GuardedResult {
    static constexpr size_t GUARD = 64;
    std::vector<char> bytes;
    explicit GuardedResult(size_t room) : bytes(room + 2 * GUARD, (char)0xA5) {}
    char *start() { return bytes.data() + GUARD; }
    bool guards_intact(size_t written) const
    {
        for (size_t i = 0; i < bytes.size(); i++) {
            const bool inside = i >= GUARD && i < GUARD + written;
            if (!inside && bytes[i] != (char)0xA5)
                return false;
        }
        return true;
    }
};

std::string multiply(const std::string &a, const std::string &b, ptrdiff_t *offset = nullptr)
{
    const size_t width = a.size() + b.size() + 1;
    GuardedResult result(width + 32);
    const std::string a_copy = a, b_copy = b;
    const char *product = MUL(result.start(), a_copy.c_str(), b_copy.c_str());
    EXPECT_TRUE(result.guards_intact(width)) << a << " x " << b;
    EXPECT_EQ(a_copy, a);
    EXPECT_EQ(b_copy, b);
    if (offset)
        *offset = product - result.start();
    return product;
}

struct KnownProduct {
    const char *multiplicand;
    const char *multiplier;
    const char *product;
    ptrdiff_t offset;  // where the product starts in the result buffer
    const char *path;
};

const KnownProduct KNOWN_PRODUCTS[] = {
    {"0", "123", "0", 0, "zero multiplicand"},
    {"123", "0", "0", 0, "zero multiplier"},
    {"0", "0", "0", 0, "both zero"},
    {"00", "12", "000", 0, "00 is not recognised as zero"},
    {"12", "00", "000", 0, "serial, zero multiplier of two digits"},
    {"000", "5", "000", 0, "serial"},
    {"007", "3", "021", 0, "one top zero dropped, not two"},
    {"2", "3", "6", 0, "one digit each"},
    {"5", "7", "35", 0, "one digit each, two-digit product"},
    {"9", "9", "81", 0, "largest digit pair"},
    {"25", "4", "100", 0, "carry into a new digit"},
    {"99", "99", "9801", 0, "carries on both steps"},
    {"100", "100", "10000", 0, "equal lengths of three stay serial"},
    {"1234", "5", "6170", 0, "unequal lengths stay serial"},
    {"5", "1234", "6170", 0, "one-digit multiplicand"},
    {"1", "1234", "1234", 0, "1 x n"},
    {"", "5", "", 0, "empty multiplicand: width 1, top zero dropped"},
    {"", "123", "00", 0, "empty multiplicand"},
    {"123", "", "00", 0, "empty multiplier"},
    {"", "0", "0", 0, "empty times zero"},
    {"0", "", "0", 0, "zero times empty"},
    {"", "", "", 0, "two empty operands"},
    {"1234", "5678", "7006652", 1, "parallel, length 4: leading 0 skipped"},
    {"9999", "9999", "99980001", 0, "parallel, full width"},
    {"1000", "1000", "1000000", 1, "parallel: 01000000 less one zero"},
    {"5000", "2000", "10000000", 0, "parallel: section 15 lands on position 0"},
    {"99999999", "99999999", "9999999800000001", 0, "parallel: long carry runs"},
    {"10000001", "10000001", "100000020000001", 1, "parallel: zero pieces"},
    {"0012", "0034", "0000408", 1, "parallel: leading zeros kept but one"},
    {"0001", "0001", "0000001", 1, "parallel"},
    {"1234", "0001", "0001234", 1, "parallel"},
    {"0000", "1234", "0000000", 1, "parallel: zero not recognised"},
    {"0000", "0000", "0000000", 1, "parallel: all zeros"},
    {"00000", "00000", "000000000", 1, "parallel, length 5"},
    {"1234567", "1234567", "1524155677489", 1, "parallel, length 7: top piece of 4"},
    {"123456", "654321", "80779853376", 1, "parallel, length 6"},
};

class KnownProducts : public ::testing::TestWithParam<KnownProduct> {};

TEST_P(KnownProducts, GivesTheProductAtTheRightPlace)
{
    const KnownProduct &row = GetParam();
    ptrdiff_t offset = -1;
    EXPECT_EQ(multiply(row.multiplicand, row.multiplier, &offset), row.product) << row.path;
    EXPECT_EQ(offset, row.offset) << row.path;
}

INSTANTIATE_TEST_SUITE_P(Table, KnownProducts, ::testing::ValuesIn(KNOWN_PRODUCTS));

TEST(Mul, LeavesBytesPastTheProductUntouched)
{
    // The serial path and the zero shortcut write n + m + 1 bytes and no more.
    std::vector<char> result(64, 'x');
    MUL(result.data(), "123", "45");
    EXPECT_STREQ(result.data(), "5535");
    for (size_t i = 6; i < result.size(); i++)
        EXPECT_EQ(result[i], 'x') << i;
    std::fill(result.begin(), result.end(), 'x');
    MUL(result.data(), "0", "12345");
    EXPECT_STREQ(result.data(), "0");
    for (size_t i = 7; i < result.size(); i++)
        EXPECT_EQ(result[i], 'x') << i;
}

using LengthPairs = std::vector<std::pair<uint32_t, uint32_t>>;

LengthPairs every_pair_up_to(uint32_t top)
{
    LengthPairs pairs;
    for (uint32_t n = 1; n <= top; n++)
        for (uint32_t m = 1; m <= top; m++)
            pairs.push_back({n, m});
    return pairs;
}

LengthPairs short_and_equal_up_to(uint32_t top)
{
    LengthPairs pairs;
    for (uint32_t n = 1; n <= top; n++)
        for (uint32_t m : {1u, 2u, 3u, n, n + 1})
            pairs.push_back({n, m});
    return pairs;
}

struct RandomProducts {
    const char *path;
    LengthPairs lengths;
    Digits kind;
};

const RandomProducts RANDOM_PRODUCTS[] = {
    {"every small length pair", every_pair_up_to(60), Digits::uniform},
    {"every small length pair, runs of 9s and 0s", every_pair_up_to(60), Digits::nines_and_zeros},
    {"leading zeros, short and equal lengths", short_and_equal_up_to(40), Digits::leading_zeros},
    {"ten thousand digits: parallel, serial, odd and by a short operand",
     {{10000, 10000}, {10000, 9999}, {3, 10000}, {10001, 10001}}, Digits::uniform},
    {"ten thousand digits, runs of 9s and 0s", {{10000, 10000}}, Digits::nines_and_zeros},
};

TEST(Mul, RandomProductsMatchGmp)
{
    for (const RandomProducts &row : RANDOM_PRODUCTS)
        for (const auto &[n, m] : row.lengths) {
            // The sixteen-piece path's small lengths in the sanitizer
            // build: every remainder of n / 4 five times.
            if (SANITIZED && n == m && n > 23 && n < 10000)
                continue;
            const std::string a = random_digits(n, row.kind), b = random_digits(m, row.kind);
            ASSERT_EQ(multiply(a, b), oracle_product(a, b))
                << row.path << ": " << n << " x " << m << " (seed " << test_seed() << ")";
        }
}

TEST(Mul, AllNinesAtTenThousandDigits)
{
    const std::string nines(10000, '9');
    EXPECT_EQ(multiply(nines, nines), oracle_product(nines, nines));
}

}  // namespace

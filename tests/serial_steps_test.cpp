// The serial multiplier's two steps on their own.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "digit_tables.h"
#include "schoolbook.h"

TEST(SchoolbookAccumulate, WorkedExampleNinetyNineSquared)
{
    unsigned char acc[5] = {0, 0, 0, 0, 0x5A};
    schoolbook_accumulate(acc, "99", 2, "99", 2, DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    const unsigned char expected[5] = {1, 0, 8, 9, 0x5A};  // 9801, least significant first
    EXPECT_EQ(0, memcmp(acc, expected, 5));
}

TEST(SchoolbookAccumulate, AddsIntoDigitsAlreadyHeld)
{
    // acc holds 1 (positions least significant first); 12 * 34 + 1 = 409.
    unsigned char acc[5] = {1, 0, 0, 0, 0x5A};
    schoolbook_accumulate(acc, "12", 2, "34", 2, DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    const unsigned char expected[5] = {9, 0, 4, 0, 0x5A};
    EXPECT_EQ(0, memcmp(acc, expected, 5));
}

TEST(SchoolbookAccumulate, EmptyRunChangesNothing)
{
    unsigned char acc[4] = {7, 7, 7, 7};
    schoolbook_accumulate(acc, "", 0, "123", 3, DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    schoolbook_accumulate(acc, "123", 3, "", 0, DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    const unsigned char unchanged[4] = {7, 7, 7, 7};
    EXPECT_EQ(0, memcmp(acc, unchanged, 4));
}

struct ReverseCase {
    std::vector<unsigned char> digits;  // least significant first
    const char *text;
};

TEST(ReverseToText, DropsExactlyOneTopZero)
{
    const ReverseCase cases[] = {
        {{1, 0, 8, 9}, "9801"},  // full width
        {{2, 1, 0, 0}, "012"},   // two top zeros: only one dropped
        {{0, 0, 0}, "00"},       // zero keeps width - 1 zeros
        {{0}, ""},               // width 1, a zero: empty text
        {{5}, "5"},
        {{3, 2, 1}, "123"},      // odd length: the middle digit converted too
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> acc = c.digits;
        acc.push_back(0x77);
        acc.push_back(0x77);
        const uint32_t length = reverse_to_text(acc.data(), (uint32_t)c.digits.size());
        EXPECT_EQ(length, strlen(c.text));
        EXPECT_STREQ((const char *)acc.data(), c.text);
        EXPECT_EQ(acc.back(), 0x77);  // nothing past the terminator
    }
}

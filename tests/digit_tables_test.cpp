#include <gtest/gtest.h>
#include "digit_tables.h"

static unsigned index_of(char c1, char c2) { return 10u * (unsigned char)c1 + (unsigned char)c2 - 528; }

TEST(DigitTables, EveryEntryIsTheSumOrProductOfItsDigits)
{
    for (unsigned x = 0; x < 10; x++)
        for (unsigned y = 0; y < 10; y++) {
            const unsigned k = index_of((char)('0' + x), (char)('0' + y));
            ASSERT_EQ(k, 10 * x + y);
            EXPECT_EQ(DIGIT_TABLES.sum_digit[k], (x + y) % 10);
            EXPECT_EQ(DIGIT_TABLES.sum_carry[k], (x + y) / 10);
            EXPECT_EQ(DIGIT_TABLES.product_low[k], (x * y) % 10);
            EXPECT_EQ(DIGIT_TABLES.product_high[k], (x * y) / 10);
            // Symmetric, so either operand may supply the tens of the index.
            EXPECT_EQ(DIGIT_TABLES.product_low[k], DIGIT_TABLES.product_low[10 * y + x]);
            EXPECT_EQ(DIGIT_TABLES.product_high[k], DIGIT_TABLES.product_high[10 * y + x]);
        }
}

TEST(DigitTables, IndexFormsAndCornerEntries)
{
    EXPECT_EQ(index_of('0', '0'), 0u);
    EXPECT_EQ(index_of('9', '9'), 99u);
    EXPECT_EQ(DIGIT_TABLES.product_high[99], 8);
    EXPECT_EQ(DIGIT_TABLES.product_low[99], 1);
    int carries = 0;
    for (int k = 0; k < 100; k++)
        carries += DIGIT_TABLES.sum_carry[k];
    EXPECT_EQ(carries, 45);
    // The one-character form, 10 * c - 480, pairs a digit with 0.
    EXPECT_EQ(DIGIT_TABLES.sum_digit[10 * '7' - 480], 7);
    for (char c = '0'; c <= '9'; c++)
        EXPECT_EQ(DIGIT_TABLES.sum_carry[10 * c - 480], 0);
}

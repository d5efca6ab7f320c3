// The digit tables against arithmetic done here, entry by entry.
#include <gtest/gtest.h>
#include "digit_tables.h"

TEST(DigitTables, EveryEntryIsTheSumOrProductOfItsDigits)
{
    for (unsigned x = 0; x < 10; x++)
        for (unsigned y = 0; y < 10; y++) {
            const unsigned k = 10 * x + y;
            EXPECT_EQ(DIGIT_TABLES.sum_digit[k], (x + y) % 10) << x << " + " << y;
            EXPECT_EQ(DIGIT_TABLES.sum_carry[k], (x + y) / 10) << x << " + " << y;
            EXPECT_EQ(DIGIT_TABLES.product_low[k], (x * y) % 10) << x << " * " << y;
            EXPECT_EQ(DIGIT_TABLES.product_high[k], (x * y) / 10) << x << " * " << y;
        }
}

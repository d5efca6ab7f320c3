// The digit tables: every digit sum and product the engine uses is read
// from them.
#pragma once

// The four 100-entry digit tables; the entry for digit values x and y is at
// 10*x + y, reached from two digit characters as 10*c1 + c2 - 528.
struct DigitTables {
    unsigned char sum_digit[100];     // (x + y) mod 10
    unsigned char sum_carry[100];     // (x + y) div 10
    unsigned char product_low[100];   // (x * y) mod 10
    unsigned char product_high[100];  // (x * y) div 10
};
extern const DigitTables DIGIT_TABLES;

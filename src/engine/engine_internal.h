// Private stages of MUL, visible to the engine's own files and the tests.
#pragma once
#include <cstdint>
#include "quilbex_mul.h"

// The four 100-entry digit tables; the entry for digit values x and y is at
// 10*x + y, reached from two digit characters as 10*c1 + c2 - 528.
struct DigitTables {
    unsigned char sum_digit[100];     // (x + y) mod 10
    unsigned char sum_carry[100];     // (x + y) div 10
    unsigned char product_low[100];   // (x * y) mod 10
    unsigned char product_high[100];  // (x * y) div 10
};
extern const DigitTables DIGIT_TABLES;

// Equal operand lengths from this one on take the sixteen-section path.
constexpr uint32_t PARALLEL_MIN_DIGITS = 4;
constexpr int PIECE_COUNT = 16;

// acc[0 .. nx+ny-1] += x * y, where x and y are runs of nx and ny digit
// characters (most significant first) and acc holds digit values 0..9,
// least significant first. acc must start as digits whose sum with the
// product fits nx+ny positions (MUL passes zeros). Only the product tables
// passed in are read; only acc[0 .. nx+ny-1] is written.
void schoolbook_accumulate(unsigned char *acc, const char *x, uint32_t nx,
                           const char *y, uint32_t ny,
                           const unsigned char *product_low,
                           const unsigned char *product_high);

// Turns width digit values (least significant first) into text (most
// significant first) in place, drops one top zero, stores the NUL and
// returns the text's length: width or width - 1. width must be >= 1.
uint32_t reverse_to_text(unsigned char *acc, uint32_t width);

// Geometry of section k (0..15): which piece of each operand it multiplies.
struct PieceSection {
    int multiplicand_piece;
    int multiplier_piece;
};
extern const PieceSection PIECE_SECTIONS[PIECE_COUNT];

// Obtains and clears the sixteen work buffers (2n + 1 bytes of each) and
// fills buffer k with the digit string of section k's piece product, the
// sections running on the OpenMP team. Ends the process with code 1 when a
// buffer cannot be obtained. 4 <= n <= MAX_OPERAND_DIGITS.
void compute_piece_products(char *work_buffers[PIECE_COUNT], const char *a,
                            const char *b, uint32_t n, uint32_t quarter,
                            const unsigned char *product_low,
                            const unsigned char *product_high);

// Adds the sixteen piece strings into result[0 .. J-1] at their shifts,
// releases the work buffers and returns result or result + 1 (one leading
// '0' skipped). result[J] must already be 0.
char *accumulate_piece_products(char *result, uint32_t J, uint32_t quarter,
                                char *work_buffers[PIECE_COUNT],
                                const unsigned char *sum_digit,
                                const unsigned char *sum_carry);

// Ends the process after a failed heap request, with the front end's message.
[[noreturn]] void allocation_denied();

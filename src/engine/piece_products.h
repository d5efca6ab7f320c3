// The sixteen-piece path: two operands of equal length cut into four pieces
// each, the sixteen piece products computed as the sections of one OpenMP
// parallel region, then added at their shifts on the calling thread.
#pragma once
#include <cstdint>

// Equal operand lengths from this one on take the sixteen-piece path.
constexpr uint32_t PARALLEL_MIN_DIGITS = 4;
constexpr int PIECE_COUNT = 16;

// Geometry of section k (0..15): which piece of each operand it multiplies.
struct PieceSection {
    int multiplicand_piece;
    int multiplier_piece;
};
extern const PieceSection PIECE_SECTIONS[PIECE_COUNT];

// Obtains the sixteen work buffers, clears each for what its piece product
// can fill (its width and the NUL), and fills buffer k with the digit
// string of section k's piece product, the sections running on the OpenMP
// team (on the calling thread alone below a length where starting the team
// costs more than it saves) and sharing the chunks of their panels with it
// as tasks (piece_tasks.h). Each piece product is checked by residues by
// the thread that completes it; the first that fails is recorded for
// last_piece_check. Ends the process with code 1 when a buffer cannot be
// obtained. 4 <= n <= MAX_OPERAND_DIGITS.
void compute_piece_products(char *work_buffers[PIECE_COUNT], const char *a,
                            const char *b, uint32_t n, uint32_t quarter,
                            const unsigned char *product_low,
                            const unsigned char *product_high);

// Clears the record that last_piece_check (quilbex_mul.h) reads; MUL does
// so first, for every product.
void forget_piece_check();

// The OpenMP threads that computed a part of piece k of the last product, as
// bits (bit t for thread t, bit 63 for any past it), so that the tests can
// see a piece's tasks spread over the team.
uint64_t piece_threads(int k);

// Adds the sixteen piece strings into result[0 .. J-1] at their shifts,
// releases the work buffers and returns result or result + 1 (one leading
// '0' skipped). result[J] must already be 0.
char *accumulate_piece_products(char *result, uint32_t J, uint32_t quarter,
                                char *work_buffers[PIECE_COUNT],
                                const unsigned char *sum_digit,
                                const unsigned char *sum_carry);

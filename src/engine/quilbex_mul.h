// The multiplication engine's only entry point.
#pragma once
#include <cstdint>

// Every run buffer and work buffer has this many bytes: the product of two
// operands of MAX_OPERAND_DIGITS digits and its NUL fill one exactly.
constexpr uint32_t BUFFER_BYTES = 25956379;
constexpr uint32_t MAX_OPERAND_DIGITS = 12978189;
static_assert(2 * MAX_OPERAND_DIGITS + 1 == BUFFER_BYTES, "buffer sized for the largest product");

// MUL: result := multiplicand * multiplier, as a digit string.
//
// Operands are NUL-terminated strings of '0'..'9', most significant digit
// first; leading zeros are allowed and kept. With n and m their lengths:
//   - n <= MAX_OPERAND_DIGITS and m <= MAX_OPERAND_DIGITS;
//   - result has room for n + m + 1 bytes and overlaps neither operand;
//   - only digit characters (the front end checks this before calling).
// MUL clears result[0 .. n+m], writes the product with n + m digits less
// one leading '0' if the top digit is 0, and returns a pointer to its first
// character: result, or result + 1 when the equal-length parallel path drops
// the leading '0'. An operand that is exactly "0" gives "0"; two empty
// operands give the empty string. Nothing before result is read or written.
// If the parallel path cannot obtain its work buffers, MUL prints
// "Quilbex: Needed memory allocation denied!" and ends the process with 1.
char *MUL(char *result, const char *multiplicand, const char *multiplier);

// Logical CPUs as a set of bits, numbered from 0 as the engine's system seam
// counts them; a CPU numbered past the last bit is counted as the last.
constexpr int LOGICAL_CPU_LIMIT = 8192;
struct LogicalCpus {
    uint64_t bits[LOGICAL_CPU_LIMIT / 64];
};

// The check of the last MUL's piece products. On the sixteen-piece path each
// piece product is checked against its two pieces by residues (see
// residue.h) before the accumulation, by whichever thread adds its last part
// (often in a task, not the section's own thread). piece is the first whose check
// failed and cpus the logical CPUs that computed a part of it (its own
// thread's and those of the threads that ran its tasks); piece is -1 when
// none failed or the last product took the serial path. A failed piece makes
// the whole product wrong: the caller's own check of the product then fails
// too, and this names where.
struct PieceCheck {
    int piece;
    LogicalCpus cpus;
};
PieceCheck last_piece_check();

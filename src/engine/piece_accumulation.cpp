// The parallel path's second half: the sixteen piece strings added into the
// result at their shifts, on the calling thread, in a fixed order, so the
// text never depends on the team size or the schedule.
#include <cstring>
#include "engine_system.h"
#include "piece_products.h"

// Shift, in quarters, of work buffer k: the sum of its two piece orders.
static uint32_t section_shift(int k)
{
    return (uint32_t)(PIECE_SECTIONS[k].multiplicand_piece + PIECE_SECTIONS[k].multiplier_piece);
}

// Writes the digit of (x + y + carry) at position, where the sum tables are
// read at index k for x and y, and returns the carry out. The table's digit
// plus the carry is at most 10.
static unsigned add_digit(char *position, unsigned k, unsigned carry,
                          const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    const unsigned d = sum_digit[k] + carry;
    if (d == 10) {
        *position = '0';
        return 1;
    }
    *position = (char)('0' + d);
    return sum_carry[k];
}

// Adds the digit string piece (its last character at result[end - 1]) into
// the characters of result[0 .. end-1]. A carry left after its first
// character runs on to position 0; the sums so far never exceed the full
// product, so no carry is left there.
static void add_piece(char *result, uint32_t end, const char *piece,
                      const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    const uint32_t length = (uint32_t)strlen(piece);
    unsigned carry = 0;
    for (uint32_t t = 1; t <= length; t++) {
        const uint32_t p = end - t;
        const unsigned k = 10 * (unsigned char)result[p] + (unsigned char)piece[length - t] - 528;
        carry = add_digit(result + p, k, carry, sum_digit, sum_carry);
    }
    if (carry == 0 || end == length)
        return;
    for (uint32_t p = end - length; p-- > 0;)
        carry = add_digit(result + p, 10 * (unsigned char)result[p] - 480, carry, sum_digit, sum_carry);
}

char *accumulate_piece_products(char *result, uint32_t J, uint32_t quarter,
                                char *work_buffers[PIECE_COUNT],
                                const unsigned char *sum_digit,
                                const unsigned char *sum_carry)
{
    memset(result, '0', J);
    const uint32_t first_length = (uint32_t)strlen(work_buffers[0]);
    memcpy(result + J - first_length, work_buffers[0], first_length);
    for (int k = 1; k < PIECE_COUNT; k++)
        add_piece(result, J - section_shift(k) * quarter, work_buffers[k], sum_digit, sum_carry);
    for (int k = 0; k < PIECE_COUNT; k++)
        release_work_buffer(work_buffers[k]);
    return result[0] == '0' ? result + 1 : result;
}

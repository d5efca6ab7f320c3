// The parallel path's second half: the sixteen piece strings added into the
// result at their shifts, on the calling thread, in a fixed order, so the
// text never depends on the team size or the schedule.
#include <cstring>
#include "engine_system.h"
#include "kernels.h"
#include "piece_products.h"

// Shift, in quarters, of work buffer k: the sum of its two piece orders.
static uint32_t section_shift(int k)
{
    return (uint32_t)(PIECE_SECTIONS[k].multiplicand_piece + PIECE_SECTIONS[k].multiplier_piece);
}

// Adds the digit string piece (its last character at result[end - 1]) into
// the characters of result[0 .. end-1], by the kernel's add_text. A carry
// left after its first character runs on to position 0, each digit through
// the sum tables with 0 (index 10 x + 0); the sums so far never exceed the
// full product, so no carry is left there.
static void add_piece(const Kernel &kernel, char *result, uint32_t end, const char *piece,
                      const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    const uint32_t length = (uint32_t)strlen(piece);
    unsigned carry = kernel.add_text(result + end - length, piece, length, 0, sum_digit, sum_carry);
    for (uint32_t p = end - length; carry != 0 && p-- > 0;) {
        const unsigned k = 10 * (unsigned char)result[p] - 480;
        const unsigned d = sum_digit[k] + carry;
        result[p] = (char)(d == 10 ? '0' : '0' + d);
        carry = d == 10 ? 1 : sum_carry[k];
    }
}

char *accumulate_piece_products(char *result, uint32_t J, uint32_t quarter,
                                char *work_buffers[PIECE_COUNT],
                                const unsigned char *sum_digit,
                                const unsigned char *sum_carry)
{
    const Kernel &kernel = active_kernel();
    memset(result, '0', J);
    const uint32_t first_length = (uint32_t)strlen(work_buffers[0]);
    memcpy(result + J - first_length, work_buffers[0], first_length);
    for (int k = 1; k < PIECE_COUNT; k++)
        add_piece(kernel, result, J - section_shift(k) * quarter, work_buffers[k], sum_digit, sum_carry);
    for (int k = 0; k < PIECE_COUNT; k++)
        release_work_buffer(work_buffers[k]);
    return result[0] == '0' ? result + 1 : result;
}

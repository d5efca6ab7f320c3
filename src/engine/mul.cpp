// MUL: the engine's entry and its choice of path.
#include <cstring>
#include "digit_tables.h"
#include "fault_points.h"
#include "piece_products.h"
#include "quilbex_mul.h"
#include "schoolbook.h"

static char *zero_result(char *result)
{
    result[0] = '0';
    return result;
}

char *MUL(char *result, const char *multiplicand, const char *multiplier)
{
    // The call's own copies: every lookup of this call, on any thread of the
    // parallel region, reads these.
    DigitTables tables;
    memcpy(&tables, &DIGIT_TABLES, sizeof tables);

    forget_piece_check();
    const uint32_t n = (uint32_t)strlen(multiplicand);
    const uint32_t m = (uint32_t)strlen(multiplier);
    memset(result, 0, (size_t)n + m + 1);

    if (m == 1 && multiplier[0] == '0')
        return zero_result(result);
    if (n == 1 && multiplicand[0] == '0')
        return zero_result(result);
    if (n + m == 0)
        return result;  // two empty operands: the empty product, already NUL

    if (n >= PARALLEL_MIN_DIGITS && n == m) {
        char *work_buffers[PIECE_COUNT];
        const uint32_t quarter = n >> 2;
        compute_piece_products(work_buffers, multiplicand, multiplier, n, quarter,
                               tables.product_low, tables.product_high);
        char *const product = accumulate_piece_products(result, n + m, quarter, work_buffers,
                                                        tables.sum_digit, tables.sum_carry);
        if (FAULTS_INJECTED)
            inject_fault(FaultPoint::summed_product, product, (uint32_t)strlen(product));
        return product;
    }

    unsigned char *acc = (unsigned char *)result;
    schoolbook_accumulate(acc, multiplicand, n, multiplier, m,
                          tables.product_low, tables.product_high);
    const uint32_t length = reverse_to_text(acc, n + m);
    if (FAULTS_INJECTED)
        inject_fault(FaultPoint::serial_product, result, length);
    return result;
}

// The parallel path's first half: sixteen piece products on the OpenMP team.
//
// Each operand of n digits is cut into four pieces of q = n >> 2 digits,
// counted from the units end; the top piece (order 3) takes the other
// n - 3q digits (q to q + 3):
//
//     index 0                                           index n-1
//     | piece 3: n-3q | piece 2: q | piece 1: q | piece 0: q |
//
// Section k multiplies multiplicand piece i by multiplier piece j into work
// buffer k; the accumulation adds it at a shift of (i + j) quarters.
#include <cstdlib>
#include <cstring>
#include "engine_internal.h"
#include "kernels.h"

const PieceSection PIECE_SECTIONS[PIECE_COUNT] = {
    {0, 0},                          // shift 0
    {1, 0}, {0, 1},                  // shift 1
    {0, 2}, {1, 1}, {2, 0},          // shift 2
    {3, 0}, {2, 1}, {1, 2}, {0, 3},  // shift 3
    {3, 1}, {2, 2}, {1, 3},          // shift 4
    {2, 3}, {3, 2},                  // shift 5
    {3, 3},                          // shift 6
};

static uint32_t piece_start(int order, uint32_t n, uint32_t quarter)
{
    return order == 3 ? 0 : n - (uint32_t)(order + 1) * quarter;
}

static uint32_t piece_digits(int order, uint32_t n, uint32_t quarter)
{
    return order == 3 ? n - 3 * quarter : quarter;
}

static void run_section(int k, char *const work_buffers[PIECE_COUNT], const char *a,
                        const char *b, uint32_t n, uint32_t quarter,
                        const unsigned char *product_low,
                        const unsigned char *product_high)
{
    const int i = PIECE_SECTIONS[k].multiplicand_piece;
    const int j = PIECE_SECTIONS[k].multiplier_piece;
    const uint32_t nx = piece_digits(i, n, quarter);
    const uint32_t ny = piece_digits(j, n, quarter);
    unsigned char *acc = (unsigned char *)work_buffers[k];
    schoolbook_accumulate(acc, a + piece_start(i, n, quarter), nx,
                          b + piece_start(j, n, quarter), ny, product_low, product_high);
    reverse_to_text(acc, nx + ny);
}

void compute_piece_products(char *work_buffers[PIECE_COUNT], const char *a,
                            const char *b, uint32_t n, uint32_t quarter,
                            const unsigned char *product_low,
                            const unsigned char *product_high)
{
    for (int k = 0; k < PIECE_COUNT; k++) {
        work_buffers[k] = (char *)malloc(BUFFER_BYTES);
        if (work_buffers[k] == nullptr)
            allocation_denied();
    }
    for (int k = 0; k < PIECE_COUNT; k++)
        memset(work_buffers[k], 0, 2 * (size_t)n + 1);
    // The kernel is chosen here, on the calling thread, before any section
    // needs it.
    active_kernel();

    // One region, the runtime's default team; the static schedule of the
    // sections construct gives each thread a contiguous block of sections.
    // Each section writes only its own buffer.
#define QUILBEX_SECTION(k) \
    _Pragma("omp section") \
    run_section(k, work_buffers, a, b, n, quarter, product_low, product_high);
#pragma omp parallel
    {
#pragma omp sections
        {
            QUILBEX_SECTION(0)  QUILBEX_SECTION(1)  QUILBEX_SECTION(2)  QUILBEX_SECTION(3)
            QUILBEX_SECTION(4)  QUILBEX_SECTION(5)  QUILBEX_SECTION(6)  QUILBEX_SECTION(7)
            QUILBEX_SECTION(8)  QUILBEX_SECTION(9)  QUILBEX_SECTION(10) QUILBEX_SECTION(11)
            QUILBEX_SECTION(12) QUILBEX_SECTION(13) QUILBEX_SECTION(14) QUILBEX_SECTION(15)
        }
    }
#undef QUILBEX_SECTION
}

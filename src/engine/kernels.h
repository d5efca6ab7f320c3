// The column kernels behind schoolbook_accumulate, one per instruction set.
//
// schoolbook_accumulate sums the product column by column. With the rows
// x[0..nx-1] (most significant first) and a window w over the other operand,
// a chunk kernel computes, for the 64 columns l = 0..63 of one chunk,
//
//     sums[l] = sum over r < rows of  low[x[r]][w[l - r]] + high[x[r]][w[l - r + 1]]
//
// where low and high are rows of the product tables indexed by the low four
// bits of a digit character ('0'..'9' -> 0..9). Every product still comes
// from the call's product tables; only the sums are wide integers.
#pragma once
#include <cstdint>

constexpr int CHUNK_COLUMNS = 64;

// Rows of the call's product tables, each 16-entry row repeated over 64
// bytes so that a byte shuffle of any width reads it with a plain load.
// Entries 10..15 are 0, so a pad character '0' or any index past 9 adds 0.
struct alignas(64) RowTables {
    unsigned char low[16][64];
    unsigned char high[16][64];
};

// window points at the low-digit window of row 0; row r reads window - r
// (low digits) and window - r + 1 (high digits), 65 bytes in all. rows may
// be anything from 1 up; the kernels widen their sums before they overflow.
using ChunkKernel = void (*)(uint32_t sums[CHUNK_COLUMNS], const char *x, uint32_t rows,
                             const char *window, const RowTables &tables);

struct Kernel {
    const char *name;
    bool (*supported)();
    ChunkKernel chunk;
};

// Best first; the portable one runs everywhere.
extern const Kernel KERNELS[];
extern const int KERNEL_COUNT;

// The best kernel this CPU runs, chosen once on first use.
const Kernel &active_kernel();

// schoolbook_accumulate with a given kernel: the tests run every kernel.
void schoolbook_accumulate_with(const Kernel &kernel, unsigned char *acc, const char *x,
                                uint32_t nx, const char *y, uint32_t ny,
                                const unsigned char *product_low,
                                const unsigned char *product_high);

// The one-pair-at-a-time step, for tiny products and as the benchmarks'
// baseline.
void schoolbook_accumulate_pairwise(unsigned char *acc, const char *x, uint32_t nx,
                                    const char *y, uint32_t ny,
                                    const unsigned char *product_low,
                                    const unsigned char *product_high);

void chunk_portable(uint32_t sums[CHUNK_COLUMNS], const char *x, uint32_t rows,
                    const char *window, const RowTables &tables);
void chunk_avx2(uint32_t sums[CHUNK_COLUMNS], const char *x, uint32_t rows,
                const char *window, const RowTables &tables);
void chunk_avx512bw(uint32_t sums[CHUNK_COLUMNS], const char *x, uint32_t rows,
                    const char *window, const RowTables &tables);

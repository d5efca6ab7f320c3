// The column kernels behind schoolbook_accumulate, one per instruction set.
//
// schoolbook_accumulate sums the product column by column. With the rows
// x[0..nx-1] (most significant first) and a window w over the other operand,
// a chunk kernel computes, for the columns l = 0..columns-1 of one chunk,
//
//     sums[l] = sum over r < rows of  low[x[r]][w[l - r]] + high[x[r]][w[l - r + 1]]
//
// where low and high are rows of the product tables indexed by the low four
// bits of a digit character ('0'..'9' -> 0..9). Every product still comes
// from the call's product tables; only the sums are wide integers.
#pragma once
#include <cstdint>

// The widest chunk of any kernel: the window padding and the sums array
// are sized for it.
constexpr int MAX_CHUNK_COLUMNS = 256;

// Rows of the call's product tables, each 16-entry row repeated over 64
// bytes so that a byte shuffle of any width reads it with a plain load.
// Entries 10..15 are 0, so a pad character '0' or any index past 9 adds 0.
struct alignas(64) RowTables {
    unsigned char low[16][64];
    unsigned char high[16][64];
};

// window points at the low-digit window of row 0; row r reads window - r
// (low digits) and window - r + 1 (high digits), columns + 1 bytes in all. rows may
// be anything from 1 up; the kernels widen their sums before they overflow.
using ChunkKernel = void (*)(uint32_t *sums, const char *x, uint32_t rows,
                             const char *window, const RowTables &tables);

struct Kernel {
    const char *name;
    bool (*supported)();
    ChunkKernel chunk;
    int columns;  // per chunk: as many as the registers hold without spilling
};

// Chunk widths, measured with bench/kernel_bench on a Zen 5 core (digit
// pairs per second at 100,000 digits): AVX-512BW 76 G at 128 columns, 99 G
// at 256; AVX2 68 G at 128, 47 G at 256 (its 16 registers spill).
constexpr int AVX512_CHUNK_COLUMNS = 256;
constexpr int AVX2_CHUNK_COLUMNS = 128;
constexpr int PORTABLE_CHUNK_COLUMNS = 64;
static_assert(AVX512_CHUNK_COLUMNS <= MAX_CHUNK_COLUMNS && AVX2_CHUNK_COLUMNS <= MAX_CHUNK_COLUMNS,
              "window padding covers every chunk");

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

void chunk_portable(uint32_t *sums, const char *x, uint32_t rows,
                    const char *window, const RowTables &tables);
void chunk_avx2(uint32_t *sums, const char *x, uint32_t rows,
                const char *window, const RowTables &tables);
void chunk_avx512bw(uint32_t *sums, const char *x, uint32_t rows,
                    const char *window, const RowTables &tables);

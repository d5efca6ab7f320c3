// The kernel contract and the table that chooses a kernel: the column
// kernels behind the serial multiplier (schoolbook.h), one set per
// instruction set.
//
// The serial multiplier sums a product column by column. With the rows
// x[0..nx-1] (most significant first) and a window w over the other operand,
// a chunk kernel computes, for the columns l = 0..columns-1 of one chunk,
//
//     sums[l] = sum over r < rows of  low[x[r]][w[l - r]] + high[x[r]][w[l - r + 1]]
//
// where low and high are rows of the product tables indexed by the low four
// bits of a digit character ('0'..'9' -> 0..9). Every product still comes
// from the call's product tables; only the sums are wide integers.
//
// A kernel may also move part of a column's sum to a column up to three
// below it (less significant), multiplied by ten for each column it moves:
// what it must get right is the number the sums stand for, sums[l]
// weighing 10^-l, not each column. The caller adds them up as such.
#pragma once
#include <cstddef>
#include <cstdint>

// The widest chunk of any kernel and its largest overhang (the columns
// below a chunk that a parallelogram kernel also sums, see ChunkKernel):
// the window padding and the sums array are sized for them.
constexpr int MAX_CHUNK_COLUMNS = 320;
constexpr int MAX_CHUNK_OVERHANG = 3;
// Up to this many rows, a sum stays below 2^31 even weighted: at most 17 a
// row and column, 1,111 x that over four columns, for a quarter of the rows
// (1.24 x 10^9), so that the caller can add one chunk's to another's.
constexpr uint32_t MAX_CHUNK_ROWS = 1u << 18;

// Rows of the call's product tables: row d holds the products of the digit
// d with 0..9 (low or high digit); a kernel broadcasts a row to every
// 16-byte lane of its vectors. Entries 10..15 are 0. Small enough to build
// on every call.
struct alignas(16) RowTables {
    unsigned char low[16][16];
    unsigned char high[16][16];
};

// window points at the low-digit window of row 0; row r reads window - r
// (low digits) and window - r + 1 (high digits), columns + 1 bytes in all,
// and a kernel may read up to 64 bytes below the lowest of them. rows may
// be anything from 1 up to MAX_CHUNK_ROWS; the kernels widen their sums
// before they overflow.
// The window holds the panel's characters, or what the kernel's prepare
// made of them.
//
// A kernel with overhang s > 0 sums a parallelogram instead: sums has
// s + columns entries, sums[j] for column j - s, and row r adds to the
// columns (r mod (s + 1)) - s .. that + columns - 1 only. x must start on
// a row that is a multiple of s + 1 (of the whole operand), so that the
// parallelograms of successive chunks tile; the caller adds what a chunk
// sums below its columns to the next chunk. The windows read reach up to
// 2 s bytes further on either side: s columns below the chunk, a last
// group filled past rows, first rows rounded down.
//
// Window copies. Such a kernel's groups of s + 1 rows share a window load,
// and group g loads at window - s - (s + 1) g, so most of its loads would
// straddle two cache lines. Kernel::window_copies c > 1 asks the caller for
// c - 1 copies of the prepared panel, copy k at copy_stride k bytes above
// the panel and moved up by (s + 1) k bytes more; a multiple of 64 for
// copy_stride then puts every group's window on a 64-byte boundary in one
// of the c copies, provided window - s is a multiple of s + 1. copy_stride
// is 0 when there are no copies (or the window is not so placed), and the
// kernel then reads the panel itself. The copies change where a kernel
// reads, never what it sums.
using ChunkKernel = void (*)(uint32_t *sums, const char *x, uint32_t rows,
                             const char *window, size_t copy_stride,
                             const RowTables &tables);
// Rewrites a padded panel of length characters in place, once before its
// chunks, and when copy_stride is not 0 writes its window copies (above);
// may read panel[length].
using PrepareKernel = void (*)(char *panel, uint32_t length, size_t copy_stride);
// The most window copies of any kernel.
constexpr int MAX_WINDOW_COPIES = 16;

// A product by a short operand turns its column sums into digits in vector
// lanes, a block of columns at a time, with no per-column carry chain. Its
// sums live in bytes: 15 rows of at most 9 + 8 stay below 256 (digits
// already in acc are added after the sums are settled).
constexpr uint32_t NARROW_MAX_ROWS = 15;

// acc[0 .. width-1] += x * y, where x is ROWS digit characters (the kernel
// is built for one row count), y is ny digit characters, width >= ROWS + ny,
// and acc (digit values, least significant first) plus the product fits in
// width digits. Reads x[0 .. ROWS-1] and y[0 .. ny-1] only; writes
// acc[0 .. width-1] only.
using NarrowKernel = void (*)(unsigned char *acc, uint32_t width, const char *x,
                              const char *y, uint32_t ny, const RowTables &tables);

// acc[0 .. length-1] (digit values, least significant first) becomes the
// digit characters, most significant first, in place.
using TextKernel = void (*)(unsigned char *acc, uint32_t length);

// acc[0 .. count-1] (digit values, least significant first) += the column
// sums *(sums_from_top - i) at weight 10^i, i < count, + carry; returns what
// carries out of acc[count - 1]. Reads only those sums and bytes. count is
// at most MAX_CHUNK_COLUMNS, every sum at most MAX_COLUMN_SUM and carry at
// most MAX_COLUMN_CARRY.
using ColumnsKernel = uint64_t (*)(unsigned char *acc, const uint32_t *sums_from_top, int count,
                                   uint64_t carry);
// A chunk's sums stay below 2^31 (MAX_CHUNK_ROWS): a digit added to any of
// them still fits 32 bits.
constexpr uint32_t MAX_COLUMN_SUM = UINT32_MAX - 9;
// The carry into a chunk's columns, from those below: a group of eight
// columns' weighted sum (below 2^56) over 10^8, and what the chunk below
// summed of them as its overhang (below 111 x 2^32).
constexpr uint64_t MAX_COLUMN_CARRY = 1ull << 40;

// A whole chunk summed and added into the digits in one call, for a kernel
// whose own order of its sums makes column order a detour: acc[0 .. columns
// - 1] (the chunk's columns, least significant first) += the number that
// ChunkKernel's sums would stand for over the same rows and window, + carry;
// returns what carries out of acc[columns - 1], its overhang's sums
// included. carry is at most MAX_COLUMN_CARRY.
using ChunkDigitsKernel = uint64_t (*)(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                                       const char *window, size_t copy_stride, const RowTables &tables);

// The accumulation of piece products (its one step, on the calling thread):
// result[0 .. count-1] += piece[0 .. count-1], both decimal text (digit
// characters, most significant first), + carry (0 or 1) into the last
// digit; returns what carries out of result[0]. Every pair of digits is
// added through the call's sum tables, sum_digit and sum_carry at 10 x + y
// (x the result's digit, y the piece's); the only other arithmetic on digits
// is adding the carry.
using TextSumKernel = unsigned (*)(char *result, const char *piece, uint32_t count, unsigned carry,
                                   const unsigned char *sum_digit, const unsigned char *sum_carry);

struct Kernel {
    const char *name;
    // The CPU has every instruction set the kernel is compiled for, so it
    // can run here: the tests run every such kernel.
    bool (*runs_here)();
    // The speed choice: the kernel runs here and is worth choosing on this
    // CPU. The first such in the table is the one in use.
    bool (*preferred_here)();
    ChunkKernel chunk;
    int columns;   // per chunk: as many as the registers hold without spilling
    int overhang;  // columns below the chunk that its sums also cover (above)
    const NarrowKernel *narrow;  // narrow[r - 1] multiplies by r rows
    // Short operands up to this many digits take the narrow kernels (in
    // groups of at most NARROW_MAX_ROWS rows); longer ones the chunks.
    uint32_t narrow_max_digits;
    TextKernel text;
    PrepareKernel prepare;  // nullptr: chunk reads the characters
    int window_copies;      // 1: the chunks read the panel only (above)
    ColumnsKernel add_columns;  // a chunk's sums into the digits
    // Whole chunks straight into the digits; nullptr: chunk, then add_columns.
    ChunkDigitsKernel chunk_digits;
    TextSumKernel add_text;
};

// Chunk widths, measured with bench/kernel_bench on a Zen 5 core (digit
// pairs per second at 100,000 digits, best of four runs in turn): AVX-512BW
// 141 G at 320 columns against 136 G at 256, before its passes, whose
// loop is written for these five vectors; AVX2 107-111 G at 256 against
// 91-95 G at 128 (both vCPUs). A step of their rows loops (ShuffledRows)
// holds one sum a vector beside the step's table, and reads its windows
// from memory (AVX-512BW's chunk_digits shares four of a step's five
// loads with the step before in its pass). Modeled with llvm-mca 22
// (bench/model_kernels.py), AVX-512BW's step of five shuffles takes 5.7
// cycles on Skylake-SP and Ice Lake server and AVX2's of eight 8.1 on
// Skylake, which issue one shuffle a cycle.
// AVX-512VBMI takes groups of 4 rows by 5 vectors: its 20 byte sums, 5
// windows and a row's two tables fill the 32 registers; 6 x 4 spills and
// measured 172 G against 217 G for one chunk of 100,000 rows.
constexpr int AVX512VBMI_CHUNK_COLUMNS = 320;
constexpr int AVX512VBMI_OVERHANG_COLUMNS = 3;
// One copy for each 4-byte step within a cache line.
constexpr int AVX512VBMI_WINDOW_COPIES = 64 / (AVX512VBMI_OVERHANG_COLUMNS + 1);
constexpr int AVX512_CHUNK_COLUMNS = 320;
constexpr int AVX2_CHUNK_COLUMNS = 256;
// Not measured: no ARM core here. Modeled with llvm-mca 22
// (bench/model_kernels.py), a step of the rows loop serves 21.2 digit
// pairs a cycle at 256 columns on Neoverse V2 against 19.5 at 128 (Apple
// M1: 23.1 and 20.3); sixteen of NEON's 32 registers.
constexpr int NEON_CHUNK_COLUMNS = 256;
constexpr int PORTABLE_CHUNK_COLUMNS = 64;
// Where the chunks take over from the narrow kernels, measured with
// bench/kernel_bench (narrow/ against chunks/, 100,000 digits by a short
// operand) on a Zen 5 core, long-operand digits per second:
//   AVX-512BW  best of four runs over both vCPUs: narrow 3.0 G at 16
//              digits, 2.5 G at 18, 2.3 G at 20, 2.0 G at 22; chunks,
//              straight into the digits (chunk_digits_avx512bw), 2.6 G,
//              2.5-2.6 G, 2.5 G and 2.4 G in the same runs. Not yet
//              measured on the Intel cores that choose this kernel.
//   AVX2       the same runs: narrow 1.66 G at 16, 1.31 G at 20, 1.13 G
//              at 22, 1.10 G at 24; chunks (chunk_digits_avx2) 1.21 G,
//              1.16 G, 1.14 G and 1.13 G;
//   portable   narrow 1.07 G at 1 digit, 0.25 G at 2; chunks 0.67 G, 0.49 G.
constexpr uint32_t AVX512_NARROW_MAX_DIGITS = 18;
// AVX-512VBMI's chunks go straight into the digits (chunk_digits_avx512vbmi)
// and take over sooner. Best of three runs on each of two vCPUs, a range
// for the two: narrow 1.84-1.94 G at 26 digits, 1.74-1.85 G at 28,
// 1.71-1.77 G at 30, 1.52-1.59 G at 31, 1.41-1.50 G at 32; chunks
// 1.69-1.76 G at 26, 1.71-1.80 G at 28, 1.67-1.74 G at 30, 1.67-1.74 G at
// 31, 1.68-1.74 G at 32.
constexpr uint32_t AVX512VBMI_NARROW_MAX_DIGITS = 30;
constexpr uint32_t AVX2_NARROW_MAX_DIGITS = 22;
constexpr uint32_t PORTABLE_NARROW_MAX_DIGITS = 1;
// Not measured (no ARM core here, and timing under emulation means
// nothing): two groups of rows, below the x86 crossovers, whose wider
// vectors favour the narrow kernels longer.
constexpr uint32_t NEON_NARROW_MAX_DIGITS = 28;
static_assert(AVX512VBMI_OVERHANG_COLUMNS <= MAX_CHUNK_OVERHANG, "sums arrays hold every overhang");
static_assert(AVX512VBMI_WINDOW_COPIES <= MAX_WINDOW_COPIES, "window buffers hold every copy");

// A copy_stride for a panel of panel_bytes bytes (the byte past it that
// prepare may read included), for any kernel: room for the copies' moves of
// up to MAX_CHUNK_OVERHANG + 1 bytes each, and for the panel's own place in
// its group of bytes, rounded up to 64.
constexpr size_t window_copy_stride(size_t panel_bytes)
{
    return (panel_bytes + MAX_WINDOW_COPIES * (MAX_CHUNK_OVERHANG + 1) + MAX_CHUNK_OVERHANG + 63) / 64 * 64;
}
static_assert(AVX512VBMI_CHUNK_COLUMNS <= MAX_CHUNK_COLUMNS &&
                  AVX512_CHUNK_COLUMNS <= MAX_CHUNK_COLUMNS && AVX2_CHUNK_COLUMNS <= MAX_CHUNK_COLUMNS,
              "window padding covers every chunk");

// Best first; the portable one runs everywhere.
extern const Kernel KERNELS[];
extern const int KERNEL_COUNT;

// The kernel that a CPU family takes where it runs it, by vendor ("amd",
// "intel", or "" for any other) and family (cpuid leaf 1: base family plus
// extended family); where it does not, the first after it in KERNELS that
// it runs. kernel_table.cpp keeps the table and its evidence.
const char *family_kernel(const char *vendor, unsigned family);
// The best kernel this CPU runs, chosen once on first use.
const Kernel &active_kernel();
// The kernel whose chunks sum a product whose shorter operand has this many
// digits: the active one's at every size (kernel_table.cpp says why), kept
// as the one place where a handover by size would go.
const Kernel &chunk_kernel(uint32_t shorter_digits);

// The kernels of each instruction set; only the target's are built.
void chunk_portable(uint32_t *sums, const char *x, uint32_t rows,
                    const char *window, size_t copy_stride, const RowTables &tables);
extern const NarrowKernel NARROW_PORTABLE[NARROW_MAX_ROWS];
void text_portable(unsigned char *acc, uint32_t length);
uint64_t add_columns_portable(unsigned char *acc, const uint32_t *sums_from_top, int count,
                              uint64_t carry);
// acc[0 .. 8 groups - 1] += carry + groups of eight columns weighed into
// one number each (below 2^56 - 10^8), top_first[groups - 1] weighing
// acc[0]; returns the carry out. The end of a chunk_digits whose kernel has
// no vector way to settle its groups.
uint64_t add_groups_portable(unsigned char *acc, const uint64_t *top_first, int groups, uint64_t carry);
unsigned add_text_portable(char *result, const char *piece, uint32_t count, unsigned carry,
                           const unsigned char *sum_digit, const unsigned char *sum_carry);
#if defined(__x86_64__) || defined(__i386__)
void chunk_avx2(uint32_t *sums, const char *x, uint32_t rows,
                const char *window, size_t copy_stride, const RowTables &tables);
uint64_t chunk_digits_avx2(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                           const char *window, size_t copy_stride, const RowTables &tables);
unsigned add_text_avx2(char *result, const char *piece, uint32_t count, unsigned carry,
                       const unsigned char *sum_digit, const unsigned char *sum_carry);
void chunk_avx512bw(uint32_t *sums, const char *x, uint32_t rows,
                    const char *window, size_t copy_stride, const RowTables &tables);
uint64_t chunk_digits_avx512bw(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                               const char *window, size_t copy_stride, const RowTables &tables);
uint64_t add_columns_avx512bw(unsigned char *acc, const uint32_t *sums_from_top, int count,
                              uint64_t carry);
unsigned add_text_avx512bw(char *result, const char *piece, uint32_t count, unsigned carry,
                           const unsigned char *sum_digit, const unsigned char *sum_carry);
void chunk_avx512vbmi(uint32_t *sums, const char *x, uint32_t rows,
                      const char *window, size_t copy_stride, const RowTables &tables);
void prepare_avx512vbmi(char *panel, uint32_t length, size_t copy_stride);
uint64_t chunk_digits_avx512vbmi(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                                 const char *window, size_t copy_stride, const RowTables &tables);
unsigned add_text_avx512vbmi(char *result, const char *piece, uint32_t count, unsigned carry,
                             const unsigned char *sum_digit, const unsigned char *sum_carry);
extern const NarrowKernel NARROW_AVX2[NARROW_MAX_ROWS];
extern const NarrowKernel NARROW_AVX512BW[NARROW_MAX_ROWS];
void text_avx2(unsigned char *acc, uint32_t length);
void text_avx512bw(unsigned char *acc, uint32_t length);
#endif
#if defined(__aarch64__)
void chunk_neon(uint32_t *sums, const char *x, uint32_t rows,
                const char *window, size_t copy_stride, const RowTables &tables);
void prepare_neon(char *panel, uint32_t length, size_t copy_stride);
extern const NarrowKernel NARROW_NEON[NARROW_MAX_ROWS];
void text_neon(unsigned char *acc, uint32_t length);
#endif

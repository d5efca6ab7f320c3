// Kernels for AVX-512BW: chunks of 320 columns in five registers, straight
// into the digits or as column sums, narrow products and the text pass 64
// columns at a time, and the column sums into digits (add_columns_avx512bw)
// that the avx512vbmi kernel shares. This file alone is compiled for
// AVX-512BW and only runs where the CPU reports it.
#include "avx512_groups.h"
#include "chunk_body.h"
#include "text_body.h"

// A chunk's sums into the digits (ColumnsKernel), 64 columns at a time, the
// rest as add_columns_portable does them. Each group of eight columns is
// weighed into one number: a column's sum and digit in a 32-bit lane, then
// pairs, fours and eights of columns in 64-bit lanes. add_columns_portable
// weighs, carries and splits a group at a time: a 1,000-digit square spent
// a fifth of its time there on a Zen 5 core with the avx512vbmi kernel, and
// this made the square 6-8% faster. The AVX-512 kernels' chunks go into the
// digits by their chunk_digits, which weighs their sums before they are put
// in column order; this stays their ColumnsKernel, and the tests reach the
// edges of settle_groups through it.
uint64_t add_columns_avx512bw(unsigned char *acc, const uint32_t *sums_from_top, int count,
                              uint64_t carry)
{
    const int whole = count / BLOCK_COLUMNS * BLOCK_COLUMNS;
    alignas(64) uint64_t groups[MAX_CHUNK_COLUMNS / GROUP_COLUMNS];

    const __m512i last_first = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i low_halves = _mm512_set1_epi64(0xFFFFFFFF);
    for (int i = 0; i < whole; i += 16) {
        // Lane k: column i + k, its sum (stored top first) and its digit.
        const __m512i sums =
            _mm512_maskz_permutexvar_epi32(0xFFFF, last_first, _mm512_loadu_si512(sums_from_top - i - 15));
        const __m128i digits = _mm_loadu_si128((const __m128i *)(acc + i));
        const __m512i columns = _mm512_add_epi32(sums, _mm512_maskz_cvtepu8_epi32(0xFFFF, digits));
        // Lane q: columns i + 2q and i + 2q + 1, below 2^36.
        const __m512i odd = _mm512_maskz_srli_epi64(0xFF, columns, 32);
        const __m512i pairs = _mm512_add_epi64(_mm512_and_si512(columns, low_halves),
                                               _mm512_maskz_mul_epu32(0xFF, odd, _mm512_set1_epi64(10)));
        // Lanes 0, 2, 4, 6: columns i + 2q .. i + 2q + 3, below 2^43.
        const __m512i fours = _mm512_add_epi64(pairs, times(_mm512_bsrli_epi128(pairs, 8), 100));
        // Lanes 0 and 4: columns i + 2q .. i + 2q + 7, below 2^57.
        const __m512i eights =
            _mm512_add_epi64(fours, times(_mm512_maskz_alignr_epi64(0xFF, fours, fours, 2), 10000));
        const __m512i both = _mm512_maskz_compress_epi64(0x11, eights);
        _mm_storeu_si128((__m128i *)(groups + i / GROUP_COLUMNS),
                         _mm512_maskz_extracti32x4_epi32(0xF, both, 0));
    }
    carry = settle_groups(acc, groups, whole / BLOCK_COLUMNS, carry);
    return add_columns_portable(acc + whole, sums_from_top - whole, count - whole, carry);
}

namespace {

constexpr int VECTORS = AVX512_CHUNK_COLUMNS / Avx512::LANES;
constexpr uint32_t PASSES_FROM_ROWS = 128;
static_assert(VECTORS == 5, "the steps below name five window registers");

// The steps of a chunk (ShuffledRows) in passes, pass k taking the steps
// k, k + 64, k + 128, ...: the windows of a step lie 64 bytes above those
// of the step after it in its pass, so four of the five vectors a step
// reads are the last step's, and each step loads one. Block b of a pass
// (the 64 bytes at its first window + 64 b) sits in register b mod 5, and
// step i reads blocks -i .. 4 - i: five steps a turn bring the registers
// back in place. Steps 0 and rows, which have one row only, go through
// ShuffledRows. The byte sums take 15 steps whichever passes they come
// from, as the sums do not depend on the order of the steps.
//
// ShuffledRows reads a step's five vectors from memory, each starting a
// byte below the last step's, so each straddles two cache lines. On a Zen 5
// core, best of three runs in turn on each vCPU, this made AVX-512BW's
// chunks 220-227 G digit pairs per second against 136-140 G at 10,000 and
// 100,000 digits, 135 G against 101 G at 1,000. Passes from 128 rows: at
// 1,000 digits that ran 98 G against 85 G from 1,024 rows in one round,
// 139 G against 134 G from 16 rows in another.
// Modeled with llvm-mca 22 it takes 5.4 cycles a step on Skylake-SP and
// Ice Lake server against ShuffledRows' 5.1, which the model does not
// charge for its loads across cache lines.
inline void weighed_groups_in_passes(__m512i *groups, const char *x, uint32_t rows, const char *window,
                                     const RowTables &tables)
{
    const ShuffledRows<Avx512, VECTORS> edges{x, rows, window, tables};
    __m512i edge_bytes[VECTORS];
    for (int v = 0; v < VECTORS; v++)
        edge_bytes[v] = Avx512::zero();
    edges(edge_bytes, 0, 1);
    edges(edge_bytes, rows, 1);
    uint32_t in_bytes = 2, in_words = 0;  // the two edge steps, first
    // Named vectors, not arrays: with arrays GCC kept the sums on the stack.
    __m512i b0 = edge_bytes[0], b1 = edge_bytes[1], b2 = edge_bytes[2], b3 = edge_bytes[3], b4 = edge_bytes[4];
    __m512i w0 = Avx512::zero(), w1 = w0, w2 = w0, w3 = w0, w4 = w0;
    __m512i g0 = w0, g1 = w0, g2 = w0, g3 = w0, g4 = w0;
    __m512i r0, r1, r2, r3, r4;
#define QUILBEX_WIDEN_ONE(b, w) w = Avx512::add16(w, Avx512::weigh_byte_pairs(b)), b = Avx512::zero();
#define QUILBEX_FOLD_ONE(w, g) \
    g = Avx512::add64(g, Avx512::weigh_dword_pairs(Avx512::weigh_word_pairs(w))), w = Avx512::zero();
#define QUILBEX_WIDEN                                                                              \
    QUILBEX_WIDEN_ONE(b0, w0) QUILBEX_WIDEN_ONE(b1, w1) QUILBEX_WIDEN_ONE(b2, w2)                  \
    QUILBEX_WIDEN_ONE(b3, w3) QUILBEX_WIDEN_ONE(b4, w4)                                            \
    if (++in_words == ROWS_PER_WEIGHED_WORD / ROWS_PER_BYTE_SUM) {                                 \
        in_words = 0;                                                                              \
        QUILBEX_FOLD_ONE(w0, g0) QUILBEX_FOLD_ONE(w1, g1) QUILBEX_FOLD_ONE(w2, g2)                 \
        QUILBEX_FOLD_ONE(w3, g3) QUILBEX_FOLD_ONE(w4, g4)                                          \
    }
// A step of a pass: its vectors read registers a .. e, and the block the
// next step wants goes into e's (after a pass's last step, a block at most
// 63 bytes below the lowest window, which a kernel may read).
#define QUILBEX_STEP(a, b, c, d, e)                                                                \
    {                                                                                              \
        size_t low_row = 16 * ((unsigned char)digit[-1] & 15u);                                 \
        const __m512i table = Avx512::step_table(tables, digit, low_row);                        \
        Avx512::accumulate8(b0, Avx512::shuffle(table, a));                                        \
        Avx512::accumulate8(b1, Avx512::shuffle(table, b));                                        \
        Avx512::accumulate8(b2, Avx512::shuffle(table, c));                                        \
        Avx512::accumulate8(b3, Avx512::shuffle(table, d));                                        \
        Avx512::accumulate8(b4, Avx512::shuffle(table, e));                                        \
        digit += 64;                                                                               \
        block_window -= 64;                                                                        \
        e = Avx512::load_window(block_window);                                                     \
    }
    for (uint32_t k = 0; k < 64; k++) {
        const uint32_t first = k == 0 ? 64 : k;
        if (first + 1 > rows)
            continue;
        uint32_t left = (rows - 1 - first) / 64 + 1;
        const char *digit = x + first;
        const char *block_window = window + 1 - first;
        r0 = Avx512::load_window(block_window);
        r1 = Avx512::load_window(block_window + 64);
        r2 = Avx512::load_window(block_window + 128);
        r3 = Avx512::load_window(block_window + 192);
        r4 = Avx512::load_window(block_window + 256);
        // Five steps a turn, after which the registers are back in place:
        // the byte sums widen before a turn that would take them past 15.
        // The turns between two widenings run in a loop of their own, with
        // no branch to the widening inside it: with one, GCC copied ten
        // registers on every turn.
        while (left >= 5) {
            if (in_bytes > ROWS_PER_BYTE_SUM - 5) {
                in_bytes = 0;
                QUILBEX_WIDEN
            }
            uint32_t turns = smaller(left / 5, (ROWS_PER_BYTE_SUM - in_bytes) / 5);
            in_bytes += 5 * turns;
            left -= 5 * turns;
            do {
                QUILBEX_STEP(r0, r1, r2, r3, r4)
                QUILBEX_STEP(r4, r0, r1, r2, r3)
                QUILBEX_STEP(r3, r4, r0, r1, r2)
                QUILBEX_STEP(r2, r3, r4, r0, r1)
                QUILBEX_STEP(r1, r2, r3, r4, r0)
            } while (--turns);
        }
        // The last few steps of the pass read their windows from memory.
        for (; left > 0; left--, digit += 64, block_window -= 64) {
            if (in_bytes == ROWS_PER_BYTE_SUM) {
                in_bytes = 0;
                QUILBEX_WIDEN
            }
            in_bytes++;
            size_t low_row = 16 * ((unsigned char)digit[-1] & 15u);
            const __m512i table = Avx512::step_table(tables, digit, low_row);
            Avx512::accumulate8(b0, Avx512::shuffle(table, Avx512::load_window(block_window)));
            Avx512::accumulate8(b1, Avx512::shuffle(table, Avx512::load_window(block_window + 64)));
            Avx512::accumulate8(b2, Avx512::shuffle(table, Avx512::load_window(block_window + 128)));
            Avx512::accumulate8(b3, Avx512::shuffle(table, Avx512::load_window(block_window + 192)));
            Avx512::accumulate8(b4, Avx512::shuffle(table, Avx512::load_window(block_window + 256)));
        }
    }
    QUILBEX_WIDEN
    QUILBEX_FOLD_ONE(w0, g0) QUILBEX_FOLD_ONE(w1, g1) QUILBEX_FOLD_ONE(w2, g2)
    QUILBEX_FOLD_ONE(w3, g3) QUILBEX_FOLD_ONE(w4, g4)
#undef QUILBEX_STEP
#undef QUILBEX_WIDEN
#undef QUILBEX_FOLD_ONE
#undef QUILBEX_WIDEN_ONE
    groups[0] = g0, groups[1] = g1, groups[2] = g2, groups[3] = g3, groups[4] = g4;
}

}  // namespace

// A whole chunk straight into the digits (ChunkDigitsKernel), with no column
// order in between, as the avx512vbmi kernel's: the chunk body's rows
// weighed into groups of eight columns (weighed_groups), settled as
// avx512vbmi's groups are.
uint64_t chunk_digits_avx512bw(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                               const char *window, size_t, const RowTables &tables)
{
    static_assert(VECTORS * BLOCK_COLUMNS == AVX512_CHUNK_COLUMNS, "a chunk is whole blocks of columns");
    __m512i groups[VECTORS];
    if (rows >= PASSES_FROM_ROWS)
        weighed_groups_in_passes(groups, x, rows, window, tables);
    else
        weighed_groups<Avx512, AVX512_CHUNK_COLUMNS>(groups, x, rows, window, tables);
    return add_groups(acc, groups, VECTORS, carry);
}

void chunk_avx512bw(uint32_t *sums, const char *x, uint32_t rows,
                    const char *window, size_t, const RowTables &tables)
{
    simd_chunk<Avx512, AVX512_CHUNK_COLUMNS>(sums, x, rows, window, tables);
}

const NarrowKernel NARROW_AVX512BW[NARROW_MAX_ROWS] = QUILBEX_NARROW_KERNELS(Avx512);

void text_avx512bw(unsigned char *acc, uint32_t length)
{
    digits_to_text<Avx512>(acc, length);
}

// The accumulation's step (TextSumKernel): text_body.h's, reading the sum
// tables by shuffles of seven 16-entry slices, where avx512vbmi reads them
// with one permute. On the calling thread, which no other thread can help:
// the sixteen piece strings of a 631,306-digit square went at 11.3 G digits
// per second on a Zen 5 core, against add_text_portable's 0.86 G (best of
// five runs in turn); llvm-mca 14 models 22 cycles a vector on Skylake-SP.
unsigned add_text_avx512bw(char *result, const char *piece, uint32_t count, unsigned carry,
                           const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    const SlicedSums<Avx512> sums(packed_sums(sum_digit, sum_carry));
    return add_text_by<Avx512>(sums, result, piece, count, carry, sum_digit, sum_carry);
}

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

// A whole chunk straight into the digits (ChunkDigitsKernel), with no column
// order in between, as the avx512vbmi kernel's: the chunk body's rows
// weighed into groups of eight columns (weighed_groups), settled as
// avx512vbmi's groups are.
uint64_t chunk_digits_avx512bw(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                               const char *window, size_t, const RowTables &tables)
{
    constexpr int VECTORS = AVX512_CHUNK_COLUMNS / Avx512::LANES;
    static_assert(VECTORS * BLOCK_COLUMNS == AVX512_CHUNK_COLUMNS, "a chunk is whole blocks of columns");
    __m512i groups[VECTORS];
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

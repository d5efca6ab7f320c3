// Kernels for AVX-512BW: chunks of 256 columns in four registers, narrow
// products and the text pass 64 columns at a time, and the settling of a
// chunk's sums into digits that the avx512vbmi kernel shares. This file
// alone is compiled for AVX-512BW and only runs where the CPU reports it.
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
static_assert(VECTORS * BLOCK_COLUMNS == AVX512_CHUNK_COLUMNS, "a chunk is whole blocks of columns");
// A weighed widening adds at most 10 x 255 + 255 = 2,805 to a 16-bit sum,
// which vpmaddwd reads as signed: eleven of them stay below 32,768.
constexpr uint32_t ROWS_PER_WEIGHED_WORD = 11 * ROWS_PER_BYTE_SUM;
static_assert(11 * 2805 < 32768, "16-bit sums stay signed");
// A dword weighs four columns, at most 1,111 x 17 a row: below 2^31 for
// this many rows, after which it is added into its group's 64-bit lane.
constexpr uint32_t ROWS_PER_WEIGHED_DWORD = 512 * ROWS_PER_WEIGHED_WORD;
static_assert(1111ull * 17 * ROWS_PER_WEIGHED_DWORD < 1ull << 31, "32-bit sums stay signed");

}  // namespace

// A whole chunk straight into the digits (ChunkDigitsKernel), with no column
// order in between, as the avx512vbmi kernel's: the rows' byte sums are
// widened weighed, every 15 rows by vpmaddubsw (10 and 1 a byte pair, column
// 0 the most significant) into 16-bit sums, and every 165 by vpmaddwd (100
// and 1 a word pair) into 32-bit ones, so that dword i of vector v holds
// columns 64 v + 4 i .. + 3 weighed into the last of them and the 64-bit
// lane h the group of eight columns 64 v + 8 h .. + 7, its upper four
// columns times 10^4. The widening so takes two operations a vector and 15
// rows where chunk_avx512bw's takes four (a mask, a shift and two adds),
// beside the rows' eight additions on the two 512-bit ports that a core with
// one shuffle port shares with them; and the digits come out of the groups
// as avx512vbmi's do, where add_columns_portable took them a column at a
// time.
uint64_t chunk_digits_avx512bw(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                               const char *window, size_t, const RowTables &tables)
{
    ShuffledRows<Avx512, VECTORS> add_rows{x, window, tables};
    const __m512i byte_weights = _mm512_set1_epi16(10 | 1 << 8);
    const __m512i word_weights = _mm512_set1_epi32(100 | 1 << 16);
    const __m512i ten_thousand = _mm512_set1_epi64(10000);
    __m512i groups[VECTORS];
    for (int v = 0; v < VECTORS; v++)
        groups[v] = Avx512::zero();
    uint32_t r = 0;
    while (r < rows) {
        const uint32_t dword_end = smaller(rows, r + ROWS_PER_WEIGHED_DWORD);
        __m512i dwords[VECTORS];
        for (int v = 0; v < VECTORS; v++)
            dwords[v] = Avx512::zero();
        while (r < dword_end) {
            const uint32_t word_end = smaller(dword_end, r + ROWS_PER_WEIGHED_WORD);
            __m512i words[VECTORS];
            for (int v = 0; v < VECTORS; v++)
                words[v] = Avx512::zero();
            while (r < word_end) {
                const uint32_t count = smaller(word_end - r, ROWS_PER_BYTE_SUM);
                __m512i bytes[VECTORS];
                for (int v = 0; v < VECTORS; v++)
                    bytes[v] = Avx512::zero();
                add_rows(bytes, r, count);
                r += count;
                for (int v = 0; v < VECTORS; v++)
                    words[v] = _mm512_add_epi16(words[v], _mm512_maskz_maddubs_epi16(~0u, bytes[v], byte_weights));
            }
            for (int v = 0; v < VECTORS; v++)
                dwords[v] = _mm512_add_epi32(dwords[v], _mm512_maskz_madd_epi16(0xFFFF, words[v], word_weights));
        }
        for (int v = 0; v < VECTORS; v++)
            groups[v] = _mm512_add_epi64(groups[v],
                                         _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, dwords[v], ten_thousand),
                                                          _mm512_maskz_srli_epi64(0xFF, dwords[v], 32)));
    }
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

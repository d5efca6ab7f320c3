// Kernels for AVX2: chunks of 256 columns in eight registers, straight into
// the digits or as column sums, narrow products and the text pass 32 columns
// at a time. This file alone is compiled for AVX2 and only runs where the
// CPU reports it.
#include "avx2_vector.h"
#include "chunk_body.h"
#include "text_body.h"

void chunk_avx2(uint32_t *sums, const char *x, uint32_t rows,
                const char *window, size_t, const RowTables &tables)
{
    simd_chunk<Avx2, AVX2_CHUNK_COLUMNS>(sums, x, rows, window, tables);
}

// A whole chunk straight into the digits (ChunkDigitsKernel): the chunk
// body's rows weighed into groups of eight columns (weighed_groups), which
// add_groups_portable carries and splits into digits.
uint64_t chunk_digits_avx2(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                           const char *window, size_t, const RowTables &tables)
{
    constexpr int VECTORS = AVX2_CHUNK_COLUMNS / Avx2::LANES;
    constexpr int GROUPS_PER_VECTOR = Avx2::LANES / 8;
    __m256i groups[VECTORS];
    weighed_groups<Avx2, AVX2_CHUNK_COLUMNS>(groups, x, rows, window, tables);
    alignas(32) uint64_t top_first[VECTORS * GROUPS_PER_VECTOR];
    for (int v = 0; v < VECTORS; v++)
        _mm256_store_si256((__m256i *)(top_first + GROUPS_PER_VECTOR * v), groups[v]);
    return add_groups_portable(acc, top_first, VECTORS * GROUPS_PER_VECTOR, carry);
}

const NarrowKernel NARROW_AVX2[NARROW_MAX_ROWS] = QUILBEX_NARROW_KERNELS(Avx2);

void text_avx2(unsigned char *acc, uint32_t length)
{
    digits_to_text<Avx2>(acc, length);
}

// The accumulation's step (TextSumKernel): text_body.h's, reading the sum
// tables by shuffles of seven 16-entry slices. 5.3 G digits per second on a
// Zen 5 core against add_text_portable's 0.86 G (as in avx512bw.cpp);
// llvm-mca 14 models 26 cycles a vector of 32 on Haswell.
unsigned add_text_avx2(char *result, const char *piece, uint32_t count, unsigned carry,
                       const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    const SlicedSums<Avx2> sums(packed_sums(sum_digit, sum_carry));
    return add_text_by<Avx2>(sums, result, piece, count, carry, sum_digit, sum_carry);
}

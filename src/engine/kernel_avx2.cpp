// Chunk kernel for AVX2: 128 columns in four registers; this file alone is
// compiled for AVX2 and only runs where the CPU reports it.
#include <immintrin.h>
#include "kernel_simd_body.h"

namespace {
struct Avx2 {
    using vec = __m256i;
    static constexpr int LANES = 32;
    static vec zero() { return _mm256_setzero_si256(); }
    static vec loadu(const char *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static vec load(const unsigned char *p) { return _mm256_load_si256((const __m256i *)p); }
    static vec shuffle(vec row, vec index) { return _mm256_shuffle_epi8(row, index); }
    static vec add8(vec a, vec b) { return _mm256_add_epi8(a, b); }
    static vec add16(vec a, vec b) { return _mm256_add_epi16(a, b); }
    static vec add32(vec a, vec b) { return _mm256_add_epi32(a, b); }
    static vec low_byte_of_words(vec a) { return _mm256_and_si256(a, _mm256_set1_epi16(0x00FF)); }
    static vec high_byte_of_words(vec a) { return _mm256_srli_epi16(a, 8); }
    static vec low_word_of_dwords(vec a) { return _mm256_and_si256(a, _mm256_set1_epi32(0xFFFF)); }
    static vec high_word_of_dwords(vec a) { return _mm256_srli_epi32(a, 16); }
    static void store32(uint32_t *p, vec a) { _mm256_store_si256((__m256i *)p, a); }
};
}  // namespace

void chunk_avx2(uint32_t *sums, const char *x, uint32_t rows,
                const char *window, const RowTables &tables)
{
    simd_chunk<Avx2, AVX2_CHUNK_COLUMNS>(sums, x, rows, window, tables);
}

// Chunk kernel for AVX-512BW: 256 columns in four registers; this file alone
// is compiled for AVX-512BW and only runs where the CPU reports it.
#include <immintrin.h>
#include "kernel_simd_body.h"

namespace {
struct Avx512 {
    using vec = __m512i;
    static constexpr int LANES = 64;
    static vec zero() { return _mm512_setzero_si512(); }
    static vec loadu(const char *p) { return _mm512_loadu_si512((const void *)p); }
    static vec load(const unsigned char *p) { return _mm512_load_si512((const void *)p); }
    // Each 128-bit lane looks its bytes up in its copy of the 16-entry row.
    static vec shuffle(vec row, vec index) { return _mm512_shuffle_epi8(row, index); }
    static vec add8(vec a, vec b) { return _mm512_add_epi8(a, b); }
    static vec add16(vec a, vec b) { return _mm512_add_epi16(a, b); }
    static vec add32(vec a, vec b) { return _mm512_add_epi32(a, b); }
    static vec low_byte_of_words(vec a) { return _mm512_and_si512(a, _mm512_set1_epi16(0x00FF)); }
    // The zero-masked shifts: the plain ones trip a false GCC 12 warning.
    static vec high_byte_of_words(vec a) { return _mm512_maskz_srli_epi16(~0u, a, 8); }
    static vec low_word_of_dwords(vec a) { return _mm512_and_si512(a, _mm512_set1_epi32(0xFFFF)); }
    static vec high_word_of_dwords(vec a) { return _mm512_maskz_srli_epi32(0xFFFF, a, 16); }
    static void store32(uint32_t *p, vec a) { _mm512_store_si512((void *)p, a); }
};
}  // namespace

void chunk_avx512bw(uint32_t *sums, const char *x, uint32_t rows,
                    const char *window, const RowTables &tables)
{
    simd_chunk<Avx512, AVX512_CHUNK_COLUMNS>(sums, x, rows, window, tables);
}

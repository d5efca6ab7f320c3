// AVX2's loop over the rows alone, as rows_only_avx512bw.cpp is
// AVX-512BW's: the kernel's own ShuffledRows, 15 steps at a time into byte
// sums that are never widened (they wrap: the figure is a rate, not a
// product). This file alone is compiled for AVX2 and is only called where
// the CPU reports it.
#include "avx2_vector.h"
#include "chunk_body.h"
#include "rows_only.h"

void avx2_rows_only(const RowTables &tables, const char *x, uint32_t rows, const char *window)
{
    constexpr int VECTORS = AVX2_CHUNK_COLUMNS / Avx2::LANES;
    const ShuffledRows<Avx2, VECTORS> add_rows{x, rows, window, tables};
    Avx2::vec bytes[VECTORS];
    for (int v = 0; v < VECTORS; v++)
        bytes[v] = Avx2::zero();
    for (uint32_t s = 0; s < add_rows.steps(); s += ROWS_PER_BYTE_SUM)
        add_rows(bytes, s, smaller(add_rows.steps() - s, ROWS_PER_BYTE_SUM));
    // Keeps the sums live, so that the loop is not dropped.
    alignas(32) unsigned char sink[32];
    for (int v = 1; v < VECTORS; v++)
        bytes[0] = Avx2::add8(bytes[0], bytes[v]);
    _mm256_store_si256((__m256i *)sink, bytes[0]);
    asm volatile("" : : "r"(sink) : "memory");
}

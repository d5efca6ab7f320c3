// AVX-512BW's loop over the rows alone: the kernel's own ShuffledRows, 15
// steps at a time into byte sums that are never widened (they wrap: the
// figure is a rate, not a product). Set beside the whole kernel, it shows
// what the rows allow and what the widening, the chunk's edges and the
// panels cost; set beside the vpshufb ceiling, what the rows loop loses to
// the additions, loads and moves around its shuffles. This file alone is
// compiled for AVX-512BW and is only called where the CPU reports it.
#include "avx512_vector.h"
#include "chunk_body.h"
#include "rows_only.h"

void avx512bw_rows_only(const RowTables &tables, const char *x, uint32_t rows, const char *window)
{
    constexpr int VECTORS = AVX512_CHUNK_COLUMNS / Avx512::LANES;
    const ShuffledRows<Avx512, VECTORS> add_rows{x, rows, window, tables};
    Avx512::vec bytes[VECTORS];
    for (int v = 0; v < VECTORS; v++)
        bytes[v] = Avx512::zero();
    for (uint32_t s = 0; s < add_rows.steps(); s += ROWS_PER_BYTE_SUM)
        add_rows(bytes, s, smaller(add_rows.steps() - s, ROWS_PER_BYTE_SUM));
    // Keeps the sums live, so that the loop is not dropped.
    alignas(64) unsigned char sink[64];
    for (int v = 1; v < VECTORS; v++)
        bytes[0] = Avx512::add8(bytes[0], bytes[v]);
    _mm512_store_si512((void *)sink, bytes[0]);
    asm volatile("" : : "r"(sink) : "memory");
}

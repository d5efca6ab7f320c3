// AVX-512BW's loop over the rows alone (rows_only_body.h). Set beside the
// whole kernel, it shows what the rows allow and what the widening, the
// chunk's edges and the panels cost; set beside the vpshufb ceiling, what
// the rows loop loses to the additions, loads and moves around its
// shuffles. This file alone is compiled for AVX-512BW and is only called
// where the CPU reports it.
#include "avx512_vector.h"
#include "rows_only_body.h"

void avx512bw_rows_only(const RowTables &tables, const char *x, uint32_t rows, const char *window)
{
    rows_only_body<Avx512, AVX512_CHUNK_COLUMNS / Avx512::LANES>(tables, x, rows, window);
}

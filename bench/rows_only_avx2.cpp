// AVX2's loop over the rows alone, as rows_only_avx512bw.cpp is
// AVX-512BW's. This file alone is compiled for AVX2 and is only called
// where the CPU reports it.
#include "avx2_vector.h"
#include "rows_only_body.h"

void avx2_rows_only(const RowTables &tables, const char *x, uint32_t rows, const char *window)
{
    rows_only_body<Avx2, AVX2_CHUNK_COLUMNS / Avx2::LANES>(tables, x, rows, window);
}

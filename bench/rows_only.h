// The rows loops of the AVX-512BW and AVX2 chunks alone, without the
// widening of their sums, the chunk's edges or the panels: rows rows (x,
// most significant first) over the window of one chunk's columns
// (AVX512_CHUNK_COLUMNS or AVX2_CHUNK_COLUMNS), which must have rows bytes
// before it and the chunk's columns and one more from it on. Call each only
// where the CPU runs its instruction set (x86 builds only).
#pragma once
#include <cstdint>
#include "kernels.h"

void avx512bw_rows_only(const RowTables &tables, const char *x, uint32_t rows, const char *window);
void avx2_rows_only(const RowTables &tables, const char *x, uint32_t rows, const char *window);

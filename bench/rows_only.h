// The rows loop of AVX-512BW's chunks alone, without the widening of its
// sums, the chunk's edges or the panels: rows rows (x, most significant
// first) over the window of one chunk's 256 columns, which must have rows
// bytes before it and 257 from it on. Call only where the CPU runs
// AVX-512BW (x86 builds only).
#pragma once
#include <cstdint>
#include "kernels.h"

void avx512bw_rows_only(const RowTables &tables, const char *x, uint32_t rows, const char *window);

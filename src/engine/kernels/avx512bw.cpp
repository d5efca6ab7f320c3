// Kernels for AVX-512BW: chunks of 256 columns in four registers, narrow
// products and the text pass 64 columns at a time. This file alone is
// compiled for AVX-512BW and only runs where the CPU reports it.
#include "avx512_vector.h"
#include "chunk_body.h"
#include "text_body.h"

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

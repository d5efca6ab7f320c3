// Chunk kernel in plain C++, for any CPU.
#include "kernels.h"

void chunk_portable(uint32_t *sums, const char *x, uint32_t rows,
                    const char *window, const RowTables &tables)
{
    for (int l = 0; l < PORTABLE_CHUNK_COLUMNS; l++)
        sums[l] = 0;
    for (uint32_t r = 0; r < rows; r++) {
        const unsigned digit = (unsigned char)x[r] & 15u;
        const unsigned char *low = tables.low[digit];
        const unsigned char *high = tables.high[digit];
        const unsigned char *w = (const unsigned char *)window - r;
        for (int l = 0; l < PORTABLE_CHUNK_COLUMNS; l++)
            sums[l] += (uint32_t)low[w[l] & 15u] + high[w[l + 1] & 15u];
    }
}

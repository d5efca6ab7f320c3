#include "direct_chunk.h"
#include "digit_tables.h"
#include "oracle.h"
#include "schoolbook.h"

DirectChunk direct_chunk_call(const Kernel &kernel, const std::string &x, const std::string &pattern)
{
    // The window reaches rows + 64 + 2 overhang below its pointer and
    // columns + 1 + 2 overhang above it.
    const size_t rows = x.size();
    const size_t pad = 64 + 2 * MAX_CHUNK_OVERHANG + MAX_CHUNK_COLUMNS;
    std::string characters(rows + 2 * pad + MAX_CHUNK_COLUMNS, '0');
    for (size_t i = 0; i < characters.size(); i++)
        characters[i] = pattern[i % pattern.size()];
    const size_t at = rows + pad;
    std::string window = characters + '0';  // prepare may read one past its length
    if (kernel.prepare)
        kernel.prepare(&window[0], (uint32_t)characters.size());
    RowTables tables;
    build_row_tables(tables, DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    DirectChunk chunk;
    chunk.sums.assign((size_t)(kernel.overhang + kernel.columns), 0xA5A5A5A5);
    kernel.chunk(chunk.sums.data(), x.data(), (uint32_t)rows, window.data() + at, tables);
    chunk.expected = oracle_chunk_sums(x, characters.data() + at, kernel.columns, kernel.overhang);
    return chunk;
}

// The body of rows_only.h's loops, compiled into each kernel's file with its
// instruction set: the kernel's own ShuffledRows, 15 steps at a time into
// byte sums that are never widened (they wrap: the figure is a rate, not a
// product).
#pragma once
#include "chunk_body.h"
#include "rows_only.h"

template <class V, int VECTORS>
void rows_only_body(const RowTables &tables, const char *x, uint32_t rows, const char *window)
{
    const ShuffledRows<V, VECTORS> add_rows{x, rows, window, tables};
    typename V::vec bytes[VECTORS];
    for (int v = 0; v < VECTORS; v++)
        bytes[v] = V::zero();
    for (uint32_t s = 0; s < add_rows.steps(); s += ROWS_PER_BYTE_SUM)
        add_rows(bytes, s, smaller(add_rows.steps() - s, ROWS_PER_BYTE_SUM));
    // Keeps the sums live, so that the loop is not dropped.
    unsigned char sink[V::LANES];
    for (int v = 1; v < VECTORS; v++)
        bytes[0] = V::add8(bytes[0], bytes[v]);
    V::store_digits(sink, bytes[0]);
    asm volatile("" : : "r"(sink) : "memory");
}

// The byte-shuffle chunk kernel, written once over a vector type V and
// compiled into one file per instruction set. Everything here has internal
// linkage, so no function built for a wider instruction set is ever shared
// with baseline code.
#pragma once
#include "kernels.h"

namespace {

// Byte sums hold 15 rows (at most 9 + 8 per row); 16-bit sums hold 255 such
// groups; 32-bit sums hold any operand the buffers allow (17 * 12978189).
constexpr uint32_t ROWS_PER_BYTE_SUM = 15;
constexpr uint32_t ROWS_PER_WORD_SUM = 255 * ROWS_PER_BYTE_SUM;

inline uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

template <class V, int COLUMNS>
inline void simd_chunk(uint32_t *sums, const char *x, uint32_t rows, const char *window,
                       const RowTables &tables)
{
    constexpr int N = COLUMNS / V::LANES;  // vectors per chunk
    typename V::vec dword[N][4];                 // columns 4i+k in [k], lane i
    for (int v = 0; v < N; v++)
        for (int k = 0; k < 4; k++)
            dword[v][k] = V::zero();

    uint32_t r = 0;
    while (r < rows) {
        const uint32_t word_end = smaller(rows, r + ROWS_PER_WORD_SUM);
        typename V::vec even[N], odd[N];  // 16-bit sums of even and odd columns
        for (int v = 0; v < N; v++)
            even[v] = odd[v] = V::zero();
        while (r < word_end) {
            const uint32_t byte_end = smaller(word_end, r + ROWS_PER_BYTE_SUM);
            typename V::vec bytes[N], high_window[N];
            for (int v = 0; v < N; v++) {
                bytes[v] = V::zero();
                high_window[v] = V::loadu(window - r + 1 + v * V::LANES);
            }
            for (; r < byte_end; r++) {
                const unsigned digit = (unsigned char)x[r] & 15u;
                const typename V::vec low_row = V::row(tables.low[digit]);
                const typename V::vec high_row = V::row(tables.high[digit]);
                for (int v = 0; v < N; v++) {
                    // Row r's high digits use the window of row r - 1's low digits.
                    const typename V::vec low_window = V::loadu(window - r + v * V::LANES);
                    // Summed apart first: one add per row on the accumulator's chain.
                    bytes[v] = V::add8(bytes[v], V::add8(V::shuffle(low_row, low_window),
                                                         V::shuffle(high_row, high_window[v])));
                    high_window[v] = low_window;
                }
            }
            for (int v = 0; v < N; v++) {
                even[v] = V::add16(even[v], V::low_byte_of_words(bytes[v]));
                odd[v] = V::add16(odd[v], V::high_byte_of_words(bytes[v]));
            }
        }
        for (int v = 0; v < N; v++) {
            dword[v][0] = V::add32(dword[v][0], V::low_word_of_dwords(even[v]));
            dword[v][2] = V::add32(dword[v][2], V::high_word_of_dwords(even[v]));
            dword[v][1] = V::add32(dword[v][1], V::low_word_of_dwords(odd[v]));
            dword[v][3] = V::add32(dword[v][3], V::high_word_of_dwords(odd[v]));
        }
    }

    // Byte lane j of vector v is column v * LANES + j; it sits in dword
    // vector j % 4, lane j / 4.
    alignas(64) uint32_t spread[N][4][V::LANES / 4];
    for (int v = 0; v < N; v++)
        for (int k = 0; k < 4; k++)
            V::store32(spread[v][k], dword[v][k]);
    for (int v = 0; v < N; v++)
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < V::LANES / 4; i++)
                sums[v * V::LANES + 4 * i + k] = spread[v][k][i];
}

}  // namespace

// The chunk kernels' body, written once over a vector type V and compiled
// into one file per instruction set. Everything here has internal linkage,
// so no function built for a wider instruction set is ever shared with
// baseline code.
#pragma once
#include "kernels.h"

namespace {

// Byte sums hold 15 rows (at most 9 + 8 per row); 16-bit sums hold 255 such
// groups; 32-bit sums hold any operand the buffers allow (17 * 12978189).
constexpr uint32_t ROWS_PER_BYTE_SUM = 15;
constexpr uint32_t ROWS_PER_WORD_SUM = 255 * ROWS_PER_BYTE_SUM;

inline uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Rows r .. end - 1 summed into bytes, 15 rows at a time (add_rows as
// chunk_sums takes it), each run's byte sums handed to widen(bytes) before
// they can overflow; r ends at end.
template <class V, int N, class Rows, class Widen>
inline void byte_sums(Rows &add_rows, uint32_t &r, uint32_t end, Widen widen)
{
    while (r < end) {
        const uint32_t count = smaller(end - r, ROWS_PER_BYTE_SUM);
        typename V::vec bytes[N];
        for (int v = 0; v < N; v++)
            bytes[v] = V::zero();
        add_rows(bytes, r, count);
        r += count;
        widen(bytes);
    }
}

// The sums of COLUMNS columns over rows 0 .. rows-1. add_rows(bytes, r,
// count) adds the products of rows r .. r+count-1 (count <= 15) into one
// byte per column, bytes[v] holding columns v * LANES ..; the body widens
// them to 16 and then 32 bits before they can overflow.
template <class V, int COLUMNS, class Rows>
inline void chunk_sums(uint32_t *sums, uint32_t rows, Rows &add_rows)
{
    using vec = typename V::vec;
    constexpr int N = COLUMNS / V::LANES;  // vectors per chunk
    vec dword[N][4];                       // columns 4i+k in [k], lane i
    for (int v = 0; v < N; v++)
        for (int k = 0; k < 4; k++)
            dword[v][k] = V::zero();

    uint32_t r = 0;
    while (r < rows) {
        const uint32_t word_end = smaller(rows, r + ROWS_PER_WORD_SUM);
        vec even[N], odd[N];  // 16-bit sums of even and odd columns
        for (int v = 0; v < N; v++)
            even[v] = odd[v] = V::zero();
        byte_sums<V, N>(add_rows, r, word_end, [&](const vec *bytes) {
            for (int v = 0; v < N; v++) {
                even[v] = V::add16(even[v], V::low_byte_of_words(bytes[v]));
                odd[v] = V::add16(odd[v], V::high_byte_of_words(bytes[v]));
            }
        });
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

// Two byte shuffles per row and vector: the row's products with its low
// digits, indexed by the characters of its window, and with its high
// digits, indexed by the window of the row before.
template <class V, int N>
struct ShuffledRows {
    using vec = typename V::vec;
    const char *x;
    const char *window;
    const RowTables &tables;

    // Two rows a turn where the registers hold both rows' windows beside the
    // sums (and the two tables and two shuffles in flight): a loop of one
    // row had the compiler copy the windows and the sums from register to
    // register every row, eight 512-bit moves beside the eight shuffles and
    // eight additions of AVX-512BW's row, which on a core with one 512-bit
    // shuffle port compete with them for the two 512-bit ports. Modeled
    // with llvm-mca 14 (-mcpu=skylake-avx512) on the loops as built: 10.7
    // cycles a row of 256 columns, 75% of one shuffle a cycle, against 8.0
    // in pairs. AVX2's sixteen registers do not hold two rows (its pairs
    // spilled and modeled 9.0 cycles a row against 8.0), so it keeps one.
    static constexpr bool ROWS_IN_PAIRS = 3 * N + 6 <= V::REGISTERS;

    void operator()(vec *bytes, uint32_t r, uint32_t count) const
    {
        vec sum[N], older[N], newer[N];
        // Row r's windows start at window - r: one pointer stepped down a
        // byte a row, so that each load is the pointer and a constant.
        const char *row_window = window - r;
        for (int v = 0; v < N; v++) {
            sum[v] = bytes[v];
            older[v] = V::loadu(row_window + 1 + v * V::LANES);
        }
        const char *digit = x + r;
        const char *const end = digit + count;
        if (ROWS_IN_PAIRS)
            for (; end - digit >= 2; digit += 2, row_window -= 2) {
                add_row(sum, digit[0], row_window, older, newer);
                add_row(sum, digit[1], row_window - 1, newer, older);
            }
        for (; digit < end; digit++, row_window--) {
            add_row(sum, digit[0], row_window, older, newer);
            for (int v = 0; v < N; v++)
                older[v] = newer[v];
        }
        for (int v = 0; v < N; v++)
            bytes[v] = sum[v];
    }

    // The row of digit character c, whose windows start at row_window: its
    // low digits indexed by its own windows (loaded into windows), its high
    // digits by the row before's (high_windows).
    void add_row(vec *sum, char c, const char *row_window, const vec *high_windows, vec *windows) const
    {
        const unsigned digit = (unsigned char)c & 15u;
        const vec low_row = V::row(tables.low[digit]);
        const vec high_row = V::row(tables.high[digit]);
        for (int v = 0; v < N; v++) {
            windows[v] = V::loadu(row_window + v * V::LANES);
            // Summed apart first: one add per row on the accumulator's chain.
            sum[v] = V::add8(sum[v], V::add8(V::shuffle(low_row, windows[v]),
                                               V::shuffle(high_row, high_windows[v])));
        }
    }
};

// A chunk's sums weighed into groups of eight columns, for a chunk that goes
// straight into the digits (ChunkDigitsKernel): the rows' byte sums are
// widened weighed, every 15 rows by V::weigh_byte_pairs (vpmaddubsw: 10 and
// 1 a byte pair, column 0 the most significant) into 16-bit sums, and every
// 165 rows by V::weigh_word_pairs (vpmaddwd: 100 and 1 a word pair), which
// makes dword i the columns 4 i .. 4 i + 3 weighed into the last of them,
// and V::weigh_dword_pairs, which adds a dword pair as one group of eight
// columns into a 64-bit lane. groups[v] lane h, top first, is then the group
// of columns v * LANES + 8 h .. + 7 of the chunk, in units of its last
// column. The widening so takes two operations a vector and 15 rows where
// chunk_sums takes four (a mask, a shift and two adds), which on a core with
// one shuffle port compete with the rows' additions for the other vector
// port, and the digits come from the groups with no column order in
// between. Words go straight into the groups, with no 32-bit sums kept in
// between: AVX-512BW's loop then holds its rows, words and groups in the 32
// registers, where four more sums made it spill inside the rows loop (65-69 G
// digit pairs per second at 100,000 digits on a Zen 5 core, where the
// column-order kernel ran 87-91 G in the same runs).
// A weighed widening adds at most 10 x 255 + 255 = 2,805 to a 16-bit sum,
// which vpmaddwd reads as signed: eleven of them stay below 32,768.
constexpr uint32_t ROWS_PER_WEIGHED_WORD = 11 * ROWS_PER_BYTE_SUM;
static_assert(11 * 2805 < 32768, "16-bit sums stay signed");
static_assert(11111111ull * 17 * MAX_CHUNK_ROWS < (1ull << 56) - 100000000, "groups take the digits");

template <class V, int COLUMNS>
inline void weighed_groups(typename V::vec *groups, const char *x, uint32_t rows, const char *window,
                           const RowTables &tables)
{
    using vec = typename V::vec;
    constexpr int N = COLUMNS / V::LANES;
    static_assert(COLUMNS % V::LANES == 0 && V::LANES % 8 == 0, "whole groups in each vector");
    ShuffledRows<V, N> add_rows{x, window, tables};
    for (int v = 0; v < N; v++)
        groups[v] = V::zero();
    uint32_t r = 0;
    while (r < rows) {
        const uint32_t word_end = smaller(rows, r + ROWS_PER_WEIGHED_WORD);
        vec words[N];
        for (int v = 0; v < N; v++)
            words[v] = V::zero();
        byte_sums<V, N>(add_rows, r, word_end, [&](const vec *bytes) {
            for (int v = 0; v < N; v++)
                words[v] = V::add16(words[v], V::weigh_byte_pairs(bytes[v]));
        });
        for (int v = 0; v < N; v++)
            groups[v] = V::add64(groups[v], V::weigh_dword_pairs(V::weigh_word_pairs(words[v])));
    }
}

template <class V, int COLUMNS>
inline void simd_chunk(uint32_t *sums, const char *x, uint32_t rows, const char *window,
                       const RowTables &tables)
{
    ShuffledRows<V, COLUMNS / V::LANES> add_rows{x, window, tables};
    chunk_sums<V, COLUMNS>(sums, rows, add_rows);
}

}  // namespace

// The chunk kernels' body, written once over a vector type V and compiled
// into one file per instruction set. Everything here has internal linkage,
// so no function built for a wider instruction set is ever shared with
// baseline code.
#pragma once
#include "kernels.h"

namespace {

// Byte sums hold 15 rows or steps (at most 9 + 8 each, see ShuffledRows);
// 16-bit sums hold 255 such groups; 32-bit sums hold any operand the
// buffers allow (17 * 12978189).
constexpr uint32_t ROWS_PER_BYTE_SUM = 15;
constexpr uint32_t ROWS_PER_WORD_SUM = 255 * ROWS_PER_BYTE_SUM;

inline uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Steps r .. end - 1 summed into bytes, 15 at a time (add_rows as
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

// The sums of COLUMNS columns over every step of add_rows (0 ..
// add_rows.steps() - 1). add_rows(bytes, r, count) adds the products of
// steps r .. r+count-1 (count <= 15) into one byte per column, bytes[v]
// holding columns v * LANES ..; the body widens them to 16 and then 32
// bits before they can overflow.
template <class V, int COLUMNS, class Rows>
inline void chunk_sums(uint32_t *sums, Rows &add_rows)
{
    const uint32_t rows = add_rows.steps();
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

// One byte shuffle per step and vector. Row r's low digits are indexed by
// the characters at window - r, and row r + 1's high digits by the same
// characters, so the two rows' tables, added, are read by one shuffle of
// them: step s (0 .. rows) looks the characters at window + 1 - s up in
// the table low[x[s - 1]] + high[x[s]], where x[-1] and x[rows] stand for
// no row (row NO_ROW of the tables, all zero). A chunk so takes one step
// more than it has rows and half the shuffles; every entry is at most
// 9 + 8, as a row's two products were, so byte sums still take 15 steps.
// Each window is read by one shuffle, which takes it straight from memory:
// no window is kept from one step to the next, and no register copied: on
// a Zen 5 core, best of four runs in turn on each vCPU at 100,000 digits,
// AVX2 runs 115 G digit pairs per second this way against 75 G with two
// shuffles a row (docs/kernel_notes.md). A step's 64-byte loads start a
// byte lower than the last step's, so each straddles two cache lines:
// AVX-512BW's chunk_digits takes the steps in passes instead, sharing four
// of five loads (avx512bw.cpp), below 128 rows this loop.
template <class V, int N>
struct ShuffledRows {
    using vec = typename V::vec;
    const char *x;
    uint32_t rows;
    const char *window;
    const RowTables &tables;

    static constexpr unsigned NO_ROW = 10;
    uint32_t steps() const { return rows + 1; }

    // Adds steps s .. s + count - 1 to bytes.
    void operator()(vec *bytes, uint32_t s, uint32_t count) const
    {
        vec sum[N];
        for (int v = 0; v < N; v++)
            sum[v] = bytes[v];
        const uint32_t end = s + count;
        // Step s's windows start at window + 1 - s: one pointer stepped
        // down a byte a step, so that each load is the pointer and a
        // constant.
        const char *step_window = window + 1 - s;
        // The tables' offset of the step's low digits' row (16 a digit).
        size_t low_row = 16 * (s > 0 ? (unsigned char)x[s - 1] & 15u : NO_ROW);
        for (const uint32_t whole = smaller(end, rows); s < whole; s++, step_window--)
            add_step(sum, V::step_table(tables, x + s, low_row), step_window);
        if (s < end)  // the last step, row rows - 1's low digits alone
            add_step(sum, V::add8(V::row(&tables.low[0][0] + low_row), V::row(tables.high[NO_ROW])),
                     step_window);
        for (int v = 0; v < N; v++)
            bytes[v] = sum[v];
    }

    void add_step(vec *sum, vec table, const char *step_window) const
    {
        for (int v = 0; v < N; v++)
            V::accumulate8(sum[v], V::shuffle(table, V::load_window(step_window + v * V::LANES)));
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
    ShuffledRows<V, N> add_rows{x, rows, window, tables};
    for (int v = 0; v < N; v++)
        groups[v] = V::zero();
    const uint32_t steps = add_rows.steps();
    uint32_t r = 0;
    while (r < steps) {
        const uint32_t word_end = smaller(steps, r + ROWS_PER_WEIGHED_WORD);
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
    ShuffledRows<V, COLUMNS / V::LANES> add_rows{x, rows, window, tables};
    chunk_sums<V, COLUMNS>(sums, add_rows);
}

}  // namespace

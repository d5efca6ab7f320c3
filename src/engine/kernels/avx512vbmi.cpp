// Chunk kernel for AVX-512VBMI: one table lookup per row and 64 columns,
// and one window load shared by four rows. This file alone is compiled for
// AVX-512VBMI and only runs where kernel_table.cpp chooses it.
//
// A row of digit d adds, in column l, low(d, u) + high(d, v) where u is the
// character of its window at l and v the one after it. Both come from one
// 128-byte table of digit d, entry u + 10 v, read by a two-register byte
// permute (vpermi2b) indexed by the panel's pair indices u + 10 v, which
// prepare_avx512vbmi writes over the panel once. The tables are sums of two
// entries of the call's product tables; nothing is multiplied.
//
// Rows go in groups of four, along the diagonal: row r0 + k of a group
// reads the window of row r0 + k at columns moved up by k, which is row
// r0's window. So the four rows share one load of it, and row class k
// (rows k mod 4) keeps its own byte sums, each for the columns k - 3 ..
// k + 316 of the chunk. A chunk so covers a parallelogram: its sums start
// 3 columns below the chunk (its overhang), and the caller adds them to the
// next chunk (see Kernel::overhang). Groups start on rows that are multiples of
// four in every chunk, so the parallelograms of successive chunks tile.
//
// Per row and 64 columns that is one vpermi2b and one vpaddb, two table
// loads per row for five vectors, and a window load (across two cache
// lines) per group. Measured with bench/kernel_bench on a Zen 5 core at
// 100,000 digits: 180-206 G digit pairs per second, 44-50% of the lookup
// ceiling (64 pairs per vpermi2b, which that core runs 6.4 G times a
// second); the widening into 16 bits takes about a sixth of the time.
#include <cstring>
#include "avx512_vector.h"
#include "chunk_body.h"

namespace {

constexpr int GROUP_ROWS = AVX512VBMI_OVERHANG_COLUMNS + 1;
constexpr int VECTORS = AVX512VBMI_CHUNK_COLUMNS / 64;
static_assert(GROUP_ROWS == 4 && VECTORS == 5, "the row and widening macros below name 4 x 5 sums");

// Byte sums take one row of each group: 15 groups, at most 9 + 8 a row.
constexpr uint32_t GROUPS_PER_BYTE_SUM = ROWS_PER_BYTE_SUM;
// 16-bit sums take 255 byte sums.
constexpr uint32_t GROUPS_PER_WORD_SUM = 255 * GROUPS_PER_BYTE_SUM;
// A character whose low four bits select the zero table: rows past the last.
constexpr char NO_ROW = ':';
constexpr int ZERO_TABLE = NO_ROW & 15;

// Pair tables of the ten digits: entry u + 10 v of digit d is
// low(d, u) + high(d, v); entries 100 .. 127 are never read. Table 10 is
// zero, for the rows that fill the last group.
struct alignas(64) PairTables {
    unsigned char pair[16][128];

    explicit PairTables(const RowTables &tables)
    {
        alignas(64) unsigned char u_of[128], v_of[128];
        for (int i = 0; i < 128; i++) {
            u_of[i] = (unsigned char)(i < 100 ? i % 10 : 15);  // row entry 15 is 0
            v_of[i] = (unsigned char)(i < 100 ? i / 10 : 15);
        }
        for (int d = 0; d < 10; d++) {
            const __m512i low = Avx512::row(tables.low[d]);
            const __m512i high = Avx512::row(tables.high[d]);
            for (int half = 0; half < 2; half++) {
                const __m512i u = _mm512_load_si512(u_of + 64 * half);
                const __m512i v = _mm512_load_si512(v_of + 64 * half);
                _mm512_store_si512(pair[d] + 64 * half,
                                   _mm512_add_epi8(_mm512_shuffle_epi8(low, u),
                                                   _mm512_shuffle_epi8(high, v)));
            }
        }
        for (int half = 0; half < 2; half++)
            _mm512_store_si512(pair[ZERO_TABLE] + 64 * half, Avx512::zero());
    }
};

// 16-bit sums per row class and vector: of the odd columns' bytes, and of
// the byte pairs read as words (even + 256 odd, which wraps). The even
// columns' sums come out as words - 256 odd: no mask per widening.
struct WordSums {
    __m512i words[GROUP_ROWS][VECTORS], odd[GROUP_ROWS][VECTORS];
};

// The byte sums of row class k, vector v.
#define QUILBEX_SUM(k, v) sum_##k##_##v
#define QUILBEX_FOR_VECTORS(M, k) M(k, 0) M(k, 1) M(k, 2) M(k, 3) M(k, 4)
#define QUILBEX_FOR_SUMS(M)                                                                        \
    QUILBEX_FOR_VECTORS(M, 0)                                                                      \
    QUILBEX_FOR_VECTORS(M, 1) QUILBEX_FOR_VECTORS(M, 2) QUILBEX_FOR_VECTORS(M, 3)

// Groups first .. end-1 into fresh byte sums, then into words. digits_of(g)
// gives the four row characters of group g.
//
// Rows and widening are written out in asm. With intrinsics GCC moves the
// sums between registers on every row and spills around the widening,
// and it adds the table's offset to its base before the load rather than
// in the load's address; the table address is on the path to every lookup
// of the row, and each of the three cost 5-20% on a Zen 5 core.
// vpermi2b overwrites its index, so each lookup takes a copy of a window.
template <class DigitsOf>
inline void add_groups(WordSums &words, const DigitsOf &digits_of, uint32_t first, uint32_t end,
                       const char *window, const PairTables &pairs)
{
#define QUILBEX_ZERO(k, v) __m512i QUILBEX_SUM(k, v) = Avx512::zero();
    QUILBEX_FOR_SUMS(QUILBEX_ZERO)
#undef QUILBEX_ZERO
    for (uint32_t g = first; g < end; g++) {
        const char *digits = digits_of(g);
        const char *w = window - AVX512VBMI_OVERHANG_COLUMNS - (size_t)g * GROUP_ROWS;
        const __m512i w0 = _mm512_loadu_si512(w), w1 = _mm512_loadu_si512(w + 64),
                      w2 = _mm512_loadu_si512(w + 128), w3 = _mm512_loadu_si512(w + 192),
                      w4 = _mm512_loadu_si512(w + 256);
#define QUILBEX_LOOKUP(V)                                                                          \
    "vmovdqa64 %[w" #V "], %[p" #V "]\n\tvpermi2b %[t1], %[t0], %[p" #V "]\n\t"                    \
    "vpaddb %[p" #V "], %[s" #V "], %[s" #V "]\n\t"
#define QUILBEX_ROW(k)                                                                             \
    {                                                                                              \
        const size_t offset = ((unsigned char)digits[k] & 15u) << 7;                               \
        __m512i t0, t1, p0, p1, p2, p3, p4;                                                        \
        asm("vmovdqa64 (%[base],%[offset]), %[t0]\n\t"                                             \
            "vmovdqa64 64(%[base],%[offset]), %[t1]\n\t" QUILBEX_LOOKUP(0) QUILBEX_LOOKUP(1)       \
                QUILBEX_LOOKUP(2) QUILBEX_LOOKUP(3) QUILBEX_LOOKUP(4)                              \
            : [s0] "+v"(QUILBEX_SUM(k, 0)), [s1] "+v"(QUILBEX_SUM(k, 1)),                          \
              [s2] "+v"(QUILBEX_SUM(k, 2)), [s3] "+v"(QUILBEX_SUM(k, 3)),                          \
              [s4] "+v"(QUILBEX_SUM(k, 4)), [t0] "=&v"(t0), [t1] "=&v"(t1), [p0] "=&v"(p0),        \
              [p1] "=&v"(p1), [p2] "=&v"(p2), [p3] "=&v"(p3), [p4] "=&v"(p4)                       \
            : [w0] "v"(w0), [w1] "v"(w1), [w2] "v"(w2), [w3] "v"(w3), [w4] "v"(w4),                \
              [base] "r"(&pairs.pair[0][0]), [offset] "r"(offset), "m"(pairs));                    \
    }
        QUILBEX_ROW(0) QUILBEX_ROW(1) QUILBEX_ROW(2) QUILBEX_ROW(3)
#undef QUILBEX_ROW
#undef QUILBEX_LOOKUP
    }
#define QUILBEX_WIDEN(k, v)                                                                        \
    {                                                                                              \
        __m512i high;                                                                              \
        asm("vpsrlw $8, %[s], %[high]\n\tvpaddw %[words], %[s], %[s]\n\t"                          \
            "vmovdqa64 %[s], %[words]\n\tvpaddw %[odd], %[high], %[high]\n\t"                      \
            "vmovdqa64 %[high], %[odd]"                                                            \
            : [s] "+v"(QUILBEX_SUM(k, v)), [high] "=&v"(high), [words] "+m"(words.words[k][v]),    \
              [odd] "+m"(words.odd[k][v]));                                                        \
    }
    QUILBEX_FOR_SUMS(QUILBEX_WIDEN)
#undef QUILBEX_WIDEN
}

#undef QUILBEX_FOR_SUMS
#undef QUILBEX_FOR_VECTORS
#undef QUILBEX_SUM

}  // namespace

// Entry v is 10 v: the pair index's tens, by lookup.
alignas(16) const unsigned char TEN_TIMES[16] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};

void prepare_avx512vbmi(char *panel, uint32_t length)
{
    // In place, upward: entry t reads characters t and t + 1 before either
    // is overwritten.
    const __m512i ten_times = Avx512::row(TEN_TIMES);
    const __m512i low_four = Avx512::set1(15);
    uint32_t t = 0;
    for (; t + 64 <= length; t += 64) {
        const __m512i u = _mm512_and_si512(_mm512_loadu_si512(panel + t), low_four);
        const __m512i v = _mm512_and_si512(_mm512_loadu_si512(panel + t + 1), low_four);
        _mm512_storeu_si512(panel + t, _mm512_add_epi8(u, _mm512_shuffle_epi8(ten_times, v)));
    }
    for (; t < length; t++)
        panel[t] = (char)((panel[t] & 15) + TEN_TIMES[panel[t + 1] & 15]);
}

// sums[j], j < AVX512VBMI_CHUNK_COLUMNS + AVX512VBMI_OVERHANG_COLUMNS, is
// column j - AVX512VBMI_OVERHANG_COLUMNS; row class k adds to columns
// k - 3 .. k + 316 only.
void chunk_avx512vbmi(uint32_t *sums, const char *x, uint32_t rows, const char *window,
                      const RowTables &tables)
{
    const PairTables pairs(tables);
    // The last group's characters, NO_ROW past the last row: x itself is
    // not read past rows.
    const uint32_t groups = (rows + GROUP_ROWS - 1) / GROUP_ROWS;
    const uint32_t last = groups - 1;
    char last_digits[GROUP_ROWS];
    for (uint32_t k = 0; k < GROUP_ROWS; k++) {
        const uint32_t r = last * GROUP_ROWS + k;
        last_digits[k] = r < rows ? x[r] : NO_ROW;
    }
    const auto digits_of = [&](uint32_t g) {
        return g < last ? x + (size_t)g * GROUP_ROWS : last_digits;
    };

    // 32-bit sums of all row classes, each moved to its columns: lane i of
    // total[v][q] is sums index 64 v + 4 i + q. Class k's sums sit k
    // indices up, so where q + k passes 3 they move one lane up, and lane
    // 15 into the next vector.
    __m512i total[VECTORS + 1][4];
    for (auto &vector : total)
        for (auto &quarter : vector)
            quarter = Avx512::zero();
    for (uint32_t g = 0; g < groups;) {
        const uint32_t word_end = smaller(groups, g + GROUPS_PER_WORD_SUM);
        WordSums words;
        memset(&words, 0, sizeof words);
        for (; g < word_end; g = smaller(word_end, g + GROUPS_PER_BYTE_SUM))
            add_groups(words, digits_of, g, smaller(word_end, g + GROUPS_PER_BYTE_SUM), window, pairs);
        for (int k = 0; k < GROUP_ROWS; k++)
            for (int v = 0; v < VECTORS; v++) {
                const __m512i odd = words.odd[k][v];
                const __m512i even = _mm512_sub_epi16(words.words[k][v], _mm512_slli_epi16(odd, 8));
                // Column 4 i + q of the vector in lane i of quarter q.
                const __m512i quarter[4] = {
                    Avx512::low_word_of_dwords(even), Avx512::low_word_of_dwords(odd),
                    Avx512::high_word_of_dwords(even), Avx512::high_word_of_dwords(odd)};
                for (int q = 0; q < 4; q++) {
                    const int to = q + k;
                    if (to < 4) {
                        total[v][to] = _mm512_add_epi32(total[v][to], quarter[q]);
                    } else {
                        const __m512i zero = Avx512::zero();
                        const __m512i up = _mm512_maskz_alignr_epi32(0xFFFF, quarter[q], zero, 15);
                        const __m512i over = _mm512_maskz_alignr_epi32(0xFFFF, zero, quarter[q], 15);
                        total[v][to - 4] = _mm512_add_epi32(total[v][to - 4], up);
                        total[v + 1][to - 4] = _mm512_add_epi32(total[v + 1][to - 4], over);
                    }
                }
            }
    }

    // Into column order, straight into sums: a transpose of 32-bit lanes
    // within 128-bit blocks, then of the blocks. Of the vector past the
    // chunk, only the overhang's lanes.
    static_assert(AVX512VBMI_OVERHANG_COLUMNS < 16, "the overhang is in the first 16 lanes past the chunk");
    for (int v = 0; v <= VECTORS; v++) {
        const __m512i *quarter = total[v];
        const __m512i a0 = _mm512_maskz_unpacklo_epi32(0xFFFF, quarter[0], quarter[1]);
        const __m512i a1 = _mm512_maskz_unpackhi_epi32(0xFFFF, quarter[0], quarter[1]);
        const __m512i b0 = _mm512_maskz_unpacklo_epi32(0xFFFF, quarter[2], quarter[3]);
        const __m512i b1 = _mm512_maskz_unpackhi_epi32(0xFFFF, quarter[2], quarter[3]);
        // Block L of r[a] holds indices 16 L + 4 a .. 16 L + 4 a + 3.
        const __m512i r0 = _mm512_maskz_unpacklo_epi64(0xFF, a0, b0);
        const __m512i r1 = _mm512_maskz_unpackhi_epi64(0xFF, a0, b0);
        const __m512i r2 = _mm512_maskz_unpacklo_epi64(0xFF, a1, b1);
        const __m512i r3 = _mm512_maskz_unpackhi_epi64(0xFF, a1, b1);
        const __m512i s0 = _mm512_maskz_shuffle_i32x4(0xFFFF, r0, r1, 0x44);
        const __m512i s1 = _mm512_maskz_shuffle_i32x4(0xFFFF, r0, r1, 0xEE);
        const __m512i s2 = _mm512_maskz_shuffle_i32x4(0xFFFF, r2, r3, 0x44);
        const __m512i s3 = _mm512_maskz_shuffle_i32x4(0xFFFF, r2, r3, 0xEE);
        const __m512i in_order[4] = {_mm512_maskz_shuffle_i32x4(0xFFFF, s0, s2, 0x88),
                                     _mm512_maskz_shuffle_i32x4(0xFFFF, s0, s2, 0xDD),
                                     _mm512_maskz_shuffle_i32x4(0xFFFF, s1, s3, 0x88),
                                     _mm512_maskz_shuffle_i32x4(0xFFFF, s1, s3, 0xDD)};
        if (v < VECTORS) {
            for (int m = 0; m < 4; m++)
                _mm512_storeu_si512(sums + 64 * v + 16 * m, in_order[m]);
        } else {
            _mm512_mask_storeu_epi32(sums + 64 * v, (1u << AVX512VBMI_OVERHANG_COLUMNS) - 1, in_order[0]);
        }
    }
}

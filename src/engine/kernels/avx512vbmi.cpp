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
// loads per row for five vectors, and a window load per group. Group g's
// window starts 4 g bytes below group 0's, so its loads would straddle two
// cache lines in 15 groups of 16; a loop of these rows alone ran at 250 G
// digit pairs per second that way and at 300 G from aligned windows on a
// Zen 5 core. From window copies (kernels.h) every load is aligned.
//
// Measured with bench/kernel_bench on that core, best of runs at 100,000
// digits: 239 G digit pairs per second from copies, 216 G before them; the
// lookup ceiling there is about 440 G (64 pairs per vpermi2b, which it runs
// 6.5-6.9 G times a second). A loop of the rows alone, with aligned windows
// and no widening, reaches 70-73% of that ceiling. In the kernel, leaving
// out the widening into 16 bits made it 15-17% faster (wrong sums, timing
// only), and reading every window from one address 8%: the loop issues
// more operations than the lookups and adds, and on that core extra ones
// cost time even where no execution unit is short (six nops a group: 7%).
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
// With window copies, groups run in PASSES passes, pass c over the groups
// c, c + 16, ..., whose windows lie 64 bytes apart: in one window copy,
// every load of a pass is on a cache line of its own. Byte sums run on
// from one pass into the next, so passes change only the order of groups.
constexpr uint32_t PASSES = AVX512VBMI_WINDOW_COPIES;
static_assert(PASSES * GROUP_ROWS == 64, "a pass steps one cache line a group");
static_assert(AVX512VBMI_CHUNK_COLUMNS % GROUP_ROWS == 0, "chunks keep their windows' place in a cache line");
// A character whose low four bits select the zero table: rows past the last.
constexpr char NO_ROW = ':';
constexpr int ZERO_TABLE = NO_ROW & 15;
// Digit d's pair table starts d << TABLE_SHIFT bytes into the tables. The
// rows of a block take their offsets from an array made once (row_offsets):
// a row then costs one scalar load, not three operations on its digit, and
// the loop of groups is two pointer steps; on a Zen 5 core this loop is
// bound by the operations it issues, not by the lookups alone.
constexpr int TABLE_SHIFT = 7;
// The table offsets of a block's rows, rounded up to whole vectors.
constexpr uint32_t BLOCK_OFFSETS = (GROUPS_PER_WORD_SUM * GROUP_ROWS + 63) / 64 * 64;

// Pair tables of the ten digits: entry u + 10 v of digit d is
// low(d, u) + high(d, v); entries 100 .. 127 are never read. Table 10 is
// zero, for the rows that fill the last group.
struct alignas(64) PairTables {
    unsigned char pair[16][128];
    static_assert(sizeof pair[0] == 1 << TABLE_SHIFT, "row offsets step one table a digit");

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

// The groups of a block, pass by pass: pass c takes the block's groups c,
// c + passes, ..., whose windows lie 4 * passes bytes apart, and whose
// rows' table offsets lie as many entries apart. window_of(g) gives group
// g's window.
template <class WindowOf>
class BlockWalk {
public:
    BlockWalk(const uint16_t *block_offsets, const WindowOf &window_of, uint32_t passes,
              uint32_t block, uint32_t block_end)
        : step((size_t)GROUP_ROWS * passes), block_offsets(block_offsets), window_of(window_of),
          passes(passes), block(block), block_end(block_end)
    {
    }
    // The next stretch of at most count groups within one pass: its first
    // group's offsets and window, and how many groups it has.
    uint32_t take(uint32_t count, const uint16_t *&offsets, const char *&window)
    {
        while (left == 0) {
            pass++;
            const uint32_t first = block + pass;
            left = (block_end - first + passes - 1) / passes;
            next_offsets = block_offsets + (size_t)GROUP_ROWS * pass;
            next_window = window_of(first);
        }
        const uint32_t taken = smaller(count, left);
        offsets = next_offsets;
        window = next_window;
        left -= taken;
        next_offsets += step * taken;
        next_window -= step * taken;
        return taken;
    }
    const size_t step;

private:
    const uint16_t *const block_offsets;
    const WindowOf &window_of;
    const uint32_t passes, block, block_end;
    uint32_t pass = ~0u, left = 0;  // the first take() steps on to pass 0
    const uint16_t *next_offsets = nullptr;
    const char *next_window = nullptr;
};

// Rows and widening are written out in asm. With intrinsics GCC moves the
// sums between registers on every row and spills around the widening,
// and it adds the table's offset to its base before the load rather than
// in the load's address; the table address is on the path to every lookup
// of the row, and each of the three cost 5-20% on a Zen 5 core.
// vpermi2b overwrites its index, so each lookup takes a copy of a window,
// but for the group's last row.
//
// Row k of a group: its two tables from offsets[k], then for each of the
// five windows w0 .. w4 a lookup added into the row's byte sums.
#define QUILBEX_LOOKUP(V)                                                                          \
    "vmovdqa64 %[w" #V "], %[p" #V "]\n\tvpermi2b %[t1], %[t0], %[p" #V "]\n\t"                    \
    "vpaddb %[p" #V "], %[s" #V "], %[s" #V "]\n\t"
#define QUILBEX_LAST_LOOKUP(V)                                                                     \
    "vpermi2b %[t1], %[t0], %[w" #V "]\n\tvpaddb %[w" #V "], %[s" #V "], %[s" #V "]\n\t"
#define QUILBEX_TABLES(k)                                                                          \
    const size_t offset = offsets[k];                                                              \
    __m512i t0, t1;
#define QUILBEX_LOAD_TABLES                                                                        \
    "vmovdqa64 (%[base],%[offset]), %[t0]\n\tvmovdqa64 64(%[base],%[offset]), %[t1]\n\t"
#define QUILBEX_ROW_SUMS(k)                                                                        \
    [s0] "+v"(QUILBEX_SUM(k, 0)), [s1] "+v"(QUILBEX_SUM(k, 1)), [s2] "+v"(QUILBEX_SUM(k, 2)),       \
        [s3] "+v"(QUILBEX_SUM(k, 3)), [s4] "+v"(QUILBEX_SUM(k, 4)), [t0] "=&v"(t0), [t1] "=&v"(t1)
#define QUILBEX_ROW_TABLES [base] "r"(&pairs.pair[0][0]), [offset] "r"(offset), "m"(pairs)
#define QUILBEX_ROW(k)                                                                             \
    {                                                                                              \
        QUILBEX_TABLES(k)                                                                          \
        __m512i p0, p1, p2, p3, p4;                                                                \
        asm(QUILBEX_LOAD_TABLES QUILBEX_LOOKUP(0) QUILBEX_LOOKUP(1) QUILBEX_LOOKUP(2)              \
                QUILBEX_LOOKUP(3) QUILBEX_LOOKUP(4)                                                \
            : QUILBEX_ROW_SUMS(k), [p0] "=&v"(p0), [p1] "=&v"(p1), [p2] "=&v"(p2),                 \
              [p3] "=&v"(p3), [p4] "=&v"(p4)                                                       \
            : [w0] "v"(w0), [w1] "v"(w1), [w2] "v"(w2), [w3] "v"(w3), [w4] "v"(w4),                \
              QUILBEX_ROW_TABLES);                                                                 \
    }
// The group's last row reads the windows for the last time: its lookups
// permute them in place: five register copies fewer a group. On a Zen 5
// core a loop of these rows ran 6% faster so, and the kernel 1-3% (best of
// 14 runs alternating, 1,000 to 100,000 digits).
#define QUILBEX_LAST_ROW(k)                                                                        \
    {                                                                                              \
        QUILBEX_TABLES(k)                                                                          \
        asm(QUILBEX_LOAD_TABLES QUILBEX_LAST_LOOKUP(0) QUILBEX_LAST_LOOKUP(1)                      \
                QUILBEX_LAST_LOOKUP(2) QUILBEX_LAST_LOOKUP(3) QUILBEX_LAST_LOOKUP(4)               \
            : QUILBEX_ROW_SUMS(k), [w0] "+v"(w0), [w1] "+v"(w1), [w2] "+v"(w2), [w3] "+v"(w3),     \
              [w4] "+v"(w4)                                                                        \
            : QUILBEX_ROW_TABLES);                                                                 \
    }

// The next count groups of walk into fresh byte sums, then into words.
template <class Walk>
inline void add_groups(WordSums &words, Walk &walk, uint32_t count, const PairTables &pairs)
{
    const size_t step = walk.step;
#define QUILBEX_ZERO(k, v) __m512i QUILBEX_SUM(k, v) = Avx512::zero();
    QUILBEX_FOR_SUMS(QUILBEX_ZERO)
#undef QUILBEX_ZERO
    for (uint32_t stretch = 0; count != 0; count -= stretch) {
        const uint16_t *offsets;
        const char *w;
        stretch = walk.take(count, offsets, w);
        for (const uint16_t *end = offsets + step * stretch; offsets != end; offsets += step, w -= step) {
            __m512i w0 = _mm512_loadu_si512(w), w1 = _mm512_loadu_si512(w + 64),
                    w2 = _mm512_loadu_si512(w + 128), w3 = _mm512_loadu_si512(w + 192),
                    w4 = _mm512_loadu_si512(w + 256);
            QUILBEX_ROW(0) QUILBEX_ROW(1) QUILBEX_ROW(2) QUILBEX_LAST_ROW(3)
        }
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

#undef QUILBEX_LAST_ROW
#undef QUILBEX_ROW
#undef QUILBEX_ROW_TABLES
#undef QUILBEX_ROW_SUMS
#undef QUILBEX_LOAD_TABLES
#undef QUILBEX_TABLES
#undef QUILBEX_LAST_LOOKUP
#undef QUILBEX_LOOKUP

#undef QUILBEX_FOR_SUMS
#undef QUILBEX_FOR_VECTORS
#undef QUILBEX_SUM

// offsets[i] = the offset of the pair table of row first + i of x, for i <
// count rounded up to 64; rows at or past rows take the zero table, and x
// is not read there.
void row_offsets(uint16_t *offsets, const char *x, uint32_t rows, uint32_t first, uint32_t count)
{
    const __m512i low_four = Avx512::set1(15);
    const __m512i no_row = Avx512::set1(NO_ROW);
    for (uint32_t i = 0; i < count; i += 64) {
        const uint32_t r = first + i;
        const uint32_t present = r < rows ? smaller(rows - r, 64) : 0;
        const __mmask64 read = present == 64 ? ~(__mmask64)0 : ((__mmask64)1 << present) - 1;
        const __m512i digit = _mm512_and_si512(_mm512_mask_loadu_epi8(no_row, read, x + r), low_four);
        const __m256i halves[2] = {_mm512_maskz_extracti64x4_epi64(0xF, digit, 0),
                                   _mm512_maskz_extracti64x4_epi64(0xF, digit, 1)};
        for (int h = 0; h < 2; h++)
            _mm512_store_si512(offsets + i + 32 * h,
                               _mm512_maskz_slli_epi16(~0u, _mm512_maskz_cvtepu8_epi16(~0u, halves[h]),
                                                       TABLE_SHIFT));
    }
}

}  // namespace

// Entry v is 10 v: the pair index's tens, by lookup.
alignas(16) const unsigned char TEN_TIMES[16] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};

void prepare_avx512vbmi(char *panel, uint32_t length, size_t copy_stride)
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
    if (copy_stride != 0)
        for (int k = 1; k < AVX512VBMI_WINDOW_COPIES; k++)
            memcpy(panel + k * (copy_stride + GROUP_ROWS), panel, length);
}

// sums[j], j < AVX512VBMI_CHUNK_COLUMNS + AVX512VBMI_OVERHANG_COLUMNS, is
// column j - AVX512VBMI_OVERHANG_COLUMNS; row class k adds to columns
// k - 3 .. k + 316 only.
void chunk_avx512vbmi(uint32_t *sums, const char *x, uint32_t rows, const char *window,
                      size_t copy_stride, const RowTables &tables)
{
    const PairTables pairs(tables);
    const uint32_t groups = (rows + GROUP_ROWS - 1) / GROUP_ROWS;

    // 32-bit sums of all row classes, each moved to its columns: lane i of
    // total[v][q] is sums index 64 v + 4 i + q. Class k's sums sit k
    // indices up, so where q + k passes 3 they move one lane up, and lane
    // 15 into the next vector.
    __m512i total[VECTORS + 1][4];
    for (auto &vector : total)
        for (auto &quarter : vector)
            quarter = Avx512::zero();
    // Group g's window; with copies, from the one where it starts on a
    // 64-byte boundary.
    const bool copies = copy_stride != 0 && copy_stride % 64 == 0 &&
                        (uintptr_t)(window - AVX512VBMI_OVERHANG_COLUMNS) % GROUP_ROWS == 0;
    const auto window_of = [&](uint32_t g) {
        const char *w = window - AVX512VBMI_OVERHANG_COLUMNS - (size_t)GROUP_ROWS * g;
        if (!copies)
            return w;
        const size_t k = (64 - (uintptr_t)w % 64) % 64 / GROUP_ROWS;
        return w + k * (copy_stride + GROUP_ROWS);
    };
    const uint32_t passes = copies ? PASSES : 1;
    alignas(64) uint16_t offsets[BLOCK_OFFSETS];
    for (uint32_t block = 0; block < groups; block += GROUPS_PER_WORD_SUM) {
        const uint32_t block_end = smaller(groups, block + GROUPS_PER_WORD_SUM);
        row_offsets(offsets, x, rows, block * GROUP_ROWS, (block_end - block) * GROUP_ROWS);
        WordSums words;
        memset(&words, 0, sizeof words);
        BlockWalk<decltype(window_of)> walk(offsets, window_of, passes, block, block_end);
        for (uint32_t done = block; done < block_end; done += GROUPS_PER_BYTE_SUM)
            add_groups(words, walk, smaller(block_end - done, GROUPS_PER_BYTE_SUM), pairs);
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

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
// Per row and 64 columns that is one permute (vpermi2b or vpermt2b) and
// one vpaddb, two table loads per row for five vectors, and with window
// copies one window load per group (the next group of a pass shares four).
// Group g's window starts 4 g bytes below group 0's, so its loads would
// straddle two cache lines in 15 groups of 16; a loop of these rows alone
// ran at 250 G digit pairs per second that way and at 300 G from aligned
// windows on a Zen 5 core. From window copies (kernels.h) every load is
// aligned.
//
// Measured with bench/kernel_bench on that core, best of runs at 100,000
// digits: 298-315 G digit pairs per second (70-73% of the lookup ceiling of
// 64 pairs per vpermi2b, 406-441 G there). What is left: leaving out the
// widening makes it 10-15% faster (wrong sums, timing only), and the
// chunk's first and last rows, which reach only part of its columns, cost
// about a chunk width of rows a chunk (4% more lookups than digit pairs at
// 100,000 digits, a third more at 1,000). On that core every vector add or
// shift beside the lookups costs time (one more a group: about 3%), a
// multiply far less, and an extra load more than a register copy. The
// versions that led here, and what was tried and dropped, with their
// figures: docs/kernel_notes.md.
#include <cstring>
#include "avx512_groups.h"
#include "chunk_body.h"
#include "text_body.h"

namespace {

constexpr int GROUP_ROWS = AVX512VBMI_OVERHANG_COLUMNS + 1;
constexpr int VECTORS = AVX512VBMI_CHUNK_COLUMNS / 64;
static_assert(GROUP_ROWS == 4 && VECTORS == 5, "the row and widening macros below name 4 x 5 sums");

// Byte sums take one row of each group: 15 groups, at most 9 + 8 a row.
// Fifteen groups make a round, in which every row class widens once.
constexpr uint32_t GROUPS_PER_BYTE_SUM = ROWS_PER_BYTE_SUM;
// A widening adds at most 10 x 255 + 255 = 2,805 to a 16-bit sum, which
// vpmaddwd reads as signed: ten rounds, and the last widening of a block
// after them, stay below 32,768.
constexpr uint32_t ROUNDS_PER_FLUSH = 10;
static_assert((ROUNDS_PER_FLUSH + 1) * 2805 < 32768, "16-bit sums stay signed");
// A block's row offsets take 18 KB of stack, and a chunk of a whole panel
// of 16,384 digits (16,710 rows at most) is one block: a block costs
// sixteen pass ends and its set-up.
constexpr uint32_t GROUPS_PER_BLOCK = 4608;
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
// a row then costs one scalar load, not three operations on its digit. The
// array holds the groups last first, so that a pass steps down it as it
// steps down its windows, and one index counting down to 0 serves both and
// ends the pass: one operation a group, where two pointer steps and a count
// took three (2-3% of the kernel on a Zen 5 core). An offset is one byte,
// the table's start over 8, which the loop's table loads scale back: the
// array is rewritten for every chunk, and at half the bytes of 16-bit
// offsets squares ran 1% faster on that core in fast phases, 2-6% in slow.
constexpr int TABLE_SHIFT = 7;
constexpr int OFFSET_SCALE_SHIFT = 3;
static_assert(1 << OFFSET_SCALE_SHIFT == 8 && 15 << (TABLE_SHIFT - OFFSET_SCALE_SHIFT) < 256,
              "QUILBEX_ROW_TABLES scales a byte offset by 8");
// The table offsets of a block's rows, rounded up to whole vectors.
constexpr uint32_t BLOCK_OFFSETS = GROUPS_PER_BLOCK * GROUP_ROWS;
static_assert(BLOCK_OFFSETS % 64 == 0, "row_offsets writes whole vectors");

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

// What a block's row classes widened: 16-bit sums since the last flush,
// and 32-bit ones, per class and vector. Both weigh the columns they take
// (see the widening below): word i of a vector is 10 x column 2 i + column
// 2 i + 1, dword i is 1000, 100, 10 and 1 x columns 4 i .. 4 i + 3.
struct Widened {
    __m512i words[GROUP_ROWS][VECTORS], dwords[GROUP_ROWS][VECTORS];
};
// The weights of the widening (vpmaddubsw: 10 and 1 a byte pair) and of the
// flush (vpmaddwd: 100 and 1 a word pair); column 0 is the most significant.
// constexpr, so that no code of this file runs before the kernel is chosen:
// built at start-up, it was AVX-512 code that every CPU ran.
struct alignas(64) Weights {
    unsigned char bytes[64];
    uint32_t words[16];
    constexpr Weights() : bytes(), words()
    {
        for (int i = 0; i < 64; i++)
            bytes[i] = i % 2 ? 1 : 10;
        for (auto &w : words)
            w = 100 | 1u << 16;
    }
};
constexpr Weights WEIGHTS;

// A block's groups run in one asm loop, with every vector register named:
// row class k's byte sums in zmm5k .. zmm5k+4, the group's five windows in
// zmm20-24, a row's table halves in zmm25-26, a lookup's result in zmm27,
// the two weights in zmm28-29 and a zero in zmm30. With intrinsics GCC
// moved the sums between registers on every row and spilled around the
// widening, and it added the table's offset to its base before the load
// rather than in the load's address (each cost 5-20% on a Zen 5 core);
// with the widening in branches between rows written in asm, it spilled
// sums around the branches.
//
// Both permutes overwrite an operand: vpermi2b its index (a window),
// vpermt2b its table's first half. Rows 0-2 keep the windows and copy the
// table for each lookup but the last, which takes the table itself
// (QUILBEX_BY_TABLE); row 3 permutes the windows (QUILBEX_BY_WINDOW): a
// copy where a window is still wanted, in place where it is not, and its
// last lookup takes the table. With window copies, the next group of a
// pass starts 64 bytes lower, so four of its windows are this group's
// first four: it loads one and the five registers take turns
// (QUILBEX_SHARED_WINDOWS, five groups to a turn). On a Zen 5 core, where
// loads cost the loop more than register copies, each of the two was
// worth 3-5%.
//
// The loop is fifteen groups long, one round. Row class k widens its byte
// sums after the group at place 4 k + 2 and starts them again at the next
// place: its row there writes each lookup to the sum (QUILBEX_START_ROW)
// instead of adding it to a zeroed one. A pass that ends at place p goes
// on at place p + 1 (QUILBEX_NEXT_PASS), so each byte sum takes fifteen
// groups whatever the passes. The widening weighs each byte pair into one
// word, 10 x the more significant column + the other (vpmaddubsw), and adds
// it to the class's 16-bit sums; every ROUNDS_PER_FLUSH rounds those go
// into 32-bit sums the same way (vpmaddwd, 100 and 1 a word pair). So one
// add a sum, where keeping the even and odd columns apart took a shift and
// two adds; on a Zen 5 core the multiply did not slow the lookups, and the
// adds and shifts did (each added to the twenty sums once a round cost 3-4%).
// The kernel contract lets a chunk's sums be so weighted (kernels.h).
#define QUILBEX_BY_TABLE_COPY(R, r)                                                                \
    "vmovdqa64 %%zmm25, %%zmm27\n\tvpermt2b %%zmm26, %%zmm" #R ", %%zmm27\n\t"                     \
    "vpaddb %%zmm27, %%zmm" #r ", %%zmm" #r "\n\t"
#define QUILBEX_BY_TABLE_IN_PLACE(R, r)                                                            \
    "vpermt2b %%zmm26, %%zmm" #R ", %%zmm25\n\tvpaddb %%zmm25, %%zmm" #r ", %%zmm" #r "\n\t"
#define QUILBEX_BY_TABLE_START(R, r)                                                               \
    "vmovdqa64 %%zmm25, %%zmm" #r "\n\tvpermt2b %%zmm26, %%zmm" #R ", %%zmm" #r "\n\t"
#define QUILBEX_BY_WINDOW_COPY(R, r)                                                               \
    "vmovdqa64 %%zmm" #R ", %%zmm27\n\tvpermi2b %%zmm26, %%zmm25, %%zmm27\n\t"                     \
    "vpaddb %%zmm27, %%zmm" #r ", %%zmm" #r "\n\t"
#define QUILBEX_BY_WINDOW_IN_PLACE(R, r)                                                           \
    "vpermi2b %%zmm26, %%zmm25, %%zmm" #R "\n\tvpaddb %%zmm" #R ", %%zmm" #r ", %%zmm" #r "\n\t"
#define QUILBEX_BY_WINDOW_START(R, r)                                                              \
    "vmovdqa64 %%zmm" #R ", %%zmm" #r "\n\tvpermi2b %%zmm26, %%zmm25, %%zmm" #r "\n\t"
// Row k's two table halves.
#define QUILBEX_ROW_TABLES(k)                                                                      \
    "vmovdqa64 (%[base],%[offset" #k "],8), %%zmm25\n\t"                                           \
    "vmovdqa64 64(%[base],%[offset" #k "],8), %%zmm26\n\t"
// Row k (0-2) over the windows a .. e into the sums s0 .. s4, adding to
// them or starting them again after a widening.
#define QUILBEX_ADD_ROW(k, a, b, c, d, e, s0, s1, s2, s3, s4)                                      \
    QUILBEX_ROW_TABLES(k)                                                                          \
    QUILBEX_BY_TABLE_COPY(a, s0) QUILBEX_BY_TABLE_COPY(b, s1) QUILBEX_BY_TABLE_COPY(c, s2)         \
        QUILBEX_BY_TABLE_COPY(d, s3) QUILBEX_BY_TABLE_IN_PLACE(e, s4)
#define QUILBEX_START_ROW(k, a, b, c, d, e, s0, s1, s2, s3, s4)                                    \
    QUILBEX_ROW_TABLES(k)                                                                          \
    QUILBEX_BY_TABLE_START(a, s0) QUILBEX_BY_TABLE_START(b, s1) QUILBEX_BY_TABLE_START(c, s2)      \
        QUILBEX_BY_TABLE_START(d, s3) QUILBEX_BY_TABLE_START(e, s4)
// The group's windows, and its row 3, where the next group shares four of
// them (e is the one it does not want) or where it loads its own.
#define QUILBEX_SHARED_WINDOWS(a, b, c, d, e) "vmovdqu64 (%[w],%[index]), %%zmm" #a "\n\t"
#define QUILBEX_SHARED_PASS_WINDOWS(a, b, c, d, e)                                                 \
    "vmovdqu64 64(%[w],%[index]), %%zmm" #b "\n\tvmovdqu64 128(%[w],%[index]), %%zmm" #c "\n\t"    \
    "vmovdqu64 192(%[w],%[index]), %%zmm" #d "\n\tvmovdqu64 256(%[w],%[index]), %%zmm" #e "\n\t"
#define QUILBEX_SHARED_ADD_ROW_3(a, b, c, d, e)                                                    \
    QUILBEX_ROW_TABLES(3)                                                                          \
    QUILBEX_BY_WINDOW_COPY(a, 15) QUILBEX_BY_WINDOW_COPY(b, 16) QUILBEX_BY_WINDOW_COPY(c, 17)      \
        QUILBEX_BY_WINDOW_IN_PLACE(e, 19) QUILBEX_BY_TABLE_IN_PLACE(d, 18)
#define QUILBEX_OWN_WINDOWS(a, b, c, d, e)                                                         \
    "vmovdqu64 (%[w],%[index]), %%zmm" #a "\n\t" QUILBEX_SHARED_PASS_WINDOWS(a, b, c, d, e)
#define QUILBEX_OWN_PASS_WINDOWS(a, b, c, d, e)
#define QUILBEX_OWN_ADD_ROW_3(a, b, c, d, e)                                                       \
    QUILBEX_ROW_TABLES(3)                                                                          \
    QUILBEX_BY_WINDOW_IN_PLACE(a, 15) QUILBEX_BY_WINDOW_IN_PLACE(b, 16)                            \
        QUILBEX_BY_WINDOW_IN_PLACE(c, 17) QUILBEX_BY_WINDOW_IN_PLACE(d, 18)                        \
            QUILBEX_BY_WINDOW_IN_PLACE(e, 19)
#define QUILBEX_START_ROW_3(a, b, c, d, e)                                                         \
    QUILBEX_ROW_TABLES(3)                                                                          \
    QUILBEX_BY_WINDOW_START(a, 15) QUILBEX_BY_WINDOW_START(b, 16) QUILBEX_BY_WINDOW_START(c, 17)   \
        QUILBEX_BY_WINDOW_START(d, 18) QUILBEX_BY_WINDOW_START(e, 19)
// Byte sums r, weighed into words, added to words[r]; the class's next row
// starts its sums again. Then words[r] weighed into dwords[r], and zeroed.
#define QUILBEX_WIDEN(r)                                                                           \
    "vpmaddubsw %%zmm28, %%zmm" #r ", %%zmm" #r "\n\t"                                             \
    "vpaddw 64*" #r "(%[words]), %%zmm" #r ", %%zmm" #r "\n\t"                                     \
    "vmovdqa64 %%zmm" #r ", 64*" #r "(%[words])\n\t"
#define QUILBEX_FLUSH(r)                                                                           \
    "vpmaddwd 64*" #r "(%[words]), %%zmm29, %%zmm27\n\t"                                           \
    "vpaddd 64*(20+" #r ")(%[words]), %%zmm27, %%zmm27\n\t"                                        \
    "vmovdqa64 %%zmm27, 64*(20+" #r ")(%[words])\n\t"                                              \
    "vmovdqa64 %%zmm30, 64*" #r "(%[words])\n\t"
#define QUILBEX_ZERO(r) "vpxord %%zmm" #r ", %%zmm" #r ", %%zmm" #r "\n\t"
#define QUILBEX_CLASS(M, s0, s1, s2, s3, s4) M(s0) M(s1) M(s2) M(s3) M(s4)
#define QUILBEX_CLASS_0 0, 1, 2, 3, 4
#define QUILBEX_CLASS_1 5, 6, 7, 8, 9
#define QUILBEX_CLASS_2 10, 11, 12, 13, 14
#define QUILBEX_CLASS_3 15, 16, 17, 18, 19
#define QUILBEX_APPLY(F, ...) F(__VA_ARGS__)
#define QUILBEX_ALL_CLASSES(M)                                                                     \
    QUILBEX_APPLY(QUILBEX_CLASS, M, QUILBEX_CLASS_0) QUILBEX_APPLY(QUILBEX_CLASS, M, QUILBEX_CLASS_1) \
        QUILBEX_APPLY(QUILBEX_CLASS, M, QUILBEX_CLASS_2) QUILBEX_APPLY(QUILBEX_CLASS, M, QUILBEX_CLASS_3)
#define QUILBEX_WIDEN_0 QUILBEX_APPLY(QUILBEX_CLASS, QUILBEX_WIDEN, QUILBEX_CLASS_0)
#define QUILBEX_WIDEN_1 QUILBEX_APPLY(QUILBEX_CLASS, QUILBEX_WIDEN, QUILBEX_CLASS_1)
#define QUILBEX_WIDEN_2 QUILBEX_APPLY(QUILBEX_CLASS, QUILBEX_WIDEN, QUILBEX_CLASS_2)
#define QUILBEX_WIDEN_3 QUILBEX_APPLY(QUILBEX_CLASS, QUILBEX_WIDEN, QUILBEX_CLASS_3)
#define QUILBEX_ZERO_0 QUILBEX_APPLY(QUILBEX_CLASS, QUILBEX_ZERO, QUILBEX_CLASS_0)
#define QUILBEX_ZERO_1 QUILBEX_APPLY(QUILBEX_CLASS, QUILBEX_ZERO, QUILBEX_CLASS_1)
#define QUILBEX_ZERO_2 QUILBEX_APPLY(QUILBEX_CLASS, QUILBEX_ZERO, QUILBEX_CLASS_2)
#define QUILBEX_ZERO_3 QUILBEX_APPLY(QUILBEX_CLASS, QUILBEX_ZERO, QUILBEX_CLASS_3)
// The five window registers as the groups of a round of five take them:
// each group's b .. e are the group before's a .. d.
#define QUILBEX_TURN_0 20, 21, 22, 23, 24
#define QUILBEX_TURN_1 24, 20, 21, 22, 23
#define QUILBEX_TURN_2 23, 24, 20, 21, 22
#define QUILBEX_TURN_3 22, 23, 24, 20, 21
#define QUILBEX_TURN_4 21, 22, 23, 24, 20
#define QUILBEX_AT(F, ...) F(__VA_ARGS__)
// After the last place of a round.
#define QUILBEX_ROUND_END                                                                          \
    "dec %[rounds]\n\tjnz 41f\n\t" QUILBEX_ALL_CLASSES(QUILBEX_FLUSH)                               \
    "mov %[rounds_per_flush], %[rounds]\n41:\n\t"
// The group at place p of fifteen (label 10p), its rows added or started,
// then WIDEN; the last group of a pass leaves for 20p.
#define QUILBEX_GROUP(p, WINDOWS, ROW_0, ROW_1, ROW_2, ROW_3, WIDEN, a, b, c, d, e)                \
    "10" #p ":\n\t"                                                                                \
    "movzbl (%[offsets],%[index]), %k[offset0]\n\tmovzbl 1(%[offsets],%[index]), %k[offset1]\n\t"   \
    "movzbl 2(%[offsets],%[index]), %k[offset2]\n\tmovzbl 3(%[offsets],%[index]), %k[offset3]\n\t"   \
    WINDOWS(a, b, c, d, e)                                                                         \
    ROW_0(0, a, b, c, d, e, 0, 1, 2, 3, 4)                                                         \
    ROW_1(1, a, b, c, d, e, 5, 6, 7, 8, 9)                                                         \
    ROW_2(2, a, b, c, d, e, 10, 11, 12, 13, 14)                                                    \
    ROW_3(a, b, c, d, e)                                                                           \
    WIDEN "sub %[step], %[index]\n\tjb 20" #p "f\n\t"
// After the last group of a pass at place p: the next pass goes on at
// place p + 1 (label 10q, its windows a .. e); after the last pass, the
// sums that widened at p and did not start again are zeroed for the flush.
#define QUILBEX_NEXT_PASS(p, q, PASS_WINDOWS, STALE, a, b, c, d, e)                                \
    "20" #p ":\n\t"                                                                                \
    "add $24, %[pass]\n\tdec %[planned]\n\tjz 30" #p "f\n\t"                                       \
    "mov (%[pass]), %[w]\n\tmov 8(%[pass]), %[offsets]\n\tmov 16(%[pass]), %[index]\n\t"          \
    PASS_WINDOWS(a, b, c, d, e) "jmp 10" #q "b\n"                                                  \
    "30" #p ":\n\t" STALE "jmp 9f\n\t"
// The whole block. Class k widens after place 4 k + 2 and starts its sums
// again at the next place, so each byte sum takes 15 groups and the widening
// phase runs on from one pass into the next. volatile: what it computes goes
// to memory (words) only.
#define QUILBEX_BLOCK(WINDOWS, PASS_WINDOWS, ADD_ROW_3)                                            \
    asm volatile(                                                                                  \
        QUILBEX_ALL_CLASSES(QUILBEX_ZERO)                                                          \
        "vmovdqa64 (%[weights]), %%zmm28\n\tvmovdqa64 64(%[weights]), %%zmm29\n\t"                 \
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\tmov %[rounds_per_flush], %[rounds]\n\t"               \
        "mov (%[pass]), %[w]\n\tmov 8(%[pass]), %[offsets]\n\tmov 16(%[pass]), %[index]\n\t"      \
        QUILBEX_AT(PASS_WINDOWS, QUILBEX_TURN_0)                                                   \
        QUILBEX_AT(QUILBEX_GROUP, 0, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,   \
                   QUILBEX_START_ROW_3, , QUILBEX_TURN_0)                                          \
        QUILBEX_AT(QUILBEX_GROUP, 1, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,   \
                   ADD_ROW_3, , QUILBEX_TURN_1)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 2, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,   \
                   ADD_ROW_3, QUILBEX_WIDEN_0, QUILBEX_TURN_2)                                     \
        QUILBEX_AT(QUILBEX_GROUP, 3, WINDOWS, QUILBEX_START_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, \
                   ADD_ROW_3, , QUILBEX_TURN_3)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 4, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,   \
                   ADD_ROW_3, , QUILBEX_TURN_4)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 5, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,   \
                   ADD_ROW_3, , QUILBEX_TURN_0)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 6, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,   \
                   ADD_ROW_3, QUILBEX_WIDEN_1, QUILBEX_TURN_1)                                     \
        QUILBEX_AT(QUILBEX_GROUP, 7, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_START_ROW, QUILBEX_ADD_ROW, \
                   ADD_ROW_3, , QUILBEX_TURN_2)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 8, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,   \
                   ADD_ROW_3, , QUILBEX_TURN_3)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 9, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,   \
                   ADD_ROW_3, , QUILBEX_TURN_4)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 10, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,  \
                   ADD_ROW_3, QUILBEX_WIDEN_2, QUILBEX_TURN_0)                                     \
        QUILBEX_AT(QUILBEX_GROUP, 11, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_START_ROW, \
                   ADD_ROW_3, , QUILBEX_TURN_1)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 12, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,  \
                   ADD_ROW_3, , QUILBEX_TURN_2)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 13, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,  \
                   ADD_ROW_3, , QUILBEX_TURN_3)                                                    \
        QUILBEX_AT(QUILBEX_GROUP, 14, WINDOWS, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW, QUILBEX_ADD_ROW,  \
                   ADD_ROW_3, QUILBEX_WIDEN_3 QUILBEX_ROUND_END, QUILBEX_TURN_4)                   \
        "jmp 100b\n"                                                                               \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 0, 1, PASS_WINDOWS, , QUILBEX_TURN_1)                        \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 1, 2, PASS_WINDOWS, , QUILBEX_TURN_2)                        \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 2, 3, PASS_WINDOWS, QUILBEX_ZERO_0, QUILBEX_TURN_3)          \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 3, 4, PASS_WINDOWS, , QUILBEX_TURN_4)                        \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 4, 5, PASS_WINDOWS, , QUILBEX_TURN_0)                        \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 5, 6, PASS_WINDOWS, , QUILBEX_TURN_1)                        \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 6, 7, PASS_WINDOWS, QUILBEX_ZERO_1, QUILBEX_TURN_2)          \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 7, 8, PASS_WINDOWS, , QUILBEX_TURN_3)                        \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 8, 9, PASS_WINDOWS, , QUILBEX_TURN_4)                        \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 9, 10, PASS_WINDOWS, , QUILBEX_TURN_0)                       \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 10, 11, PASS_WINDOWS, QUILBEX_ZERO_2, QUILBEX_TURN_1)        \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 11, 12, PASS_WINDOWS, , QUILBEX_TURN_2)                      \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 12, 13, PASS_WINDOWS, , QUILBEX_TURN_3)                      \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 13, 14, PASS_WINDOWS, , QUILBEX_TURN_4)                      \
        QUILBEX_AT(QUILBEX_NEXT_PASS, 14, 0, PASS_WINDOWS, QUILBEX_ZERO_3, QUILBEX_TURN_0)         \
        "9:\n\t"                                                                                   \
        /* What each class summed since it last widened, and flushed. */                           \
        QUILBEX_ALL_CLASSES(QUILBEX_WIDEN) QUILBEX_ALL_CLASSES(QUILBEX_FLUSH)                      \
        : [pass] "+r"(pass), [planned] "+r"(planned), [w] "=&r"(w), [offsets] "=&r"(offsets),      \
          [index] "=&r"(index), [offset0] "=&r"(offset0), [offset1] "=&r"(offset1),              \
          [offset2] "=&r"(offset2), [offset3] "=&r"(offset3), [rounds] "=&r"(rounds)               \
        : [step] "r"(step), [base] "r"(&pairs.pair[0][0]), [words] "r"(&widened),                  \
          [weights] "r"(&WEIGHTS),                                                                 \
          [rounds_per_flush] "i"(ROUNDS_PER_FLUSH)                                                 \
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", \
          "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19",         \
          "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29",  \
          "xmm30", "cc",                                                                           \
          "memory")
static_assert(sizeof(Widened) == 2 * 20 * 64 && GROUP_ROWS * VECTORS == 20,
              "QUILBEX_WIDEN finds the sums of zmm r at 64 r and 64 (20 + r)");
static_assert(GROUPS_PER_BYTE_SUM == 15, "QUILBEX_BLOCK has fifteen places");

// One pass over a block's groups: its last group's window and table
// offsets, and the index of its first group, step bytes a group down to 0
// (its table offsets are at offsets + index).
struct Pass {
    const char *window;
    const char *offsets;
    uint64_t index;
};
static_assert(sizeof(Pass) == 24, "the block loop steps 24 bytes a pass");

// The groups block .. block_end - 1 into widened (zero on entry), pass by
// pass: pass c takes the groups c, c + passes, ..., whose windows lie
// step = 4 * passes bytes apart, down, and whose rows' table offsets
// (offsets_end: below it, the block's groups last first, 4 bytes a group)
// lie step bytes apart, also down. window_of(g) gives group g's window.
// passes is a constant, so that planning a block divides by none: sixteen
// divisions a chunk were 0.7% of a 1,000-digit square on a Zen 5 core.
template <uint32_t passes, class WindowOf>
inline void add_block(Widened &widened, const uint8_t *offsets_end, const WindowOf &window_of,
                      uint32_t block, uint32_t block_end, const PairTables &pairs)
{
    constexpr size_t step = (size_t)GROUP_ROWS * passes;
    Pass plan[PASSES];
    uint64_t planned = 0;
    for (uint32_t c = 0; c < passes && block + c < block_end; c++, planned++) {
        const size_t last = (block_end - (block + c) - 1) / passes * step;
        plan[c] = {window_of(block + c) - last,
                   (const char *)offsets_end - GROUP_ROWS * (c + 1) - last, last};
    }
    const Pass *pass = plan;
    const char *w;
    const char *offsets;
    uint64_t index, offset0, offset1, offset2, offset3, rounds;
    // With window copies a pass steps 64 bytes a group, and groups share windows.
    if constexpr (step == 64)
        QUILBEX_BLOCK(QUILBEX_SHARED_WINDOWS, QUILBEX_SHARED_PASS_WINDOWS, QUILBEX_SHARED_ADD_ROW_3);
    else
        QUILBEX_BLOCK(QUILBEX_OWN_WINDOWS, QUILBEX_OWN_PASS_WINDOWS, QUILBEX_OWN_ADD_ROW_3);
}

#undef QUILBEX_BLOCK
#undef QUILBEX_NEXT_PASS
#undef QUILBEX_GROUP
#undef QUILBEX_ROUND_END
#undef QUILBEX_AT
#undef QUILBEX_TURN_4
#undef QUILBEX_TURN_3
#undef QUILBEX_TURN_2
#undef QUILBEX_TURN_1
#undef QUILBEX_TURN_0
#undef QUILBEX_ZERO_3
#undef QUILBEX_ZERO_2
#undef QUILBEX_ZERO_1
#undef QUILBEX_ZERO_0
#undef QUILBEX_WIDEN_3
#undef QUILBEX_WIDEN_2
#undef QUILBEX_WIDEN_1
#undef QUILBEX_WIDEN_0
#undef QUILBEX_ALL_CLASSES
#undef QUILBEX_APPLY
#undef QUILBEX_CLASS_3
#undef QUILBEX_CLASS_2
#undef QUILBEX_CLASS_1
#undef QUILBEX_CLASS_0
#undef QUILBEX_CLASS
#undef QUILBEX_ZERO
#undef QUILBEX_FLUSH
#undef QUILBEX_WIDEN
#undef QUILBEX_START_ROW_3
#undef QUILBEX_OWN_ADD_ROW_3
#undef QUILBEX_OWN_PASS_WINDOWS
#undef QUILBEX_OWN_WINDOWS
#undef QUILBEX_SHARED_ADD_ROW_3
#undef QUILBEX_SHARED_PASS_WINDOWS
#undef QUILBEX_SHARED_WINDOWS
#undef QUILBEX_START_ROW
#undef QUILBEX_ADD_ROW
#undef QUILBEX_ROW_TABLES
#undef QUILBEX_BY_WINDOW_START
#undef QUILBEX_BY_WINDOW_IN_PLACE
#undef QUILBEX_BY_WINDOW_COPY
#undef QUILBEX_BY_TABLE_START
#undef QUILBEX_BY_TABLE_IN_PLACE
#undef QUILBEX_BY_TABLE_COPY

// The offsets of the pair tables of rows first + i of x, over 8, for i <
// count rounded up to 64, four rows a group, the groups last first below
// end: group l's four bytes at end - 4 (l + 1). Rows at or past rows take
// the zero table, and x is not read there.
void row_offsets(uint8_t *end, const char *x, uint32_t rows, uint32_t first, uint32_t count)
{
    const __m512i last_first = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i low_four = Avx512::set1(15);
    const __m512i no_row = Avx512::set1(NO_ROW);
    for (uint32_t i = 0; i < count; i += 64) {
        const uint32_t r = first + i;
        const uint32_t present = r < rows ? smaller(rows - r, 64) : 0;
        const __mmask64 read = present == 64 ? ~(__mmask64)0 : ((__mmask64)1 << present) - 1;
        const __m512i digit = _mm512_and_si512(_mm512_mask_loadu_epi8(no_row, read, x + r), low_four);
        // A 16-bit shift moves each byte alone: digits stay below 16.
        const __m512i in_order = _mm512_maskz_slli_epi16(~0u, digit, TABLE_SHIFT - OFFSET_SCALE_SHIFT);
        _mm512_store_si512(end - i - 64, _mm512_maskz_permutexvar_epi32(0xFFFF, last_first, in_order));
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

constexpr uint32_t POWERS_OF_TEN[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

namespace {

// The sums of a chunk's rows, handed block by block to take(widened, sink),
// the sums that block's row classes widened. One function for both ways out
// of a chunk, so that they share one copy of the block loop: as a template
// on take, each had its own, and a 1,000-digit square's one chunk that went
// the other way ran a copy that was not in the caches (one copy: squares
// 2-4% faster on a Zen 5 core).
using TakeBlock = void (*)(const Widened &widened, void *sink);

__attribute__((noinline)) void sum_blocks(const char *x, uint32_t rows, const char *window,
                                          size_t copy_stride, const RowTables &tables, TakeBlock take,
                                          void *sink)
{
    const PairTables pairs(tables);
    const uint32_t groups = (rows + GROUP_ROWS - 1) / GROUP_ROWS;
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
    alignas(64) uint8_t offsets[BLOCK_OFFSETS];
    for (uint32_t block = 0; block < groups; block += GROUPS_PER_BLOCK) {
        const uint32_t block_end = smaller(groups, block + GROUPS_PER_BLOCK);
        row_offsets(offsets + BLOCK_OFFSETS, x, rows, block * GROUP_ROWS, (block_end - block) * GROUP_ROWS);
        // Vector stores: a memset of this size is a rep stos (GCC's own, or
        // the library's from 2 KB on), whose start-up made a 1,000-digit
        // square 5% slower on a Zen 5 core.
        Widened widened;
        for (int k = 0; k < GROUP_ROWS; k++)
            for (int v = 0; v < VECTORS; v++)
                widened.words[k][v] = widened.dwords[k][v] = Avx512::zero();
        if (copies)
            add_block<PASSES>(widened, offsets + BLOCK_OFFSETS, window_of, block, block_end, pairs);
        else
            add_block<1>(widened, offsets + BLOCK_OFFSETS, window_of, block, block_end, pairs);
        take(widened, sink);
    }
}

}  // namespace

// sums[j], j < AVX512VBMI_CHUNK_COLUMNS + AVX512VBMI_OVERHANG_COLUMNS, is
// column j - AVX512VBMI_OVERHANG_COLUMNS; row class k adds to columns
// k - 3 .. k + 316 only.
void chunk_avx512vbmi(uint32_t *sums, const char *x, uint32_t rows, const char *window,
                      size_t copy_stride, const RowTables &tables)
{
    // 32-bit sums of all row classes, each moved to its columns: lane i of
    // total[v][q] is sums index 64 v + 4 i + q. Class k's sums sit k
    // indices up, so where q + k passes 3 they move one lane up, and lane
    // 15 into the next vector.
    using Totals = __m512i[VECTORS + 1][4];
    Totals total;
    for (auto &vector : total)
        for (auto &quarter : vector)
            quarter = Avx512::zero();
    const TakeBlock take = [](const Widened &widened, void *sink) {
        Totals &total = *static_cast<Totals *>(sink);
        // Dword i of class k's vector v weighs its four columns into the
        // last of them, sums index 64 v + 4 i + 3 + k: lane i of quarter 3
        // for class 0, else lane i + 1 of quarter k - 1, and lane 15 into
        // the next vector.
        for (int v = 0; v < VECTORS; v++) {
            total[v][3] = _mm512_add_epi32(total[v][3], widened.dwords[0][v]);
            for (int k = 1; k < GROUP_ROWS; k++) {
                const __m512i lanes = widened.dwords[k][v];
                const __m512i zero = Avx512::zero();
                const __m512i up = _mm512_maskz_alignr_epi32(0xFFFF, lanes, zero, 15);
                const __m512i over = _mm512_maskz_alignr_epi32(0xFFFF, zero, lanes, 15);
                total[v][k - 1] = _mm512_add_epi32(total[v][k - 1], up);
                total[v + 1][k - 1] = _mm512_add_epi32(total[v + 1][k - 1], over);
            }
        }
    };
    sum_blocks(x, rows, window, copy_stride, tables, take, &total);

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

// A whole chunk straight into the digits (ChunkDigitsKernel), with no column
// order in between: the widened sums are weighed into the groups of eight
// columns that add_groups carries (avx512_groups.h). Counting columns from the chunk's
// lowest, 0 .. 319, dword i = 2 h + e (e = 0, 1) of class k's vector v
// weighs its four columns into column 319 - 64 v - 8 h - 4 e - k (sums
// index 64 v + 4 i + 3 + k above): group 39 - 8 v - h, at 10^(7 - 4 e - k)
// in it. So the 64-bit lane h of every class's vector v belongs to one
// group, and a group is two multiplies a class, with no lanes moved. The
// columns above the chunk that row classes 0-2 reach are weighed into the
// chunk's top column, as the kernel contract lets a kernel do, so nothing
// is left above it but the carry. In place of the transposes into column
// order and the weighing in add_columns_avx512bw, this made 1,000-digit
// squares 1-4% faster on a Zen 5 core (best of runs in turn).
uint64_t chunk_digits_avx512vbmi(unsigned char *acc, uint64_t carry, const char *x, uint32_t rows,
                                 const char *window, size_t copy_stride, const RowTables &tables)
{
    static_assert(VECTORS * BLOCK_COLUMNS == AVX512VBMI_CHUNK_COLUMNS, "a chunk is whole blocks of columns");
    // Lane h of by_vector[v]: group 39 - 8 v - h, top first.
    using ByVector = __m512i[VECTORS];
    ByVector by_vector;
    for (auto &groups : by_vector)
        groups = Avx512::zero();
    const TakeBlock take = [](const Widened &widened, void *sink) {
        ByVector &by_vector = *static_cast<ByVector *>(sink);
        for (int v = 0; v < VECTORS; v++)
            for (int k = 0; k < GROUP_ROWS; k++) {
                const __m512i dwords = widened.dwords[k][v];
                const __m512i even = _mm512_maskz_mul_epu32(0xFF, dwords, _mm512_set1_epi64(POWERS_OF_TEN[7 - k]));
                const __m512i odd = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, dwords, 32),
                                                           _mm512_set1_epi64(POWERS_OF_TEN[3 - k]));
                by_vector[v] = _mm512_add_epi64(by_vector[v], _mm512_add_epi64(even, odd));
            }
    };
    sum_blocks(x, rows, window, copy_stride, tables, take, &by_vector);
    return add_groups(acc, by_vector, VECTORS, carry);
}

namespace {
// Reads the packed sum entries (text_body.h) with one vpermi2b: the 100
// entries fit two registers.
struct PermutedSums {
    __m512i low, high;

    explicit PermutedSums(const PackedSums &packed)
        : low(_mm512_load_si512(packed.entries)), high(_mm512_load_si512(packed.entries + 64))
    {
    }
    __m512i read(__m512i index) const { return _mm512_permutex2var_epi8(low, index, high); }
};
}  // namespace

// The accumulation's step (TextSumKernel): text_body.h's, reading both sum
// tables with one permute a vector, a digit and its carry in one entry. Its
// own loop before, two permutes for the two tables, ran 18.8 G digits per
// second on a Zen 5 core against this one's 19.5 G (best of five runs).
unsigned add_text_avx512vbmi(char *result, const char *piece, uint32_t count, unsigned carry,
                             const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    const PermutedSums sums(packed_sums(sum_digit, sum_carry));
    return add_text_by<Avx512>(sums, result, piece, count, carry, sum_digit, sum_carry);
}

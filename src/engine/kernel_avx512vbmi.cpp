// Chunk kernel for AVX-512VBMI: 512 columns in eight registers, one table
// lookup per row and 64 columns. This file alone is compiled for
// AVX-512VBMI and only runs where kernels.cpp chooses it.
//
// A row of digit d adds, in column l, low(d, u) + high(d, v) where u is the
// character of its window at l and v the one after it. Both come from one
// 128-byte table of digit d, entry u + 10 v, read by a two-register byte
// permute (vpermi2b) indexed by the panel's pair indices u + 10 v, which
// prepare_avx512vbmi writes over the panel once. The tables are sums of two
// entries of the call's product tables; nothing is multiplied.
//
// Rows come in groups of 15, as many as byte sums hold. The windows of a
// group's rows are its first row's window moved down by 0 .. 14 bytes;
// rather than loading each (a load across two cache lines, which costs
// more than a shuffle on a Zen 5 core), they are cut from two loaded
// vectors with vpalignr. So every row and vector costs two shuffles: the
// same as the avx512bw kernel's two table lookups, without its split load.
//
// Measured with bench/kernel_bench on a Zen 5 core: 166 G digit pairs per
// second at 100,000 digits (81% of the two-shuffle ceiling), against 102 G
// for avx512bw in the same run.
#include "kernel_avx512_ops.h"
#include "kernel_simd_body.h"

namespace {

constexpr int VECTORS = AVX512VBMI_CHUNK_COLUMNS / 64;
static_assert(VECTORS == 8, "the row group below names eight vectors");

// Pair tables of the ten digits: entry u + 10 v of digit d is
// low(d, u) + high(d, v); entries 100 .. 127 are never read.
struct alignas(64) PairTables {
    unsigned char pair[10][128];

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
    }
};

struct PairRows {
    const char *x;
    const char *window;  // pair indices
    PairTables pairs;

    void operator()(__m512i *bytes, uint32_t r, uint32_t count) const
    {
        if (count == ROWS_PER_BYTE_SUM)
            add_group(bytes, r);
        else
            add_one_by_one(bytes, r, count);
    }

    // Rows r .. r+14. In each 16-byte lane, row r + k's window is the lane
    // of row r's window (a) moved down k bytes, the k bytes below coming
    // from the lane under it (p: the window 16 bytes lower, cut from a and
    // the vector before by a qword move). The table of row k + 1 is loaded
    // while row k is looked up. Empty asm statements keep the sums in
    // registers and in order: without them GCC spills the group.
    void add_group(__m512i *bytes, uint32_t r) const
    {
        const char *w = window - r;
#define QUILBEX_LOAD(V) const __m512i a##V = _mm512_loadu_si512(w + 64 * V);
        QUILBEX_LOAD(0) QUILBEX_LOAD(1) QUILBEX_LOAD(2) QUILBEX_LOAD(3)
        QUILBEX_LOAD(4) QUILBEX_LOAD(5) QUILBEX_LOAD(6) QUILBEX_LOAD(7)
        const __m512i p0 = _mm512_loadu_si512(w - 16);
#define QUILBEX_BELOW(V, U) const __m512i p##V = _mm512_maskz_alignr_epi64(0xFF, a##V, a##U, 6);
        QUILBEX_BELOW(1, 0) QUILBEX_BELOW(2, 1) QUILBEX_BELOW(3, 2) QUILBEX_BELOW(4, 3)
        QUILBEX_BELOW(5, 4) QUILBEX_BELOW(6, 5) QUILBEX_BELOW(7, 6)
        __m512i b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
        __m512i b4 = bytes[4], b5 = bytes[5], b6 = bytes[6], b7 = bytes[7];
        const char *digits = x + r;
        const unsigned char *next = pairs.pair[(unsigned char)digits[0] & 15u];
        __m512i next_low = _mm512_load_si512(next), next_high = _mm512_load_si512(next + 64);
#define QUILBEX_LOOKUP(B, INDEX) B = _mm512_add_epi8(B, _mm512_permutex2var_epi8(t0, INDEX, t1));
#define QUILBEX_ROW(K, I0, I1, I2, I3, I4, I5, I6, I7)                                           \
    {                                                                                           \
        const __m512i t0 = next_low, t1 = next_high;                                            \
        next = pairs.pair[(unsigned char)digits[K < 14 ? K + 1 : 14] & 15u];                    \
        next_low = _mm512_load_si512(next);                                                     \
        next_high = _mm512_load_si512(next + 64);                                               \
        QUILBEX_LOOKUP(b0, I0) QUILBEX_LOOKUP(b1, I1) QUILBEX_LOOKUP(b2, I2) QUILBEX_LOOKUP(b3, I3) \
        QUILBEX_LOOKUP(b4, I4) QUILBEX_LOOKUP(b5, I5) QUILBEX_LOOKUP(b6, I6) QUILBEX_LOOKUP(b7, I7) \
        asm("" : "+v"(b0), "+v"(b1), "+v"(b2), "+v"(b3), "+v"(b4), "+v"(b5), "+v"(b6), "+v"(b7)); \
    }
#define QUILBEX_DOWN(V, K) _mm512_alignr_epi8(a##V, p##V, 16 - K)
#define QUILBEX_MOVED_ROW(K)                                                                    \
    QUILBEX_ROW(K, QUILBEX_DOWN(0, K), QUILBEX_DOWN(1, K), QUILBEX_DOWN(2, K), QUILBEX_DOWN(3, K), \
                QUILBEX_DOWN(4, K), QUILBEX_DOWN(5, K), QUILBEX_DOWN(6, K), QUILBEX_DOWN(7, K))
        QUILBEX_ROW(0, a0, a1, a2, a3, a4, a5, a6, a7)
        QUILBEX_MOVED_ROW(1) QUILBEX_MOVED_ROW(2) QUILBEX_MOVED_ROW(3) QUILBEX_MOVED_ROW(4)
        QUILBEX_MOVED_ROW(5) QUILBEX_MOVED_ROW(6) QUILBEX_MOVED_ROW(7) QUILBEX_MOVED_ROW(8)
        QUILBEX_MOVED_ROW(9) QUILBEX_MOVED_ROW(10) QUILBEX_MOVED_ROW(11) QUILBEX_MOVED_ROW(12)
        QUILBEX_MOVED_ROW(13) QUILBEX_MOVED_ROW(14)
#undef QUILBEX_MOVED_ROW
#undef QUILBEX_DOWN
#undef QUILBEX_ROW
#undef QUILBEX_LOOKUP
#undef QUILBEX_BELOW
#undef QUILBEX_LOAD
        bytes[0] = b0, bytes[1] = b1, bytes[2] = b2, bytes[3] = b3;
        bytes[4] = b4, bytes[5] = b5, bytes[6] = b6, bytes[7] = b7;
    }

    // The last rows of a chunk, fewer than 15: each window loaded.
    void add_one_by_one(__m512i *bytes, uint32_t r, uint32_t count) const
    {
        for (const uint32_t end = r + count; r < end; r++) {
            const unsigned char *pair = pairs.pair[(unsigned char)x[r] & 15u];
            const __m512i t0 = _mm512_load_si512(pair), t1 = _mm512_load_si512(pair + 64);
            for (int v = 0; v < VECTORS; v++)
                bytes[v] = _mm512_add_epi8(
                    bytes[v], _mm512_permutex2var_epi8(t0, Avx512::loadu(window - r + 64 * v), t1));
        }
    }
};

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

void chunk_avx512vbmi(uint32_t *sums, const char *x, uint32_t rows, const char *window,
                      const RowTables &tables)
{
    PairRows add_rows{x, window, PairTables(tables)};
    chunk_sums<Avx512, AVX512VBMI_CHUNK_COLUMNS>(sums, rows, add_rows);
}

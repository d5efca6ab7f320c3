// The settling of an AVX-512 kernel's chunk sums into digits, shared by the
// files built for AVX-512 (avx512bw.cpp, avx512vbmi.cpp); include it only
// from such a file. Internal linkage: each kernel's chunk_digits inlines
// its end (a call across files, with the groups stored and loaded again,
// made the avx512vbmi kernel's 1,000-digit squares 3-5% slower on a Zen 5
// core).
#pragma once
#include "avx512_vector.h"

namespace {

// 64-bit lanes times c, for lanes below 2^64 / c: vpmuludq takes the low
// 32 bits of each lane only, and vpmullq is an AVX-512DQ instruction (on a
// Zen 5 core it measured the same).
inline __m512i times(__m512i lanes, uint32_t c)
{
    const __m512i factor = _mm512_set1_epi64(c);
    const __m512i high = _mm512_maskz_srli_epi64(0xFF, lanes, 32);
    return _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, lanes, factor),
                            _mm512_maskz_slli_epi64(0xFF, _mm512_maskz_mul_epu32(0xFF, high, factor), 32));
}

// Digits 64 at a time: groups of eight columns, each group's weighed sum
// below 2^57, carried through and split back into digits.
constexpr int BLOCK_COLUMNS = 64;
constexpr int GROUP_COLUMNS = 8;
constexpr int GROUPS_PER_BLOCK_OF_COLUMNS = BLOCK_COLUMNS / GROUP_COLUMNS;

// acc[0 .. 64 blocks - 1] becomes the lowest digits of carry + sum over g of
// groups[g] 10^(8 g), where carry <= MAX_COLUMN_CARRY and every group is
// below 2^56; returns the rest over 10^(64 blocks). Written over groups.
//
// With one division by 10^8 a group in a carry chain, the chain took five
// or six cycles a group (the 64-bit multiply's latency), most of what
// chunk_digits_avx512vbmi spent after its rows on a Zen 5 core. Here no
// division waits on another, and 1,000-digit squares ran 1-3% faster.
// Every group is divided at once, g = q 10^8 + r, and r plus the quotient
// of the group below is divided again, r + q' = f 10^8 + t. Group g then holds u = t + f' (f' the group
// below's f), at most 10^8 + 7, and carries q + f into the group above,
// plus one if u and the one the group below carried so reach 10^8. Those
// ones are the carries of a binary sum: group g makes one if u >= 10^8
// and passes one on if u = 10^8 - 1, so one 64-bit addition over a bit a
// group finds them all. Then what each group keeps, below 10^8, is split
// into its eight digits in 32-, 16- and 8-bit lanes.
inline uint64_t settle_groups(unsigned char *acc, uint64_t *groups, int blocks, uint64_t carry)
{
    static_assert(MAX_CHUNK_COLUMNS / GROUP_COLUMNS < 64, "a bit per group in one 64-bit number");
    if (blocks == 0)
        return carry;
    groups[0] += carry;
    const __m512i e8 = _mm512_set1_epi64(100000000), one = _mm512_set1_epi64(1);
    // s / 10^8 = s * 720,575,941 >> 56 for s < 2^30.
    const __m512i over_e8 = _mm512_set1_epi64(720575941);
    __m512i q = Avx512::zero(), f = Avx512::zero();  // lane 7: of the group below the block
    uint64_t makes = 0, passes = 0;                  // bit g: group g makes or passes on a one
    for (int b = 0; b < blocks; b++) {
        const __m512i g = _mm512_load_si512(groups + GROUPS_PER_BLOCK_OF_COLUMNS * b);
        // The quotient in doubles: never below the true one, as 10^8 k is
        // a double for every k here and the double nearest 10^-8 is above
        // it, and at most one above, as g < 2^57.
        const __m512d approximate = _mm512_maskz_fmadd_pd(
            0xFF, _mm512_maskz_cvtepu32_pd(0xFF, _mm512_maskz_cvtepi64_epi32(0xFF, _mm512_maskz_srli_epi64(0xFF, g, 32))),
            _mm512_set1_pd(4294967296.0), _mm512_maskz_cvtepu32_pd(0xFF, _mm512_maskz_cvtepi64_epi32(0xFF, g)));
        __m512i q_here = _mm512_maskz_cvtepu32_epi64(
            0xFF, _mm512_maskz_cvttpd_epu32(0xFF, _mm512_maskz_mul_pd(0xFF, approximate, _mm512_set1_pd(1e-8))));
        __m512i r = _mm512_sub_epi64(g, _mm512_maskz_mul_epu32(0xFF, q_here, e8));
        const __mmask8 over = _mm512_cmplt_epi64_mask(r, Avx512::zero());
        r = _mm512_mask_add_epi64(r, over, r, e8);
        q_here = _mm512_mask_sub_epi64(q_here, over, q_here, one);
        // Below 2^30: r < 10^8, q' <= (2^56 + MAX_COLUMN_CARRY) / 10^8.
        const __m512i s = _mm512_add_epi64(r, _mm512_maskz_alignr_epi64(0xFF, q_here, q, 7));
        q = q_here;
        const __m512i f_here = _mm512_maskz_srli_epi64(0xFF, _mm512_maskz_mul_epu32(0xFF, s, over_e8), 56);
        const __m512i t = _mm512_sub_epi64(s, _mm512_maskz_mul_epu32(0xFF, f_here, e8));
        const __m512i u = _mm512_add_epi64(t, _mm512_maskz_alignr_epi64(0xFF, f_here, f, 7));
        f = f_here;
        _mm512_store_si512(groups + GROUPS_PER_BLOCK_OF_COLUMNS * b, u);
        makes |= (uint64_t)_mm512_cmpge_epu64_mask(u, e8) << (GROUPS_PER_BLOCK_OF_COLUMNS * b);
        passes |= (uint64_t)_mm512_cmpeq_epi64_mask(u, _mm512_set1_epi64(100000000 - 1))
                  << (GROUPS_PER_BLOCK_OF_COLUMNS * b);
    }
    // Bit g: a one into group g from the group below.
    const uint64_t ones_in = ((makes | passes) + makes) ^ passes;
    const int count = blocks * GROUPS_PER_BLOCK_OF_COLUMNS;
    alignas(16) uint64_t top[2];
    _mm_store_si128((__m128i *)top, _mm_add_epi64(_mm512_maskz_extracti32x4_epi32(0xF, q, 3),
                                                  _mm512_maskz_extracti32x4_epi32(0xF, f, 3)));
    const uint64_t carry_out = top[1] + (ones_in >> count & 1);

    // x / 10^4 = x * 3,518,437,209 >> 45 for x < 10^8, x / 100 = x * 10,486
    // >> 20 for x < 10^4, and x / 10 = x * 103 >> 10 for x < 100.
    const __m512i over_10000 = _mm512_set1_epi64(3518437209u), ten_thousand = _mm512_set1_epi64(10000);
    const __m512i over_100 = _mm512_set1_epi32(10486), hundred = _mm512_set1_epi32(100);
    const __m512i over_10 = _mm512_set1_epi16(103), ten = _mm512_set1_epi16(10);
    for (int b = 0; b < blocks; b++) {
        // Lane g: what group g keeps, u and the one into it less 10^8 if
        // they reach it (the smaller of the two as unsigned numbers); then
        // its two halves of four digits in 32-bit lanes, two digits in
        // 16-bit lanes, one in bytes.
        const __m512i u = _mm512_load_si512(groups + GROUPS_PER_BLOCK_OF_COLUMNS * b);
        const __m512i sum = _mm512_mask_add_epi64(u, (__mmask8)(ones_in >> (GROUPS_PER_BLOCK_OF_COLUMNS * b)), u, one);
        const __m512i digits8 = _mm512_maskz_min_epu64(0xFF, sum, _mm512_sub_epi64(sum, e8));
        const __m512i high4 =
            _mm512_maskz_srli_epi64(0xFF, _mm512_maskz_mul_epu32(0xFF, digits8, over_10000), 45);
        const __m512i low4 = _mm512_sub_epi64(digits8, _mm512_maskz_mul_epu32(0xFF, high4, ten_thousand));
        const __m512i digits4 = _mm512_or_si512(low4, _mm512_maskz_slli_epi64(0xFF, high4, 32));
        const __m512i high2 =
            _mm512_maskz_srli_epi32(0xFFFF, _mm512_maskz_mullo_epi32(0xFFFF, digits4, over_100), 20);
        const __m512i low2 = _mm512_sub_epi32(digits4, _mm512_maskz_mullo_epi32(0xFFFF, high2, hundred));
        const __m512i digits2 = _mm512_or_si512(low2, _mm512_maskz_slli_epi32(0xFFFF, high2, 16));
        const __m512i high1 = _mm512_maskz_srli_epi16(~0u, _mm512_maskz_mullo_epi16(~0u, digits2, over_10), 10);
        const __m512i low1 = _mm512_sub_epi16(digits2, _mm512_maskz_mullo_epi16(~0u, high1, ten));
        const __m512i digits1 = _mm512_or_si512(low1, _mm512_maskz_slli_epi16(~0u, high1, 8));
        _mm512_storeu_si512(acc + BLOCK_COLUMNS * b, digits1);
    }
    return carry_out;
}

// The end of an AVX-512 kernel's chunk_digits: acc[0 .. 64 blocks - 1] +=
// carry + the chunk's groups of eight columns, lane h of top_first[v] the
// group 8 blocks - 1 - 8 v - h (as the kernels' sums hold their columns,
// top first), each below 2^56 - 10^8; returns the carry out.
// Each block's groups lowest first, with the block's digits weighed the
// same way: byte pairs 1 and 10, word pairs 1 and 100, dword pairs 1 and
// 10^4.
inline uint64_t add_groups(unsigned char *acc, const __m512i *top_first, int blocks, uint64_t carry)
{
    const __m512i lowest_first = _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    const __m512i byte_weights = _mm512_set1_epi16(1 | 10 << 8);
    const __m512i word_weights = _mm512_set1_epi32(1 | 100 << 16);
    const __m512i low_halves = _mm512_set1_epi64(0xFFFFFFFF);
    alignas(64) uint64_t groups[MAX_CHUNK_COLUMNS / GROUP_COLUMNS];
    for (int b = 0; b < blocks; b++) {
        const __m512i bytes = _mm512_loadu_si512(acc + BLOCK_COLUMNS * b);
        const __m512i fours = _mm512_maskz_madd_epi16(
            0xFFFF, _mm512_maskz_maddubs_epi16(~0u, bytes, byte_weights), word_weights);
        const __m512i eights = _mm512_add_epi64(
            _mm512_and_si512(fours, low_halves),
            _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, fours, 32), _mm512_set1_epi64(10000)));
        const __m512i summed = _mm512_maskz_permutexvar_epi64(
            0xFF, lowest_first, top_first[blocks - 1 - b]);
        _mm512_store_si512(groups + GROUPS_PER_BLOCK_OF_COLUMNS * b, _mm512_add_epi64(summed, eights));
    }
    return settle_groups(acc, groups, blocks, carry);
}

}  // namespace

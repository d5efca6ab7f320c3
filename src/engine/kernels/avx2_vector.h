// The AVX2 operations of the kernel bodies, for the files built for AVX2
// (avx2.cpp, and the benchmark's loop of the rows alone); include it only
// from such a file.
#pragma once
#include <immintrin.h>
#include <cstddef>
#include "narrow_body.h"

namespace {
struct Avx2 {
    using vec = __m256i;
    using table = vec;  // a 16-entry row in every 16-byte lane
    static constexpr int NARROW_VECTORS = 4;  // per chunk of a narrow product
    static constexpr int LANES = 32;
    static constexpr int REGISTERS = 16;  // vector registers
    static vec zero() { return _mm256_setzero_si256(); }
    static vec set1(unsigned char c) { return _mm256_set1_epi8((char)c); }
    // Loaded into a register: GCC would otherwise fold the load into each
    // shuffle that reads it, and issue it twice.
    static vec loadu(const char *p)
    {
        vec a = _mm256_loadu_si256((const __m256i *)p);
        asm("" : "+x"(a));
        return a;
    }
    // A window that one shuffle reads: left for the compiler to fold into it.
    static vec load_window(const char *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static vec load_digits(const unsigned char *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static void store_digits(unsigned char *p, vec a) { _mm256_storeu_si256((__m256i *)p, a); }
    static vec row(const unsigned char *p)
    {
        return _mm256_broadcastsi128_si256(_mm_load_si128((const __m128i *)p));
    }
    // The table of a step (ShuffledRows): the row of low digits at
    // low_row, a byte offset into tables.low, plus the high row of the
    // digit character at digit, whose offset then becomes low_row for the
    // next step. In asm, so that the offset stays in one register: GCC
    // spilled it, or read the digit before again.
    static vec step_table(const RowTables &tables, const char *digit, size_t &low_row)
    {
        vec table, high;
        unsigned high_row;
        static_assert(offsetof(RowTables, high) == 256, "the high rows follow the low ones");
        asm("movzbl (%[digit]), %k[high_row]\n\t"
            "and $15, %k[high_row]\n\t"
            "shl $4, %k[high_row]\n\t"
            "vbroadcasti128 (%[tables],%q[low_row]), %[table]\n\t"
            "vbroadcasti128 256(%[tables],%q[high_row]), %[high]\n\t"
            "vpaddb %[high], %[table], %[table]\n\t"
            "mov %k[high_row], %k[low_row]"
            : [table] "=&x"(table), [high] "=&x"(high), [high_row] "=&r"(high_row), [low_row] "+r"(low_row)
            : [digit] "r"(digit), [tables] "r"(&tables), "m"(*digit), "m"(tables));
        return table;
    }
    static vec shuffle(vec row, vec index) { return _mm256_shuffle_epi8(row, index); }
    static vec add8(vec a, vec b) { return _mm256_add_epi8(a, b); }
    // sum += a in sum's own register: GCC otherwise adds into a's and
    // copies the result back every step of a rows loop.
    static void accumulate8(vec &sum, vec a) { asm("vpaddb %1, %0, %0" : "+x"(sum) : "x"(a)); }
    static vec sub8(vec a, vec b) { return _mm256_sub_epi8(a, b); }
    static vec add16(vec a, vec b) { return _mm256_add_epi16(a, b); }
    static vec add32(vec a, vec b) { return _mm256_add_epi32(a, b); }
    static vec low_byte_of_words(vec a) { return _mm256_and_si256(a, _mm256_set1_epi16(0x00FF)); }
    static vec high_byte_of_words(vec a) { return _mm256_srli_epi16(a, 8); }
    static vec low_word_of_dwords(vec a) { return _mm256_and_si256(a, _mm256_set1_epi32(0xFFFF)); }
    static vec high_word_of_dwords(vec a) { return _mm256_srli_epi32(a, 16); }
    static vec add64(vec a, vec b) { return _mm256_add_epi64(a, b); }
    static void store32(uint32_t *p, vec a) { _mm256_store_si256((__m256i *)p, a); }
    // The weighed widening (weighed_groups in chunk_body.h).
    static vec weigh_byte_pairs(vec a) { return _mm256_maddubs_epi16(a, _mm256_set1_epi16(10 | 1 << 8)); }
    static vec weigh_word_pairs(vec a) { return _mm256_madd_epi16(a, _mm256_set1_epi32(100 | 1 << 16)); }
    static vec weigh_dword_pairs(vec a)
    {
        return _mm256_add_epi64(_mm256_mul_epu32(a, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(a, 32));
    }

    static vec low_nibbles(vec a) { return _mm256_and_si256(a, set1(0x0F)); }
    static vec high_nibbles(vec a) { return _mm256_and_si256(_mm256_srli_epi16(a, 4), set1(0x0F)); }
    static vec reverse(vec a)
    {
        const vec in_lane = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(a, in_lane), 0x4E);
    }
    static bool any_nonzero(vec a) { return !_mm256_testz_si256(a, a); }
    // Every byte one lane up; lane 0 takes the top byte of below.
    static vec shift_up_one(vec a, vec below)
    {
        return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, below, 0x03), 15);
    }
    static vec min8(vec a, vec b) { return _mm256_min_epu8(a, b); }
    static vec xor8(vec a, vec b) { return _mm256_xor_si256(a, b); }
    // Lane masks, bit i for lane i.
    static uint64_t lanes_with_bits(vec a, vec bits)
    {
        return (uint32_t)~_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(a, bits), zero()));
    }
    static uint64_t equal_lanes(vec a, vec b) { return (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)); }
    struct SettleConstants {
        vec eight = set1(8), nine = set1(9), ten = set1(10);
        // Byte i of a mask's 32 bits sits in lanes 8i .. 8i+7; each lane
        // then tests its own bit.
        vec spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                      2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        vec bit = _mm256_set1_epi64x((long long)0x8040201008040201ull);
    };
    // a + 1 in the lanes of mask.
    static vec add_ones(vec a, uint64_t mask, const SettleConstants &c)
    {
        const vec bits = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32((int)mask), c.spread), c.bit);
        return _mm256_sub_epi8(a, _mm256_cmpeq_epi8(bits, c.bit));
    }
    // Digits of at most 18 (signed compares hold) plus carries of 0 or 1.
    static vec settle(vec digits, uint64_t &carry, const SettleConstants &c)
    {
        const uint32_t generate = (uint32_t)_mm256_movemask_epi8(_mm256_cmpgt_epi8(digits, c.nine));
        const uint32_t passes = (uint32_t)_mm256_movemask_epi8(_mm256_cmpgt_epi8(digits, c.eight));
        const uint64_t in = carries_into<LANES>(generate, generate ^ passes, carry);
        digits = add_ones(digits, in, c);
        return min8(digits, sub8(digits, c.ten));
    }
};
}  // namespace

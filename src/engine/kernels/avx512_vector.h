// The AVX-512BW operations of the kernel bodies, shared by the files built
// for AVX-512 (avx512bw.cpp, avx512vbmi.cpp); include it only
// from such a file.
#pragma once
#include <immintrin.h>
#include <cstddef>
#include "narrow_body.h"

namespace {
alignas(64) const unsigned char REVERSE_IN_LANES[64] = {
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
};

struct Avx512 {
    using vec = __m512i;
    using table = vec;  // a 16-entry row in every 16-byte lane
    static constexpr int NARROW_VECTORS = 4;  // per chunk of a narrow product
    static constexpr int LANES = 64;
    static constexpr int REGISTERS = 32;  // vector registers
    static vec zero() { return _mm512_setzero_si512(); }
    static vec set1(unsigned char c) { return _mm512_set1_epi8((char)c); }
    // Loaded into a register: GCC would otherwise fold the load into each
    // shuffle that reads it, and issue it twice.
    static vec loadu(const char *p)
    {
        vec a = _mm512_loadu_si512((const void *)p);
        asm("" : "+v"(a));
        return a;
    }
    // A window that one shuffle reads: left for the compiler to fold into it.
    static vec load_window(const char *p) { return _mm512_loadu_si512((const void *)p); }
    static vec load_digits(const unsigned char *p) { return _mm512_loadu_si512((const void *)p); }
    static void store_digits(unsigned char *p, vec a) { _mm512_storeu_si512((void *)p, a); }
    // The zero-masked forms of broadcasts, lane moves and shifts below: the
    // plain ones trip a false GCC 12 warning.
    static vec row(const unsigned char *p)
    {
        return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128((const __m128i *)p));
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
            "vbroadcasti32x4 (%[tables],%q[low_row]), %[table]\n\t"
            "vbroadcasti32x4 256(%[tables],%q[high_row]), %[high]\n\t"
            "vpaddb %[high], %[table], %[table]\n\t"
            "mov %k[high_row], %k[low_row]"
            : [table] "=&v"(table), [high] "=&v"(high), [high_row] "=&r"(high_row), [low_row] "+r"(low_row)
            : [digit] "r"(digit), [tables] "r"(&tables), "m"(*digit), "m"(tables));
        return table;
    }
    // Each 128-bit lane looks its bytes up in its copy of the 16-entry row.
    static vec shuffle(vec row, vec index) { return _mm512_shuffle_epi8(row, index); }
    static vec add8(vec a, vec b) { return _mm512_add_epi8(a, b); }
    // sum += a in sum's own register: GCC otherwise adds into a's and
    // copies the result back every step of a rows loop.
    static void accumulate8(vec &sum, vec a) { asm("vpaddb %1, %0, %0" : "+v"(sum) : "v"(a)); }
    static vec sub8(vec a, vec b) { return _mm512_sub_epi8(a, b); }
    static vec add16(vec a, vec b) { return _mm512_add_epi16(a, b); }
    static vec add32(vec a, vec b) { return _mm512_add_epi32(a, b); }
    static vec low_byte_of_words(vec a) { return _mm512_and_si512(a, _mm512_set1_epi16(0x00FF)); }
    static vec high_byte_of_words(vec a) { return _mm512_maskz_srli_epi16(~0u, a, 8); }
    static vec low_word_of_dwords(vec a) { return _mm512_and_si512(a, _mm512_set1_epi32(0xFFFF)); }
    static vec high_word_of_dwords(vec a) { return _mm512_maskz_srli_epi32(0xFFFF, a, 16); }
    static vec add64(vec a, vec b) { return _mm512_add_epi64(a, b); }
    static void store32(uint32_t *p, vec a) { _mm512_store_si512((void *)p, a); }
    // The weighed widening (weighed_groups in chunk_body.h).
    static vec weigh_byte_pairs(vec a) { return _mm512_maskz_maddubs_epi16(~0u, a, _mm512_set1_epi16(10 | 1 << 8)); }
    static vec weigh_word_pairs(vec a) { return _mm512_maskz_madd_epi16(0xFFFF, a, _mm512_set1_epi32(100 | 1 << 16)); }
    static vec weigh_dword_pairs(vec a)
    {
        return _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, a, _mm512_set1_epi64(10000)),
                                _mm512_maskz_srli_epi64(0xFF, a, 32));
    }

    static vec low_nibbles(vec a) { return _mm512_and_si512(a, set1(0x0F)); }
    static vec high_nibbles(vec a) { return _mm512_and_si512(_mm512_maskz_srli_epi16(~0u, a, 4), set1(0x0F)); }
    static vec reverse(vec a)
    {
        const vec reversed = _mm512_shuffle_epi8(a, _mm512_load_si512(REVERSE_IN_LANES));
        return _mm512_maskz_shuffle_i64x2(0xFF, reversed, reversed, 0x1B);
    }
    static bool any_nonzero(vec a) { return _mm512_test_epi8_mask(a, a) != 0; }
    // Every byte one lane up; lane 0 takes the top byte of below.
    static vec shift_up_one(vec a, vec below)
    {
        return _mm512_alignr_epi8(a, _mm512_maskz_alignr_epi64(0xFF, a, below, 6), 15);
    }
    static vec min8(vec a, vec b) { return _mm512_min_epu8(a, b); }
    static vec xor8(vec a, vec b) { return _mm512_xor_si512(a, b); }
    // Lane masks, bit i for lane i.
    static uint64_t lanes_with_bits(vec a, vec bits) { return _mm512_test_epi8_mask(a, bits); }
    static uint64_t equal_lanes(vec a, vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
    struct SettleConstants {
        vec nine = set1(9), ten = set1(10), one = set1(1), minus_ten = set1((unsigned char)-10);
    };
    // a + 1 in the lanes of mask.
    static vec add_ones(vec a, uint64_t mask, const SettleConstants &c)
    {
        return _mm512_mask_add_epi8(a, mask, a, c.one);
    }
    // Digits of at most 18 plus carries of 0 or 1: carries_into, with the
    // mask of digits >= 9 standing for generate | propagate.
    static vec settle(vec digits, uint64_t &carry, const SettleConstants &c)
    {
        const uint64_t generate = _mm512_cmpge_epu8_mask(digits, c.ten);
        const uint64_t passes = _mm512_cmpge_epu8_mask(digits, c.nine);
        const uint64_t in = carries_into<LANES>(generate, generate ^ passes, carry);
        digits = add_ones(digits, in, c);
        return min8(digits, add8(digits, c.minus_ten));
    }
};
}  // namespace

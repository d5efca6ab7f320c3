// Kernels for 64-bit ARM with Advanced SIMD (NEON), part of every ARMv8-A
// core: chunks of 64 columns in four registers, narrow products and the
// text pass 16 columns at a time. Built only for aarch64.
//
// NEON's byte lookup (tbl, vqtbl1q_u8) reads a 16-entry table like the x86
// byte shuffles, but gives 0 for any index from 16 up, not only for those
// with the top bit set: the characters of the long operand are cut to their
// low four bits once, as they are loaded.
#include <arm_neon.h>
#include "chunk_body.h"
#include "narrow_body.h"
#include "text_body.h"

namespace {

struct Neon {
    using vec = uint8x16_t;
    using table = vec;  // one 16-entry row
    static constexpr int NARROW_VECTORS = 4;  // per chunk of a narrow product
    static constexpr int LANES = 16;
    static constexpr int REGISTERS = 32;  // vector registers

    static vec zero() { return vdupq_n_u8(0); }
    static vec set1(unsigned char c) { return vdupq_n_u8(c); }
    // Characters as lookup indices: '0'..'9' -> 0..9.
    static vec loadu(const char *p) { return vandq_u8(vld1q_u8((const uint8_t *)p), vdupq_n_u8(15)); }
    // A window of the panel that prepare_neon cut to digit values.
    static vec load_window(const char *p) { return vld1q_u8((const uint8_t *)p); }
    static vec load_digits(const unsigned char *p) { return vld1q_u8(p); }
    static void store_digits(unsigned char *p, vec a) { vst1q_u8(p, a); }
    static vec row(const unsigned char *p) { return vld1q_u8(p); }
    // The table of a step (ShuffledRows): the row of low digits at
    // low_row, a byte offset into tables.low, plus the high row of the
    // digit character at digit, whose offset then becomes low_row.
    static vec step_table(const RowTables &tables, const char *digit, size_t &low_row)
    {
        const unsigned high_row = 16 * ((unsigned char)*digit & 15u);
        const vec table = vaddq_u8(row(&tables.low[0][0] + low_row), row(&tables.high[0][0] + high_row));
        low_row = high_row;
        return table;
    }
    static vec shuffle(vec row, vec index) { return vqtbl1q_u8(row, index); }
    static vec add8(vec a, vec b) { return vaddq_u8(a, b); }
    static void accumulate8(vec &sum, vec a) { sum = vaddq_u8(sum, a); }
    static vec sub8(vec a, vec b) { return vsubq_u8(a, b); }
    static vec add16(vec a, vec b)
    {
        return vreinterpretq_u8_u16(vaddq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
    }
    static vec add32(vec a, vec b)
    {
        return vreinterpretq_u8_u32(vaddq_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
    }
    static vec low_byte_of_words(vec a)
    {
        return vreinterpretq_u8_u16(vandq_u16(vreinterpretq_u16_u8(a), vdupq_n_u16(0x00FF)));
    }
    static vec high_byte_of_words(vec a)
    {
        return vreinterpretq_u8_u16(vshrq_n_u16(vreinterpretq_u16_u8(a), 8));
    }
    static vec low_word_of_dwords(vec a)
    {
        return vreinterpretq_u8_u32(vandq_u32(vreinterpretq_u32_u8(a), vdupq_n_u32(0xFFFF)));
    }
    static vec high_word_of_dwords(vec a)
    {
        return vreinterpretq_u8_u32(vshrq_n_u32(vreinterpretq_u32_u8(a), 16));
    }
    static void store32(uint32_t *p, vec a) { vst1q_u32(p, vreinterpretq_u32_u8(a)); }

    static vec min8(vec a, vec b) { return vminq_u8(a, b); }
    static vec low_nibbles(vec a) { return vandq_u8(a, vdupq_n_u8(15)); }
    static vec high_nibbles(vec a) { return vshrq_n_u8(a, 4); }
    static bool any_nonzero(vec a) { return vmaxvq_u8(a) != 0; }
    static vec reverse(vec a) { return vextq_u8(vrev64q_u8(a), vrev64q_u8(a), 8); }
    // Every byte one lane up; lane 0 takes the top byte of below.
    static vec shift_up_one(vec a, vec below) { return vextq_u8(below, a, 15); }

    struct SettleConstants {
        vec nine = set1(9), ten = set1(10);
    };
    // carries_into on masks of four bits per lane (NEON has no one-bit
    // mask): with every lane's four bits set or clear, the binary sum
    // still carries from lane to lane where the digits carry, into the
    // low bit of each lane's four.
    static vec settle(vec digits, uint64_t &carry, const SettleConstants &c)
    {
        const uint64_t generate = four_bits_per_lane(vcgeq_u8(digits, c.ten));
        const uint64_t passes = four_bits_per_lane(vcgeq_u8(digits, c.nine));
        uint64_t sum;
        const bool first = __builtin_add_overflow(generate, passes, &sum);
        const bool second = __builtin_add_overflow(sum, carry, &sum);
        carry = first | second;
        const uint64_t in = (sum ^ generate ^ passes) & 0x1111111111111111ull;
        // Lanes 2j and 2j + 1 have their bits in byte j's low and high half.
        const uint8x8_t pairs = vreinterpret_u8_u64(vcreate_u64(in));
        const uint8x8x2_t lanes = vzip_u8(vand_u8(pairs, vdup_n_u8(1)), vshr_n_u8(pairs, 4));
        digits = vaddq_u8(digits, vcombine_u8(lanes.val[0], lanes.val[1]));
        return min8(digits, sub8(digits, c.ten));
    }
    // 0xFF / 0x00 lanes to 64 bits, lane k in bits 4k .. 4k+3.
    static uint64_t four_bits_per_lane(vec lanes)
    {
        return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(lanes), 4)), 0);
    }
};

}  // namespace

// The panel's characters cut to their low four bits once, before its
// chunks, so that the rows loop reads its windows with no AND a vector:
// modeled with llvm-mca 22, a step of 128 columns took 8.1 cycles on
// Neoverse V2 with the AND (eight of them beside eight tbl and nine adds on
// its four vector pipes) and 6.6 without; on Apple M1 8.4 and 6.3.
void prepare_neon(char *panel, uint32_t length, size_t)
{
    uint32_t t = 0;
    for (; t + 16 <= length; t += 16)
        vst1q_u8((uint8_t *)panel + t, vandq_u8(vld1q_u8((const uint8_t *)panel + t), vdupq_n_u8(15)));
    for (; t < length; t++)
        panel[t] = (char)(panel[t] & 15);
}

void chunk_neon(uint32_t *sums, const char *x, uint32_t rows, const char *window, size_t,
                const RowTables &tables)
{
    simd_chunk<Neon, NEON_CHUNK_COLUMNS>(sums, x, rows, window, tables);
}

const NarrowKernel NARROW_NEON[NARROW_MAX_ROWS] = QUILBEX_NARROW_KERNELS(Neon);

void text_neon(unsigned char *acc, uint32_t length)
{
    digits_to_text<Neon>(acc, length);
}

// The text pass (digit values to characters, reversed) and the
// accumulation's step (two digit strings added through the sum tables),
// written once over a vector type V and compiled into one file per
// instruction set, as the chunk and narrow bodies are. Everything here has
// internal linkage.
#pragma once
#include "kernels.h"
#include "narrow_body.h"

namespace {

// acc[0 .. length-1]: digit values to characters in reverse order, whole
// vectors from both ends, the middle by the portable pass.
template <class V>
void digits_to_text(unsigned char *acc, uint32_t length)
{
    using vec = typename V::vec;
    constexpr uint32_t LANES = V::LANES;
    const vec zeros = V::set1('0');
    uint32_t low = 0, high = length;  // acc[low .. high-1] is still to turn
    while (high - low >= 2 * LANES) {
        const vec front = V::load_digits(acc + low);
        const vec back = V::load_digits(acc + high - LANES);
        V::store_digits(acc + low, V::add8(V::reverse(back), zeros));
        V::store_digits(acc + high - LANES, V::add8(V::reverse(front), zeros));
        low += LANES;
        high -= LANES;
    }
    text_portable(acc + low, high - low);
}

// The accumulation's sum tables packed for vector reads: entry k < 100 is
// sum_digit[k] | sum_carry[k] << 4, so that one read gives a digit pair's
// sum digit and whether it carries; entries 100 .. 127 are 0.
struct PackedSums {
    alignas(64) unsigned char entries[128];
};
constexpr unsigned char PACKED_CARRY = 1 << 4;

inline PackedSums packed_sums(const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    PackedSums packed = {};
    for (int k = 0; k < 100; k++)
        packed.entries[k] = (unsigned char)(sum_digit[k] | sum_carry[k] << 4);
    return packed;
}

// Reads the packed entries by byte shuffles within 16-byte lanes, for a
// vector type with no permute across a whole table. Slice s (entries 16 s ..
// 16 s + 15) is kept XORed with slice s - 1. A shuffle of it at index k - 16 s
// gives 0 where k < 16 s (the index byte is then negative, its top bit set),
// so the XOR of the seven reads for an entry k of slice t telescopes to
// entry k.
template <class V>
struct SlicedSums {
    static constexpr int SLICES = 7;  // entries 0 .. 111
    typename V::vec slices[SLICES];

    explicit SlicedSums(const PackedSums &packed)
    {
        alignas(16) unsigned char slice[16];
        for (int s = 0; s < SLICES; s++) {
            for (int i = 0; i < 16; i++)
                slice[i] = (unsigned char)(packed.entries[16 * s + i] ^ (s ? packed.entries[16 * s - 16 + i] : 0));
            slices[s] = V::row(slice);
        }
    }
    typename V::vec read(typename V::vec index) const
    {
        typename V::vec entries = V::shuffle(slices[0], index);
        for (int s = 1; s < SLICES; s++) {
            index = V::sub8(index, V::set1(16));
            entries = V::xor8(entries, V::shuffle(slices[s], index));
        }
        return entries;
    }
};

// The accumulation's step (TextSumKernel), V::LANES digits at a time from
// the units end, the top count mod V::LANES by add_text_portable. sums reads
// the packed entries of the lanes' table indices, 10 x + y. The lanes are
// turned units first, so that the carries run through them all as one
// binary addition (carries_into): a digit whose table carry is 1 makes a
// carry, one whose entry is 9 (digit 9, no carry) passes one on. A carry
// into a 9 leaves 0, into any other digit that digit + 1.
template <class V, class Sums>
unsigned add_text_by(const Sums &sums, char *result, const char *piece, uint32_t count, unsigned carry,
                     const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    using vec = typename V::vec;
    constexpr uint32_t LANES = V::LANES;
    const vec zero_character = V::set1('0'), carries = V::set1(PACKED_CARRY);
    const typename V::SettleConstants c;
    uint64_t carry_in = carry;
    uint32_t left = count;
    for (; left >= LANES; left -= LANES) {
        unsigned char *const at = (unsigned char *)result + left - LANES;
        const vec x = V::sub8(V::load_digits(at), zero_character);
        const vec y = V::sub8(V::load_digits((const unsigned char *)piece + left - LANES), zero_character);
        const vec x2 = V::add8(x, x);
        const vec x8 = V::add8(V::add8(x2, x2), V::add8(x2, x2));
        const vec entries = sums.read(V::reverse(V::add8(V::add8(x8, x2), y)));
        const uint64_t in = carries_into<LANES>(V::lanes_with_bits(entries, carries),
                                                V::equal_lanes(entries, c.nine), carry_in);
        vec digits = V::add_ones(V::low_nibbles(entries), in, c);
        digits = V::min8(digits, V::sub8(digits, c.ten));
        V::store_digits(at, V::reverse(V::add8(digits, zero_character)));
    }
    return add_text_portable(result, piece, left, (unsigned)carry_in, sum_digit, sum_carry);
}

}  // namespace

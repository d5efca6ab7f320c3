// Kernels in plain C++, for any CPU: the chunk sums, the narrow products
// on eight bytes in a 64-bit word, the text pass, and the column sums into
// digits.
#include <cstring>
#include "kernels.h"
#include "narrow_body.h"

void chunk_portable(uint32_t *sums, const char *x, uint32_t rows,
                    const char *window, size_t, const RowTables &tables)
{
    for (int l = 0; l < PORTABLE_CHUNK_COLUMNS; l++)
        sums[l] = 0;
    for (uint32_t r = 0; r < rows; r++) {
        const unsigned digit = (unsigned char)x[r] & 15u;
        const unsigned char *low = tables.low[digit];
        const unsigned char *high = tables.high[digit];
        const unsigned char *w = (const unsigned char *)window - r;
        for (int l = 0; l < PORTABLE_CHUNK_COLUMNS; l++)
            sums[l] += (uint32_t)low[w[l] & 15u] + high[w[l + 1] & 15u];
    }
}

namespace {
// The operations the narrow body needs, on eight bytes in a 64-bit word
// (byte i holds lane i, as in memory on a little-endian machine).
struct Bytes8 {
    using vec = uint64_t;
    struct table {
        unsigned char entry[16];
    };
    static constexpr int NARROW_VECTORS = 1;  // per chunk of a narrow product
    static constexpr int LANES = 8;
    static constexpr uint64_t ONES = 0x0101010101010101ull;
    static constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

    static vec zero() { return 0; }
    static vec set1(unsigned char c) { return c * ONES; }
    static vec loadu(const char *p)
    {
        vec r;
        memcpy(&r, p, 8);
        return r;
    }
    static vec load_digits(const unsigned char *p) { return loadu((const char *)p); }
    static void store_digits(unsigned char *p, vec a) { memcpy(p, &a, 8); }
    static table row(const unsigned char *p)
    {
        table t;
        memcpy(t.entry, p, 16);
        return t;
    }
    static vec shuffle(const table &t, vec index)
    {
        vec r = 0;
        for (int i = 0; i < LANES; i++)
            r |= (vec)t.entry[(index >> (8 * i)) & 15] << (8 * i);
        return r;
    }
    // Every byte sum the narrow body forms stays below 256: no carry
    // crosses into the next byte.
    static vec add8(vec a, vec b) { return a + b; }
    // Byte-wise a - b modulo 256: the high bits are taken apart so that no
    // borrow crosses into the next byte.
    static vec sub8(vec a, vec b)
    {
        return ((a | HIGH_BITS) - (b & ~HIGH_BITS)) ^ ((a ^ ~b) & HIGH_BITS);
    }
    static vec min8(vec a, vec b)
    {
        // Bit 7 of each byte of low_ge: a's low seven bits >= b's; then the
        // high bits decide where they differ.
        const vec low_ge = (a | HIGH_BITS) - (b & ~HIGH_BITS);
        const vec ge = ((a & ~b) | (~(a ^ b) & low_ge)) & HIGH_BITS;
        const vec take_b = (ge >> 7) * 0xFF;
        return (b & take_b) | (a & ~take_b);
    }
    static vec low_nibbles(vec a) { return a & (15 * ONES); }
    static vec high_nibbles(vec a) { return (a >> 4) & (15 * ONES); }
    static bool any_nonzero(vec a) { return a != 0; }
    static vec reverse(vec a) { return __builtin_bswap64(a); }
    static vec shift_up_one(vec a, vec below) { return (a << 8) | (below >> 56); }

    struct SettleConstants {};
    // carries_into with every mask bit filling its whole byte: the binary
    // sum then carries from byte to byte where the digits carry, into the
    // low bit of each byte.
    static vec settle(vec digits, uint64_t &carry, const SettleConstants &)
    {
        const uint64_t TO_TEN = 118 * ONES;   // a digit + 118 reaches 128 from 10 on
        const uint64_t TO_NINE = 119 * ONES;  // and + 119 from 9 on
        const uint64_t generate = ((digits + TO_TEN) >> 7 & ONES) * 0xFF;
        const uint64_t passes = ((digits + TO_NINE) >> 7 & ONES) * 0xFF;
        uint64_t sum;
        const bool first = __builtin_add_overflow(generate, passes, &sum);
        const bool second = __builtin_add_overflow(sum, carry, &sum);
        carry = first | second;
        digits += (sum ^ generate ^ passes) & ONES;
        const uint64_t wraps = (digits + TO_TEN) >> 7 & ONES;
        return digits - ((wraps << 3) + (wraps << 1));
    }
};
}  // namespace

const NarrowKernel NARROW_PORTABLE[NARROW_MAX_ROWS] = QUILBEX_NARROW_KERNELS(Bytes8);

void text_portable(unsigned char *acc, uint32_t length)
{
    // Eight bytes from each end at a time: a byte swap reverses them, and
    // since every byte is a digit 0..9, one 64-bit addition turns all eight
    // into characters without a carry between bytes.
    const uint64_t ZEROS = 0x3030303030303030ull;
    uint32_t low = 0, high = length;  // acc[low .. high-1] is still unreversed
    while (high - low >= 16) {
        uint64_t front, back;
        memcpy(&front, acc + low, 8);
        memcpy(&back, acc + high - 8, 8);
        front = __builtin_bswap64(front) + ZEROS;
        back = __builtin_bswap64(back) + ZEROS;
        memcpy(acc + low, &back, 8);
        memcpy(acc + high - 8, &front, 8);
        low += 8;
        high -= 8;
    }
    for (; high - low >= 2; low++, high--) {
        const unsigned char front = acc[low];
        acc[low] = (unsigned char)(acc[high - 1] + '0');
        acc[high - 1] = (unsigned char)(front + '0');
    }
    if (high - low == 1)
        acc[low] = (unsigned char)(acc[low] + '0');
}

namespace {

// The two digits of 0..99, least significant first: one lookup in place of
// a division and a remainder.
const struct DigitPairs {
    unsigned char digits[100][2];
    constexpr DigitPairs() : digits()
    {
        for (int p = 0; p < 100; p++) {
            digits[p][0] = (unsigned char)(p % 10);
            digits[p][1] = (unsigned char)(p / 10);
        }
    }
} PAIRS_OF;

// Eight columns' values, v[0] the least significant, weighed into one
// number: sums below 2^32 (whose products stay in 64 bits), or digits.
template <class T>
inline uint64_t weighed_eight(const T *v)
{
    const uint64_t low = (v[0] + 10 * v[1]) + 100 * (v[2] + 10 * v[3]);
    const uint64_t high = (v[4] + 10 * v[5]) + 100 * (v[6] + 10 * v[7]);
    return low + 10000 * high;
}

// acc[0 .. 7] becomes the lowest eight digits of group + carry, whose
// division by 10^8 is the one step of the carry chain; the digits are split
// as a tree, away from the chain. Returns the carry out.
inline uint64_t settle_group(unsigned char *acc, uint64_t group, uint64_t carry)
{
    group += carry;
    const uint32_t digits = (uint32_t)(group % 100000000);
    const uint32_t quads[2] = {digits % 10000, digits / 10000};
    for (int h = 0; h < 2; h++) {
        memcpy(acc + 4 * h, PAIRS_OF.digits[quads[h] % 100], 2);
        memcpy(acc + 4 * h + 2, PAIRS_OF.digits[quads[h] / 100], 2);
    }
    return group / 100000000;
}

}  // namespace

// A chunk's sums into the digits (ColumnsKernel). Eight columns make one
// step of the carry chain: their weighted sum (below 2^56 with sums below
// 2^32) is formed and then settled.
uint64_t add_columns_portable(unsigned char *acc, const uint32_t *sums_from_top, int count,
                              uint64_t carry)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t v[8];
        for (int k = 0; k < 8; k++)
            v[k] = (uint64_t)*(sums_from_top - (i + k)) + acc[i + k];
        carry = settle_group(acc + i, weighed_eight(v), carry);
    }
    for (; i < count; i++) {
        const uint64_t column = carry + *(sums_from_top - i) + acc[i];
        acc[i] = (unsigned char)(column % 10);
        carry = column / 10;
    }
    return carry;
}

uint64_t add_groups_portable(unsigned char *acc, const uint64_t *top_first, int groups, uint64_t carry)
{
    for (int g = 0; g < groups; g++)
        carry = settle_group(acc + 8 * g, top_first[groups - 1 - g] + weighed_eight(acc + 8 * g), carry);
    return carry;
}

// One digit at a time from the units end (TextSumKernel). The table's digit
// plus the carry is at most 10, and 10 only where the table's digit is 9
// (and its carry 0): so the carry out is the table's carry, or the carry in
// where the table's digit is 9, and the chain from one digit's carry to the
// next is an and and an or; the tables' reads do not wait for it.
unsigned add_text_portable(char *result, const char *piece, uint32_t count, unsigned carry,
                           const unsigned char *sum_digit, const unsigned char *sum_carry)
{
    for (uint32_t i = count; i-- > 0;) {
        const unsigned k = 10 * (unsigned char)result[i] + (unsigned char)piece[i] - 528;
        const unsigned d = sum_digit[k];
        const unsigned wraps = (unsigned)(d == 9) & carry;
        result[i] = (char)('0' + d + carry - 10 * wraps);
        carry = sum_carry[k] | wraps;
    }
    return carry;
}

// The narrow kernels (a product by a short operand), written once over a
// vector type V and compiled into one file per instruction set, as the chunk
// body is. Everything here has internal linkage.
//
// A narrow product takes a chunk of V::NARROW_VECTORS vectors of columns at
// a time. Each row (a digit of the short operand) adds its low and high
// products, looked up by byte shuffles indexed by the long operand's
// characters, into one byte per column. Each vector's column sums are then
// turned into digits in the lanes: each sum is split into a digit and a
// count of tens, the counts move up one column (the top lane's into the
// next vector), and this repeats until no column holds more than 18. Then
// every carry is 0 or 1, and one binary addition of two lane masks finds
// them all (see carries_into). Digits already in the accumulator are added
// last, the same way.
#pragma once
#include <cassert>
#include <cstring>
#include "kernels.h"

namespace {

// The carry into each of LANES decimal digits, lane 0 the least significant,
// where a lane generates a carry (digit >= 10) or passes one on (digit 9),
// given the carry into lane 0; carry becomes the carry out of the top lane.
// Adding generate to (generate | propagate) as binary numbers carries from
// bit to bit exactly where the decimal digits carry, so the sum, less the
// bits of the two addends, is the carries.
template <int LANES>
inline uint64_t carries_into(uint64_t generate, uint64_t propagate, uint64_t &carry)
{
    uint64_t sum;
    if constexpr (LANES == 64) {
        const bool first = __builtin_add_overflow(generate, generate | propagate, &sum);
        const bool second = __builtin_add_overflow(sum, carry, &sum);
        carry = first | second;
        return sum ^ propagate;
    } else {
        sum = generate + (generate | propagate) + carry;
        carry = (sum >> LANES) & 1;
        return (sum ^ propagate) & ((1ull << LANES) - 1);
    }
}

// A 16-byte row of constants, broadcast by V::row like a product row.
struct alignas(16) ConstantRow {
    unsigned char entry[16];
};

// Entry (10 q) mod 16 is q, for q = 0..7: the count of tens that a sum
// loses when its digit is taken, looked up by the difference's low nibble.
constexpr ConstantRow TENS_OF_DIFFERENCE = [] {
    ConstantRow row{};
    for (int q = 0; q < 8; q++)
        row.entry[10 * q % 16] = (unsigned char)q;
    return row;
}();

// A byte sum 16h + l is 10 (16h div 10) + (16h mod 10) + l: the tens and
// the remainder of its high nibble h, by lookup.
constexpr ConstantRow HIGH_NIBBLE_TENS = [] {
    ConstantRow row{};
    for (int h = 0; h < 16; h++)
        row.entry[h] = (unsigned char)(16 * h / 10);
    return row;
}();
constexpr ConstantRow HIGH_NIBBLE_REST = [] {
    ConstantRow row{};
    for (int h = 0; h < 16; h++)
        row.entry[h] = (unsigned char)(16 * h % 10);
    return row;
}();

// Takes 10 from every byte of at least 10, TIMES times: the smaller of a
// and a - 10, where a byte below 10 wraps round to a larger one.
template <class V, unsigned TIMES>
inline typename V::vec drop_tens(typename V::vec a, typename V::vec ten)
{
    for (unsigned t = 0; t < TIMES; t++)
        a = V::min8(a, V::sub8(a, ten));
    return a;
}

// Column sums of at most BOUND turned into digits, one block after another;
// the object keeps what the previous block passed up.
template <class V, unsigned BOUND, bool SMALL = (BOUND <= 18)>
struct SettleColumns;

// Sums of at most 18: every carry is 0 or 1. The constants live here, set
// up once per product, so that the loop does not build them anew.
template <class V, unsigned BOUND>
struct SettleColumns<V, BOUND, true> {
    uint64_t carry = 0;
    const typename V::SettleConstants constants{};
    typename V::vec operator()(typename V::vec sums) { return V::settle(sums, carry, constants); }
    bool pending() const { return carry != 0; }
};

// Larger sums: split each into a digit and its count of tens, and add the
// count of the column below to the digit, which leaves at most 9 + BOUND / 10.
template <class V, unsigned BOUND>
struct SettleColumns<V, BOUND, false> {
    using vec = typename V::vec;
    static constexpr unsigned TENS = BOUND / 10;
    static_assert(BOUND <= 255, "byte sums");
    // Taking the tens one at a time costs two operations per ten; the
    // nibble split costs about as much as six.
    static constexpr bool BY_NIBBLES = TENS >= 6;
    static_assert(BY_NIBBLES || TENS <= 7, "TENS_OF_DIFFERENCE counts up to 7 tens");

    vec below = V::zero();  // the previous block's counts
    SettleColumns<V, 9 + TENS> next;
    const vec ten = V::set1(10);
    const typename V::table tens_of_difference = V::row(TENS_OF_DIFFERENCE.entry);
    const typename V::table high_nibble_tens = V::row(HIGH_NIBBLE_TENS.entry);
    const typename V::table high_nibble_rest = V::row(HIGH_NIBBLE_REST.entry);

    vec operator()(vec sums)
    {
        vec tens, digit;
        if constexpr (BY_NIBBLES) {
            const vec high = V::high_nibbles(sums);
            const vec rest = V::add8(V::shuffle(high_nibble_rest, high), V::low_nibbles(sums));
            digit = drop_tens<V, 2>(rest, ten);  // rest is at most 9 + 15
            tens = V::add8(V::shuffle(high_nibble_tens, high),
                           V::shuffle(tens_of_difference, V::low_nibbles(V::sub8(rest, digit))));
        } else {
            digit = drop_tens<V, TENS>(sums, ten);
            tens = V::shuffle(tens_of_difference, V::low_nibbles(V::sub8(sums, digit)));
        }
        const vec carried = V::shift_up_one(tens, below);
        below = tens;
        return next(V::add8(digit, carried));
    }
    bool pending() const { return next.pending(); }
};

// The characters of y[first .. first+length-1], with '0' for every position
// outside y, in pad (at least length bytes).
inline const char *padded_window(char *pad, const char *y, uint32_t ny, int64_t first,
                                 uint32_t length)
{
    memset(pad, '0', length);
    const int64_t from = first > 0 ? first : 0;
    const int64_t to = first + length < (int64_t)ny ? first + length : (int64_t)ny;
    if (to > from)
        memcpy(pad + (from - first), y + from, (size_t)(to - from));
    return pad;
}

// acc[0 .. width-1] += x * y for ROWS digits of x; the NarrowKernel contract.
template <class V, unsigned ROWS>
void narrow_product(unsigned char *acc, uint32_t width, const char *x, const char *y,
                    uint32_t ny, const RowTables &tables)
{
    using vec = typename V::vec;
    constexpr int64_t LANES = V::LANES, VECTORS = V::NARROW_VECTORS;
    constexpr int64_t COLUMNS = LANES * VECTORS;  // per chunk
    static_assert(ROWS >= 1 && ROWS <= NARROW_MAX_ROWS, "byte sums");
    assert(width >= ROWS + ny);

    unsigned digit[ROWS];
    for (unsigned r = 0; r < ROWS; r++)
        digit[r] = (unsigned char)x[r] & 15u;
    // The product's columns (9 + 8 from each row) become digits first; the
    // digits already in acc are added after, with carries of 0 or 1. MUL
    // hands over a cleared accumulator, and there that second step is
    // skipped block by block.
    SettleColumns<V, 17 * ROWS> settle_product;
    SettleColumns<V, 18> settle_held;

    // Columns i .. i+COLUMNS-1 into digits[0 .. COLUMNS-1]. Vector v sums
    // the columns whose characters start at window + v * LANES, the top
    // column in lane 0: the row of weight k (x[ROWS-1-k]) reads its low
    // digits' characters at window + k and its high digits' one character
    // further on, so the loads at window + 0 .. window + ROWS serve every
    // row, and each row's tables are read once for all the vectors.
    auto chunk = [&](const char *window, unsigned char *digits) __attribute__((always_inline)) {
        vec sums[VECTORS];
        for (int64_t v = 0; v < VECTORS; v++)
            sums[v] = V::zero();
        for (unsigned k = 0; k <= ROWS; k++) {
            typename V::table low{}, high{};
            if (k < ROWS)
                low = V::row(tables.low[digit[ROWS - 1 - k]]);
            if (k > 0)
                high = V::row(tables.high[digit[ROWS - k]]);
            for (int64_t v = 0; v < VECTORS; v++) {
                const vec characters = V::loadu(window + k + v * LANES);
                vec products = V::zero();
                if (k < ROWS)
                    products = V::shuffle(low, characters);
                if (k > 0)
                    products = V::add8(products, V::shuffle(high, characters));
                sums[v] = V::add8(sums[v], products);
            }
        }
        // The last vector holds the least significant columns.
        for (int64_t v = VECTORS - 1; v >= 0; v--) {
            unsigned char *block = digits + (VECTORS - 1 - v) * LANES;
            vec result = settle_product(V::reverse(sums[v]));
            const vec held = V::load_digits(block);
            if (settle_held.pending() || V::any_nonzero(held))
                result = settle_held(V::add8(result, held));
            V::store_digits(block, result);
        }
    };
    // The chunk's window starts at y + first: first = ny - COLUMNS - i.
    // Chunks at the edges of y or of acc go through copies: y's padded with
    // '0', acc's with zero columns that are not stored back.
    auto edge_chunk = [&](int64_t i) {
        char pad[COLUMNS + ROWS];
        alignas(64) unsigned char digits[COLUMNS] = {};
        const int64_t from = i > 0 ? i : 0, to = i + COLUMNS < width ? i + COLUMNS : width;
        memcpy(digits + (from - i), acc + from, (size_t)(to - from));
        chunk(padded_window(pad, y, ny, (int64_t)ny - COLUMNS - i, COLUMNS + ROWS), digits);
        memcpy(acc + from, digits + (from - i), (size_t)(to - from));
    };

    // Chunks are aligned on acc, so every load and store of acc is one whole
    // cache line; the first chunk may start below column 0, and the last end
    // past width. Between the edges, chunks read y and acc in place.
    constexpr int64_t ALIGNMENT = COLUMNS < 64 ? COLUMNS : 64;
    int64_t i = -(int64_t)((uintptr_t)acc % ALIGNMENT);
    const int64_t interior_from = ROWS, interior_to = (int64_t)(ny < width ? ny : width) - COLUMNS;
    for (; i < width && i < interior_from; i += COLUMNS)
        edge_chunk(i);
    for (; i <= interior_to; i += COLUMNS)
        chunk(y + (ny - COLUMNS - i), acc + i);
    for (; i < width; i += COLUMNS)
        edge_chunk(i);
    // The sum fits width digits: nothing is left to carry past the top.
    assert(!settle_product.pending() && !settle_held.pending());
}

}  // namespace

// The kernel table's row of narrow kernels for a vector type.
#define QUILBEX_NARROW_KERNELS(V)                                                         \
    {                                                                                     \
        narrow_product<V, 1>, narrow_product<V, 2>, narrow_product<V, 3>,                 \
        narrow_product<V, 4>, narrow_product<V, 5>, narrow_product<V, 6>,                 \
        narrow_product<V, 7>, narrow_product<V, 8>, narrow_product<V, 9>,                 \
        narrow_product<V, 10>, narrow_product<V, 11>, narrow_product<V, 12>,              \
        narrow_product<V, 13>, narrow_product<V, 14>, narrow_product<V, 15>,              \
    }
static_assert(NARROW_MAX_ROWS == 15, "QUILBEX_NARROW_KERNELS lists one kernel per row count");

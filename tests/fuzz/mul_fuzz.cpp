// Products against GMP, in two modes chosen by flag bit 2.
//
// Bytes mode: [split low, split high, flags, digits...]. MUL gets two digit
// strings made from the bytes; the result buffer is exactly n + m + 1 bytes
// on the heap, so AddressSanitizer sees any write past it. The split says
// how many of the digits go to the multiplicand; flag bit 0 makes both
// operands the same length (the sixteen-section path), bit 1 starts both
// with zeros. The same operands then go through every kernel the CPU runs,
// every way (as chosen, narrow, chunks).
//
// Lengths mode: [unused, unused, flags, rows low, rows high, columns low,
// columns high, pattern...]. The operands have 1 + rows % 20000 and
// 1 + columns % 40000 digits: past the 15,300 rows of a chunk kernel's
// 16-bit sums and past two 16,384-digit panels, which no byte string short
// enough to fuzz could spell. Their digits come from the pattern (all 9s when
// it is empty), and flag bit 3 mixes them with a generator seeded by it.
// Only the kernels run here, each as it chooses its way, and each kernel's
// chunk once more, called directly with all the rows: a sixteen-section
// product costs about a second under the sanitizers (its 16 large work
// buffers), the kernels alone do not.
//
// In both modes flag bit 4 starts each accumulator with digits already in it
// (any number that leaves room for the product), and every accumulator is
// turned into text by its own kernel's text pass.
#include <gmp.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "digit_tables.h"
#include "direct_chunk.h"
#include "quilbex_mul.h"
#include "schoolbook.h"
#include "oracle.h"

namespace {

constexpr uint8_t SAME_LENGTH = 1, LEADING_ZEROS = 2, LENGTHS_MODE = 4, MIXED_PATTERN = 8,
                  HELD_DIGITS = 16;
constexpr size_t LARGEST_BYTES_INPUT = 8003;
constexpr uint32_t LARGEST_ROWS = 20000, LARGEST_COLUMNS = 40000;

std::string digits_from(const uint8_t *data, size_t size)
{
    std::string digits(size, '0');
    for (size_t i = 0; i < size; i++)
        digits[i] = (char)('0' + data[i] % 10);
    return digits;
}

// A replayable stream of digits for the lengths mode.
struct DigitStream {
    uint64_t state;
    char next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (char)('0' + (state >> 33) % 10);
    }
};

uint64_t seed_of(const uint8_t *pattern, size_t size)
{
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < size; i++)
        seed = (seed ^ pattern[i]) * 0x100000001B3ull;
    return seed;
}

std::string patterned_digits(uint32_t length, const uint8_t *pattern, size_t size, bool mixed,
                             DigitStream &stream)
{
    std::string digits(length, '9');
    for (uint32_t i = 0; i < length && size > 0; i++) {
        const unsigned d = pattern[i % size] % 10;
        digits[i] = (char)('0' + (mixed ? (d + stream.next() - '0') % 10 : d));
    }
    return digits;
}

// Digits that the accumulator may already hold before x * y is added: a
// number below 10^(n+m) - x * y, most significant first, n + m of them.
std::string held_digits(const std::string &x, const std::string &y, DigitStream &stream)
{
    const size_t width = x.size() + y.size();
    std::string raw(width, '0');
    for (char &c : raw)
        c = stream.next();
    mpz_t room, product, other, held;
    mpz_inits(room, product, other, held, nullptr);
    mpz_ui_pow_ui(room, 10, width);
    mpz_set_str(product, x.empty() ? "0" : x.c_str(), 10);
    mpz_set_str(other, y.empty() ? "0" : y.c_str(), 10);
    mpz_mul(product, product, other);
    mpz_sub(room, room, product);  // at least 1
    mpz_set_str(held, raw.c_str(), 10);
    mpz_mod(held, held, room);
    std::string text(mpz_sizeinbase(held, 10) + 2, '\0');
    mpz_get_str(&text[0], 10, held);
    text.resize(strlen(text.c_str()));
    if (text == "0")
        text.clear();
    text.insert(0, width - text.size(), '0');
    mpz_clears(room, product, other, held, nullptr);
    return text;
}

using Accumulate = void (*)(const Kernel &, unsigned char *, const char *, uint32_t, const char *,
                            uint32_t, const unsigned char *, const unsigned char *);

// held + x * y through every runnable kernel, each of the given ways, into an
// accumulator of exactly n + m + 1 bytes, then that kernel's text pass; the
// text must be the oracle's.
void check_kernels(const std::string &x, const std::string &y, const std::string &held,
                   const std::vector<Accumulate> &ways)
{
    const size_t width = x.size() + y.size();
    const std::string expected = oracle_product_text(x, y, held);
    for (int k = 0; k < KERNEL_COUNT; k++) {
        const Kernel &kernel = KERNELS[k];
        if (!kernel.runs_here())
            continue;
        for (Accumulate accumulate : ways) {
            unsigned char *acc = (unsigned char *)calloc(width + 1, 1);
            for (size_t i = 0; i < held.size(); i++)
                acc[i] = (unsigned char)(held[held.size() - 1 - i] - '0');
            accumulate(kernel, acc, x.data(), (uint32_t)x.size(), y.data(), (uint32_t)y.size(),
                       DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
            // As reverse_to_text does, but with this kernel's own pass.
            const size_t length = acc[width - 1] == 0 ? width - 1 : width;
            kernel.text(acc, (uint32_t)length);
            if (expected != std::string((const char *)acc, length))
                abort();
            free(acc);
        }
    }
}

// One chunk of every runnable kernel, called directly with all of x as its
// rows over a window cut from y.
void check_direct_chunks(const std::string &x, const std::string &y)
{
    for (int k = 0; k < KERNEL_COUNT; k++) {
        if (!KERNELS[k].runs_here())
            continue;
        const DirectChunk chunk = direct_chunk_call(KERNELS[k], x, y);
        if (chunk.sums != chunk.expected)
            abort();
        if (KERNELS[k].window_copies > 1 && chunk.sums_from_copies != chunk.expected)
            abort();
    }
}

void bytes_mode(const uint8_t *data, size_t size)
{
    const size_t digits = size - 3;
    size_t split = ((size_t)data[0] | (size_t)data[1] << 8) % (digits + 1);
    const uint8_t flags = data[2];
    if (flags & SAME_LENGTH)
        split = digits / 2;
    std::string a = digits_from(data + 3, split);
    std::string b = digits_from(data + 3 + split, (flags & SAME_LENGTH) ? split : digits - split);
    if (flags & LEADING_ZEROS) {
        for (size_t i = 0; i < a.size() / 3; i++)
            a[i] = '0';
        for (size_t i = 0; i < b.size() / 3; i++)
            b[i] = '0';
    }

    const size_t width = a.size() + b.size() + 1;
    char *result = (char *)malloc(width);
    const char *product = MUL(result, a.c_str(), b.c_str());
    if (product < result || product > result + 1)
        abort();
    if (oracle_product(a, b) != product)
        abort();
    free(result);

    if (a.empty() && b.empty())
        return;
    DigitStream stream{seed_of(data, size)};
    const std::string held = (flags & HELD_DIGITS) ? held_digits(a, b, stream) : "";
    check_kernels(a, b, held, {schoolbook_accumulate_with, schoolbook_accumulate_narrow,
                               schoolbook_accumulate_chunks});
}

void lengths_mode(const uint8_t *data, size_t size)
{
    if (size < 7)
        return;
    const uint8_t flags = data[2];
    const uint32_t rows = 1 + ((uint32_t)data[3] | (uint32_t)data[4] << 8) % LARGEST_ROWS;
    const uint32_t columns = 1 + ((uint32_t)data[5] | (uint32_t)data[6] << 8) % LARGEST_COLUMNS;
    const uint8_t *pattern = data + 7;
    const size_t pattern_size = size - 7;
    DigitStream stream{seed_of(pattern, pattern_size)};
    const bool mixed = flags & MIXED_PATTERN;
    const std::string x = patterned_digits(rows, pattern, pattern_size, mixed, stream);
    const std::string y = patterned_digits(columns, pattern, pattern_size, mixed, stream);
    const std::string held = (flags & HELD_DIGITS) ? held_digits(x, y, stream) : "";
    check_kernels(x, y, held, {schoolbook_accumulate_with});
    check_direct_chunks(x, y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size > LARGEST_BYTES_INPUT)
        return 0;
    if (data[2] & LENGTHS_MODE)
        lengths_mode(data, size);
    else
        bytes_mode(data, size);
    return 0;
}

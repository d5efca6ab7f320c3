// Feeds MUL two digit strings made from the fuzzer's bytes and checks the
// product against GMP. The result buffer is exactly n + m + 1 bytes on the
// heap, so AddressSanitizer sees any write past it. The same operands then
// go through every kernel the CPU runs, each into an accumulator of exactly
// n + m + 1 bytes: a sixteen-section product costs about a second under the
// sanitizers (its 16 large work buffers), the kernels alone do not.
//
// Bytes: [split low, split high, flags, digits...]. The split says how many
// of the digits go to the multiplicand; flag bit 0 makes both operands the
// same length (the sixteen-section path), bit 1 starts both with zeros.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "digit_tables.h"
#include "quilbex_mul.h"
#include "schoolbook.h"
#include "oracle.h"

static std::string digits_from(const uint8_t *data, size_t size)
{
    std::string digits(size, '0');
    for (size_t i = 0; i < size; i++)
        digits[i] = (char)('0' + data[i] % 10);
    return digits;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size > 8003)
        return 0;
    const size_t digits = size - 3;
    size_t split = ((size_t)data[0] | (size_t)data[1] << 8) % (digits + 1);
    const uint8_t flags = data[2];
    if (flags & 1)
        split = digits / 2;
    std::string a = digits_from(data + 3, split);
    std::string b = digits_from(data + 3 + split, (flags & 1) ? split : digits - split);
    if (flags & 2) {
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
        return 0;
    const std::string text = oracle_product_text(a, b);
    // Every kernel, as it chooses its path and each path on its own.
    for (int k = 0; k < KERNEL_COUNT; k++) {
        if (!KERNELS[k].supported())
            continue;
        for (auto accumulate : {schoolbook_accumulate_with, schoolbook_accumulate_narrow,
                                schoolbook_accumulate_chunks}) {
            unsigned char *acc = (unsigned char *)calloc(width, 1);
            accumulate(KERNELS[k], acc, a.data(), (uint32_t)a.size(), b.data(), (uint32_t)b.size(),
                       DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
            reverse_to_text(acc, (uint32_t)(width - 1));
            if (text != (const char *)acc)
                abort();
            free(acc);
        }
    }
    return 0;
}

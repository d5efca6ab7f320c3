// Every vector kernel, each way (as chosen, narrow, chunks), against an
// oracle, from digits already in the accumulator. Built natively, the oracle
// is GMP. Cross-built for a target under emulation, where no GMP for the
// target is installed, the plain C++ kernel is the oracle of the vector ones;
// it shares the narrow body and the column adds with them, so only the
// native build can catch a fault there.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "digit_tables.h"
#include "schoolbook.h"
#include "random_digits.h"
#ifndef QUILBEX_PORTABLE_ORACLE
#include "oracle.h"
#endif

namespace {

#ifdef QUILBEX_PORTABLE_ORACLE
const Kernel &portable() { return KERNELS[KERNEL_COUNT - 1]; }
#endif

std::vector<const Kernel *> vector_kernels()
{
    std::vector<const Kernel *> kernels;
    for (int i = 0; i + 1 < KERNEL_COUNT; i++)
        if (KERNELS[i].runs_here())
            kernels.push_back(&KERNELS[i]);
    return kernels;
}

using Accumulate = void (*)(const Kernel &, unsigned char *, const char *, uint32_t,
                            const char *, uint32_t, const unsigned char *, const unsigned char *);
const std::pair<const char *, Accumulate> WAYS[] = {
    {"chosen", schoolbook_accumulate_with},
    {"narrow", schoolbook_accumulate_narrow},
    {"chunks", schoolbook_accumulate_chunks},
};

// The accumulator's digit values after acc = held + x * y, with guard
// bytes checked.
std::vector<unsigned char> accumulated(const Kernel &kernel, Accumulate accumulate,
                                       const std::string &x, const std::string &y,
                                       const std::vector<unsigned char> &held)
{
    const size_t width = x.size() + y.size();
    std::vector<unsigned char> acc(width + 16, 0xA5);
    std::copy(held.begin(), held.end(), acc.begin());
    accumulate(kernel, acc.data(), x.data(), (uint32_t)x.size(), y.data(), (uint32_t)y.size(),
               DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    for (size_t i = width; i < acc.size(); i++)
        EXPECT_EQ(acc[i], 0xA5) << "written past the accumulator";
    acc.resize(width);
    return acc;
}

class EveryVectorKernel : public ::testing::TestWithParam<const Kernel *> {};

// The digit values, least significant first, of held + x * y.
std::vector<unsigned char> expected_accumulator(const std::string &x, const std::string &y,
                                                const std::vector<unsigned char> &held)
{
#ifdef QUILBEX_PORTABLE_ORACLE
    return accumulated(portable(), schoolbook_accumulate_with, x, y, held);
#else
    std::string addend;
    for (auto digit = held.rbegin(); digit != held.rend(); ++digit)
        addend += (char)('0' + *digit);
    const std::string text = oracle_product_text(x, y, addend);  // one top zero dropped
    std::vector<unsigned char> digits(x.size() + y.size(), 0);
    for (size_t i = 0; i < text.size(); i++)
        digits[i] = (unsigned char)(text[text.size() - 1 - i] - '0');
    return digits;
#endif
}

// x * y onto held digits, every way of the kernel against the oracle.
void expect_agreement(const Kernel &kernel, const std::string &x, const std::string &y,
                      std::vector<unsigned char> held = {})
{
    held.resize(x.size() + y.size(), 0);
    const auto expected = expected_accumulator(x, y, held);
    for (const auto &[way, accumulate] : WAYS)
        ASSERT_EQ(accumulated(kernel, accumulate, x, y, held), expected)
            << kernel.name << " " << way << ": " << x.size() << " x " << y.size()
            << " (seed " << test_seed() << ")";
}

TEST_P(EveryVectorKernel, LengthsAroundVectorChunkAndPanelEdges)
{
    const uint32_t longs[] = {1, 2, 15, 16, 17, 31, 33, 63, 64, 65, 127, 129, 255, 257, 511, 513,
                              4095, 8193};
    const uint32_t shorts[] = {1, 2, 3, 14, 15, 16, 30, 31, 45, 48, 49, 64, 65};
    for (uint32_t n : longs)
        for (uint32_t m : shorts) {
            const Digits kind = (n + m) % 3 == 0 ? Digits::nines_and_zeros
                              : (n + m) % 3 == 1 ? Digits::leading_zeros : Digits::uniform;
            expect_agreement(*GetParam(), random_digits(n, kind), random_digits(m));
            expect_agreement(*GetParam(), random_digits(m), random_digits(n, kind));
        }
}

TEST_P(EveryVectorKernel, SquaresAndAllNines)
{
    for (uint32_t n : {100u, 1000u, 3001u}) {
        expect_agreement(*GetParam(), random_digits(n), random_digits(n, Digits::nines_and_zeros));
        const std::string nines(n, '9');
        expect_agreement(*GetParam(), nines, nines);
    }
}

TEST_P(EveryVectorKernel, AcrossSixteenBitBlocksAndPanels)
{
    // Past 3,825 rows (the 16-bit sums of the generic chunks) and 15,300
    // (of avx512vbmi's groups of four), over two panels of 8,192 digits and
    // past one of 16,384; nines give a block its largest sums.
    const std::string nines(16001, '9');
    expect_agreement(*GetParam(), nines, nines);
    const std::string more_nines(16385, '9');
    expect_agreement(*GetParam(), more_nines, more_nines);
    expect_agreement(*GetParam(), random_digits(15301, Digits::nines_and_zeros), random_digits(16385));
}

TEST_P(EveryVectorKernel, OntoDigitsAlreadyThere)
{
    auto &random = test_random();
    for (int trial = 0; trial < 30; trial++) {
        const uint32_t n = 1 + (uint32_t)(random() % 3000), m = 1 + (uint32_t)(random() % 80);
        std::string x = random_digits(n);
        x[0] = (char)('0' + random() % 9);  // x * y < 9 * 10^(n+m-1)
        std::vector<unsigned char> held(n + m - 2);  // below 10^(n+m-2)
        for (auto &digit : held)
            digit = (unsigned char)(random() % 10);
        expect_agreement(*GetParam(), x, random_digits(m), held);
    }
}

TEST_P(EveryVectorKernel, TextPassAtEveryLength)
{
    for (uint32_t length = 0; length <= 300; length++) {
        std::vector<unsigned char> digits(length + 1, 0x77);
        for (uint32_t i = 0; i < length; i++)
            digits[i] = (unsigned char)(test_random()() % 10);
        std::vector<unsigned char> expected = digits;
        for (uint32_t i = 0; i < length; i++)
            expected[i] = (unsigned char)('0' + digits[length - 1 - i]);
        GetParam()->text(digits.data(), length);
        ASSERT_EQ(digits, expected) << GetParam()->name << " at length " << length;
    }
}

// The accumulation's step against the portable one's (its own checked
// against GMP in the native kernel tests): random digits, and nines that a
// carry runs through, at lengths around the 64 digits a vector takes.
TEST_P(EveryVectorKernel, TextSumsAsThePortableOne)
{
    const Kernel &portable_kernel = KERNELS[KERNEL_COUNT - 1];
    for (uint32_t count : {0u, 1u, 63u, 64u, 65u, 128u, 129u, 1000u})
        for (bool nines : {false, true})
            for (unsigned carry : {0u, 1u}) {
                std::string result = nines ? std::string(count, '9') : random_digits(count);
                const std::string piece = nines ? std::string(count, '0') : random_digits(count);
                std::string expected = result;
                const unsigned expected_carry = portable_kernel.add_text(
                    &expected[0], piece.data(), count, carry, DIGIT_TABLES.sum_digit, DIGIT_TABLES.sum_carry);
                const unsigned carry_out = GetParam()->add_text(&result[0], piece.data(), count, carry,
                                                                DIGIT_TABLES.sum_digit, DIGIT_TABLES.sum_carry);
                ASSERT_EQ(result, expected) << GetParam()->name << ", " << count << " digits (seed "
                                            << test_seed() << ")";
                ASSERT_EQ(carry_out, expected_carry) << GetParam()->name << ", " << count << " digits";
            }
}

INSTANTIATE_TEST_SUITE_P(Runnable, EveryVectorKernel, ::testing::ValuesIn(vector_kernels()),
                         [](const auto &info) { return std::string(info.param->name); });
// A target with no vector kernel has nothing to compare.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryVectorKernel);

}  // namespace

// Every kernel this CPU can run, through the same cases, against GMP.
#include <gtest/gtest.h>
#include <vector>
#include "engine_internal.h"
#include "kernels.h"
#include "oracle.h"

namespace {

std::vector<const Kernel *> runnable_kernels()
{
    std::vector<const Kernel *> kernels;
    for (int i = 0; i < KERNEL_COUNT; i++)
        if (KERNELS[i].supported())
            kernels.push_back(&KERNELS[i]);
    return kernels;
}

// x * y through the kernel, then to text, with guard bytes past the width.
std::string kernel_product(const Kernel &kernel, const std::string &x, const std::string &y)
{
    const size_t width = x.size() + y.size();
    std::vector<unsigned char> acc(width + 1 + 16, 0);
    for (size_t i = width + 1; i < acc.size(); i++)
        acc[i] = 0xA5;
    schoolbook_accumulate_with(kernel, acc.data(), x.data(), (uint32_t)x.size(), y.data(),
                               (uint32_t)y.size(), DIGIT_TABLES.product_low,
                               DIGIT_TABLES.product_high);
    for (size_t i = width + 1; i < acc.size(); i++)
        EXPECT_EQ(acc[i], 0xA5) << "written past the accumulator";
    if (width == 0)
        return "";
    reverse_to_text(acc.data(), (uint32_t)width);
    return (const char *)acc.data();
}

class EveryKernel : public ::testing::TestWithParam<const Kernel *> {};

TEST_P(EveryKernel, AllSmallLengthPairs)
{
    for (uint32_t n = 1; n <= 70; n++)
        for (uint32_t m = 1; m <= 70; m++) {
            const std::string a = random_digits(n, (n * m) % 2 ? Digits::uniform : Digits::nines_and_zeros);
            const std::string b = random_digits(m);
            ASSERT_EQ(kernel_product(*GetParam(), a, b), oracle_product_text(a, b))
                << a << " x " << b << " (seed " << test_seed() << ")";
        }
}

TEST_P(EveryKernel, LengthsAroundChunkAndPanelEdges)
{
    // Chunks of 64, 128 and 256 columns, 15-row byte sums, 3825-row word
    // sums, 8192-digit panels.
    const uint32_t lengths[] = {63, 64, 65, 127, 128, 129, 255, 256, 257, 3824, 3825, 3826,
                                8191, 8192, 8193, 16385};
    for (uint32_t n : lengths)
        for (uint32_t m : {1u, 2u, 15u, 16u, 64u, 65u, 3826u, 8193u}) {
            const std::string a = random_digits(n, Digits::nines_and_zeros);
            const std::string b = random_digits(m, Digits::nines_and_zeros);
            ASSERT_EQ(kernel_product(*GetParam(), a, b), oracle_product_text(a, b)) << n << " x " << m;
        }
}

TEST_P(EveryKernel, RandomLengthsLeadingZerosAndAllNines)
{
    auto &random = test_random();
    for (int trial = 0; trial < 60; trial++) {
        const uint32_t n = 1 + (uint32_t)(random() % 3000), m = 1 + (uint32_t)(random() % 3000);
        const std::string a = random_digits(n, Digits::leading_zeros), b = random_digits(m);
        ASSERT_EQ(kernel_product(*GetParam(), a, b), oracle_product_text(a, b))
            << n << " x " << m << " (seed " << test_seed() << ")";
    }
    // The largest column sums: every pair 9 x 9, every row full.
    const std::string nines(5000, '9');
    EXPECT_EQ(kernel_product(*GetParam(), nines, nines), oracle_product_text(nines, nines));
}

TEST_P(EveryKernel, AddsIntoTheDigitsAlreadyThere)
{
    // acc holds 999...9 (w - 1 nines): 10^(w-1) - 1 + x * y must still fit.
    const std::string x = "1000", y = std::string(100, '0') + "1";
    const uint32_t width = (uint32_t)(x.size() + y.size());
    std::vector<unsigned char> acc(width + 1, 0);
    for (uint32_t i = 0; i + 1 < width; i++)
        acc[i] = 9;
    schoolbook_accumulate_with(*GetParam(), acc.data(), x.data(), (uint32_t)x.size(), y.data(),
                               (uint32_t)y.size(), DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    // 10^(w-1) - 1 + 1000 = 10^(w-1) + 999
    EXPECT_EQ(acc[width - 1], 1);
    EXPECT_EQ(acc[0], 9);
    EXPECT_EQ(acc[1], 9);
    EXPECT_EQ(acc[2], 9);
    for (uint32_t i = 3; i + 1 < width; i++)
        ASSERT_EQ(acc[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Runnable, EveryKernel, ::testing::ValuesIn(runnable_kernels()),
                         [](const auto &info) { return std::string(info.param->name); });

TEST(KernelChoice, TheBestRunnableKernelIsActive)
{
    EXPECT_EQ(&active_kernel(), runnable_kernels().front());
    EXPECT_STREQ(KERNELS[KERNEL_COUNT - 1].name, "portable");
}

}  // namespace

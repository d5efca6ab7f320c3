// Every kernel this CPU can run, through the same cases, against GMP.
#include <gtest/gtest.h>
#include <gmp.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "digit_tables.h"
#include "direct_chunk.h"
#include "schoolbook.h"
#include "oracle.h"

namespace {

std::vector<const Kernel *> runnable_kernels()
{
    std::vector<const Kernel *> kernels;
    for (int i = 0; i < KERNEL_COUNT; i++)
        if (KERNELS[i].runs_here())
            kernels.push_back(&KERNELS[i]);
    return kernels;
}

// The ways of a kernel: as schoolbook_accumulate_with chooses, and each
// path on its own whatever the operands' lengths.
using Accumulate = void (*)(const Kernel &, unsigned char *, const char *, uint32_t,
                            const char *, uint32_t, const unsigned char *, const unsigned char *);
struct Way {
    const char *name;
    Accumulate accumulate;
};
const Way WAYS[] = {
    {"chosen", schoolbook_accumulate_with},
    {"narrow", schoolbook_accumulate_narrow},
    {"chunks", schoolbook_accumulate_chunks},
};

// x * y (+ the digits of addend already in the accumulator) one way, then
// to text, with guard bytes past the width.
std::string kernel_product(const Kernel &kernel, const std::string &x, const std::string &y,
                           Accumulate accumulate = schoolbook_accumulate_with,
                           const std::string &addend = "")
{
    const size_t width = x.size() + y.size();
    std::vector<unsigned char> acc(width + 1 + 16, 0);
    for (size_t i = 0; i < addend.size(); i++)
        acc[i] = (unsigned char)(addend[addend.size() - 1 - i] - '0');
    for (size_t i = width + 1; i < acc.size(); i++)
        acc[i] = 0xA5;
    accumulate(kernel, acc.data(), x.data(), (uint32_t)x.size(), y.data(), (uint32_t)y.size(),
               DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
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
    // Chunks of 64, 128, 256 and 320 columns, 15-row byte sums, 3825-row
    // word sums (15300 rows where a byte sum takes a row of each four-row
    // group), 8192- and 16384-digit panels.
    const uint32_t lengths[] = {63, 64, 65, 127, 128, 129, 255, 256, 257, 319, 320, 321, 323,
                                641, 3824, 3825, 3826, 8191, 8192, 8193, 15301, 16383, 16384, 16385};
    for (uint32_t n : lengths)
        for (uint32_t m : {1u, 2u, 15u, 16u, 64u, 65u, 3826u, 8193u}) {
            const std::string a = random_digits(n, Digits::nines_and_zeros);
            const std::string b = random_digits(m, Digits::nines_and_zeros);
            ASSERT_EQ(kernel_product(*GetParam(), a, b), oracle_product_text(a, b)) << n << " x " << m;
        }
    // More rows than one word sum of four-row groups takes.
    const std::string a = random_digits(15301, Digits::nines_and_zeros), b = random_digits(15301);
    EXPECT_EQ(kernel_product(*GetParam(), a, b), oracle_product_text(a, b));
    // The same rows all nines: every column sum adds 9 a row, so a 16-bit
    // sum kept past its block (3,825 rows, or 15,300 in four-row groups)
    // overflows.
    for (uint32_t rows : {15300u, 15301u}) {
        const std::string nines(rows, '9'), longer(rows + 321, '9');
        EXPECT_EQ(kernel_product(*GetParam(), nines, longer), oracle_product_text(nines, longer)) << rows;
    }
}

// A product's panels give a chunk at most 16,710 rows, so only a direct
// call reaches past the row blocks of the kernel that sums four-row groups
// (4,608 groups, 18,432 rows); 3,825 and 15,300 rows are 255 byte sums of
// 15 rows, summed one by one or in groups of four. Rows of 9 over a window
// of 1919... give a row class 9 (9 x 1) + 8 (the high digit of 9 x 9) = 17
// a row in every other column, the most one row adds (a step of two rows'
// tables adds at most 9 + 8 too, so byte sums take 15 steps); over 11991199... 17 and 9 in two columns, whose sum weighed 10 and 1
// into one word, 179 a row, is the most such a word takes; rows of 7 over
// 7s give every column 13 a row (4 + 9 of 49). A kernel that takes window
// copies is checked reading them too, also with a few rows, where its
// sixteen passes over the groups (64 rows a round) are short or uneven.
// Four-row groups widen their byte sums at staggered places in a round of
// fifteen groups: row class k after group 3 + 4k, so rows around 12 (the
// first widening), 60 (the last class's first and a round) and 120 meet
// every class's edges; their words flush every ten rounds (600 rows), and
// 1,420 rows end a block twelve widenings after a flush at the twelfth
// round, where 13 words of 179 x 15 would overflow. A kernel that adds
// whole chunks straight into the digits is checked doing so too, onto
// nines with the largest carry in. 127 to 133 rows meet AVX-512BW's switch
// to steps in passes at 128 rows, and a pass's edges.
TEST_P(EveryKernel, DirectChunkCallsPastA16BitBlock)
{
    for (const auto &[row_digit, window_digits] :
         {std::pair<char, const char *>{'9', "19"}, {'9', "1199"}, {'7', "77"}})
        for (uint32_t rows : {1u, 5u, 12u, 13u, 59u, 60u, 61u, 63u, 64u, 65u, 69u, 119u, 120u, 121u, 127u,
                              128u, 129u, 132u, 133u, 599u,
                              600u, 601u, 1420u, 3825u, 3826u, 15300u, 15301u, 16000u, 16384u, 16385u, 18432u,
                              18433u}) {
            const DirectChunk chunk = direct_chunk_call(*GetParam(), std::string(rows, row_digit), window_digits);
            ASSERT_EQ(chunk.sums, chunk.expected) << rows << " rows of " << row_digit << " over " << window_digits;
            if (GetParam()->window_copies > 1) {
                ASSERT_EQ(chunk.sums_from_copies, chunk.expected)
                    << "copies, " << rows << " rows of " << row_digit << " over " << window_digits;
            }
            if (GetParam()->chunk_digits) {
                const std::vector<unsigned char> written(chunk.digits.begin(),
                                                         chunk.digits.begin() + GetParam()->columns);
                ASSERT_EQ(written, chunk.expected_digits)
                    << "into the digits, " << rows << " rows of " << row_digit << " over " << window_digits;
                ASSERT_EQ(chunk.carry, chunk.expected_carry) << "carry out, " << rows << " rows";
                for (size_t i = GetParam()->columns; i < chunk.digits.size(); i++)
                    ASSERT_EQ(chunk.digits[i], 0xA5) << "written past the chunk, " << rows << " rows";
            }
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

// Lengths of the long operand around vector, chunk and panel edges.
const uint32_t LONG_LENGTHS[] = {63, 64, 65, 255, 257, 4095, 8191, 8192, 8193, 16383, 16384, 16385, 100003};

// Short lengths for every row count of the narrow kernels, for groups of
// rows (more than 15), and around the kernel's own threshold.
std::vector<uint32_t> short_lengths(const Kernel &kernel)
{
    std::vector<uint32_t> lengths = {1, 2, 3, 5, 8, 14, 15, 16, 29, 30, 31, 45, 46};
    for (uint32_t m = kernel.narrow_max_digits; m <= kernel.narrow_max_digits + 3; m++)
        lengths.push_back(m);
    if (kernel.narrow_max_digits > 1)
        lengths.push_back(kernel.narrow_max_digits - 1);
    return lengths;
}

TEST_P(EveryKernel, ShortOperandsEveryWayAroundEdges)
{
    const Kernel &kernel = *GetParam();
    for (uint32_t n : LONG_LENGTHS)
        for (uint32_t m : short_lengths(kernel)) {
            const std::string a = random_digits(n, m % 2 ? Digits::nines_and_zeros : Digits::uniform);
            const std::string b = random_digits(m, m % 3 ? Digits::nines_and_zeros : Digits::uniform);
            const std::string expected = oracle_product_text(a, b);
            for (const Way &way : WAYS) {
                if (way.accumulate == schoolbook_accumulate_chunks && n > 10000 && m > 16)
                    continue;  // the portable chunks would take seconds; smaller ones cover them
                ASSERT_EQ(kernel_product(kernel, a, b, way.accumulate), expected)
                    << way.name << ": " << n << " x " << m << " (seed " << test_seed() << ")";
                ASSERT_EQ(kernel_product(kernel, b, a, way.accumulate), expected)
                    << way.name << ": " << m << " x " << n << " (seed " << test_seed() << ")";
            }
        }
}

TEST_P(EveryKernel, CarriesThatRunTheWholeLength)
{
    struct Case {
        char digit;          // the long operand: this digit repeated
        bool one_then_zeros;  // or a 1 followed by zeros
        const char *short_operand;
    };
    const Case cases[] = {
        {'9', false, "9"},
        {'9', false, "99999999"},
        {'5', false, "2"},
        {'0', true, "99999999999999999"},
        {'9', false, "99999999999999999999999999999"},  // groups of rows
    };
    for (uint32_t n : {64u, 257u, 8193u})
        for (const Case &c : cases) {
            std::string a(n, c.digit);
            if (c.one_then_zeros)
                a[0] = '1';
            for (const Way &way : WAYS)
                ASSERT_EQ(kernel_product(*GetParam(), a, c.short_operand, way.accumulate),
                          oracle_product_text(a, c.short_operand))
                    << way.name << ": " << n << " digits x " << c.short_operand;
        }
}

TEST_P(EveryKernel, LeadingZerosOnEitherOperand)
{
    auto &random = test_random();
    const char *shorts[] = {"0", "07", "0000000000009", "000000000000000000000000000000012"};
    for (int trial = 0; trial < 20; trial++) {
        const uint32_t n = 1 + (uint32_t)(random() % 3000);
        const std::string a = random_digits(n, Digits::leading_zeros);
        for (const char *b : shorts)
            for (const Way &way : WAYS) {
                ASSERT_EQ(kernel_product(*GetParam(), a, b, way.accumulate), oracle_product_text(a, b))
                    << way.name << ": " << n << " x " << b << " (seed " << test_seed() << ")";
                ASSERT_EQ(kernel_product(*GetParam(), b, a, way.accumulate), oracle_product_text(a, b))
                    << way.name << ": " << b << " x " << n << " (seed " << test_seed() << ")";
            }
    }
}

TEST_P(EveryKernel, AddsIntoTheDigitsAlreadyThere)
{
    // 999...9 (w - 1 nines) + 1000 x 000...01: the carry runs to the top.
    const std::string x = "1000", y = std::string(100, '0') + "1";
    const std::string all_nines(x.size() + y.size() - 1, '9');
    for (const Way &way : WAYS)
        EXPECT_EQ(kernel_product(*GetParam(), x, y, way.accumulate, all_nines),
                  "1" + std::string(all_nines.size() - 3, '0') + "999")
            << way.name;

    // The same across panels of y, by a row operand long enough for the
    // chunks: the carry leaves the top of the first panel's product, past
    // the columns of its top chunk, into the nines above.
    const std::string rows = "1" + std::string(40, '0'), two_panels = std::string(19999, '0') + "1";
    const std::string longer_nines(rows.size() + two_panels.size() - 1, '9');
    for (const Way &way : WAYS)
        EXPECT_EQ(kernel_product(*GetParam(), rows, two_panels, way.accumulate, longer_nines),
                  oracle_product_text(rows, two_panels, longer_nines))
            << way.name << ", two panels";

    // x begins with a digit below 9, so x * y < 9 * 10^(n+m-1); acc holds a
    // number below 10^(n+m-2): the sum still fits n + m digits.
    auto &random = test_random();
    for (int trial = 0; trial < 40; trial++) {
        const uint32_t n = 1 + (uint32_t)(random() % 2000), m = 1 + (uint32_t)(random() % 40);
        std::string a = random_digits(n);
        const std::string b = random_digits(m);
        a[0] = (char)('0' + random() % 9);
        std::string addend = random_digits(n + m - 2, Digits::nines_and_zeros);
        addend.insert(0, "0");
        for (const Way &way : WAYS)
            ASSERT_EQ(kernel_product(*GetParam(), a, b, way.accumulate, addend),
                      oracle_product_text(a, b, addend))
                << way.name << ": " << n << " x " << m << " (seed " << test_seed() << ")";
    }
}

TEST_P(EveryKernel, TextPassAtEveryLength)
{
    for (uint32_t length = 0; length <= 300; length++) {
        std::vector<unsigned char> digits(length + 1, 0x77);
        std::string expected(length, '0');
        for (uint32_t i = 0; i < length; i++) {
            digits[i] = (unsigned char)(test_random()() % 10);
            expected[length - 1 - i] = (char)('0' + digits[i]);
        }
        GetParam()->text(digits.data(), length);
        ASSERT_EQ(std::string(digits.begin(), digits.begin() + length), expected) << length;
        ASSERT_EQ(digits[length], 0x77) << "written past the text at " << length;
    }
}

// A chunk's sums into the digits, against GMP, at lengths around the groups
// of eight columns and the blocks of 64 that a kernel may take them in:
// random sums, the largest sums on nines with the largest carry in, and
// zeros; nines with no sums and a carry of one, which the carry must
// ripple through to the top; and nines under a large multiple of ten in
// every eighth column, which make groups of eight columns one less than a
// multiple of 10^8 (a kernel that divides them by 10^8 in doubles must not
// round them up). Nothing past count is written.
TEST_P(EveryKernel, ColumnSumsIntoTheDigits)
{
    const int counts[] = {0, 1, 7, 8, 9, 15, 16, 63, 64, 65, 71, 127, 128, 129, 200, 319, 320};
    enum class Fill { random, largest, zeros, ripple, below_multiples };
    for (const Fill fill : {Fill::random, Fill::largest, Fill::zeros, Fill::ripple, Fill::below_multiples})
        for (const int count : counts) {
            std::vector<uint32_t> sums(count, 0);
            std::vector<unsigned char> digits(count, 9);
            uint64_t carry = 0;
            for (int i = 0; i < count; i++) {
                if (fill == Fill::largest) {
                    sums[i] = MAX_COLUMN_SUM;
                } else if (fill == Fill::random) {
                    sums[i] = (uint32_t)(test_random()() % ((uint64_t)MAX_COLUMN_SUM + 1));
                    digits[i] = test_random()() % 10;
                } else if (fill == Fill::zeros) {
                    digits[i] = 0;
                } else if (fill == Fill::below_multiples && i % 8 == 7) {
                    sums[i] = 10u * (400000000u + (uint32_t)i);
                }
            }
            if (fill == Fill::largest)
                carry = MAX_COLUMN_CARRY;
            else if (fill == Fill::random)
                carry = test_random()() % (MAX_COLUMN_CARRY + 1);
            else if (fill == Fill::ripple)
                carry = 1;
            const SettledColumns expected = oracle_settled_columns(sums, digits, carry);

            // The kernel reads the sums top first, column i at sums_from_top -
            // i; the entry below them keeps the pointer inside the array when
            // there are none.
            std::vector<uint32_t> top_first(count + 1, 0);
            std::copy(sums.rbegin(), sums.rend(), top_first.begin() + 1);
            std::vector<unsigned char> acc(digits);
            acc.resize(count + 64, 0xA5);
            const uint64_t carry_out =
                GetParam()->add_columns(acc.data(), top_first.data() + count, count, carry);
            EXPECT_EQ(std::vector<unsigned char>(acc.begin(), acc.begin() + count), expected.digits)
                << count << " columns (seed " << test_seed() << ")";
            EXPECT_EQ(carry_out, expected.carry) << count << " columns";
            for (int i = count; i < count + 64; i++)
                ASSERT_EQ(acc[i], 0xA5) << "written past " << count << " columns";
        }
}

// The accumulation's step: a piece's text added into the result's, with a
// carry in, against GMP, at lengths around the 64 digits a vector kernel
// takes at a time: random digits, nines under zeros with a carry in (the
// carry runs through every digit), and nines on nines. Nothing outside the
// count digits is written, and the piece is only read.
TEST_P(EveryKernel, TextSumsIntoTheResult)
{
    const uint32_t counts[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 200, 1000};
    enum class Fill { random, carry_through, nines };
    mpz_t sum, limit;
    mpz_inits(sum, limit, nullptr);
    for (const Fill fill : {Fill::random, Fill::carry_through, Fill::nines})
        for (const uint32_t count : counts)
            for (unsigned carry : {0u, 1u}) {
                std::string result = random_digits(count), piece = random_digits(count);
                if (fill == Fill::carry_through) {
                    result.assign(count, '9');
                    piece.assign(count, '0');
                } else if (fill == Fill::nines) {
                    result.assign(count, '9');
                    piece.assign(count, '9');
                }
                mpz_set_str(sum, count ? result.c_str() : "0", 10);
                mpz_t addend;
                mpz_init_set_str(addend, count ? piece.c_str() : "0", 10);
                mpz_add(sum, sum, addend);
                mpz_add_ui(sum, sum, carry);
                mpz_clear(addend);
                mpz_ui_pow_ui(limit, 10, count);
                const unsigned expected_carry = mpz_cmp(sum, limit) >= 0;
                if (expected_carry)
                    mpz_sub(sum, sum, limit);
                char *text = mpz_get_str(nullptr, 10, sum);
                std::string expected = text;
                free(text);
                expected = std::string(count - std::min<size_t>(count, expected.size()), '0') +
                           (count ? expected : "");

                const std::string guard(16, 'G');
                std::string buffer = guard + result + guard;
                const std::string piece_before = piece;
                const unsigned carry_out = GetParam()->add_text(&buffer[guard.size()], piece.data(), count, carry,
                                                                DIGIT_TABLES.sum_digit, DIGIT_TABLES.sum_carry);
                ASSERT_EQ(buffer.substr(guard.size(), count), expected)
                    << count << " digits, carry " << carry << " (seed " << test_seed() << ")";
                ASSERT_EQ(carry_out, expected_carry) << count << " digits, carry " << carry;
                ASSERT_EQ(buffer.substr(0, guard.size()) + buffer.substr(guard.size() + count), guard + guard)
                    << "written outside " << count << " digits";
                ASSERT_EQ(piece, piece_before);
            }
    mpz_clears(sum, limit, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Runnable, EveryKernel, ::testing::ValuesIn(runnable_kernels()),
                         [](const auto &info) { return std::string(info.param->name); });

// The speed choice: the first kernel in the table that is worth choosing on
// this CPU, among those that run here (a kernel may run here and not be
// chosen: avx512vbmi on an Intel core).
TEST(KernelChoice, TheFirstPreferredKernelIsActive)
{
#ifdef QUILBEX_KERNEL_NAME
    GTEST_SKIP() << "a measuring build: the kernel is " << QUILBEX_KERNEL_NAME;
#endif
    const Kernel *preferred = nullptr;
    for (int i = 0; i < KERNEL_COUNT && preferred == nullptr; i++)
        if (KERNELS[i].preferred_here())
            preferred = &KERNELS[i];
    EXPECT_EQ(&active_kernel(), preferred);
    for (int i = 0; i < KERNEL_COUNT; i++) {
        if (KERNELS[i].preferred_here()) {
            EXPECT_TRUE(KERNELS[i].runs_here()) << KERNELS[i].name;
        }
    }
    for (uint32_t digits : {1u, 1000u, 32767u, 32768u, 12978189u})
        EXPECT_TRUE(chunk_kernel(digits).preferred_here()) << digits;
    EXPECT_STREQ(KERNELS[KERNEL_COUNT - 1].name, "portable");
}

// The family table: the kernel each family takes where it runs it, as
// docs/kernel_families.md gives it with its evidence.
TEST(KernelChoice, EachFamilyTakesItsKernel)
{
    const struct {
        const char *vendor;
        unsigned family;
        const char *kernel;
    } cases[] = {
        {"amd", 0x1A, "avx512vbmi"},  // Zen 5: measured
        {"amd", 0x19, "avx512vbmi"},  // Zen 4: modeled (Zen 3 falls to avx2)
        {"amd", 0x17, "avx2"},        // Zen 1, Zen 2: no AVX-512
        {"intel", 6, "avx512bw"},     // Skylake-SP to Sapphire Rapids: modeled
        {"amd", 0x1B, "avx512vbmi"},  // a later family: the newest one's
        {"amd", 0x16, "avx512bw"},    // an earlier family not in the table
        {"intel", 19, "avx512bw"},    // a later family: the newest one's
        {"", 6, "avx512bw"},          // another vendor
    };
    for (const auto &c : cases)
        EXPECT_STREQ(family_kernel(c.vendor, c.family), c.kernel) << c.vendor << " family " << c.family;
    // Every kernel the table names is one of KERNELS on x86.
#if defined(__x86_64__) || defined(__i386__)
    for (const auto &c : cases) {
        bool known = false;
        for (int i = 0; i < KERNEL_COUNT; i++)
            known = known || strcmp(KERNELS[i].name, c.kernel) == 0;
        EXPECT_TRUE(known) << c.kernel;
    }
#endif
}

// Every kernel of the table, one test each: a kernel this CPU cannot run is
// reported as skipped under its own name, so that a run that tested fewer
// kernels says which.
class EveryKernelOfTheTable : public ::testing::TestWithParam<const Kernel *> {};

TEST_P(EveryKernelOfTheTable, RunsHereOrIsSkippedByName)
{
    const Kernel &kernel = *GetParam();
    if (!kernel.runs_here())
        GTEST_SKIP() << "kernel " << kernel.name
                     << " not tested: this CPU lacks an instruction set it is compiled for";
    // Then the suites above run it.
    const std::vector<const Kernel *> runnable = runnable_kernels();
    EXPECT_NE(std::find(runnable.begin(), runnable.end(), &kernel), runnable.end());
}

std::vector<const Kernel *> table_kernels()
{
    std::vector<const Kernel *> kernels;
    for (int i = 0; i < KERNEL_COUNT; i++)
        kernels.push_back(&KERNELS[i]);
    return kernels;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryKernelOfTheTable, ::testing::ValuesIn(table_kernels()),
                         [](const auto &info) { return std::string(info.param->name); });

}  // namespace

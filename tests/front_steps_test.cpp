// The front end's steps that can be checked without running the tool.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "front_internal.h"

TEST(ConvertPower, BehavesAsStrtolSaturatedTo32Bits)
{
    const std::pair<const char *, int32_t> cases[] = {
        {"2", 2},          {"1048576", 1048576}, {"3x", 3},   {"  7", 7},   {"\t+9", 9},
        {"-3", -3},        {"abc", 0},           {"", 0},     {"0", 0},     {"1", 1},
        {"2147483647", INT32_MAX},   {"2147483648", INT32_MAX}, {"99999999999", INT32_MAX},
        {"-2147483649", INT32_MIN},  {"-99999999999999999999999", INT32_MIN},
        {"0x10", 0},  // base 10: the x ends the number
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(convert_power(text), value) << '"' << text << '"';
}

TEST(FormatWithCommas, GroupsThousandsFromTheRight)
{
    const std::pair<uint64_t, const char *> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {3600, "3,600"},
        {1000000, "1,000,000"},
        {77842742, "77,842,742"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto &[value, text] : cases) {
        char buffer[27];
        memset(buffer, 'x', sizeof buffer);
        const char *grouped = format_with_commas(value, buffer);
        EXPECT_STREQ(grouped, text);
        EXPECT_EQ(grouped + strlen(grouped), buffer + 26);  // right-aligned, NUL in the last byte
    }
    char buffer[27];
    EXPECT_EQ(format_with_commas(UINT64_MAX, buffer), buffer);  // fills indices 0 to 25
}

// A failed piece names every logical CPU that computed a part of it, in
// order, the last two joined by "and".
TEST(PrintLogicalCpus, NamesEveryCpuOfTheSet)
{
    const std::pair<std::vector<int>, const char *> cases[] = {
        {{0}, "logical CPU 0"},
        {{63}, "logical CPU 63"},
        {{3, 7}, "logical CPUs 3 and 7"},
        {{12, 3, 7}, "logical CPUs 3, 7 and 12"},
        {{64, 1, 4095, LOGICAL_CPU_LIMIT - 1}, "logical CPUs 1, 64, 4095 and 8191"},
    };
    for (const auto &[cpus, text] : cases) {
        LogicalCpus set = {};
        for (int cpu : cpus)
            set.bits[cpu / 64] |= 1ull << (cpu % 64);
        testing::internal::CaptureStdout();
        print_logical_cpus(set);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    }
}

TEST(LeastLongestOperand, BoundsTheLongestOperandOfTheRun)
{
    struct Case {
        const char *number;
        int32_t power;
        PowerMode mode;
        uint64_t least;  // exact where the number has no leading zeros
    };
    const Case cases[] = {
        {"2", 67108864, PowerMode::turbo, 10100891},   // last squaring: 2^33554432
        {"2", 1048576, PowerMode::statistics, 157827},  // 2^524288
        {"2", 10, PowerMode::plain, 3},                 // 2^9 = 512
        {"2", 10, PowerMode::turbo, 3},                 // 2^9: last multiplication by the base
        {"2", 8, PowerMode::turbo, 2},                  // 2^4 = 16: last squaring
        {"12345", 2, PowerMode::plain, 5},              // the base itself
        {"1", 2147483647, PowerMode::plain, 1},
        {"0", 2147483647, PowerMode::turbo, 1},
        {"01", 1000, PowerMode::plain, 1000},           // each product keeps one zero more
        {"10", 2000000000, PowerMode::plain, 2000000000},
        {"10", 20000000, PowerMode::turbo, 20000000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(least_longest_operand(c.number, c.power, c.mode), c.least)
            << c.number << " ^ " << c.power;
}

TEST(CheckRoom, StopsBeforeAnOperandOrProductThatDoesNotFit)
{
    static char fake_start[1];
    const RunBuffers buffers = {fake_start, nullptr, nullptr};
    // Fits exactly: 2 * MAX + 1 bytes from the start of the result buffer.
    check_room(buffers, fake_start, MAX_OPERAND_DIGITS, MAX_OPERAND_DIGITS);
    EXPECT_EXIT(check_room(buffers, fake_start, MAX_OPERAND_DIGITS + 1, 1),
                ::testing::ExitedWithCode(EXIT_BEYOND_LIMITS), "");
    // The product pointer has moved one byte: the same product no longer fits.
    EXPECT_EXIT(check_room(buffers, fake_start + 1, MAX_OPERAND_DIGITS, MAX_OPERAND_DIGITS),
                ::testing::ExitedWithCode(EXIT_BEYOND_LIMITS), "");
    check_room(buffers, fake_start + 1, MAX_OPERAND_DIGITS, MAX_OPERAND_DIGITS - 1);
}

TEST(CheckOperand, RefusesWhatIsNotADigitString)
{
    const auto check = [](const std::string &text) { check_operand("Number", text.data(), text.size()); };
    check("0123456789");
    const std::string longest(MAX_OPERAND_DIGITS, '7');
    check(longest);
    // A byte 0 is a byte of the word like any other, wherever it stands.
    for (const std::string &refused : {std::string(""), std::string("12a"), std::string("-5"), longest + "7",
                                       std::string("12\0" "99", 5), std::string("12\0", 3), std::string("\0", 1)}) {
        SCOPED_TRACE(testing::PrintToString(refused.substr(0, 8)));
        EXPECT_EXIT(check(refused), ::testing::ExitedWithCode(EXIT_BAD_OPERAND), "");
    }
}

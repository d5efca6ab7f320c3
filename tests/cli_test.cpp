// The built tool as a user meets it: arguments, standard input, standard
// output, exit codes. Standard error must always stay empty.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <regex>
#include <string>
#include <vector>
#include "oracle.h"
#include "quilbex_mul.h"
#include "run_tool.h"
#include "sanitized.h"

namespace {

const char HELP_TEXT[] =
    "Quilbex, Multiplication of INtegers, an OpenMP (multi-threaded) string multiplier, 16 threads enforced, written by Zerp, 2012-Nov-16, revision 5fix.\n"
    "Usage: Quilbex [Number Power [/turbo|/stats]]\n"
    "Note0: With no parameters given, interactive multiplication regime is on.\n"
    "Note1: Power is signed 32bit integer i.e. up to 2^31-1=2,147,483,647.\n"
    "Note2: Multiplicand or/and Multiplier cannot exceed 12978189 digits.\n"
    "Note3: '/turbo' regime is several times (only) faster.\n"
    "Note4: '/stats' is '/turbo' too, also dumps the result to 'Quilbex.txt'.\n"
    "Note5: When power is big enough (as in Example3) Quilbexs (or the prosaic DPS) is an useful CPU clock pseudo-measure.\n"
    "Example1: D:\\_ZERP\\Quilbex>Quilbex.exe 18446744073709551616 2\n"
    "340282366920938463463374607431768211456\n"
    "Example2: D:\\_ZERP\\Quilbex>Quilbex.exe\n"
    "Multiplicand: 18446744073709551616\n"
    "Multiplier  : 18446744073709551616\n"
    "Result      : 340282366920938463463374607431768211456\n"
    "Example3: D:\\_ZERP\\Quilbex>Quilbex.exe 2 1048576 /stats\n"
    "...\n"
    "Multiplying performance for operands 39457 digits long: 77842742 Quilbexs i.e. digits per second.\n"
    "Multiplying performance for operands 78914 digits long: 77842742 Quilbexs i.e. digits per second.\n"
    "Multiplying performance for operands 157827 digits long: 77358266 Quilbexs i.e. digits per second.\n"
    "Dumping the result to 'Quilbex.txt' ... OK\n";

const std::string PROMPTS = std::string(HELP_TEXT) + "\nMultiplicand: Multiplier  : Result      : ";

// A refusal: one line that starts with "Quilbex: ", the given exit code, and
// nothing on standard error.
void expect_refusal(const ToolRun &run, int code, const std::string &prefix = "")
{
    EXPECT_EQ(run.exit_code, code) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(run.timed_out);
    const size_t at = run.out.find("Quilbex: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(0, at), prefix);
    EXPECT_EQ(run.out.find('\n', at), run.out.size() - 1) << run.out;
}

TEST(Cli, InteractiveProducts)
{
    const std::pair<std::string, std::string> cases[] = {
        {"18446744073709551616\n18446744073709551616\n", "340282366920938463463374607431768211456"},
        {"18446744073709551616 18446744073709551616", "340282366920938463463374607431768211456"},
        {"  1234\t\n 5678  ", "7006652"},
        {"1000 1000", "1000000"},
        {"0 123456", "0"},
        {"007 3", "021"},
        {"0012 0034", "0000408"},
    };
    for (const auto &[input, product] : cases) {
        ToolOptions options;
        options.input = input;
        const ToolRun run = run_tool({}, options);
        EXPECT_EQ(run.out, PROMPTS + product + "\n") << input;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_code, 0);
    }
}

TEST(Cli, InteractiveProductsMatchGmp)
{
    for (uint32_t n : {1u, 3u, 4u, 5u, 17u, 100u, 1000u, 4099u})
        for (uint32_t m : {n, n + 1, 1u}) {
            ToolOptions options;
            const std::string a = random_digits(n), b = random_digits(m, Digits::leading_zeros);
            options.input = a + " " + b + "\n";
            const ToolRun run = run_tool({}, options);
            ASSERT_EQ(run.out, PROMPTS + oracle_product(a, b) + "\n") << n << " x " << m;
            ASSERT_EQ(run.exit_code, 0);
        }
}

// Every refusal that README and the manual page document, word for word:
// what is printed before it, the one message line, and the exit code.
struct Refusal {
    std::vector<std::string> args;
    std::string input;
    std::string before;  // what the run prints before the message
    std::string message;
    int exit_code;
};

const std::string MULTIPLICAND_PROMPT = std::string(HELP_TEXT) + "\nMultiplicand: ";
const std::string MULTIPLIER_PROMPT = MULTIPLICAND_PROMPT + "Multiplier  : ";
const std::string DIGITS_ONLY = "; only the digits 0 to 9 are allowed.\n";

const Refusal REFUSALS[] = {
    // Number: a printable character, a character code, empty; in every mode
    // the check comes before the statistics header.
    {{"12a4", "3"}, "", "", "Quilbex: Number has the character 'a' at position 3" + DIGITS_ONLY, 5},
    {{"-5", "3", "/stats"}, "", "", "Quilbex: Number has the character '-' at position 1" + DIGITS_ONLY, 5},
    {{"1e9", "3", "/turbo"}, "", "", "Quilbex: Number has the character 'e' at position 2" + DIGITS_ONLY, 5},
    {{"5 ", "3"}, "", "", "Quilbex: Number has the character code 32 at position 2" + DIGITS_ONLY, 5},
    {{"12\xc3\xa9", "3", "/stats"}, "", "", "Quilbex: Number has the character code 195 at position 3" + DIGITS_ONLY, 5},
    {{"", "3", "/stats"}, "", "", "Quilbex: Number is empty; it needs at least one digit.\n", 5},
    // Typed words: the same forms, after the prompt of the word.
    {{}, "12a 5", MULTIPLICAND_PROMPT, "Quilbex: Multiplicand has the character 'a' at position 3" + DIGITS_ONLY, 5},
    {{}, "5 1.5", MULTIPLIER_PROMPT, "Quilbex: Multiplier has the character '.' at position 2" + DIGITS_ONLY, 5},
    {{}, "5 \xff", MULTIPLIER_PROMPT, "Quilbex: Multiplier has the character code 255 at position 1" + DIGITS_ONLY, 5},
    // A byte 0 inside or at the end of a word: the word is not cut there.
    // (Built with their lengths: "\x0099" would be one escape.)
    {{}, std::string("12\0" "99 5\n", 7), MULTIPLICAND_PROMPT,
     "Quilbex: Multiplicand has the character code 0 at position 3" + DIGITS_ONLY, 5},
    {{}, std::string("12\0 5\n", 6), MULTIPLICAND_PROMPT,
     "Quilbex: Multiplicand has the character code 0 at position 3" + DIGITS_ONLY, 5},
    {{}, std::string("5\n12\0" "99\n", 8), MULTIPLIER_PROMPT,
     "Quilbex: Multiplier has the character code 0 at position 3" + DIGITS_ONLY, 5},
    {{}, std::string("5 7\0", 4), MULTIPLIER_PROMPT,
     "Quilbex: Multiplier has the character code 0 at position 2" + DIGITS_ONLY, 5},
    {{}, "1 " + std::string(MAX_OPERAND_DIGITS + 1, '3'), MULTIPLIER_PROMPT,
     "Quilbex: Multiplier is longer than 12978189 digits.\n", 5},
    // Input that ends before a word.
    {{}, "", MULTIPLICAND_PROMPT, "Quilbex: Input ended before the Multiplicand was read.\n", 5},
    {{}, "   \n ", MULTIPLICAND_PROMPT, "Quilbex: Input ended before the Multiplicand was read.\n", 5},
    {{}, "123", MULTIPLIER_PROMPT, "Quilbex: Input ended before the Multiplier was read.\n", 5},
    // Power, checked before Number.
    {{"5", "1"}, "", "", "Quilbex: Power should be 2 or greater!\n", 2},
    {{"x", "1", "/stats"}, "", "", "Quilbex: Power should be 2 or greater!\n", 2},
    // Runs that certainly need operands beyond the limit.
    {{"10", "2000000000"}, "", "", "Quilbex: 10 to the power 2000000000 needs operands longer than 12978189 digits.\n", 6},
    {{"10", "99999999999", "/turbo"}, "", "",
     "Quilbex: 10 to the power 2147483647 needs operands longer than 12978189 digits.\n", 6},
    // One argument, or four or more: the help text alone.
    {{"5"}, "", HELP_TEXT, "", 3},
    {{"2", "3", "/turbo", "x"}, "", HELP_TEXT, "", 3},
    {{"a", "b", "c", "d", "e"}, "", HELP_TEXT, "", 3},
};

TEST(Cli, EveryDocumentedRefusalWordForWord)
{
    for (const Refusal &row : REFUSALS) {
        ToolOptions options;
        options.input = row.input;
        options.seconds = 30;
        const ToolRun run = run_tool(row.args, options);
        const std::string shown = row.input.size() > 40 ? row.input.substr(0, 40) + "..." : row.input;
        SCOPED_TRACE(testing::Message() << "args " << testing::PrintToString(row.args) << ", input '"
                                        << shown << "'");
        EXPECT_EQ(run.out, row.before + row.message);
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(run.timed_out);
    }
}

TEST(Cli, TheLongestOperandIsTaken)
{
    ToolOptions options;
    const std::string longest(MAX_OPERAND_DIGITS, '3');
    options.input = longest + " 1";
    const ToolRun run = run_tool({}, options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, PROMPTS + longest + "\n");
}

TEST(Cli, PowerBelowTwoPrintsOnlyItsMessage)
{
    for (const char *power : {"1", "0", "-3", "abc", "", "-99999999999"})
        for (const std::vector<std::string> &extra : std::vector<std::vector<std::string>>{{}, {"/stats"}, {"/turbo"}}) {
            std::vector<std::string> args = {"5", power};
            args.insert(args.end(), extra.begin(), extra.end());
            const ToolRun run = run_tool(args);
            EXPECT_EQ(run.out, "Quilbex: Power should be 2 or greater!\n") << power;
            EXPECT_EQ(run.exit_code, 2);
            EXPECT_EQ(run.err, "");
        }
    // A bad Number does not change that: Power is checked first.
    EXPECT_EQ(run_tool({"x", "1", "/stats"}).out, "Quilbex: Power should be 2 or greater!\n");
}

TEST(Cli, PowerTextIsConvertedAsStrtolDoes)
{
    EXPECT_EQ(run_tool({"2", "3x"}).out, "8\n");
    EXPECT_EQ(run_tool({"2", "   7"}).out, "128\n");
    EXPECT_EQ(run_tool({"2", "+10", "/turbo"}).out, "1024\n");
    // Eleven nines saturate to 2^31 - 1, which the message shows.
    const ToolRun run = run_tool({"10", "99999999999"});
    expect_refusal(run, 6);
    EXPECT_NE(run.out.find("to the power 2147483647 "), std::string::npos) << run.out;
}

TEST(Cli, PowersMatchGmpInPlainAndTurboMode)
{
    const std::pair<const char *, uint32_t> cases[] = {
        {"18446744073709551616", 2}, {"2", 10}, {"2", 2}, {"3", 5}, {"7", 100}, {"0", 37},
        {"1", 1000}, {"00", 5}, {"01", 6}, {"007", 9}, {"0012", 4}, {"9999", 7},
        {"123456789", 33}, {"2", 65537}, {"31415926535", 129},
        // Products by a short base: one digit, groups of rows, leading
        // zeros, and bases on both sides of where the chunks take over.
        {"7", 3000}, {"05", 4097}, {"000123456789012345678901234567890", 60},
        {"9876543210987654321098765432109876543210987654321098765432109876", 9},
        {"98765432109876543210987654321098765432109876543210987654321098765", 9},
    };
    // Any third argument but /stats is turbo mode: the sanitizer build tries
    // one.
    const std::vector<const char *> modes =
        SANITIZED ? std::vector<const char *>{"", "/turbo"}
                  : std::vector<const char *>{"", "/turbo", "/Stats", "/STATS", "anything"};
    for (const auto &[number, power] : cases)
        for (const char *mode : modes) {
            const bool turbo = *mode != 0;
            if (!turbo && power > 10000)
                continue;  // plain mode would take a while; covered by the smaller ones
            std::vector<std::string> args = {number, std::to_string(power)};
            if (turbo)
                args.push_back(mode);
            const ToolRun run = run_tool(args);
            ASSERT_EQ(run.out, oracle_power(number, power, turbo) + "\n") << number << " ^ " << power << " " << mode;
            EXPECT_EQ(run.exit_code, 0);
            EXPECT_EQ(run.err, "");
        }
}

// Runs whose result takes 256 KB or more have their buffers' pages written by
// the team before the run starts; the run must still find every buffer as it
// left it, on every team size, in turbo and statistics modes.
TEST(Cli, LongRunsMatchGmpForSeveralTeamSizes)
{
    const std::string expected = oracle_power("2", 1048577, true);
    std::vector<std::pair<int, const char *>> runs;
    for (int threads : {1, 3, 17})
        for (const char *mode : {"/turbo", "/stats"})
            runs.push_back({threads, mode});
    if (SANITIZED)  // both modes, the team of one and one that does not divide 16
        runs = {{1, "/turbo"}, {3, "/stats"}};
    for (const auto &[threads, mode] : runs) {
        ToolOptions options;
        options.threads = threads;
        options.directory = make_temporary_directory();
        const ToolRun run = run_tool({"2", "1048577", mode}, options);
        const bool statistics = std::string(mode) == "/stats";
        const std::string out = statistics ? read_file(options.directory + "/Quilbex.txt") : run.out;
        const std::string end = expected + (statistics ? "\r\n" : "\n");
        EXPECT_TRUE(out.size() >= end.size() && out.compare(out.size() - end.size(), std::string::npos, end) == 0)
            << threads << " threads, " << mode << ": " << out.substr(0, 200);
        EXPECT_EQ(run.exit_code, 0);
    }
}

TEST(Cli, BadNumbersAreRefusedAfterThePowerCheck)
{
    for (const char *number : {"", "12a", "-5", "+5", " 5", "5 ", "1e9", "\xc3\xa9"})
        for (const char *mode : {"", "/turbo", "/stats"}) {
            std::vector<std::string> args = {number, "3"};
            if (*mode)
                args.push_back(mode);
            expect_refusal(run_tool(args), 5);  // no header even in statistics mode
        }
}

TEST(Cli, HopelessRunsAreRefusedAtOnce)
{
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"10", "2000000000"}, {"10", "20000000", "/turbo"}, {"10", "20000000", "/stats"},
             {"2", "2147483647", "/turbo"}, {"01", "20000000"}, {"99", "134217728", "/turbo"}}) {
        ToolOptions options;
        options.seconds = 10;
        expect_refusal(run_tool(args, options), 6);
    }
}

// A test build whose power runs may pass operands of at most 1,000 digits
// to MUL: each run below passes the up-front estimate (made against the real
// limit) and is stopped by the check before a multiplication, in the
// squarings or in the multiplications by the base.
TEST(Cli, RunsStoppedBeforeAMultiplicationEndWithCode6)
{
    const std::string stats_header =
        "Quilbex, Multiplication of INtegers, an OpenMP (multi-threaded) string multiplier, 16 threads enforced, written by Zerp, 2012-Nov-16, revision 5fix.\n"
        "omp_get_num_procs( ) = ";
    struct StoppedRun {
        std::vector<std::string> args;
        const char *message;
        const char *path;
    };
    const StoppedRun runs[] = {
        // 2^4096 has 1234 digits: the thirteenth squaring would square it.
        {{"2", "8192", "/turbo"}, "an operand of 1234 digits", "turbo squarings"},
        {{"2", "8192", "/stats"}, "an operand of 1234 digits", "statistics squarings"},
        // 2^3322 is the first power of 2 with 1001 digits.
        {{"2", "4000", "/turbo"}, "an operand of 1001 digits", "turbo multiplications by the base"},
        // 7^1184 is the first power of 7 with 1001 digits.
        {{"7", "2000"}, "an operand of 1001 digits", "plain multiplications by the base"},
    };
    for (const StoppedRun &run : runs) {
        SCOPED_TRACE(run.path);
        const std::string directory = make_temporary_directory();
        ToolOptions options;
        options.binary = QUILBEX_RUN_LIMIT_1000_BINARY;
        options.directory = directory;
        const ToolRun result = run_tool(run.args, options);
        const std::string message = std::string("Quilbex: The next multiplication needs ") + run.message +
                                    "; at most 1000 are allowed.\n";
        ASSERT_GE(result.out.size(), message.size()) << result.out;
        EXPECT_EQ(result.out.substr(result.out.size() - message.size()), message);
        if (run.args.size() == 3 && run.args[2] == "/stats") {
            // The header and the rate lines of the squarings that ran, and
            // no result file.
            EXPECT_EQ(result.out.rfind(stats_header, 0), 0u) << result.out;
            EXPECT_NE(result.out.find("operands 617 digits long"), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find("Dumping"), std::string::npos) << result.out;
        } else {
            EXPECT_EQ(result.out, message);
        }
        EXPECT_EQ(result.exit_code, 6);
        EXPECT_EQ(result.err, "");
        struct stat info;
        EXPECT_NE(stat((directory + "/Quilbex.txt").c_str(), &info), 0) << "a result file was left";
    }
}

// The tool as a process: the digits never depend on the number of threads
// that run the sixteen sections.
TEST(Cli, ResultsThatCannotBeWrittenAreNotSuccess)
{
    ToolOptions closed;
    closed.close_stdout = true;
    EXPECT_EQ(run_tool({"2", "100"}, closed).exit_code, 4);
    ToolOptions full;
    full.stdout_path = "/dev/full";
    EXPECT_EQ(run_tool({"2", "100", "/turbo"}, full).exit_code, 4);
    full.input = "12 34";
    EXPECT_EQ(run_tool({}, full).exit_code, 4);
}

#ifndef QUILBEX_SANITIZED
// Address-space limits cannot be combined with the sanitizers' shadow memory.
TEST(Cli, AllocationFailuresEndWithCode1)
{
    // Too little for the three run buffers: the help text, then the message.
    ToolOptions tiny;
    tiny.address_space = 48ll << 20;
    tiny.input = "1234 5678";
    ToolRun run = run_tool({}, tiny);
    EXPECT_EQ(run.out, std::string(HELP_TEXT) + "Quilbex: Needed memory allocation denied!\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
    run = run_tool({"2", "5"}, tiny);
    EXPECT_EQ(run.out, "Quilbex: Needed memory allocation denied!\n");
    EXPECT_EQ(run.exit_code, 1);

    // Room for the run buffers but not for the sixteen work buffers.
    ToolOptions small;
    small.address_space = 320ll << 20;
    small.input = "1234 5678";
    run = run_tool({}, small);
    EXPECT_EQ(run.out, PROMPTS + "Quilbex: Needed memory allocation denied!\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
    // The serial path needs no work buffers.
    small.input = "123 45678";
    EXPECT_EQ(run_tool({}, small).exit_code, 0);
    run = run_tool({"1234", "2", "/turbo"}, small);
    EXPECT_EQ(run.out, "Quilbex: Needed memory allocation denied!\n");
    EXPECT_EQ(run.exit_code, 1);
}
#endif

#ifdef QUILBEX_MEASURING_AVX512VBMI_BINARY
// A measuring build computes with its kernel where the CPU runs it, and on
// any other CPU stops before anything else, naming the kernel and what the
// CPU lacks, rather than measure another kernel under its name.
TEST(Cli, AMeasuringBuildRunsItsKernelOrStopsAtOnce)
{
    ToolOptions options;
    options.binary = QUILBEX_MEASURING_AVX512VBMI_BINARY;
    options.input = "12 34";
    const ToolRun run = run_tool({}, options);
    EXPECT_EQ(run.err, "");
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi")) {
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, PROMPTS + "408\n");
    } else {
        EXPECT_EQ(run.exit_code, 8);
        EXPECT_TRUE(std::regex_match(run.out, std::regex("Quilbex: This build measures the avx512vbmi kernel, "
                                                         "which this CPU cannot run: it lacks "
                                                         "(AVX-512F, AVX-512BW and )?AVX-512VBMI\\.\n")))
            << run.out;
    }
}
#endif

}  // namespace

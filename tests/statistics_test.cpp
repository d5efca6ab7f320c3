// Statistics mode: its lines, its result file and the file's failures.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include "oracle.h"
#include "run_tool.h"

namespace {

const char BANNER[] =
    "Quilbex, Multiplication of INtegers, an OpenMP (multi-threaded) string multiplier, 16 threads enforced, written by Zerp, 2012-Nov-16, revision 5fix.\n";

// The header of a child run with OMP_NUM_THREADS = threads: the processor
// count is the machine's (the child inherits our affinity), the thread count
// the variable's.
std::string header(int threads)
{
    return std::string(BANNER) + "omp_get_num_procs( ) = " + std::to_string(omp_get_num_procs()) +
           "\nomp_get_max_threads( ) = " + std::to_string(threads) + "\n";
}

// Thousands separators, written here apart from the tool's own formatting.
std::string grouped(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (int at = (int)digits.size() - 3; at > 0; at -= 3)
        digits.insert((size_t)at, ",");
    return digits;
}

// A squaring shorter than a second counts as one second, so its rate is
// exactly the operand length squared.
std::string rate_line(uint64_t length)
{
    return "Multiplying performance for operands " + std::to_string(length) + " digits long: " +
           grouped(length * length) + " Quilbexs i.e. digits per second.\n";
}

// A squaring that took s whole seconds is rated length squared over s; on a
// slow machine (the sanitizer build beside other work) one here can take
// more than a second. Each rate line that is length squared over some s no
// greater than the whole run's seconds, grouped as it must be, is rewritten
// as the line of a squaring under a second, so that the rest of a
// comparison stays exact. A run under a second leaves no room at all.
std::string as_if_each_squaring_took_a_second(const std::string &out, uint64_t run_seconds)
{
    const std::regex rate_line_pattern("(Multiplying performance for operands ([0-9]+) digits long: )([0-9,]+)"
                                       "( Quilbexs i\\.e\\. digits per second\\.)");
    std::string result;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = out.substr(start, end - start);
        std::smatch parts;
        if (std::regex_match(line, parts, rate_line_pattern)) {
            const uint64_t length = std::stoull(parts[2].str());
            for (uint64_t seconds = 1; seconds <= run_seconds; seconds++)
                if (grouped(length * length / seconds) == parts[3].str()) {
                    line = parts[1].str() + grouped(length * length) + parts[4].str();
                    break;
                }
        }
        result += line + "\n";
    }
    return result + out.substr(start);
}

const int THREADS = 2;

ToolRun run_in(const std::string &directory, const std::vector<std::string> &args, int threads = THREADS)
{
    ToolOptions options;
    options.directory = directory;
    options.threads = threads;
    return run_tool(args, options);
}

// Everything but the total time, which depends on the clock, then that line.
void expect_statistics_output(const ToolRun &run, const std::string &before_total)
{
    ASSERT_EQ(run.out.substr(0, before_total.size()), before_total);
    EXPECT_TRUE(std::regex_match(run.out.substr(before_total.size()),
                                 std::regex("Total Time: [1-9][0-9]* second\\(s\\)\\.\n")))
        << run.out;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
}

struct StatisticsRun {
    const char *number;
    const char *power;
    std::vector<uint64_t> squared_lengths;  // one rate line each
    const char *path;
};

const StatisticsRun STATISTICS_RUNS[] = {
    {"2", "2", {1}, "one squaring"},
    {"3", "5", {1, 1}, "squarings, then a multiplication by the base"},
    {"2", "65536", {1, 1, 2, 3, 5, 10, 20, 39, 78, 155, 309, 617, 1234, 2467, 4933, 9865},
     "rates of length squared, grouped by thousands (9865 gives 97,318,225)"},
    {"0012", "7", {4, 7}, "leading zeros count in the length"},
};

TEST(Statistics, WholeOutputRatesAndResultFile)
{
    for (const StatisticsRun &row : STATISTICS_RUNS) {
        const std::string directory = make_temporary_directory();
        {
            std::ofstream old(directory + "/Quilbex.txt");
            old << std::string(50000, '7');  // an earlier, longer result is replaced
        }
        const auto start = std::chrono::steady_clock::now();
        ToolRun run = run_in(directory, {row.number, row.power, "/stats"});
        // A squaring that spans s calendar seconds takes more than s - 1.
        const auto took = std::chrono::steady_clock::now() - start;
        run.out = as_if_each_squaring_took_a_second(
            run.out, 1 + (uint64_t)std::chrono::duration_cast<std::chrono::seconds>(took).count());
        std::string expected = header(THREADS);
        for (uint64_t length : row.squared_lengths)
            expected += rate_line(length);
        expected += "Dumping the result to 'Quilbex.txt' ... OK\n";
        SCOPED_TRACE(row.path);
        expect_statistics_output(run, expected);
        EXPECT_EQ(read_file(directory + "/Quilbex.txt"),
                  oracle_power(row.number, (uint32_t)std::stoul(row.power), true) + "\r\n");
    }
}

TEST(Statistics, HeaderCountsFollowOmpNumThreads)
{
    for (int threads : {1, 3, 17}) {
        const ToolRun run = run_in(make_temporary_directory(), {"2", "2", "/stats"}, threads);
        SCOPED_TRACE(threads);
        expect_statistics_output(run, header(threads) + rate_line(1) +
                                          "Dumping the result to 'Quilbex.txt' ... OK\n");
    }
}

TEST(Statistics, OtherThirdArgumentsAreTurboWithoutStatistics)
{
    for (const char *mode : {"/Stats", "/STATS", "/turbo", "/stats "}) {
        const std::string directory = make_temporary_directory();
        const ToolRun run = run_in(directory, {"3", "5", mode});
        EXPECT_EQ(run.out, "243\n") << mode;
        struct stat info;
        EXPECT_NE(stat((directory + "/Quilbex.txt").c_str(), &info), 0) << mode;
    }
}

TEST(Statistics, ResultFileThatCannotBeCreated)
{
    const std::string directory = make_temporary_directory();
    ASSERT_EQ(mkdir((directory + "/Quilbex.txt").c_str(), 0755), 0);
    const ToolRun run = run_in(directory, {"2", "2", "/stats"});
    EXPECT_EQ(run.out, header(THREADS) + rate_line(1) + "Quilbex: Can't create file 'Quilbex.txt'.\n");
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.err, "");
}

TEST(Statistics, ResultFileThatCannotBeWrittenIsNoSuccess)
{
    const std::string directory = make_temporary_directory();
    ToolOptions options;
    options.directory = directory;
    options.threads = THREADS;
    options.file_size = 100;  // the result has 19729 digits
    const ToolRun run = run_tool({"2", "65536", "/stats"}, options);
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("OK"), std::string::npos);
    EXPECT_EQ(run.out.find("Total Time"), std::string::npos);
    const std::string tail = "Dumping the result to 'Quilbex.txt' ... \nQuilbex: Can't write the result to 'Quilbex.txt'.\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

}  // namespace

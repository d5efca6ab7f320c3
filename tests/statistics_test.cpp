// Statistics mode: its lines, its result file and the file's failures.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <fstream>
#include <regex>
#include <string>
#include "oracle.h"
#include "run_tool.h"

namespace {

const char BANNER[] =
    "Quilbex, Multiplication of INtegers, an OpenMP (multi-threaded) string multiplier, 16 threads enforced, written by Zerp, 2012-Nov-16, revision 5fix.\n";

std::string header()
{
    // The child inherits our environment, so the runtime answers the same.
    return std::string(BANNER) + "omp_get_num_procs( ) = " + std::to_string(omp_get_num_procs()) +
           "\nomp_get_max_threads( ) = " + std::to_string(omp_get_max_threads()) + "\n";
}

std::string rate_line(const std::string &length, const std::string &rate)
{
    return "Multiplying performance for operands " + length + " digits long: " + rate +
           " Quilbexs i.e. digits per second.\n";
}

ToolRun run_in(const std::string &directory, const std::vector<std::string> &args)
{
    ToolOptions options;
    options.directory = directory;
    return run_tool(args, options);
}

TEST(Statistics, TwoSquaredGivesTheWholeOutputAndThreeBytes)
{
    const std::string directory = make_temporary_directory();
    const ToolRun run = run_in(directory, {"2", "2", "/stats"});
    EXPECT_EQ(run.out, header() + rate_line("1", "1") + "Dumping the result to 'Quilbex.txt' ... OK\n" +
                           "Total Time: 1 second(s).\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(directory + "/Quilbex.txt"), "4\r\n");
}

TEST(Statistics, OneRateLinePerSquaringWithItsOperandLength)
{
    const std::string directory = make_temporary_directory();
    const ToolRun run = run_in(directory, {"2", "65536", "/stats"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const char *lengths[] = {"1", "1", "2", "3", "5", "10", "20", "39", "78", "155", "309", "617",
                             "1234", "2467", "4933", "9865"};
    std::string expected_shape = "^" + std::regex_replace(header(), std::regex(R"([()*+?.\\^$|\[\]{}])"), R"(\$&)");
    for (const char *length : lengths)
        expected_shape += "Multiplying performance for operands " + std::string(length) +
                          " digits long: [0-9]{1,3}(,[0-9]{3})* Quilbexs i\\.e\\. digits per second\\.\n";
    expected_shape += "Dumping the result to 'Quilbex\\.txt' \\.\\.\\. OK\nTotal Time: [0-9]{1,3}(,[0-9]{3})* second\\(s\\)\\.\n$";
    EXPECT_TRUE(std::regex_match(run.out, std::regex(expected_shape))) << run.out;
    EXPECT_EQ(read_file(directory + "/Quilbex.txt"), oracle_power("2", 65536, true) + "\r\n");
}

TEST(Statistics, SquaringsThenMultiplicationsByTheBase)
{
    const std::string directory = make_temporary_directory();
    {
        std::ofstream old(directory + "/Quilbex.txt");
        old << std::string(5000, '7');  // an earlier, longer result is replaced
    }
    const ToolRun run = run_in(directory, {"3", "5", "/stats"});
    EXPECT_EQ(run.out, header() + rate_line("1", "1") + rate_line("1", "1") +
                           "Dumping the result to 'Quilbex.txt' ... OK\nTotal Time: 1 second(s).\n");
    EXPECT_EQ(read_file(directory + "/Quilbex.txt"), "243\r\n");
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
    EXPECT_EQ(run.out, header() + rate_line("1", "1") + "Quilbex: Can't create file 'Quilbex.txt'.\n");
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.err, "");
}

TEST(Statistics, ResultFileThatCannotBeWrittenIsNoSuccess)
{
    const std::string directory = make_temporary_directory();
    ToolOptions options;
    options.directory = directory;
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

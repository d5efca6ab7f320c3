// The result check seen to fire: a test build of the tool with one entry of
// a product table wrong (7 x 9) computes wrong products, and every kind of
// run must end with exit code 7 and the check's message, print no result
// and leave no Quilbex.txt.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <regex>
#include <string>
#include <vector>
#include "oracle.h"
#include "run_tool.h"

namespace {

const std::string WRONG = R"( failed its check: the processor or memory computed a wrong product\.
)";
const std::string PIECE = R"( failed its check \(piece product ([1-9]|1[0-6]) of 16, computed on logical CPU [0-9]+\): the processor or memory computed a wrong product\.
)";

// What a run prints before its message, as regular expressions.
const std::string AFTER_PROMPTS = R"([\s\S]*\nMultiplicand: Multiplier  : Result      : \n)";
const std::string AFTER_RATES = R"(Quilbex, Multiplication of INtegers[^\n]*\n(omp_[^\n]*\n){2}(Multiplying performance[^\n]*\n)*)";

struct WrongRun {
    std::vector<std::string> args;
    std::string input;
    std::string output;  // a regular expression for the whole output
    const char *path;
};

const WrongRun WRONG_RUNS[] = {
    {{}, "79 97", AFTER_PROMPTS + "Quilbex: The product of the two numbers" + WRONG, "interactive, serial"},
    {{}, "79797979 97979797", AFTER_PROMPTS + "Quilbex: The product of the two numbers" + PIECE,
     "interactive, sixteen pieces"},
    {{"7", "1000"}, "", "Quilbex: The final result of the power run" + WRONG, "plain"},
    // 7^32 is the first power of 7 to square whose digits hold a 7 and a 9.
    {{"7", "1000", "/turbo"}, "", "Quilbex: The squaring of operands of 28 digits" + PIECE,
     "turbo, sixteen pieces"},
    {{"79", "300", "/stats"}, "", AFTER_RATES + "Quilbex: The squaring of operands of 2 digits" + WRONG,
     "statistics, the first squaring"},
    {{"7", "1000", "/stats"}, "", AFTER_RATES + "Quilbex: The squaring of operands of 28 digits" + PIECE,
     "statistics, sixteen pieces"},
};

TEST(ResultCheck, WrongProductsEndWithCode7AndNoResult)
{
    for (const WrongRun &row : WRONG_RUNS) {
        SCOPED_TRACE(row.path);
        const std::string directory = make_temporary_directory();
        ToolOptions options;
        options.binary = QUILBEX_WRONG_PRODUCT_BINARY;
        options.directory = directory;
        options.input = row.input;
        const ToolRun run = run_tool(row.args, options);
        EXPECT_TRUE(std::regex_match(run.out, std::regex(row.output))) << run.out;
        EXPECT_EQ(run.exit_code, 7);
        EXPECT_EQ(run.err, "");
        struct stat info;
        EXPECT_NE(stat((directory + "/Quilbex.txt").c_str(), &info), 0) << "a result file was left";
    }
}

TEST(ResultCheck, TheStatisticsRunStopsAtTheFailedSquaring)
{
    ToolOptions options;
    options.binary = QUILBEX_WRONG_PRODUCT_BINARY;
    options.directory = make_temporary_directory();
    const ToolRun run = run_tool({"7", "1000", "/stats"}, options);
    // The squarings of 1, 2, 4, 7 and 14 digits passed and were rated; the
    // one of 28 digits failed and was not.
    for (const char *length : {"1", "2", "4", "7", "14"})
        EXPECT_NE(run.out.find(std::string("operands ") + length + " digits long"), std::string::npos) << length;
    EXPECT_EQ(run.out.find("operands 28 digits long"), std::string::npos) << run.out;
}

}  // namespace

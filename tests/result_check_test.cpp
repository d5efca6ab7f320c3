// The result check seen to fire: a test build of the tool with one entry of
// a product table wrong (7 x 9) computes wrong products, and every kind of
// run must end with exit code 7 and the check's message, print no result
// and leave no Quilbex.txt.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "oracle.h"
#include "run_tool.h"

namespace {

const std::string WRONG = R"( failed its check: the processor or memory computed a wrong product\.
)";
// One logical CPU, or several: "CPUs 3, 7 and 12".
const std::string CPUS = R"(logical CPUs? [0-9]+((, [0-9]+)* and [0-9]+)?)";
const std::string PIECE = R"( failed its check \(piece product ([1-9]|1[0-6]) of 16, computed on )" + CPUS +
                          R"(\): the processor or memory computed a wrong product\.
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
    // Number x Number fails its piece check: the run stops there.
    {{"79797979", "3"}, "", "Quilbex: The multiplication of operands of 8 and 8 digits" + PIECE,
     "plain, the sixteen-piece first product"},
    // 7^32 is the first power of 7 to square whose digits hold a 7 and a 9.
    {{"7", "1000", "/turbo"}, "", "Quilbex: The squaring of operands of 28 digits" + PIECE,
     "turbo, sixteen pieces"},
    {{"79", "300", "/stats"}, "", AFTER_RATES + "Quilbex: The squaring of operands of 2 digits" + WRONG,
     "statistics, the first squaring"},
    {{"7", "1000", "/stats"}, "", AFTER_RATES + "Quilbex: The squaring of operands of 28 digits" + PIECE,
     "statistics, sixteen pieces"},
    // 69 x 69 = 4761 meets no 7 x 9; 4761 x 69 does, and only the final
    // check sees it: it must come before the result is shown or written.
    {{"69", "3", "/turbo"}, "", "Quilbex: The final result of the power run" + WRONG, "turbo, the final check"},
    {{"69", "3", "/stats"}, "", AFTER_RATES + "Quilbex: The final result of the power run" + WRONG,
     "statistics, the final check"},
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

// A run with its text changed at a chosen point (QUILBEX_TEST_FAULT, see
// fault_injection.cpp). Powers 3 and 7 give each point a product before it
// and one after it: plain 3 multiplies twice (the first on the sixteen-piece
// path); turbo 7 squares twice, on that path, and multiplies by the base
// three times.
struct InjectedFault {
    std::vector<std::string> mode;  // Power and the third argument
    const char *fault;
    const char *point;
};

const InjectedFault INJECTED_FAULTS[] = {
    {{"3"}, "piece_before_check,6", "plain: piece 6 of Number x Number, before its own check"},
    {{"3"}, "piece_after_check,6", "plain: piece 6 of Number x Number, seen by the final check only"},
    {{"3"}, "summed_product,1", "plain: Number x Number summed, seen by the final check only"},
    {{"3"}, "product_by_base,1", "plain: the first of two products by the base"},
    {{"3"}, "serial_product,1", "plain: the second product by the base, as the serial path wrote it"},
    {{"3"}, "copied_operand,1", "plain: the running value copied after the first product"},
    {{"3"}, "final_result,1", "plain: the final result"},
    {{"7", "/turbo"}, "piece_after_check,6", "turbo: piece 6 of the first squaring"},
    {{"7", "/turbo"}, "summed_product,2", "turbo: the second squaring summed"},
    {{"7", "/turbo"}, "product_by_base,2", "turbo: the middle of three products by the base"},
    {{"7", "/turbo"}, "copied_operand,1", "turbo: the multiplicand copied between the two squarings"},
    {{"7", "/turbo"}, "final_result,1", "turbo: the final result"},
    {{"7", "/stats"}, "piece_after_check,22", "statistics: piece 6 of the second squaring"},
    {{"7", "/stats"}, "summed_product,1", "statistics: the first squaring summed"},
    {{"7", "/stats"}, "product_by_base,1", "statistics: the first of three products by the base"},
    {{"7", "/stats"}, "copied_operand,1", "statistics: the multiplicand copied between the two squarings"},
    {{"7", "/stats"}, "final_result,1", "statistics: the final result"},
};

// 7 (2^61 - 1), whose residue modulo 2^61 - 1 is 0, and the next Number.
const char *const NUMBERS[] = {"16140901064495857657", "16140901064495857658"};

int count_lines_starting(const std::string &text, const std::string &start)
{
    int count = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        count += text.compare(at, start.size(), start) == 0;
        if (text.find('\n', at) == std::string::npos)
            break;
    }
    return count;
}

// Runs the fault build with QUILBEX_TEST_FAULT=fault in a fresh directory,
// and checks what every run that meets a fault must do: exit 7 with one
// message, no result shown, nothing written.
ToolRun run_with_fault(const std::vector<std::string> &args, const std::string &input, const char *fault)
{
    const std::string directory = make_temporary_directory();
    ToolOptions options;
    options.binary = QUILBEX_WITH_FAULTS_BINARY;
    options.directory = directory;
    options.input = input;
    options.environment = {{"QUILBEX_TEST_FAULT", fault}};
    const ToolRun run = run_tool(args, options);
    EXPECT_EQ(run.exit_code, 7) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(count_lines_starting(run.out, "Quilbex: "), 1) << run.out;
    // After the help text, which shows a product and an OK of its own.
    const size_t prompts = run.out.rfind("\nMultiplicand: ");
    const std::string own = prompts == std::string::npos ? run.out : run.out.substr(prompts);
    EXPECT_FALSE(std::regex_search(own, std::regex("(^|\n|: )[0-9:-?]+\n"))) << "a result was shown";
    EXPECT_EQ(own.find("OK"), std::string::npos) << run.out;
    struct stat info;
    EXPECT_NE(stat((directory + "/Quilbex.txt").c_str(), &info), 0) << "a result file was left";
    return run;
}

TEST(ResultCheck, EveryInjectedFaultEndsTheRunWithCode7)
{
    for (const InjectedFault &row : INJECTED_FAULTS)
        for (const char *number : NUMBERS) {
            SCOPED_TRACE(std::string(number) + ", " + row.point);
            std::vector<std::string> args = {number};
            args.insert(args.end(), row.mode.begin(), row.mode.end());
            run_with_fault(args, "", row.fault);
        }
}

// Faults that keep a product's value and leave a character above '9' in its
// text, as a carry that was never propagated would: only the check's digit
// test sees them. Each is put where digits become text, into the last
// product of its run (or a piece, which checks itself), so that nothing reads
// it as an operand before a check does. Number is either of NUMBERS (20
// digits): Number x Number takes the sixteen-piece path (pieces of 5 digits),
// and so does the squaring of Number^2 (39 digits); the products by the base
// are serial.
struct ValueKeepingFault {
    std::vector<std::string> mode;  // Power and the third argument; none: interactive
    const char *multiplier;         // interactive: what is typed after Number ("Number": it again)
    const char *fault;
    std::string message;            // a regular expression for the whole output
    const char *point;
};

std::string piece_six(const std::string &step)
{
    return step + R"( failed its check \(piece product 6 of 16, computed on )" + CPUS +
           R"(\): the processor or memory computed a wrong product\.
)";
}

const std::string FINAL = "Quilbex: The final result of the power run" + WRONG;
const std::string INTERACTIVE = AFTER_PROMPTS + "Quilbex: The product of the two numbers";

const ValueKeepingFault VALUE_KEEPING_FAULTS[] = {
    {{}, "Number", "piece_before_check,6,keep_value", piece_six(INTERACTIVE),
     "interactive: piece 6, before its own check"},
    {{}, "Number", "summed_product,1,keep_value", INTERACTIVE + WRONG, "interactive: the sixteen pieces summed"},
    {{}, "7", "serial_product,1,keep_value", INTERACTIVE + WRONG, "interactive: a serial product"},
    {{"2"}, nullptr, "piece_before_check,6,keep_value",
     piece_six("Quilbex: The multiplication of operands of 20 and 20 digits"), "plain: piece 6 of the only product"},
    {{"2"}, nullptr, "summed_product,1,keep_value", FINAL, "plain: the only product, summed"},
    {{"3"}, nullptr, "serial_product,1,keep_value", FINAL, "plain: the last product, serial"},
    {{"3"}, nullptr, "final_result,1,keep_value", FINAL, "plain: the final result"},
    {{"7", "/turbo"}, nullptr, "piece_before_check,22,keep_value",
     piece_six("Quilbex: The squaring of operands of 39 digits"), "turbo: piece 6 of the last squaring"},
    {{"7", "/turbo"}, nullptr, "summed_product,2,keep_value",
     "Quilbex: The squaring of operands of 39 digits" + WRONG, "turbo: the last squaring, summed"},
    {{"7", "/turbo"}, nullptr, "serial_product,3,keep_value", FINAL, "turbo: the last product, by the base"},
    {{"7", "/turbo"}, nullptr, "final_result,1,keep_value", FINAL, "turbo: the final result"},
    {{"7", "/stats"}, nullptr, "piece_before_check,22,keep_value",
     AFTER_RATES + piece_six("Quilbex: The squaring of operands of 39 digits"),
     "statistics: piece 6 of the last squaring"},
    {{"7", "/stats"}, nullptr, "summed_product,2,keep_value",
     AFTER_RATES + "Quilbex: The squaring of operands of 39 digits" + WRONG, "statistics: the last squaring, summed"},
    {{"7", "/stats"}, nullptr, "serial_product,3,keep_value", AFTER_RATES + FINAL,
     "statistics: the last product, by the base"},
    {{"7", "/stats"}, nullptr, "final_result,1,keep_value", AFTER_RATES + FINAL, "statistics: the final result"},
};

TEST(ResultCheck, AFaultThatKeepsTheValueButNotTheDigitsEndsTheRunWithCode7)
{
    for (const ValueKeepingFault &row : VALUE_KEEPING_FAULTS)
        for (const char *number : NUMBERS) {
            SCOPED_TRACE(std::string(number) + ", " + row.point);
            std::vector<std::string> args;
            std::string input;
            if (row.mode.empty()) {
                input = std::string(number) + " " +
                        (std::string(row.multiplier) == "Number" ? number : row.multiplier);
            } else {
                args = {number};
                args.insert(args.end(), row.mode.begin(), row.mode.end());
            }
            const ToolRun run = run_with_fault(args, input, row.fault);
            EXPECT_TRUE(std::regex_match(run.out, std::regex(row.message))) << run.out;
        }
}

// The logical CPUs that a failed piece's message names.
std::set<int> named_cpus(const std::string &message)
{
    std::smatch list;
    std::set<int> cpus;
    if (!std::regex_search(message, list, std::regex("computed on (" + CPUS + ")")))
        return cpus;
    const std::string numbers = list[1].str();
    const std::regex number("[0-9]+");
    for (std::sregex_iterator it(numbers.begin(), numbers.end(), number), end; it != end; ++it)
        cpus.insert(std::stoi(it->str()));
    return cpus;
}

// A piece shared out among the team: a digit changed in one task of piece 6
// (the fault build cuts panels into tasks of 2^20 digit pairs, so each of
// these pieces of 10,000 digits makes dozens of tasks) fails that piece's
// own check, which names it and the CPUs that computed it, the CPU of the
// thread that ran the faulty task among them. The threads are bound to
// their CPUs, so the CPU that the fault build records is the one the task
// ran on.
TEST(ResultCheck, AFaultInOneTaskNamesItsPieceAndTheTasksCpu)
{
    const std::string a = random_digits(40000), b = random_digits(40000);
    for (int threads : {2, 3, 17}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ToolOptions options;
        options.binary = QUILBEX_WITH_FAULTS_BINARY;
        options.directory = make_temporary_directory();
        options.input = a + " " + b;
        options.threads = threads;
        const std::string cpu_file = options.directory + "/fault_cpu";
        options.environment = {{"QUILBEX_TEST_FAULT", "piece_task,6"},
                               {"QUILBEX_TEST_FAULT_CPU", cpu_file},
                               {"OMP_PROC_BIND", "true"}};
        const ToolRun run = run_tool({}, options);
        EXPECT_EQ(run.exit_code, 7);
        EXPECT_TRUE(std::regex_match(run.out, std::regex(piece_six(INTERACTIVE)))) << run.out;
        const std::string task_cpu = read_file(cpu_file);
        ASSERT_FALSE(task_cpu.empty()) << "the fault was never put in";
        EXPECT_EQ(named_cpus(run.out).count(std::stoi(task_cpu)), 1u) << "task on CPU " << task_cpu << run.out;
    }
}

}  // namespace

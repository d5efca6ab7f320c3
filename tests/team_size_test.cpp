// The sixteen sections on thread teams of every size. This binary and the
// tool it runs are built with the team started from four digits on (the tool
// itself starts it from 32,768) and with the pieces' panels cut into tasks of
// 4,096 digit pairs (the tool's are 2^26), so that every product here, short
// ones included, is computed by a real team sharing its pieces' chunks, and a
// fault that shows only when a second thread runs sections or tasks, or
// when the carries between tasks are not joined, cannot pass.
#include <gtest/gtest.h>
#include <omp.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "digit_tables.h"
#include "oracle.h"
#include "piece_products.h"
#include "quilbex_mul.h"
#include "run_tool.h"
#include "sanitized.h"

namespace {

std::vector<std::string> piece_strings(const std::string &a, const std::string &b)
{
    char *buffers[PIECE_COUNT];
    compute_piece_products(buffers, a.c_str(), b.c_str(), (uint32_t)a.size(), (uint32_t)a.size() >> 2,
                           DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    std::vector<std::string> strings;
    for (int k = 0; k < PIECE_COUNT; k++) {
        strings.emplace_back(buffers[k]);
        free(buffers[k]);
    }
    return strings;
}

// Runs body with each team size in turn, then restores the default: one,
// the default here, sizes that do not divide 16, 16 and past it.
const std::vector<int> TEAM_SIZES = {1, 2, 3, 5, 16, 17, 64};
// Whole tool runs in the sanitizer build: a team that does not divide 16,
// and one past it (the team of one is every short product's there).
const std::vector<int> TOOL_TEAM_SIZES = SANITIZED ? std::vector<int>{3, 17} : TEAM_SIZES;

template <class Body>
void for_every_team_size(Body body, const std::vector<int> &sizes = TEAM_SIZES)
{
    const int saved = omp_get_max_threads();
    for (int threads : sizes) {
        omp_set_num_threads(threads);
        body(threads);
    }
    omp_set_num_threads(saved);
}

TEST(TeamSize, SameSectionStringsForEveryTeamSize)
{
    const std::string a = random_digits(2003), b = random_digits(2003, Digits::nines_and_zeros);
    omp_set_num_threads(1);
    const auto reference = piece_strings(a, b);
    const auto shortest = piece_strings("1234", "5678");
    for_every_team_size([&](int threads) {
        EXPECT_EQ(piece_strings(a, b), reference) << threads << " threads";
        EXPECT_EQ(piece_strings("1234", "5678"), shortest) << threads << " threads";
    });
}

// 66,001 digits make pieces of two panels, each cut into 64 tasks; runs of
// nines carry across the tasks' ranges.
TEST(TeamSize, ProductsForEveryTeamSize)
{
    for_every_team_size([](int threads) {
        for (uint32_t n : {4u, 7u, 100u, 1001u, 4099u, 66001u}) {
            const std::string a = random_digits(n), b = random_digits(n, Digits::nines_and_zeros);
            std::vector<char> result(2 * n + 1);
            EXPECT_EQ(MUL(result.data(), a.c_str(), b.c_str()), oracle_product(a, b))
                << threads << " threads, n = " << n << " (seed " << test_seed() << ")";
        }
    });
}

// A piece's tasks must reach other threads of the team: with a thread that
// has no section (17 threads) and with many more, some piece's chunks were
// computed by more than one thread. Run inline by each section's own thread,
// every piece would show one. Which thread takes a task is the scheduler's
// choice: on a busy machine the other threads may not run before the
// sections' own threads have taken every task, so the product is tried a
// few times, and one try that shares a piece is enough.
TEST(TeamSize, APiecesTasksAreTakenByOtherThreads)
{
    const std::string a = random_digits(20000), b = random_digits(20000);
    const int saved = omp_get_max_threads();
    for (int threads : {17, 64}) {
        omp_set_num_threads(threads);
        int shared = 0;
        for (int attempt = 0; attempt < 50 && shared == 0; attempt++) {
            piece_strings(a, b);
            for (int k = 0; k < PIECE_COUNT; k++)
                shared += __builtin_popcountll(piece_threads(k)) > 1;
        }
        EXPECT_GT(shared, 0) << threads << " threads: in 50 products every piece was computed by one thread alone";
    }
    omp_set_num_threads(saved);
}

TEST(TeamSize, SameToolOutputForEveryThreadCount)
{
    const std::string a = random_digits(3001), b = random_digits(3001, Digits::nines_and_zeros);
    // Number x Number is the only sixteen-piece product of a plain run.
    const std::string number = random_digits(20000, Digits::nines_and_zeros);
    struct Job {
        std::vector<std::string> args;
        std::string input;
        std::string expected;  // the end of the output, or of Quilbex.txt
    };
    const Job jobs[] = {
        {{"2", "65536", "/turbo"}, "", oracle_power("2", 65536, true) + "\n"},
        {{"31415926535", "129", "/turbo"}, "", oracle_power("31415926535", 129, true) + "\n"},
        {{"31415926535", "5"}, "", oracle_power("31415926535", 5, false) + "\n"},
        {{number, "2"}, "", oracle_power(number, 2, false) + "\n"},
        {{}, a + " " + b, "Result      : " + oracle_product(a, b) + "\n"},
        // Its last squaring has pieces of two panels.
        {{"2", "524288", "/stats"}, "", oracle_power("2", 524288, true) + "\r\n"},
    };
    for (const Job &job : jobs)
        for_every_team_size([&](int threads) {
            ToolOptions options;
            options.binary = QUILBEX_TEAM_FROM_4_BINARY;
            options.threads = threads;
            options.input = job.input;
            options.directory = make_temporary_directory();
            const ToolRun run = run_tool(job.args, options);
            const bool statistics = job.args.size() == 3 && job.args[2] == "/stats";
            const std::string out = statistics ? read_file(options.directory + "/Quilbex.txt") : run.out;
            EXPECT_TRUE(out.size() >= job.expected.size() &&
                        out.compare(out.size() - job.expected.size(), std::string::npos, job.expected) == 0)
                << threads << " threads, args " << testing::PrintToString(job.args).substr(0, 100) << ": "
                << out.substr(0, 300);
            EXPECT_EQ(run.exit_code, 0);
        }, TOOL_TEAM_SIZES);
}

}  // namespace

// Digit pairs per second of each column kernel on one core, also as a
// fraction of the ceiling that this machine's best table lookup sets
// (of_ceiling) and of the ceiling of the kernel's own lookup (of_own), beside
// the one-pair-at-a-time step as the baseline; and products by a short
// operand, narrow kernels against chunks and inside MUL, in digits of the
// long operand per second. Run: build/kernel_bench
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "digit_tables.h"
#include "front_system.h"
#include "piece_products.h"
#include "quilbex_mul.h"
#include "residue.h"
#if defined(__x86_64__) || defined(__i386__)
#include "rows_only.h"
#endif
#include "schoolbook.h"
#include "shuffle_rate.h"

namespace {

// Digit pairs per second that the machine's best table lookup allows, one
// core: measured once before the benchmarks run.
double lookup_ceiling = 0;

// Each kernel's own lookup, the instruction its rows are built on: a
// kernel's speed against what that instruction allows on this core, so that
// a kernel is judged by its own limit, whichever lookup is the machine's
// best.
struct OwnLookup {
    const char *kernel;
    const char *instruction;  // as lookup_rates() names it
    double ceiling;           // digit pairs per second, once measured
};
OwnLookup own_lookups[] = {
    {"avx512vbmi", "vpermi2b zmm", 0},
    {"avx512bw", "vpshufb zmm", 0},
    {"avx2", "vpshufb ymm", 0},
    {"neon", "tbl (16 bytes)", 0},
};

// The ceiling of the kernel's own lookup on this core; 0 if not measured.
double own_ceiling(const char *kernel)
{
    for (const OwnLookup &own : own_lookups)
        if (strcmp(own.kernel, kernel) == 0)
            return own.ceiling;
    return 0;
}

void report_ceilings(benchmark::State &state, const char *kernel, double pairs_per_second)
{
    if (lookup_ceiling > 0)
        state.counters["of_ceiling"] = pairs_per_second / lookup_ceiling;
    if (own_ceiling(kernel) > 0)
        state.counters["of_own"] = pairs_per_second / own_ceiling(kernel);
}

std::string random_digits(size_t length, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::string digits(length, '0');
    for (auto &c : digits)
        c = (char)('0' + random() % 10);
    return digits;
}

void report_pairs(benchmark::State &state, uint64_t digits)
{
    state.counters["pairs/s"] = benchmark::Counter((double)digits * digits * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

// Squares of random n-digit operands through one accumulate step; returns
// the digit pairs per second.
template <class Accumulate>
double square(benchmark::State &state, Accumulate accumulate)
{
    const uint64_t n = (uint64_t)state.range(0);
    const std::string a = random_digits(n, 1), b = random_digits(n, 2);
    std::vector<unsigned char> acc(2 * n + 1);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0);
        accumulate(acc.data(), a.data(), (uint32_t)n, b.data(), (uint32_t)n,
                   DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
        benchmark::DoNotOptimize(acc.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report_pairs(state, n);
    return (double)n * n * state.iterations() / seconds;
}

void kernel_square(benchmark::State &state, const Kernel *kernel)
{
    const double pairs_per_second =
        square(state, [kernel](auto... args) { schoolbook_accumulate_with(*kernel, args...); });
    report_ceilings(state, kernel->name, pairs_per_second);
}

// As MUL's steps do it for a piece of n digits (MUL cuts them from squares
// of about 4n): the chunks that chunk_kernel picks for the size.
void chosen_square(benchmark::State &state)
{
    state.SetLabel(std::string("pieces of this size run ") + chunk_kernel((uint32_t)state.range(0)).name);
    square(state, schoolbook_accumulate);
}

#if defined(__x86_64__) || defined(__i386__)
// A kernel's rows loop alone over one chunk's columns (rows_only.h), as a
// fraction of the ceilings like the whole kernels: what is lost there is
// lost in the loop, not in the widening or the panels.
struct RowsOnly {
    const char *kernel;
    void (*rows)(const RowTables &tables, const char *x, uint32_t rows, const char *window);
    int columns;
};
const RowsOnly ROWS_ONLY[] = {
    {"avx512bw", avx512bw_rows_only, AVX512_CHUNK_COLUMNS},
    {"avx2", avx2_rows_only, AVX2_CHUNK_COLUMNS},
};

void rows_only(benchmark::State &state, const RowsOnly *loop)
{
    const uint32_t rows = (uint32_t)state.range(0);
    RowTables tables;
    build_row_tables(tables, DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    const std::string x = random_digits(rows, 5), columns = random_digits(rows + loop->columns + 1, 6);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        loop->rows(tables, x.data(), rows, columns.data() + rows);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double pairs = (double)rows * loop->columns * state.iterations();
    state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
    report_ceilings(state, loop->kernel, pairs / seconds);
}
#endif

void pairwise_square(benchmark::State &state)
{
    square(state, schoolbook_accumulate_pairwise);
}

// The whole MUL on the sixteen-section path, with the runtime's default team.
void mul_square(benchmark::State &state)
{
    const uint64_t n = (uint64_t)state.range(0);
    const std::string a = random_digits(n, 1), b = random_digits(n, 2);
    std::vector<char> result(2 * n + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(MUL(result.data(), a.c_str(), b.c_str()));
    report_pairs(state, n);
}

// The accumulation of one square's sixteen piece strings by one kernel's
// add_text, on the calling thread, in piece digits per second: the part of
// the sixteen-piece path that no other thread can share.
void text_sums(benchmark::State &state, const Kernel *kernel)
{
    const uint32_t n = (uint32_t)state.range(0), quarter = n / 4;
    std::vector<std::string> pieces;
    for (int k = 0; k < 16; k++)
        pieces.push_back(random_digits(2 * quarter, 3 + k));
    std::string result(2 * n, '0');
    for (auto _ : state)
        for (int k = 1; k < 16; k++) {
            const uint32_t shift = (uint32_t)(PIECE_SECTIONS[k].multiplicand_piece +
                                              PIECE_SECTIONS[k].multiplier_piece) * quarter;
            benchmark::DoNotOptimize(kernel->add_text(&result[2 * n - shift - 2 * quarter], pieces[k].data(),
                                                      2 * quarter, 0, DIGIT_TABLES.sum_digit,
                                                      DIGIT_TABLES.sum_carry));
        }
    state.counters["digits/s"] = benchmark::Counter(30.0 * quarter * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

// x * y for a 100,000-digit x and a short y through one way of one kernel,
// in digits of the long operand per second.
constexpr uint32_t LONG_DIGITS = 100000;

template <class Accumulate>
void by_short(benchmark::State &state, Accumulate accumulate)
{
    const uint32_t m = (uint32_t)state.range(0);
    const std::string a = random_digits(LONG_DIGITS, 1), b = random_digits(m, 2);
    std::vector<unsigned char> acc(LONG_DIGITS + m + 1);
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0);
        accumulate(acc.data(), a.data(), LONG_DIGITS, b.data(), m, DIGIT_TABLES.product_low,
                   DIGIT_TABLES.product_high);
        benchmark::DoNotOptimize(acc.data());
    }
    state.counters["digits/s"] = benchmark::Counter((double)LONG_DIGITS * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

void narrow_by_short(benchmark::State &state, const Kernel *kernel)
{
    by_short(state, [kernel](auto... args) { schoolbook_accumulate_narrow(*kernel, args...); });
}

void chunks_by_short(benchmark::State &state, const Kernel *kernel)
{
    by_short(state, [kernel](auto... args) { schoolbook_accumulate_chunks(*kernel, args...); });
}

// The whole MUL, as a plain power run calls it: long operand first.
void mul_by_short(benchmark::State &state)
{
    const uint32_t m = (uint32_t)state.range(0);
    const std::string a = random_digits(LONG_DIGITS, 1), b = random_digits(m, 2);
    std::vector<char> result(LONG_DIGITS + m + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(MUL(result.data(), a.c_str(), b.c_str()));
    state.counters["digits/s"] = benchmark::Counter((double)LONG_DIGITS * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

// The result check's reader: a digit string's residue modulo 2^61 - 1, on
// one core.
void residue_reader(benchmark::State &state)
{
    const uint32_t n = (uint32_t)state.range(0);
    const std::string digits = random_digits(n, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(digits_residue(digits.data(), n));
    state.counters["digits/s"] = benchmark::Counter((double)n * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

const int registered = [] {
    for (int i = 0; i < KERNEL_COUNT; i++) {
        if (!KERNELS[i].runs_here())
            continue;
        benchmark::RegisterBenchmark((std::string("kernel/") + KERNELS[i].name).c_str(),
                                     kernel_square, &KERNELS[i])
            ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
    }
    for (int i = 0; i < KERNEL_COUNT; i++) {
        if (!KERNELS[i].runs_here())
            continue;
        for (int m : {1, 2, 4, 8, 12, 16, 18, 20, 22, 24, 26, 28, 30, 32, 40, 48, 56, 64, 80, 96}) {
            benchmark::RegisterBenchmark((std::string("narrow/") + KERNELS[i].name).c_str(),
                                         narrow_by_short, &KERNELS[i])->Arg(m);
            benchmark::RegisterBenchmark((std::string("chunks/") + KERNELS[i].name).c_str(),
                                         chunks_by_short, &KERNELS[i])->Arg(m);
        }
    }
    benchmark::RegisterBenchmark("MUL/by-short", mul_by_short)
        ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
#if defined(__x86_64__) || defined(__i386__)
    for (const RowsOnly &loop : ROWS_ONLY)
        for (int i = 0; i < KERNEL_COUNT; i++)
            if (strcmp(KERNELS[i].name, loop.kernel) == 0 && KERNELS[i].runs_here())
                benchmark::RegisterBenchmark((std::string("rows-only/") + loop.kernel).c_str(), rows_only,
                                             &loop)
                    ->Arg(1000)->Arg(10000);
#endif
    benchmark::RegisterBenchmark("kernel/chosen", chosen_square)
        ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
    // 100,000 digits would take over a minute per pass here.
    benchmark::RegisterBenchmark("kernel/pairwise-baseline", pairwise_square)
        ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("residue", residue_reader)
        ->Arg(1000)->Arg(100000)->Arg(MAX_OPERAND_DIGITS)->Unit(benchmark::kMillisecond);
    for (int i = 0; i < KERNEL_COUNT; i++)
        if (KERNELS[i].runs_here())
            benchmark::RegisterBenchmark((std::string("text-sums/") + KERNELS[i].name).c_str(), text_sums,
                                         &KERNELS[i])
                ->Arg(631306)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MUL/sixteen-sections", mul_square)
        ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
    return 0;
}();

}  // namespace

int main(int argc, char **argv)
{
    // As the tool does: MUL's sixteen work buffers then come from the heap
    // and stay mapped from one product to the next, instead of being mapped
    // and faulted in afresh by every MUL/sixteen iteration.
    keep_buffers_on_the_heap(BUFFER_BYTES);
    const Kernel &active = active_kernel();
    printf("kernel in use: %s; by a short operand its narrow kernels run up to %u digits, "
           "its chunks from %u\n",
           active.name, active.narrow_max_digits, active.narrow_max_digits + 1);
    // MUL cuts a square of n digits into pieces of n / 4, and chooses their
    // chunks by that length, not by n.
    for (uint32_t n : {1000u, 10000u, 100000u, 1000000u})
        printf("MUL of %u digits: pieces of %u digits, whose chunks run %s\n", n, n / 4,
               chunk_kernel(n / 4).name);
    // The ceiling: the digit pairs per second of the best lookup this core
    // has, whichever kernel uses it.
    const std::vector<LookupRate> lookup_rates_measured = lookup_rates();
    for (const LookupRate &rate : lookup_rates_measured) {
        const double pairs = rate.per_second * rate.pairs_per_lookup;
        printf("%s: %.2f G lookups/s, %d digit pairs each: %.1f G pairs/s\n", rate.instruction,
               rate.per_second / 1e9, rate.pairs_per_lookup, pairs / 1e9);
        lookup_ceiling = std::max(lookup_ceiling, pairs);
    }
    printf("lookup ceiling: %.1f G digit pairs/s on one core; of_ceiling is a kernel's fraction of it\n",
           lookup_ceiling / 1e9);
    for (OwnLookup &own : own_lookups)
        for (const LookupRate &rate : lookup_rates_measured)
            if (strcmp(own.instruction, rate.instruction) == 0) {
                own.ceiling = rate.per_second * rate.pairs_per_lookup;
                printf("%s's own lookup, %s: %.1f G pairs/s; of_own is its fraction of that\n", own.kernel,
                       own.instruction, own.ceiling / 1e9);
            }
    fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

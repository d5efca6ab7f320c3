// Digit pairs per second of each column kernel on one core, beside the
// one-pair-at-a-time step as the baseline. Run: build/kernel_bench
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>
#include "engine_internal.h"
#include "kernels.h"

namespace {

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

// Squares of random n-digit operands through one accumulate step.
template <class Accumulate>
void square(benchmark::State &state, Accumulate accumulate)
{
    const uint64_t n = (uint64_t)state.range(0);
    const std::string a = random_digits(n, 1), b = random_digits(n, 2);
    std::vector<unsigned char> acc(2 * n + 1);
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0);
        accumulate(acc.data(), a.data(), (uint32_t)n, b.data(), (uint32_t)n,
                   DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
        benchmark::DoNotOptimize(acc.data());
    }
    report_pairs(state, n);
}

void kernel_square(benchmark::State &state, const Kernel *kernel)
{
    square(state, [kernel](auto... args) { schoolbook_accumulate_with(*kernel, args...); });
}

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

void wide_by_short(benchmark::State &state, const Kernel *kernel)
{
    by_short(state, [kernel](auto... args) { schoolbook_accumulate_wide(*kernel, args...); });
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

const int registered = [] {
    for (int i = 0; i < KERNEL_COUNT; i++) {
        if (!KERNELS[i].supported())
            continue;
        benchmark::RegisterBenchmark((std::string("kernel/") + KERNELS[i].name).c_str(),
                                     kernel_square, &KERNELS[i])
            ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
    }
    for (int i = 0; i < KERNEL_COUNT; i++) {
        if (!KERNELS[i].supported())
            continue;
        for (int m : {1, 2, 4, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96}) {
            benchmark::RegisterBenchmark((std::string("narrow/") + KERNELS[i].name).c_str(),
                                         narrow_by_short, &KERNELS[i])->Arg(m);
            benchmark::RegisterBenchmark((std::string("wide/") + KERNELS[i].name).c_str(),
                                         wide_by_short, &KERNELS[i])->Arg(m);
        }
    }
    benchmark::RegisterBenchmark("MUL/by-short", mul_by_short)
        ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
    // 100,000 digits would take over a minute per pass here.
    benchmark::RegisterBenchmark("kernel/pairwise-baseline", pairwise_square)
        ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MUL/sixteen-sections", mul_square)
        ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();

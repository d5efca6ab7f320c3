// Number to the power P by repeated calls of MUL on the three run buffers:
// plain mode multiplies by the base P - 1 times; turbo mode squares
// floor(log2 P) times and then multiplies by the base for the rest.
#include <omp.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fault_points.h"
#include "front_internal.h"

// Copies the length characters of text and a NUL to the start of an
// operand buffer; returns length.
static uint32_t copy_operand(char *buffer, const char *text, uint32_t length)
{
    memcpy(buffer, text, length);
    buffer[length] = 0;
    return length;
}

// The length of the product MUL returned for operands of n and m digits
// (width = n + m), without scanning it: the text has width or width - 1
// characters, or is the zero result "0", and MUL cleared the byte after it.
static uint32_t product_length(const char *product, uint32_t width)
{
    if (width >= 1 && product[width - 1] != 0)
        return width;
    if (width >= 2 && product[width - 2] != 0)
        return width - 1;
    return (uint32_t)strlen(product);  // "0"
}

static int highest_bit_index(int32_t power)
{
    int k = 0;
    for (uint32_t p = (uint32_t)power >> 1; p != 0; p >>= 1)
        k++;
    return k;
}

// Lower bound on the length of the string Number^e that the run holds: it
// has at least as many characters as its value has digits, and each product
// of operands of lengths n and m has at least n + m - 1 characters, so the
// string of Number^e (Number of N characters) has at least (N - 1) e + 1.
static uint64_t least_power_length(const char *number, uint64_t exponent)
{
    const size_t length = strlen(number);
    uint64_t least = (uint64_t)(length - 1) * exponent + 1;

    size_t first = 0;
    while (first < length && number[first] == '0')
        first++;
    const size_t significant = length - first;
    if (significant == 0)
        return least;
    // log10(Number) >= log10(leading digits) + digits dropped; a small margin
    // keeps the bound below the true value against rounding.
    const size_t kept = significant < 18 ? significant : 18;
    uint64_t leading = 0;
    for (size_t i = 0; i < kept; i++)
        leading = leading * 10 + (uint64_t)(number[first + i] - '0');
    const long double log10_least =
        (log10l((long double)leading) + (long double)(significant - kept)) * (1 - 1e-12L);
    const long double digits = floorl(log10_least * (long double)exponent) + 1;
    if (digits > 1e18L)
        return UINT64_MAX;
    if ((uint64_t)digits > least)
        least = (uint64_t)digits;
    return least;
}

uint64_t least_longest_operand(const char *number, int32_t power, PowerMode mode)
{
    // The base is an operand of every multiplication by it; the running
    // value grows, so its last value as an operand is the longest.
    uint64_t last_exponent = (uint64_t)power - 1;
    if (mode != PowerMode::plain) {
        const uint64_t squared = 1ull << highest_bit_index(power);
        if ((uint64_t)power == squared)
            last_exponent = squared / 2;
    }
    const uint64_t base = strlen(number);
    const uint64_t running = least_power_length(number, last_exponent);
    return running > base ? running : base;
}

// The longest operand a power run may pass to MUL. The up-front estimate
// refuses almost every run that would need more, so the tests reach the check
// below through a build of the tool with a smaller limit here (and only
// here); the tool itself is never built so.
#ifdef QUILBEX_TEST_RUN_OPERAND_LIMIT
constexpr uint32_t RUN_OPERAND_LIMIT = QUILBEX_TEST_RUN_OPERAND_LIMIT;
#else
constexpr uint32_t RUN_OPERAND_LIMIT = MAX_OPERAND_DIGITS;
#endif

// Stops the run before a multiplication that would need an operand longer
// than the limit or write past the result buffer: the product pointer may
// have moved forward, and the room counts from it.
void check_room(const RunBuffers &buffers, const char *product,
                uint32_t multiplicand_length, uint32_t multiplier_length)
{
    const uint32_t longest = multiplicand_length > multiplier_length ? multiplicand_length
                                                                     : multiplier_length;
    if (longest > RUN_OPERAND_LIMIT) {
        printf("Quilbex: The next multiplication needs an operand of %u digits; at most %u are allowed.\n",
               longest, RUN_OPERAND_LIMIT);
        fflush(stdout);
        exit(EXIT_BEYOND_LIMITS);
    }
    const uint64_t needed = (uint64_t)multiplicand_length + multiplier_length + 1;
    const uint64_t room = BUFFER_BYTES - (uint64_t)(product - buffers.result_buffer);
    if (needed > room) {
        printf("Quilbex: The next product needs %llu bytes; only %llu are left in the result buffer.\n",
               (unsigned long long)needed, (unsigned long long)room);
        fflush(stdout);
        exit(EXIT_BEYOND_LIMITS);
    }
}

// The pages of a run's buffers, from this many bytes on in turbo and
// statistics modes, are written once by the whole OpenMP team before the
// run: such a run squares operands long enough for the team long before its
// end, so the team is not started for this alone.
constexpr size_t TEAM_WRITES_PAGES_FROM_BYTES = 256 * 1024;
// The smallest page of any target: one write at this step reaches every page.
constexpr size_t SMALLEST_PAGE_BYTES = 4096;

// Each thread of the team maps its share of the buffers' pages and writes a
// zero into each, so that the calling thread's copies of each square and
// clearings of each product find them written: on a 2-vCPU Zen 5 virtual
// machine a page's first write cost about 4.6 us even after it was mapped,
// and 2^4194304 in turbo mode spent 7 ms of the calling thread on them so,
// 2 ms with the pages written first (docs/ARCHITECTURE.md, "Notes: buffer
// pages"). The run writes each buffer before it reads it.
static void write_pages_on_team(char *const starts[], const size_t bytes[], int count)
{
#pragma omp parallel
    {
        const size_t threads = (size_t)omp_get_num_threads(), thread = (size_t)omp_get_thread_num();
        for (int b = 0; b < count; b++) {
            const size_t pages = (bytes[b] + SMALLEST_PAGE_BYTES - 1) / SMALLEST_PAGE_BYTES;
            const size_t first = pages * thread / threads * SMALLEST_PAGE_BYTES;
            const size_t end = std::min(pages * (thread + 1) / threads * SMALLEST_PAGE_BYTES, bytes[b]);
            if (first >= end)
                continue;
            map_pages_for_writing(starts[b] + first, end - first);
            for (size_t at = first; at < end; at += SMALLEST_PAGE_BYTES)
                starts[b][at] = 0;
        }
    }
}

// The run buffers fill from their start as the running value grows. Their
// pages are mapped up front, as far as the run is sure to write, in one
// request a buffer instead of one fault a page: 2^1048576 in turbo mode ran
// 1% faster so (261 faults instead of 450) on a 2-vCPU Zen 5 virtual
// machine.
static void map_run_buffers(const RunBuffers &buffers, const char *number, int32_t power,
                            PowerMode mode)
{
    const auto bytes_for = [](uint64_t length) {
        return length < BUFFER_BYTES ? (size_t)length + 1 : (size_t)BUFFER_BYTES;
    };
    const size_t result_bytes = bytes_for(least_power_length(number, (uint64_t)power));
    // The base buffer takes the squares in turbo mode; in plain mode it
    // holds Number only.
    char *const starts[] = {buffers.multiplicand_buffer, buffers.result_buffer, buffers.multiplier_buffer};
    const size_t bytes[] = {result_bytes, result_bytes,
                            mode != PowerMode::plain ? bytes_for(least_longest_operand(number, power, mode)) : 0};
    if (mode != PowerMode::plain && result_bytes >= TEAM_WRITES_PAGES_FROM_BYTES) {
        write_pages_on_team(starts, bytes, 3);
        return;
    }
    for (int b = 0; b < 3; b++)
        map_pages_for_writing(starts[b], bytes[b]);
}

int power_run(const RunBuffers &buffers, const char *number, int32_t power,
              PowerMode mode, time_t run_start)
{
    char *const running = buffers.multiplicand_buffer;
    char *const base = buffers.multiplier_buffer;
    char *product = buffers.result_buffer;
    const uint32_t number_length = (uint32_t)strlen(number);
    map_run_buffers(buffers, number, power, mode);
    uint32_t running_length = copy_operand(running, number, number_length);
    uint32_t base_length = copy_operand(base, number, number_length);

    // The running value's residue, carried from each checked squaring to the
    // next, so that an operand copied wrongly fails the next check too. The
    // products by the base are checked through the final result, by a prime
    // that does not divide Number.
    const ResidueModulus modulus = CHECK_RESULTS ? modulus_for_base(number, number_length) : MERSENNE_61;
    const uint64_t number_residue = operand_residue(number, modulus);
    uint64_t running_residue = number_residue;

    uint32_t by_base = (uint32_t)power - 1;
    if (mode != PowerMode::plain) {
        const int squarings = highest_bit_index(power);
        for (int i = 0; i < squarings; i++) {
            check_room(buffers, product, running_length, base_length);
            const time_t before = time(nullptr);
            product = MUL(product, running, base);
            const time_t after = time(nullptr);
            const uint32_t length = product_length(product, running_length + base_length);
            running_residue = residue_product(running_residue, running_residue, modulus);
            check_result(CheckedStep::squaring, running_length, base_length, product, length,
                         running_residue, modulus);
            if (mode == PowerMode::statistics)
                report_squaring(before, after, base_length);
            running_length = copy_operand(running, product, length);
            inject_fault(FaultPoint::copied_operand, running, running_length);
            base_length = copy_operand(base, product, length);
        }
        base_length = copy_operand(base, number, number_length);
        by_base = (uint32_t)power - (1u << squarings);
    }
    for (uint32_t j = 0; j < by_base; j++) {
        check_room(buffers, product, running_length, base_length);
        product = MUL(product, running, base);
        const uint32_t length = product_length(product, running_length + base_length);
        inject_fault(FaultPoint::product_by_base, product, length);
        check_pieces(CheckedStep::product_by_base, running_length, base_length);
        running_length = copy_operand(running, product, length);
        inject_fault(FaultPoint::copied_operand, running, running_length);
    }

    inject_fault(FaultPoint::final_result, running, running_length);
    check_result(CheckedStep::final_result, running_length, 0, running, running_length,
                 residue_power(number_residue, (uint32_t)power, modulus), modulus);
    if (mode == PowerMode::statistics)
        return write_statistics_result(buffers, run_start);
    printf("%s\n", running);
    release_buffers(buffers);
    return EXIT_DONE;
}

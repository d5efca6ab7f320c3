// Statistics mode: the header, a rate line per squaring, the result file
// and the total time. Every line is flushed at once so that a long run shows
// its progress also through a pipe.
#include <omp.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "front_internal.h"

static const char RESULT_FILE[] = "Quilbex.txt";

char *format_with_commas(uint64_t value, char buffer[27])
{
    // Plain digits first, least significant first, then reversed.
    int digits = 0;
    do {
        buffer[digits++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0, j = digits - 1; i < j; i++, j--) {
        const char c = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = c;
    }
    buffer[digits] = 0;

    // Regrouped from the right end of the same buffer: the write position
    // never falls below the read position.
    buffer[26] = 0;
    int write = 26;
    int copied = 0;
    for (int read = digits - 1; read >= 0; read--) {
        buffer[--write] = buffer[read];
        if (++copied % 3 == 0 && read > 0)
            buffer[--write] = ',';
    }
    return buffer + write;
}

static uint64_t elapsed_seconds(time_t start, time_t end)
{
    if (end <= start)
        end = start + 1;
    return (uint64_t)(end - start);
}

void print_statistics_header()
{
    printf("Quilbex, Multiplication of INtegers, an OpenMP (multi-threaded) string multiplier, 16 threads enforced, written by Zerp, 2012-Nov-16, revision 5fix.\n");
    printf("omp_get_num_procs( ) = %d\n", omp_get_num_procs());
    printf("omp_get_max_threads( ) = %d\n", omp_get_max_threads());
    fflush(stdout);
}

void report_squaring(time_t before, time_t after, uint32_t operand_length)
{
    char grouped[27];
    const uint64_t rate = (uint64_t)operand_length * operand_length / elapsed_seconds(before, after);
    printf("Multiplying performance for operands %lu digits long: %s Quilbexs i.e. digits per second.\n",
           (unsigned long)operand_length, format_with_commas(rate, grouped));
    fflush(stdout);
}

int write_statistics_result(const RunBuffers &buffers, time_t run_start)
{
    FILE *file = fopen(RESULT_FILE, "wb+");
    if (file == nullptr) {
        printf("Quilbex: Can't create file '%s'.\n", RESULT_FILE);
        fflush(stdout);
        exit(EXIT_OUTPUT_FAILED);
    }
    printf("Dumping the result to '%s' ... ", RESULT_FILE);
    fflush(stdout);
    // Both the write and the close must succeed before the result counts as
    // written: a full disk or a size limit leaves a truncated file behind.
    const bool written = fprintf(file, "%s\r\n", buffers.multiplicand_buffer) >= 0;
    const bool closed = fclose(file) == 0;
    if (!written || !closed) {
        printf("\nQuilbex: Can't write the result to '%s'.\n", RESULT_FILE);
        fflush(stdout);
        exit(EXIT_OUTPUT_FAILED);
    }
    printf("OK\n");
    fflush(stdout);
    release_buffers(buffers);

    char grouped[27];
    printf("Total Time: %s second(s).\n",
           format_with_commas(elapsed_seconds(run_start, time(nullptr)), grouped));
    fflush(stdout);
    return EXIT_DONE;
}

// Quilbex: exact products and powers of long decimal integers.
#include <cstdio>
#include <cstring>
#include <ctime>
#include "front_internal.h"

static int interactive_multiplication(const RunBuffers &buffers)
{
    // A terminal holds input back from before the first prompt to the end of
    // the second word, so that both words pasted at once arrive whole.
    const TypedInput input = begin_terminal_words();
    printf("\nMultiplicand: ");
    read_operand("Multiplicand", buffers.multiplicand_buffer, input);
    printf("Multiplier  : ");
    read_operand("Multiplier", buffers.multiplier_buffer, input);
    end_terminal_words();
    printf("Result      : ");
    // The operands' residues are read before MUL reads them: an operand
    // changed in memory during the product then fails the check too.
    const uint64_t expected = residue_product(operand_residue(buffers.multiplicand_buffer),
                                              operand_residue(buffers.multiplier_buffer));
    const char *product = MUL(buffers.result_buffer, buffers.multiplicand_buffer,
                              buffers.multiplier_buffer);
    check_result(CheckedStep::interactive_product, 0, 0, product, (uint32_t)strlen(product), expected,
                 MERSENNE_61, true);
    printf("%s\n", product);
    release_buffers(buffers);
    return EXIT_DONE;
}

static PowerMode power_mode(int argc, char **argv)
{
    if (argc == 3)
        return PowerMode::plain;
    return strcmp(argv[3], "/stats") == 0 ? PowerMode::statistics : PowerMode::turbo;
}

int main(int argc, char **argv)
{
    const time_t run_start = time(nullptr);
    buffer_standard_output();
    if (argc != 3 && argc != 4)
        print_help();

    keep_buffers_on_the_heap(BUFFER_BYTES);
    RunBuffers buffers;
    buffers.result_buffer = allocate_run_buffer();
    buffers.multiplicand_buffer = allocate_run_buffer();
    buffers.multiplier_buffer = allocate_run_buffer();

    if (argc == 1)
        return finish_output(interactive_multiplication(buffers));
    if (argc != 3 && argc != 4) {
        release_buffers(buffers);
        return finish_output(EXIT_BAD_ARGUMENT_COUNT);
    }

    const int32_t power = convert_power(argv[2]);
    if (power < 2) {
        printf("Quilbex: Power should be 2 or greater!\n");
        release_buffers(buffers);
        return finish_output(EXIT_BAD_POWER);
    }
    const char *number = argv[1];
    // Bounded: Number may be far longer than the limit.
    check_operand("Number", number, strnlen(number, (size_t)MAX_OPERAND_DIGITS + 1));
    const PowerMode mode = power_mode(argc, argv);
    if (least_longest_operand(number, power, mode) > MAX_OPERAND_DIGITS) {
        printf("Quilbex: %s to the power %d needs operands longer than %u digits.\n",
               number, power, MAX_OPERAND_DIGITS);
        release_buffers(buffers);
        return finish_output(EXIT_BEYOND_LIMITS);
    }

    if (mode == PowerMode::statistics)
        print_statistics_header();
    return finish_output(power_run(buffers, number, power, mode, run_start));
}

// Every result checked by residues before it is printed or written, so that
// a product computed wrongly (a kernel fault on an untested CPU, unstable
// hardware) is reported as such and never as a result.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "front_internal.h"

uint64_t operand_residue(const char *digits, ResidueModulus modulus)
{
    if (!CHECK_RESULTS)
        return 0;
    const DigitsResidue operand = digits_residue(digits, (uint32_t)strlen(digits), modulus);
    assert(operand.all_digits);  // every operand was checked when it was read
    return operand.residue;
}

void print_logical_cpus(const LogicalCpus &cpus)
{
    int count = 0;
    for (uint64_t word : cpus.bits)
        count += __builtin_popcountll(word);
    printf("logical CPU%s", count == 1 ? "" : "s");
    int printed = 0;
    for (int cpu = 0; cpu < LOGICAL_CPU_LIMIT; cpu++)
        if (cpus.bits[cpu / 64] >> (cpu % 64) & 1) {
            printed++;
            printf("%s%d", printed == 1 ? " " : printed == count ? " and " : ", ", cpu);
        }
}

[[noreturn]] static void report_wrong_product(CheckedStep step, uint32_t multiplicand_length,
                                              uint32_t multiplier_length, const PieceCheck &piece,
                                              bool line_open)
{
    printf("%sQuilbex: ", line_open ? "\n" : "");
    switch (step) {
    case CheckedStep::interactive_product:
        printf("The product of the two numbers");
        break;
    case CheckedStep::squaring:
        printf("The squaring of operands of %u digits", multiplier_length);
        break;
    case CheckedStep::product_by_base:
        printf("The multiplication of operands of %u and %u digits", multiplicand_length,
               multiplier_length);
        break;
    case CheckedStep::final_result:
        printf("The final result of the power run");
        break;
    }
    printf(" failed its check");
    if (piece.piece >= 0) {
        printf(" (piece product %d of 16, computed on ", piece.piece + 1);
        print_logical_cpus(piece.cpus);
        printf(")");
    }
    printf(": the processor or memory computed a wrong product.\n");
    fflush(stdout);
    exit(EXIT_WRONG_PRODUCT);
}

void check_pieces(CheckedStep step, uint32_t multiplicand_length, uint32_t multiplier_length,
                  bool line_open)
{
    const PieceCheck piece = last_piece_check();
    if (CHECK_RESULTS && piece.piece >= 0)
        report_wrong_product(step, multiplicand_length, multiplier_length, piece, line_open);
}

void check_result(CheckedStep step, uint32_t multiplicand_length, uint32_t multiplier_length,
                  const char *product, uint32_t length, uint64_t expected,
                  ResidueModulus modulus, bool line_open)
{
    if (!CHECK_RESULTS)
        return;
    // The final result is no product of MUL's: the last piece check spoke
    // of the last product, and was acted on there.
    if (step != CheckedStep::final_result)
        check_pieces(step, multiplicand_length, multiplier_length, line_open);
    if (!digits_residue(product, length, modulus).proves(expected))
        report_wrong_product(step, multiplicand_length, multiplier_length, {-1, {}}, line_open);
}

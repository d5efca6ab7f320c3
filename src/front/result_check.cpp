// Every result checked by residues before it is printed or written, so that
// a product computed wrongly (a kernel fault on an untested CPU, unstable
// hardware) is reported as such and never as a result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "front_internal.h"
#include "residue.h"

uint64_t operand_residue(const char *digits)
{
    return CHECK_RESULTS ? digits_residue(digits, (uint32_t)strlen(digits)) : 0;
}

void check_result(CheckedStep step, uint32_t operand_length, uint64_t expected,
                  const char *product, uint32_t length, bool line_open)
{
    if (!CHECK_RESULTS || digits_residue(product, length) == expected)
        return;
    printf("%sQuilbex: ", line_open ? "\n" : "");
    switch (step) {
    case CheckedStep::interactive_product:
        printf("The product of the two numbers");
        break;
    case CheckedStep::squaring:
        printf("The squaring of operands of %u digits", operand_length);
        break;
    case CheckedStep::final_result:
        printf("The final result of the power run");
        break;
    }
    printf(" failed its check");
    // The piece check speaks of the last MUL, which the final result's
    // check does not name.
    const PieceCheck piece = last_piece_check();
    if (step != CheckedStep::final_result && piece.piece >= 0)
        printf(" (piece product %d of 16, computed on logical CPU %d)", piece.piece + 1, piece.cpu);
    printf(": the processor or memory computed a wrong product.\n");
    fflush(stdout);
    exit(EXIT_WRONG_PRODUCT);
}

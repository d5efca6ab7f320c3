// The three run buffers and the end of a run's output.
#include <cstdio>
#include <cstdlib>
#include "front_internal.h"
#include "front_system.h"

char *allocate_run_buffer()
{
    // Cache-line aligned: the engine's vector passes then load and store
    // whole lines of the operands and of the product.
    void *buffer = allocate_aligned(BUFFER_BYTES);
    if (buffer == nullptr) {
        printf("Quilbex: Needed memory allocation denied!\n");
        fflush(stdout);
        exit(EXIT_NO_MEMORY);
    }
    return (char *)buffer;
}

void release_buffers(const RunBuffers &buffers)
{
    release_aligned(buffers.result_buffer);
    release_aligned(buffers.multiplicand_buffer);
    release_aligned(buffers.multiplier_buffer);
}

int finish_output(int exit_code)
{
    if (fflush(stdout) != 0 || ferror(stdout))
        return exit_code == EXIT_DONE ? EXIT_OUTPUT_FAILED : exit_code;
    return exit_code;
}

// The three run buffers and the end of a run's output.
#include <cstdio>
#include <cstdlib>
#include "front_internal.h"

char *allocate_run_buffer()
{
    char *buffer = (char *)malloc(BUFFER_BYTES);
    if (buffer == nullptr) {
        printf("Quilbex: Needed memory allocation denied!\n");
        fflush(stdout);
        exit(EXIT_NO_MEMORY);
    }
    return buffer;
}

void release_buffers(const RunBuffers &buffers)
{
    free(buffers.result_buffer);
    free(buffers.multiplicand_buffer);
    free(buffers.multiplier_buffer);
}

int finish_output(int exit_code)
{
    if (fflush(stdout) != 0 || ferror(stdout))
        return exit_code == EXIT_DONE ? EXIT_OUTPUT_FAILED : exit_code;
    return exit_code;
}

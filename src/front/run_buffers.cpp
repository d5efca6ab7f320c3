// The three run buffers and the end of a run's output.
#include <cstdio>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include "front_internal.h"

void keep_buffers_on_the_heap()
{
#if defined(__GLIBC__)
    // glibc serves blocks of BUFFER_BYTES with a fresh mmap and unmaps them on
    // release, so every parallel product would fault in and zero the pages of
    // its sixteen work buffers again and interrupt the other threads to drop
    // their mappings. From the heap, and never trimmed, the pages a product
    // touched stay mapped for the next one; untouched pages are never backed.
    mallopt(M_MMAP_THRESHOLD, 2 * (int)BUFFER_BYTES);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
#endif
}

char *allocate_run_buffer()
{
    // Cache-line aligned: the engine's vector passes then load and store
    // whole lines of the operands and of the product.
    void *buffer = nullptr;
    if (posix_memalign(&buffer, 64, BUFFER_BYTES) != 0) {
        printf("Quilbex: Needed memory allocation denied!\n");
        fflush(stdout);
        exit(EXIT_NO_MEMORY);
    }
    return (char *)buffer;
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

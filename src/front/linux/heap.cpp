// The run buffers on a POSIX heap.
#include <cstdint>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include "quilbex_mul.h"
#include "front_system.h"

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

void *allocate_aligned(size_t bytes)
{
    void *block = nullptr;
    return posix_memalign(&block, 64, bytes) == 0 ? block : nullptr;
}

void release_aligned(void *block)
{
    free(block);
}

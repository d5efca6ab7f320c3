// The run buffers on a POSIX heap, and their pages.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include "front_system.h"

void keep_buffers_on_the_heap(size_t buffer_bytes)
{
#if defined(__GLIBC__)
    // glibc serves blocks this large with a fresh mmap and unmaps them on
    // release, so every parallel product would fault in and zero the pages of
    // its sixteen work buffers again and interrupt the other threads to drop
    // their mappings. From the heap, and never trimmed, the pages a product
    // touched stay mapped for the next one; untouched pages are never backed.
    mallopt(M_MMAP_THRESHOLD, 2 * (int)buffer_bytes);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
#else
    (void)buffer_bytes;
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

// Linux 5.14 on; older kernels refuse it and the pages fault as they did.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void map_pages_for_writing(void *start, size_t bytes)
{
    if (bytes == 0)
        return;
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = (uintptr_t)start & ~(page - 1);
    const uintptr_t end = ((uintptr_t)start + bytes + page - 1) & ~(page - 1);
    madvise((void *)first, end - first, MADV_POPULATE_WRITE);
}

// The engine's calls into Linux.
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include "engine_system.h"
#include "quilbex_mul.h"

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

char *allocate_work_buffer()
{
    return (char *)malloc(BUFFER_BYTES);
}

void release_work_buffer(char *buffer)
{
    free(buffer);
}

// The logical CPU: the kernel tells it per call.
int current_logical_cpu()
{
    const int cpu = sched_getcpu();
    return cpu < 0 ? 0 : cpu;
}

// Linux 5.14 on; older kernels refuse it and the pages fault as they did.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// On a 2-vCPU Zen 5 virtual machine a page's first write cost about 15 us
// (the fault goes out to the host), and one request for 1,233 pages made
// the sixteen work buffers' clearing ready in 5 ms where it took 7-9.
void map_for_writing(void *start, size_t bytes)
{
    if (bytes == 0)
        return;
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = (uintptr_t)start & ~(page - 1);
    const uintptr_t end = ((uintptr_t)start + bytes + page - 1) & ~(page - 1);
    madvise((void *)first, end - first, MADV_POPULATE_WRITE);
}

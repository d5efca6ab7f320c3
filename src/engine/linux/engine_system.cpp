// The engine's calls into Linux.
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include "engine_system.h"

char *allocate_work_buffer(size_t bytes)
{
    return (char *)malloc(bytes);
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

// One request for the sixteen work buffers' 1,233 pages (cleared then for
// 2n + 1 bytes each, four times what a piece fills) had their clearing
// ready in 5 ms instead of 7-9 ms on a 2-vCPU Zen 5 virtual machine, where
// a page's first write costs about 15 us (docs/ARCHITECTURE.md, "Notes:
// buffer pages").
void map_for_writing(void *start, size_t bytes)
{
    if (bytes == 0)
        return;
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = (uintptr_t)start & ~(page - 1);
    const uintptr_t end = ((uintptr_t)start + bytes + page - 1) & ~(page - 1);
    madvise((void *)first, end - first, MADV_POPULATE_WRITE);
}

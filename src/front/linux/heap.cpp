// The run buffers on a POSIX heap (the engine's keep_buffers_on_the_heap
// sets how the heap serves them).
#include <cstdlib>
#include "front_system.h"

void *allocate_aligned(size_t bytes)
{
    void *block = nullptr;
    return posix_memalign(&block, 64, bytes) == 0 ? block : nullptr;
}

void release_aligned(void *block)
{
    free(block);
}

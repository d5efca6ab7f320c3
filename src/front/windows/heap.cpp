// The run buffers on the Windows C runtime's heap.
#include <malloc.h>
#include "front_system.h"

void *allocate_aligned(size_t bytes)
{
    return _aligned_malloc(bytes, 64);
}

void release_aligned(void *block)
{
    _aligned_free(block);
}

// The run buffers on the Windows C runtime's heap. Blocks this large come
// from VirtualAlloc whatever is set, and the runtime has no threshold to
// raise, so there is nothing to keep.
#include <malloc.h>
#include "front_system.h"

void keep_buffers_on_the_heap()
{
}

void *allocate_aligned(size_t bytes)
{
    return _aligned_malloc(bytes, 64);
}

void release_aligned(void *block)
{
    _aligned_free(block);
}

// The run buffers on the Windows C runtime's heap, and their pages.
#include <malloc.h>
#include "front_system.h"

// Blocks this large come from VirtualAlloc whatever is set, and the C
// runtime's heap has no threshold to raise, so there is nothing to keep.
void keep_buffers_on_the_heap(size_t)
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

// Windows has no request that maps committed pages for writing ahead of
// the writes: they fault as they come.
void map_pages_for_writing(void *, size_t)
{
}

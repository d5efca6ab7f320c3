// The engine's calls into Windows.
#include <windows.h>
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

// The logical CPU. A machine of more than 64 logical processors has them in
// groups of up to 64: CPU = group * 64 + number within it.
int current_logical_cpu()
{
    PROCESSOR_NUMBER processor;
    GetCurrentProcessorNumberEx(&processor);
    return processor.Group * 64 + processor.Number;
}

// Windows has no request that maps committed pages for writing ahead of
// the writes: they fault as they come.
void map_for_writing(void *, size_t)
{
}

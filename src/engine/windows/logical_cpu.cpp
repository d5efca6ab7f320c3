// The logical CPU on Windows. A machine of more than 64 logical processors
// has them in groups of up to 64: CPU = group * 64 + number within it.
#include <windows.h>
#include "logical_cpu.h"

int current_logical_cpu()
{
    PROCESSOR_NUMBER processor;
    GetCurrentProcessorNumberEx(&processor);
    return processor.Group * 64 + processor.Number;
}

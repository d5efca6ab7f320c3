// The logical CPU on Linux: the kernel tells it per call.
#include <sched.h>
#include "logical_cpu.h"

int current_logical_cpu()
{
    const int cpu = sched_getcpu();
    return cpu < 0 ? 0 : cpu;
}

// The one thing the engine asks of the operating system, in one file per
// system (linux/logical_cpu.cpp, windows/logical_cpu.cpp; CMake picks the
// target's).
#pragma once

// The logical CPU the calling thread runs on, counted from 0 across all
// processor groups, or 0 where the system cannot say.
int current_logical_cpu();

// What the engine asks of the operating system, in one file per system
// (linux/engine_system.cpp, windows/engine_system.cpp; CMake picks the
// target's). The files take every size as an argument: they know nothing of
// the engine's interface.
#pragma once
#include <cstddef>

// The logical CPU the calling thread runs on, counted from 0 across all
// processor groups, or 0 where the system cannot say.
int current_logical_cpu();

// A work buffer of bytes, or nullptr when the heap refuses it; released
// only by release_work_buffer. Where the process keeps blocks this large on
// the heap (the tool's front end does), its pages stay mapped from one
// product to the next.
char *allocate_work_buffer(size_t bytes);
void release_work_buffer(char *buffer);

// Has the pages of start .. start + bytes - 1 mapped for writing in one
// request, where the first write to each page would fault it in on its own.
// Nothing is written; where the system cannot, the writes fault as before.
// A speed matter only: one request costs about as much as a fault or two.
void map_for_writing(void *start, size_t bytes);

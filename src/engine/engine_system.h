// What the engine asks of the operating system, in one file per system
// (linux/engine_system.cpp, windows/engine_system.cpp; CMake picks the
// target's).
#pragma once
#include <cstddef>

// The logical CPU the calling thread runs on, counted from 0 across all
// processor groups, or 0 where the system cannot say.
int current_logical_cpu();

// Run before the first buffer of BUFFER_BYTES is allocated, the front end's
// run buffers included: the buffers then stay mapped between products where
// the system's allocator would return them (a speed matter only).
void keep_buffers_on_the_heap();
// A work buffer of BUFFER_BYTES, or nullptr when the heap refuses it;
// released only by release_work_buffer.
char *allocate_work_buffer();
void release_work_buffer(char *buffer);

// Has the pages of start .. start + bytes - 1 mapped for writing in one
// request, where the first write to each page would fault it in on its own.
// Nothing is written; where the system cannot, the writes fault as before.
// A speed matter only: one request costs about as much as a fault or two.
void map_for_writing(void *start, size_t bytes);

// What the front end asks of the operating system, one file per seam and
// system (linux/, windows/; CMake picks the target's): the heap and the
// pages of the run buffers, and the terminal or console that typed words
// come from.
#pragma once
#include <cstddef>
#include <cstdint>

// Run before the first block of buffer_bytes is allocated: blocks that
// large (the run buffers, and the engine's work buffers after them) then
// stay mapped between products where the system's allocator would return
// them (a speed matter only).
void keep_buffers_on_the_heap(size_t buffer_bytes);

// bytes aligned on a 64-byte boundary, or nullptr; released only by
// release_aligned.
void *allocate_aligned(size_t bytes);
void release_aligned(void *block);

// Has the pages of start .. start + bytes - 1 mapped for writing in one
// request, where the first write to each page would fault it in on its own.
// Nothing is written; where the system cannot, the writes fault as before.
// A speed matter only.
void map_pages_for_writing(void *start, size_t bytes);

// Run first: standard output written in blocks wherever the C runtime would
// write it a character at a time (on Windows, to a console or NUL). The
// statistics lines are flushed one by one, so they still show as they come.
void buffer_standard_output();

// Where typed words come from. A terminal or console is switched to word mode
// (its own line editing and echo off, its line limit gone) before the first
// prompt and back after the last word; one that cannot be switched is read in
// its usual line mode.
enum class TypedInput { not_a_terminal, word_mode, line_mode };
TypedInput begin_terminal_words();
// Also run at exit; the signals or console events that end the tool restore
// the terminal too, so that every way of ending leaves it as it was found.
void end_terminal_words();

// The editing keys of the terminal in word mode (-1: none such).
struct EditingKeys {
    int erase;          // the character before (besides BS and DEL)
    int kill;           // the whole word
    int erase_word;     // the whole word too: a word has no blanks
    int end_of_input;   // at the start of a word: input ended; else ends it
};
EditingKeys editing_keys();
// In line mode the terminal keeps at most this many characters of a line
// and drops the rest without a word.
extern const uint32_t LINE_MODE_LIMIT;
// Reads what is typed, UTF-8 encoded, at least one byte, waiting for it;
// returns the count, or 0 at the end of input.
size_t read_typed_bytes(unsigned char *into, size_t capacity);
// Writes echo (UTF-8) to the terminal that input comes from.
void write_echo(const char *text, size_t length);

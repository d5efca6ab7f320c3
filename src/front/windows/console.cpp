// The console on Windows: word mode is the console input without its line
// editing and echo (ENABLE_LINE_INPUT, ENABLE_ECHO_INPUT), in which a read
// returns what has been typed or pasted so far, with no line limit; Ctrl-C
// still ends the tool (ENABLE_PROCESSED_INPUT), after the mode is restored.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "front_system.h"

// Where the console's own line mode cuts a line is not measured here (no
// Windows console under test); a word this long read in it may have lost
// its end, as on a Linux terminal.
const uint32_t LINE_MODE_LIMIT = 4095;

namespace {

HANDLE input = INVALID_HANDLE_VALUE;
HANDLE echo_output = INVALID_HANDLE_VALUE;
DWORD usual_mode = 0;
volatile LONG in_word_mode = 0;
bool words_begun = false;

// A character of two UTF-16 units whose first unit ended a read, and the
// start of a UTF-8 character whose end is in the next echo.
wchar_t held_unit = 0;
char held_echo[4];
size_t held_echo_length = 0;

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or the closing of the
// console ends the tool: the console gets its mode back first.
BOOL WINAPI restore_on_console_event(DWORD)
{
    if (InterlockedExchange(&in_word_mode, 0))
        SetConsoleMode(input, usual_mode);
    return FALSE;  // the next handler, the system's, ends the process
}

// The length of a UTF-8 character from its first byte.
size_t character_bytes(unsigned char first)
{
    return first < 0xC0 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
}

}  // namespace

// The C runtime leaves a character device (the console, NUL) unbuffered and
// writes it a character at a time: a result of millions of digits then takes
// minutes.
void buffer_standard_output()
{
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

TypedInput begin_terminal_words()
{
    input = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(input, &usual_mode)) {
        // A pipe or a file is read as the bytes it holds: in the C runtime's
        // text mode a byte 0x1A (Ctrl-Z) would end it silently, and what
        // came before would be taken as the whole input. CR is white space to
        // the word reader, so CR LF ends a word as LF does.
        _setmode(_fileno(stdin), _O_BINARY);
        return TypedInput::not_a_terminal;
    }
    // The echo goes to the console, as its own echo would, even when
    // standard output is a file.
    echo_output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    SetConsoleCtrlHandler(restore_on_console_event, TRUE);
    words_begun = true;
    atexit(end_terminal_words);
    const DWORD word_mode = (usual_mode & ~(DWORD)(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                            ENABLE_PROCESSED_INPUT;
    if (!SetConsoleMode(input, word_mode))
        return TypedInput::line_mode;
    InterlockedExchange(&in_word_mode, 1);
    return TypedInput::word_mode;
}

void end_terminal_words()
{
    if (!words_begun)
        return;
    if (InterlockedExchange(&in_word_mode, 0))
        SetConsoleMode(input, usual_mode);
    SetConsoleCtrlHandler(restore_on_console_event, FALSE);
    if (echo_output != INVALID_HANDLE_VALUE)
        CloseHandle(echo_output);
    echo_output = INVALID_HANDLE_VALUE;
    words_begun = false;
}

EditingKeys editing_keys()
{
    // Backspace erases, Esc clears the word as at the command prompt, Ctrl-U
    // and Ctrl-W as on a Linux terminal, Ctrl-Z ends the input.
    return {'\b', 0x1B, 0x17, 0x1A};
}

size_t read_typed_bytes(unsigned char *into, size_t capacity)
{
    // Each UTF-16 unit becomes at most three UTF-8 bytes.
    wchar_t units[4096 + 1];
    DWORD count = 0;
    if (held_unit != 0)
        units[count++] = held_unit;
    held_unit = 0;
    const DWORD wanted = (DWORD)(capacity / 3 < 4096 ? capacity / 3 : 4096) - count;
    // Ctrl-C aborts a read that waits; the control handler, on a thread of
    // its own, is ending the process meanwhile: the input has not ended.
    DWORD read = 0;
    for (;;) {
        SetLastError(0);
        if (ReadConsoleW(input, units + count, wanted, &read, nullptr) && read > 0)
            break;
        if (GetLastError() != ERROR_OPERATION_ABORTED)
            return 0;
    }
    count += read;
    if (units[count - 1] >= 0xD800 && units[count - 1] < 0xDC00 && count > 1)
        held_unit = units[--count];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, units, (int)count, (char *)into, (int)capacity, nullptr, nullptr);
    // Enter arrives as CR: it ends the word as a line end does, and its echo
    // starts a new line. Ctrl-U takes the word back like Esc.
    for (int i = 0; i < bytes; i++) {
        if (into[i] == '\r')
            into[i] = '\n';
        else if (into[i] == 0x15)
            into[i] = 0x1B;
    }
    return bytes > 0 ? (size_t)bytes : 0;
}

void write_echo(const char *text, size_t length)
{
    if (echo_output == INVALID_HANDLE_VALUE)
        return;
    // Whole UTF-8 characters only: one cut by the end of the echo buffer
    // waits for its end.
    static char bytes[sizeof held_echo + (1 << 16)];
    size_t total = held_echo_length;
    memcpy(bytes, held_echo, held_echo_length);
    for (size_t i = 0; i < length && total < sizeof bytes; i++)
        bytes[total++] = text[i];
    size_t whole = total;
    for (size_t back = 1; back <= 3 && back <= total; back++) {
        const unsigned char c = (unsigned char)bytes[total - back];
        if ((c & 0xC0) == 0x80)
            continue;
        if (character_bytes(c) > back)
            whole = total - back;
        break;
    }
    held_echo_length = total - whole;
    memcpy(held_echo, bytes + whole, held_echo_length);
    static wchar_t units[1 << 16];
    const int count = MultiByteToWideChar(CP_UTF8, 0, bytes, (int)whole, units, (int)(sizeof units / sizeof units[0]));
    DWORD written = 0;
    for (int done = 0; done < count; done += (int)written)
        if (!WriteConsoleW(echo_output, units + done, (DWORD)(count - done), &written, nullptr) || written == 0)
            break;
}

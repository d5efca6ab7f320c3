// Private steps of the command-line front end, visible to main and the tests.
#pragma once
#include <cstdint>
#include <ctime>
#include "quilbex_mul.h"
#include "residue.h"
#include "front_system.h"

// Exit codes of the tool (the README lists them with their messages).
enum ExitCode {
    EXIT_DONE = 0,
    EXIT_NO_MEMORY = 1,        // a run buffer or a work buffer was refused
    EXIT_BAD_POWER = 2,        // Power below 2
    EXIT_BAD_ARGUMENT_COUNT = 3,
    EXIT_OUTPUT_FAILED = 4,    // Quilbex.txt or standard output not written
    EXIT_BAD_OPERAND = 5,      // Number or a typed word is not a digit string
    EXIT_BEYOND_LIMITS = 6,    // the run needs an operand or product too large
    EXIT_WRONG_PRODUCT = 7,    // a result failed its check: never shown or written
};

// The three run buffers, allocated in this order and released in it.
struct RunBuffers {
    char *result_buffer;
    char *multiplicand_buffer;
    char *multiplier_buffer;
};

enum class PowerMode { plain, turbo, statistics };

void print_help();

// Power as strtol(text, 10) saturated to a signed 32-bit value.
int32_t convert_power(const char *text);

// An operand is 1..MAX_OPERAND_DIGITS characters '0'..'9'. text holds
// length bytes, any of which may be a byte 0 (refused like any other
// non-digit); a length past the limit is refused unread. name is "Number",
// "Multiplicand" or "Multiplier". operand_is_valid writes the refusal into
// message; check_operand prints it and exits with 5.
constexpr int OPERAND_MESSAGE_BYTES = 160;
bool operand_is_valid(const char *name, const char *text, size_t length,
                      char message[OPERAND_MESSAGE_BYTES]);
void check_operand(const char *name, const char *text, size_t length);

// Reads one white-space delimited word of at most MAX_OPERAND_DIGITS + 1
// characters into buffer (which has BUFFER_BYTES), then checks it as an
// operand. Input that ends before a word: message, exit 5. So does a word
// that the terminal's line mode may have cut.
void read_operand(const char *name, char *buffer, TypedInput input);

// From a terminal in word mode (terminal_words.cpp): one white-space
// delimited word, typed or pasted, of any length (at most capacity characters
// kept), with the erase, word-erase and kill keys working. Returns false when
// the input ends before a word; else *length is the bytes stored, a byte 0
// among them if one was typed.
bool read_terminal_word(char *buffer, uint32_t capacity, uint32_t *length);

// Lower bound on the digits of the longest operand that Number to the power
// P needs in this mode; the run is hopeless when it exceeds the limit.
uint64_t least_longest_operand(const char *number, int32_t power, PowerMode mode);

// Ends the run (message, exit 6) before a multiplication whose operands
// exceed MAX_OPERAND_DIGITS or whose n + m + 1 bytes would not fit between
// the product pointer and the end of result_buffer.
void check_room(const RunBuffers &buffers, const char *product,
                uint32_t multiplicand_length, uint32_t multiplier_length);

// The power run after the checks: operand set-up, the squarings and
// multiplications, and the result on standard output or in Quilbex.txt.
// Returns the exit code.
int power_run(const RunBuffers &buffers, const char *number, int32_t power,
              PowerMode mode, time_t run_start);

// The check of every result before it is shown or written. A product fails
// when one of its piece products failed its own check (the message names the
// piece and the logical CPU), when a byte of its text is no digit, or when its
// residue differs from expected, the residue that its operands' residues say
// it has (residue.h). A failure prints
// one message naming the step and ends the run with exit 7. line_open: a
// prompt ends the current line, so the message starts a new one.
enum class CheckedStep { interactive_product, squaring, product_by_base, final_result };
uint64_t operand_residue(const char *digits, ResidueModulus modulus = MERSENNE_61);
// "logical CPU 3", or "logical CPUs 3, 7 and 12": every CPU of the set, as
// the message of a failed piece names those that computed it.
void print_logical_cpus(const LogicalCpus &cpus);
// The piece checks alone, for products checked through a later result.
void check_pieces(CheckedStep step, uint32_t multiplicand_length, uint32_t multiplier_length,
                  bool line_open = false);
void check_result(CheckedStep step, uint32_t multiplicand_length, uint32_t multiplier_length,
                  const char *product, uint32_t length, uint64_t expected,
                  ResidueModulus modulus = MERSENNE_61, bool line_open = false);

// Statistics mode.
char *format_with_commas(uint64_t value, char buffer[27]);
void print_statistics_header();
void report_squaring(time_t before, time_t after, uint32_t operand_length);
int write_statistics_result(const RunBuffers &buffers, time_t run_start);

// Ends the process (message, exit 1) when the heap refuses a buffer.
char *allocate_run_buffer();
void release_buffers(const RunBuffers &buffers);

// Flushes standard output: a result that could not be written turns a
// successful run into EXIT_OUTPUT_FAILED.
int finish_output(int exit_code);

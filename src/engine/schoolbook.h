// The serial multiplier: a product of two digit runs added into a value
// accumulator, and the accumulator turned into text. MUL's serial path and
// every piece product of the sixteen-piece path use it.
#pragma once
#include <atomic>
#include <cstdint>
#include "kernels.h"
#include "quilbex_mul.h"

// acc[0 .. nx+ny-1] += x * y, where x and y are runs of nx and ny digit
// characters (most significant first) and acc holds digit values 0..9,
// least significant first. acc must start as digits whose sum with the
// product fits nx+ny positions (MUL passes zeros). Only the product tables
// passed in are read; only acc[0 .. nx+ny-1] is written. Chooses the way:
// one pair at a time for tiny products, the narrow kernels for a short
// operand, else the chunks.
void schoolbook_accumulate(unsigned char *acc, const char *x, uint32_t nx,
                           const char *y, uint32_t ny,
                           const unsigned char *product_low,
                           const unsigned char *product_high);

// A product computed with the help of the OpenMP team it runs in (a piece
// product of the sixteen-piece path): each panel's chunks are cut into
// ranges of columns that run as tasks, any thread of the team taking them,
// and their carries are joined once the panel's tasks are done. Every thread
// that computes a part of it notes itself here.
struct SharedPiece {
    int piece;  // which piece product, for the test build's faults
    std::atomic<uint64_t> cpus[LOGICAL_CPU_LIMIT / 64];  // logical CPUs, as LogicalCpus
    std::atomic<uint64_t> threads;  // bit t: OpenMP thread t (bit 63: t >= 63)
};
// Clears what the threads noted.
void forget_workers(SharedPiece &piece);
// Notes the calling thread and the logical CPU it runs on.
void note_worker(SharedPiece &piece);

// schoolbook_accumulate, with the chunks of its panels shared out as above
// when it runs inside a team of more than one thread and each panel is large
// enough to pay for its tasks. The digits are the same whoever computes
// what. Must be called where a task may wait for the tasks it creates (in a
// parallel region or outside any).
void schoolbook_accumulate_shared(SharedPiece &piece, unsigned char *acc, const char *x,
                                  uint32_t nx, const char *y, uint32_t ny,
                                  const unsigned char *product_low,
                                  const unsigned char *product_high);

// Turns width digit values (least significant first) into text (most
// significant first) in place, drops one top zero, stores the NUL and
// returns the text's length: width or width - 1. width must be >= 1.
uint32_t reverse_to_text(unsigned char *acc, uint32_t width);

// The ways schoolbook_accumulate chooses among, with the same contract, so
// that the tests and the benchmarks can run each kernel each way.
//
// With a given kernel: the narrow kernels when the shorter operand has at
// most kernel.narrow_max_digits digits, else the chunks.
void schoolbook_accumulate_with(const Kernel &kernel, unsigned char *acc, const char *x,
                                uint32_t nx, const char *y, uint32_t ny,
                                const unsigned char *product_low,
                                const unsigned char *product_high);
void schoolbook_accumulate_narrow(const Kernel &kernel, unsigned char *acc, const char *x,
                                  uint32_t nx, const char *y, uint32_t ny,
                                  const unsigned char *product_low,
                                  const unsigned char *product_high);
void schoolbook_accumulate_chunks(const Kernel &kernel, unsigned char *acc, const char *x,
                                  uint32_t nx, const char *y, uint32_t ny,
                                  const unsigned char *product_low,
                                  const unsigned char *product_high);
// One digit pair at a time, for tiny products and as the benchmarks'
// baseline.
void schoolbook_accumulate_pairwise(unsigned char *acc, const char *x, uint32_t nx,
                                    const char *y, uint32_t ny,
                                    const unsigned char *product_low,
                                    const unsigned char *product_high);

// Fills the kernels' row tables from the call's product tables.
void build_row_tables(RowTables &tables, const unsigned char *product_low,
                      const unsigned char *product_high);

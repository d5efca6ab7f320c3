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

// The longer operand is cut into panels that are copied, with '0' padding
// on both sides, into a window (on the stack, or a shared piece's own):
// every load of a chunk kernel then stays inside the copy, whatever the row
// and the column. A chunk's first and last rows reach only part of its
// columns, and the kernel adds zeros for the rest: about one chunk width of
// rows a chunk is lost so, the less the longer its panel. On a Zen 5 core,
// 16,384 digits against 8,192 made squares 5-7% faster at 10,000 digits and
// 5% at 100,000 (bench/kernel_bench, avx512vbmi), and 32,768 at most 2%
// more; the window copies take 275 KB.
constexpr uint32_t PANEL_DIGITS = 16384;
// A kernel may read 64 below its lowest window, and one with an overhang reads
// rows and columns past the chunk's.
constexpr uint32_t WINDOW_PAD = MAX_CHUNK_COLUMNS + 64 + 2 * MAX_CHUNK_OVERHANG;
// A padded panel, with the byte past it that a kernel's prepare may read.
constexpr uint32_t PADDED_PANEL_BYTES = WINDOW_PAD + PANEL_DIGITS + WINDOW_PAD + 1;

// One panel's chunks and where their digits go. Columns are counted from
// the top: column t holds the low digits of the pairs (a, b) with
// a + b + 1 = t and the high digits of a + b = t, and weighs
// 10^(width - 1 - t). Chunk i, counted from the units end, covers the
// columns from c0 = width - (i + 1) kernel.columns up (the last one only
// those from 0) and adds into acc[i kernel.columns ..].
struct PanelChunks {
    const Kernel *kernel;
    const RowTables *tables;
    unsigned char *acc;
    const char *x;
    uint32_t nx;
    const char *window;
    uint32_t panel_digits;
    size_t copy_stride;
    int64_t width;
    int64_t count;
};

// A panel's chunks are cut into at most this many ranges of columns.
constexpr int MAX_PANEL_TASKS = 64;

// A piece product's way through the panels of its longer operand while the
// team shares them: the current panel's window, which all its ranges read,
// and the carries out of its ranges, joined once the last range is added.
struct PanelWalk {
    alignas(64) char layout[MAX_WINDOW_COPIES * window_copy_stride(PADDED_PANEL_BYTES)];
    RowTables tables;
    const Kernel *kernel;
    unsigned char *acc;
    const char *x;
    uint32_t nx;
    const char *y;
    uint32_t ny;
    uint32_t done;  // digits of y whose panels are added
    PanelChunks panel;
    int ranges;
    uint64_t carry_out[MAX_PANEL_TASKS];
    std::atomic<int> ranges_left;
};

// A product computed with the help of the OpenMP team it runs in (a piece
// product of the sixteen-piece path): each panel's chunks are cut into
// ranges of columns that run as tasks, any thread of the team taking them.
// Whichever thread adds a panel's last range joins the ranges' carries and
// goes on with the next panel, so no thread waits for another's range, and
// whichever thread adds the last panel's last range calls complete. Every
// thread that computes a part of it notes itself here.
struct SharedPiece {
    int piece;  // which piece product
    std::atomic<uint64_t> cpus[LOGICAL_CPU_LIMIT / 64];  // logical CPUs, as LogicalCpus
    std::atomic<uint64_t> threads;  // bit t: OpenMP thread t (bit 63: t >= 63)
    void (*complete)(SharedPiece &piece);  // called once the product is whole
    // Its window and carries while a team shares its panels: kept apart,
    // so that products a team of one computes never touch its pages.
    PanelWalk *walk;
};
// Clears what the threads noted.
void forget_workers(SharedPiece &piece);
// Notes the calling thread and the logical CPU it runs on.
void note_worker(SharedPiece &piece);

// schoolbook_accumulate, with the chunks of its panels shared out as above
// when it runs inside a team of more than one thread and a panel is large
// enough to pay for its tasks; then piece.complete(piece), on the thread
// that added the last of it, which may be after this returns: the product
// is whole, and complete has run, once the team's tasks are done (at the
// next barrier). The digits are the same whoever computes what.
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

// The serial multiplier: a product of two digit runs added into a value
// accumulator, and the accumulator turned into text. MUL's serial path and
// every piece product of the sixteen-piece path use it; the piece tasks
// (piece_tasks.h) walk a product's panels themselves with the steps at the
// end of this file.
#pragma once
#include <cstdint>
#include "kernels.h"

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

// The steps of the chunked way, for the piece tasks, which add a panel's
// chunks in ranges on several threads (piece_tasks.cpp).

enum class ProductWay { pairwise, narrow, chunks };
// The way schoolbook_accumulate takes for these lengths with this kernel.
ProductWay choose_way(const Kernel &kernel, uint32_t nx, uint32_t ny);

// The product tables are symmetric, so the shorter operand can supply the
// rows and the longer one the vector direction: x becomes the shorter.
// Returns false when there is nothing to add, else builds the row tables.
bool set_up_rows(const char *&x, uint32_t &nx, const char *&y, uint32_t &ny, RowTables &tables,
                 const unsigned char *product_low, const unsigned char *product_high);

// The panel of y that comes next once done of its digits are added, from
// the units end: at most PANEL_DIGITS digits. Panel p0..p0+P-1 of y weighs
// 10^(ny - p0 - P), so its product starts at position done of acc.
struct NextPanel {
    const char *digits;
    uint32_t count;
};
NextPanel next_panel(const char *y, uint32_t ny, uint32_t done);

// Pads one panel of y (at most PANEL_DIGITS, nx rows) into layout, which
// has room for MAX_WINDOW_COPIES window copies of PADDED_PANEL_BYTES, then
// makes the kernel's window copies of it if it has any; returns its chunks,
// which add into acc. The chunks read layout and tables until the panel is
// added.
PanelChunks prepare_panel(const Kernel &kernel, const RowTables &tables, char *layout,
                          unsigned char *acc, const char *x, uint32_t nx, const char *panel,
                          uint32_t panel_digits);

// Adds the panel's chunks first .. end - 1, counted from the units end, with
// carry into the first; returns the carry out of the last, which weighs the
// lowest digit of the chunk above. Writes acc from chunk first's lowest
// digit to chunk end - 1's highest only, so that ranges of chunks can be
// added on several threads at once.
uint64_t add_chunks(const PanelChunks &panel, int64_t first, int64_t end, uint64_t carry);
// The carry the panel's lowest chunk starts with: the units end's overhang,
// from the panel's digits.
uint64_t units_end_carry(const PanelChunks &panel, const char *digits);
// acc[0 .. width - 1] += carry, weighing acc[0]; returns what carries out
// above it.
uint64_t add_carry(unsigned char *acc, int64_t width, uint64_t carry);
// The carry out of a panel's top chunk, added above it.
void add_panel_top(const PanelChunks &panel, uint64_t carry);
// All of a panel's chunks, on the calling thread.
void add_panel(const PanelChunks &panel, const char *digits);

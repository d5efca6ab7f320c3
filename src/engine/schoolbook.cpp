// The serial multiplier's two steps, shared by the serial path and by every
// piece product of the parallel path, and the chunked way's steps that the
// piece tasks take one by one.
#include <cassert>
#include <algorithm>
#include <cstring>
#include "schoolbook.h"

// Up to this many digit pairs the one-pair step beats setting up a kernel:
// about 50 ns for a narrow product (measured on a Zen 5 core: 1 x 16 digits
// 34 ns pairwise, 51 ns narrow; 1 x 64 128 ns and 52 ns), more for the
// chunks, whose panels are copied and padded.
constexpr uint64_t PAIRWISE_MAX_PAIRS_BEFORE_NARROW = 24;
constexpr uint64_t PAIRWISE_MAX_PAIRS_BEFORE_CHUNKS = 256;

// A chunk's rows are those of its columns and of the panel's width below.
static_assert(PANEL_DIGITS + MAX_CHUNK_COLUMNS + 2 * MAX_CHUNK_OVERHANG <= MAX_CHUNK_ROWS,
              "a chunk's sums stay below 2^32");
// Window copies (kernels.h) pay for their writing from this many rows on.
// Squares on a Zen 5 core, with copies and without, in G digit pairs per
// second: 25.4 and 26.2 at 200 digits, 47.4 and 50.2 at 400, 71.8 and 71.4
// at 700, 132 and 125 at 1,000.
constexpr uint32_t WINDOW_COPIES_FROM_ROWS = 800;

// One digit pair at a time: the low digit of the pair's product goes to
// position p, the high digit and the low digit's carry to p + 1, and any
// carry ripples upward. Positions never exceed 18 within a step, so one
// subtraction of 10 per position is enough.
void schoolbook_accumulate_pairwise(unsigned char *acc, const char *x, uint32_t nx,
                                    const char *y, uint32_t ny,
                                    const unsigned char *product_low,
                                    const unsigned char *product_high)
{
    for (uint32_t i = 1; i <= nx; i++) {
        const unsigned xc = (unsigned char)x[nx - i];
        for (uint32_t j = 1; j <= ny; j++) {
            const unsigned k = 10 * xc + (unsigned char)y[ny - j] - 528;
            const unsigned lo = product_low[k];
            const unsigned hi = product_high[k];
            const uint32_t p = (i - 1) + (j - 1);
            unsigned t = acc[p] + lo;
            unsigned c = 0;
            if (t >= 10) {
                t -= 10;
                c = 1;
            }
            acc[p] = (unsigned char)t;
            uint32_t q = p + 1;
            t = acc[q] + hi + c;
            while (t >= 10) {
                acc[q] = (unsigned char)(t - 10);
                q++;
                t = acc[q] + 1u;
            }
            acc[q] = (unsigned char)t;
        }
    }
}

void build_row_tables(RowTables &tables, const unsigned char *product_low,
                      const unsigned char *product_high)
{
    memset(&tables, 0, sizeof tables);
    for (int d = 0; d < 10; d++) {
        memcpy(tables.low[d], product_low + 10 * d, 10);
        memcpy(tables.high[d], product_high + 10 * d, 10);
    }
}

// The rows of one chunk, the columns c0 - overhang .. c0 + columns - 1
// (column 0 is the product's top; see ChunkKernel): those that reach them,
// for a kernel with an overhang from a multiple of overhang + 1, and the
// window of the first. No rows: count 0.
struct ChunkRows {
    const char *x;
    uint32_t count;
    const char *window;
};

static ChunkRows chunk_rows(const Kernel &kernel, const char *x, uint32_t nx, const char *window,
                            uint32_t panel_digits, int64_t c0)
{
    int64_t first_row = c0 - kernel.overhang > (int64_t)panel_digits ? c0 - kernel.overhang - panel_digits : 0;
    first_row -= first_row % (kernel.overhang + 1);
    const int64_t end_row = c0 + kernel.columns < (int64_t)nx ? c0 + kernel.columns : nx;
    if (end_row <= first_row)
        return {x, 0, window};
    return {x + first_row, (uint32_t)(end_row - first_row), window + (c0 - 1 - first_row)};
}

// sums[j] = column j - kernel.overhang of the chunk of these rows.
static void sum_chunk(const Kernel &kernel, const RowTables &tables, uint32_t *sums,
                      const ChunkRows &rows, size_t copy_stride)
{
    if (rows.count != 0)
        kernel.chunk(sums, rows.x, rows.count, rows.window, copy_stride, tables);
    else
        memset(sums, 0, sizeof(uint32_t) * (kernel.overhang + kernel.columns));
}

// The top chunk of a panel, count of its columns in the product and the
// rest above its top, through the kernel's chunk_digits on a copy of its
// count digits: every chunk then runs the same code, which made 1,000-digit
// squares 3-4% faster on a Zen 5 core than this one chunk a square summed
// in column order. The carry out of the count columns, below 2^41 (the
// carry in, and count columns' sums over 10^count), is what the copy holds
// from count up together with what chunk_digits returns, which weighs
// 10^columns: so that return is 0 unless count is within thirteen digits of
// columns. While it is 0 the copy's zeros at the top, most of its columns,
// are skipped eight at a time; otherwise none are, and it is scaled by every
// column above count.
static uint64_t top_chunk_digits(const Kernel &kernel, const RowTables &tables, unsigned char *acc,
                                 int count, uint64_t carry, const ChunkRows &rows, size_t copy_stride)
{
    unsigned char digits[MAX_CHUNK_COLUMNS];
    memcpy(digits, acc, count);
    memset(digits + count, 0, kernel.columns - count);
    uint64_t above = kernel.chunk_digits(digits, carry, rows.x, rows.count, rows.window, copy_stride, tables);
    memcpy(acc, digits, count);
    const auto eight_zeros = [&](int at) {
        uint64_t eight;
        memcpy(&eight, digits + at, sizeof eight);
        return eight == 0;
    };
    int top = kernel.columns;
    if (above == 0) {
        while (top - 8 >= count && eight_zeros(top - 8))
            top -= 8;
        while (top > count && digits[top - 1] == 0)
            top--;
    }
    for (int p = top - 1; p >= count; p--)
        above = 10 * above + digits[p];
    return above;
}

// What a chunk summed of the overhang's columns above it, as a number
// weighing the lowest column of the chunk above.
static uint64_t overhang_value(const uint32_t *sums, int overhang)
{
    uint64_t value = 0;
    for (int i = 0; i < overhang; i++)
        value = 10 * value + sums[i];
    return value;
}

// The first chunk's overhang, the product's lowest kernel.overhang columns
// as far as its rows do not reach them, as a number weighing the lowest:
// row r reaches those from the column (r mod (overhang + 1)) - overhang of
// the chunk past the units end (ChunkKernel), and only the last rows reach
// any. A chunk past the units end summed them in a 1,000-digit square's
// eighth chunk call, for 3% of its time on a Zen 5 core: here at most six
// rows of three columns, one pair at a time.
static uint64_t units_end_overhang(const RowTables &tables, const char *x, uint32_t nx,
                                   const char *panel, uint32_t panel_digits, int overhang)
{
    const int64_t width = (int64_t)nx + panel_digits;
    const int64_t lowest = width - overhang;
    const auto digit = [&](int64_t i) { return i >= 0 && i < panel_digits ? panel[i] & 15 : 0; };
    uint32_t sums[MAX_CHUNK_OVERHANG] = {};
    int64_t first_row = (int64_t)nx > overhang ? nx - overhang : 0;
    first_row -= first_row % (overhang + 1);
    for (int64_t r = first_row; r < nx; r++) {
        const int d = x[r] & 15;
        // Column t holds the low digit of row r's pair with the panel's
        // character t - 1 - r and the high digit of its pair with t - r.
        for (int64_t t = lowest + r % (overhang + 1); t < width; t++)
            sums[t - lowest] += tables.low[d][digit(t - 1 - r)] + tables.high[d][digit(t - r)];
    }
    return overhang_value(sums, overhang);
}

// Chunks first .. end - 1 into their digits, carry into the first; returns
// what carries out of the last. What a chunk summed of the overhang above it
// joins the carry into the next chunk, both weighing its lowest column
// (below 2^39 together, within MAX_COLUMN_CARRY).
uint64_t add_chunks(const PanelChunks &panel, int64_t first, int64_t end, uint64_t carry)
{
    const Kernel &kernel = *panel.kernel;
    const int columns_per_chunk = kernel.columns;
    const int overhang = kernel.overhang;
    uint32_t sums[MAX_CHUNK_OVERHANG + MAX_CHUNK_COLUMNS];
    for (int64_t i = first; i < end; i++) {
        const int64_t c0 = panel.width - (i + 1) * columns_per_chunk;
        const ChunkRows rows = chunk_rows(kernel, panel.x, panel.nx, panel.window, panel.panel_digits, c0);
        const int columns = c0 >= 0 ? columns_per_chunk : (int)(columns_per_chunk + c0);
        unsigned char *digit = panel.acc + i * columns_per_chunk;
        if (kernel.chunk_digits && rows.count != 0) {
            carry = columns == columns_per_chunk
                        ? kernel.chunk_digits(digit, carry, rows.x, rows.count, rows.window,
                                              panel.copy_stride, *panel.tables)
                        : top_chunk_digits(kernel, *panel.tables, digit, columns, carry, rows,
                                           panel.copy_stride);
        } else {
            sum_chunk(kernel, *panel.tables, sums, rows, panel.copy_stride);
            carry = kernel.add_columns(digit, sums + overhang + columns_per_chunk - 1, columns, carry) +
                    overhang_value(sums, overhang);
        }
    }
    return carry;
}

uint64_t add_carry(unsigned char *acc, int64_t width, uint64_t carry)
{
    for (int64_t i = 0; carry != 0 && i < width; i++) {
        const uint64_t column = carry + acc[i];
        acc[i] = (unsigned char)(column % 10);
        carry = column / 10;
    }
    return carry;
}

NextPanel next_panel(const char *y, uint32_t ny, uint32_t done)
{
    const uint32_t count = std::min(ny - done, PANEL_DIGITS);
    return {y + (ny - done - count), count};
}

PanelChunks prepare_panel(const Kernel &kernel, const RowTables &tables, char *layout,
                          unsigned char *acc, const char *x, uint32_t nx, const char *panel,
                          uint32_t panel_digits)
{
    // A chunk's window starts at window + c0 - 1 - first_row, where c0 keeps
    // the width's place in a cache line and first_row is a multiple of
    // overhang + 1: so the panel is placed to make every window - overhang a
    // multiple of overhang + 1, as the copies need.
    const uint32_t padded_bytes = WINDOW_PAD + panel_digits + WINDOW_PAD + 1;
    const bool copies = kernel.window_copies > 1 && nx >= WINDOW_COPIES_FROM_ROWS;
    const size_t copy_stride = copies ? window_copy_stride(padded_bytes) : 0;
    const int64_t width = (int64_t)nx + panel_digits;
    const uint32_t group = (uint32_t)kernel.overhang + 1;
    const uintptr_t window_place = (uintptr_t)(layout + WINDOW_PAD) + (uintptr_t)width - 1 - kernel.overhang;
    char *padded = layout + (copies ? (group - window_place % group) % group : 0);
    memset(padded, '0', WINDOW_PAD);
    memcpy(padded + WINDOW_PAD, panel, panel_digits);
    memset(padded + WINDOW_PAD + panel_digits, '0', WINDOW_PAD + 1);
    if (kernel.prepare)
        kernel.prepare(padded, padded_bytes - 1, copy_stride);
    return {&kernel, &tables, acc, x, nx, padded + WINDOW_PAD, panel_digits,
            copy_stride, width, (width + kernel.columns - 1) / kernel.columns};
}

uint64_t units_end_carry(const PanelChunks &panel, const char *digits)
{
    const int overhang = panel.kernel->overhang;
    return overhang ? units_end_overhang(*panel.tables, panel.x, panel.nx, digits, panel.panel_digits, overhang)
                    : 0;
}

// The running sum never exceeds the full product, so the carry stays in acc.
void add_panel_top(const PanelChunks &panel, uint64_t carry)
{
    add_carry(panel.acc + panel.width, INT64_MAX, carry);
}

void add_panel(const PanelChunks &panel, const char *digits)
{
    add_panel_top(panel, add_chunks(panel, 0, panel.count, units_end_carry(panel, digits)));
}

bool set_up_rows(const char *&x, uint32_t &nx, const char *&y, uint32_t &ny, RowTables &tables,
                 const unsigned char *product_low, const unsigned char *product_high)
{
    if (nx > ny) {
        std::swap(x, y);
        std::swap(nx, ny);
    }
    if (nx == 0)
        return false;
    build_row_tables(tables, product_low, product_high);
    return true;
}

void schoolbook_accumulate_chunks(const Kernel &kernel, unsigned char *acc, const char *x,
                                uint32_t nx, const char *y, uint32_t ny,
                                const unsigned char *product_low,
                                const unsigned char *product_high)
{
    RowTables tables;
    if (!set_up_rows(x, nx, y, ny, tables, product_low, product_high))
        return;
    alignas(64) char layout[MAX_WINDOW_COPIES * window_copy_stride(PADDED_PANEL_BYTES)];
    for (uint32_t done = 0; done < ny;) {
        const NextPanel next = next_panel(y, ny, done);
        add_panel(prepare_panel(kernel, tables, layout, acc + done, x, nx, next.digits, next.count), next.digits);
        done += next.count;
    }
}

void schoolbook_accumulate_narrow(const Kernel &kernel, unsigned char *acc, const char *x,
                                  uint32_t nx, const char *y, uint32_t ny,
                                  const unsigned char *product_low,
                                  const unsigned char *product_high)
{
    RowTables tables;
    if (!set_up_rows(x, nx, y, ny, tables, product_low, product_high))
        return;
    // Groups of NARROW_MAX_ROWS rows from the units end, then the rest: one
    // long chain of splits and a short one cost less than two middling ones
    // (16 digits by 100,000 on a Zen 5 core: 1.93 G digits per second
    // against 1.50 G as 8 + 8). Each group adds its product into all of acc
    // above its own weight, so that whatever it carries stays inside.
    const uint32_t width = nx + ny;
    for (uint32_t weight = 0, rows; weight < nx; weight += rows) {
        rows = std::min(NARROW_MAX_ROWS, nx - weight);
        kernel.narrow[rows - 1](acc + weight, width - weight, x + nx - weight - rows, y, ny, tables);
    }
}

void schoolbook_accumulate_with(const Kernel &kernel, unsigned char *acc, const char *x,
                                uint32_t nx, const char *y, uint32_t ny,
                                const unsigned char *product_low,
                                const unsigned char *product_high)
{
    if (std::min(nx, ny) <= kernel.narrow_max_digits)
        schoolbook_accumulate_narrow(kernel, acc, x, nx, y, ny, product_low, product_high);
    else
        schoolbook_accumulate_chunks(kernel, acc, x, nx, y, ny, product_low, product_high);
}

ProductWay choose_way(const Kernel &kernel, uint32_t nx, uint32_t ny)
{
    const bool narrow = std::min(nx, ny) <= kernel.narrow_max_digits;
    const uint64_t pairs = (uint64_t)nx * ny;
    if (pairs <= (narrow ? PAIRWISE_MAX_PAIRS_BEFORE_NARROW : PAIRWISE_MAX_PAIRS_BEFORE_CHUNKS))
        return ProductWay::pairwise;
    return narrow ? ProductWay::narrow : ProductWay::chunks;
}

void schoolbook_accumulate(unsigned char *acc, const char *x, uint32_t nx,
                           const char *y, uint32_t ny,
                           const unsigned char *product_low,
                           const unsigned char *product_high)
{
    const Kernel &kernel = active_kernel();
    switch (choose_way(kernel, nx, ny)) {
    case ProductWay::pairwise:
        schoolbook_accumulate_pairwise(acc, x, nx, y, ny, product_low, product_high);
        break;
    case ProductWay::narrow:
        schoolbook_accumulate_narrow(kernel, acc, x, nx, y, ny, product_low, product_high);
        break;
    case ProductWay::chunks:
        schoolbook_accumulate_chunks(chunk_kernel(std::min(nx, ny)), acc, x, nx, y, ny, product_low,
                                     product_high);
        break;
    }
}

uint32_t reverse_to_text(unsigned char *acc, uint32_t width)
{
    assert(width >= 1);
    uint32_t length = width;
    if (acc[width - 1] == 0)
        length = width - 1;
    active_kernel().text(acc, length);
    acc[length] = 0;
    return length;
}

#include <cstdlib>
#include <memory>
#include "direct_chunk.h"
#include "digit_tables.h"
#include "oracle.h"
#include "schoolbook.h"

// The kernel's sums over a window of these characters at index at, laid out
// as it asks: with window copies (copy_stride > 0) or without. With digits,
// its chunk_digits instead, onto them; it returns the carry out.
static std::vector<uint32_t> chunk_sums(const Kernel &kernel, const std::string &x,
                                        const std::string &characters, size_t at, bool copies,
                                        std::vector<unsigned char> *digits = nullptr,
                                        uint64_t *carry = nullptr)
{
    const size_t length = characters.size();
    const size_t group = (size_t)kernel.overhang + 1;
    const size_t copy_stride = copies ? window_copy_stride(length + 1) : 0;
    const size_t bytes = copies ? MAX_WINDOW_COPIES * copy_stride : length + 1;
    std::unique_ptr<char, decltype(&free)> layout((char *)aligned_alloc(64, (bytes + 63) / 64 * 64), free);
    // With copies, window - overhang a multiple of overhang + 1.
    const size_t place = copies ? (group - (at - kernel.overhang) % group) % group : 0;
    char *panel = layout.get() + place;
    characters.copy(panel, length);
    panel[length] = '0';  // prepare may read one past its length
    if (kernel.prepare)
        kernel.prepare(panel, (uint32_t)length, copy_stride);
    RowTables tables;
    build_row_tables(tables, DIGIT_TABLES.product_low, DIGIT_TABLES.product_high);
    std::vector<uint32_t> sums((size_t)(kernel.overhang + kernel.columns), 0xA5A5A5A5);
    if (digits)
        *carry = kernel.chunk_digits(digits->data(), *carry, x.data(), (uint32_t)x.size(), panel + at,
                                     copy_stride, tables);
    else
        kernel.chunk(sums.data(), x.data(), (uint32_t)x.size(), panel + at, copy_stride, tables);
    return sums;
}

// The number the sums stand for, entry j weighing 10^-j: carried from the
// last entry upward, so that every entry but the first is a digit. Kernels
// may move part of a column's sum to the columns below it (kernels.h).
static std::vector<uint32_t> settled(std::vector<uint32_t> sums)
{
    uint64_t carry = 0;
    for (size_t j = sums.size(); j-- > 0;) {
        const uint64_t column = carry + sums[j];
        sums[j] = j == 0 ? (uint32_t)column : (uint32_t)(column % 10);
        carry = column / 10;
    }
    return sums;
}

DirectChunk direct_chunk_call(const Kernel &kernel, const std::string &x, const std::string &pattern)
{
    // The window reaches rows + 64 + 2 overhang below its pointer and
    // columns + 1 + 2 overhang above it.
    const size_t rows = x.size();
    const size_t pad = 64 + 2 * MAX_CHUNK_OVERHANG + MAX_CHUNK_COLUMNS;
    std::string characters(rows + 2 * pad + MAX_CHUNK_COLUMNS, '0');
    for (size_t i = 0; i < characters.size(); i++)
        characters[i] = pattern[i % pattern.size()];
    const size_t at = rows + pad;
    DirectChunk chunk;
    chunk.sums = settled(chunk_sums(kernel, x, characters, at, false));
    if (kernel.window_copies > 1)
        chunk.sums_from_copies = settled(chunk_sums(kernel, x, characters, at, true));
    const std::vector<uint32_t> oracle = oracle_chunk_sums(x, characters.data() + at, kernel.columns, kernel.overhang);
    chunk.expected = settled(oracle);
    if (kernel.chunk_digits) {
        // The chunk's columns lowest first, and its overhang (the first
        // entries) as a number weighing the column above them.
        const std::vector<uint32_t> columns(oracle.rbegin(), oracle.rend() - kernel.overhang);
        uint64_t overhang = 0;
        for (int i = 0; i < kernel.overhang; i++)
            overhang = 10 * overhang + oracle[i];
        chunk.digits.assign(kernel.columns, 9);
        const SettledColumns expected = oracle_settled_columns(columns, chunk.digits, MAX_COLUMN_CARRY);
        chunk.expected_digits = expected.digits;
        chunk.expected_carry = expected.carry + overhang;
        chunk.digits.resize(kernel.columns + 64, 0xA5);
        chunk.carry = MAX_COLUMN_CARRY;
        chunk_sums(kernel, x, characters, at, kernel.window_copies > 1, &chunk.digits, &chunk.carry);
    }
    return chunk;
}

// The piece tasks: a piece product of the sixteen-piece path computed with
// the help of the OpenMP team it runs in, and checked by whichever thread
// adds its last digits.
//
// The protocol, panel by panel of the piece's longer operand:
// - Cutting: the thread that reaches a panel (the section's own thread for
//   the first, afterwards the one that joined the panel before) prepares
//   its window and cuts its chunks into ranges of columns.
// - Ranges: ranges 1 and up go out as OpenMP tasks that any thread of the
//   team takes; range 0 runs on the cutting thread. Each range adds into its
//   own digits, starting with a carry of 0, and keeps its carry out.
// - Joining: the thread that adds the panel's last range (an atomic count
//   tells it) adds each range's carry out into the next range's digits and
//   goes on with the next panel.
// - Checking: the thread that joins the last panel turns the piece into
//   text and checks it (check_piece).
// No thread waits for another's range: one whose range was not the last
// returns, free to take another section or any task. libgomp lets a thread
// that waits for its own tasks run only those, so sixteen pieces' threads
// would idle at each panel's end while the other pieces' tasks wait. The
// sections' barrier holds the team until every piece is checked.
#pragma once
#include <atomic>
#include <cstdint>
#include "quilbex_mul.h"
#include "schoolbook.h"

// A panel's chunks are cut into at most this many ranges of columns.
constexpr int MAX_PANEL_TASKS = 64;

// A piece product's way through the panels of its longer operand while the
// team shares them: the current panel, whose ranges all read its window in
// layout, and the carries out of its ranges, joined once the last range is
// added.
struct PanelWalk {
    alignas(64) char layout[MAX_WINDOW_COPIES * window_copy_stride(PADDED_PANEL_BYTES)];
    RowTables tables;
    // The current panel's chunks: the kernel, tables, x and nx are the whole
    // product's, acc starts at the panel's lowest digit. It starts empty
    // (no digits) at the product's units end, where the first panel starts.
    PanelChunks panel;
    const char *y;
    uint32_t ny;
    uint32_t done;  // digits of y whose panels are added
    int ranges;
    uint64_t carry_out[MAX_PANEL_TASKS];
    std::atomic<int> ranges_left;
};

// What the thread that completes a piece needs to check it, and whether it
// passed.
struct PieceCheckJob {
    char *buffer;
    uint32_t width;  // the digits of its two pieces
    uint64_t expected_residue;
    bool passed;
};

// A piece product, shared with the team as above.
struct SharedPiece {
    int piece;  // which piece product
    PieceCheckJob check;
    // Who computed a part of it: the logical CPUs (as LogicalCpus), which a
    // failed check names, and the OpenMP threads (bit t: thread t, bit 63:
    // t >= 63), which the team tests read, since on a machine with fewer
    // CPUs than threads the CPUs cannot show a piece shared by the team.
    std::atomic<uint64_t> cpus[LOGICAL_CPU_LIMIT / 64];
    std::atomic<uint64_t> threads;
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
// enough to pay for its tasks; then the piece's check, on the thread that
// added the last of it, which may be after this returns: the product is
// whole, and checked, once the team's tasks are done (at the next barrier).
// The digits are the same whoever computes what. piece.check names the
// buffer, which is acc, and the expected residue.
void schoolbook_accumulate_shared(SharedPiece &piece, unsigned char *acc, const char *x,
                                  uint32_t nx, const char *y, uint32_t ny,
                                  const unsigned char *product_low,
                                  const unsigned char *product_high);

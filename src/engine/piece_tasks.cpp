// The piece tasks: a piece product's panels cut into ranges that run as
// OpenMP tasks, their carries joined, and the piece checked once whole
// (piece_tasks.h states the protocol).
#include <omp.h>
#include <algorithm>
#include "engine_system.h"
#include "fault_points.h"
#include "piece_tasks.h"
#include "residue.h"

// A panel's chunks are shared out in ranges of about this many digit pairs
// (rows x columns), at most MAX_PANEL_TASKS a panel: a task then runs long
// enough that the task's own cost and the carry join vanish beside it (about
// 0.2 ms on a Zen 5 core with the avx512vbmi kernel), and the largest pieces
// still make enough tasks for 64 threads and more. Test builds lower it, so
// that short products are cut into many tasks.
#ifdef QUILBEX_TEST_TASK_PAIRS
constexpr uint64_t TASK_PAIRS = QUILBEX_TEST_TASK_PAIRS;
#else
constexpr uint64_t TASK_PAIRS = 1ull << 26;
#endif

void forget_workers(SharedPiece &piece)
{
    for (std::atomic<uint64_t> &word : piece.cpus)
        word.store(0, std::memory_order_relaxed);
    piece.threads.store(0, std::memory_order_relaxed);
}

void note_worker(SharedPiece &piece)
{
    const int cpu = std::min(current_logical_cpu(), LOGICAL_CPU_LIMIT - 1);
    piece.cpus[cpu / 64].fetch_or(1ull << (cpu % 64), std::memory_order_relaxed);
    piece.threads.fetch_or(1ull << std::min(omp_get_thread_num(), 63), std::memory_order_relaxed);
}

// Turns the whole piece product into text and checks that the text is
// digits with the residue of its two pieces'.
static void check_piece(SharedPiece &piece)
{
    PieceCheckJob &job = piece.check;
    const uint32_t length = reverse_to_text((unsigned char *)job.buffer, job.width);
    note_worker(piece);
    if (FAULTS_INJECTED)
        inject_fault(FaultPoint::piece_before_check, job.buffer, length);
    job.passed = !CHECK_RESULTS || digits_residue(job.buffer, length).proves(job.expected_residue);
}

// How many ranges this panel's chunks are cut into: 1 keeps them all on the
// calling thread.
static int panel_ranges(const PanelChunks &panel)
{
    const uint64_t ranges = (uint64_t)panel.nx * panel.panel_digits / TASK_PAIRS;
    return (int)std::min<uint64_t>({ranges == 0 ? 1 : ranges, (uint64_t)panel.count, MAX_PANEL_TASKS});
}

// The first chunk of range `range` of `ranges`.
static int64_t range_start(const PanelChunks &panel, int range, int ranges)
{
    return panel.count * range / ranges;
}

// The digits of range `range` of the walk's panel: from its first chunk's
// lowest to its last chunk's highest within the panel's width.
struct RangeDigits {
    int64_t start;
    int64_t end;
};

static RangeDigits range_digits(const PanelWalk &walk, int range)
{
    const PanelChunks &panel = walk.panel;
    const int64_t columns = panel.kernel->columns;
    return {range_start(panel, range, walk.ranges) * columns,
            std::min(range_start(panel, range + 1, walk.ranges) * columns, panel.width)};
}

// The test build's fault in one task of each piece: the digit values that
// the second range of its first panel added. Empty in every other build.
static void inject_range_fault(const SharedPiece &piece, int range, bool first_panel)
{
    if (!FAULTS_INJECTED || !first_panel || range != 1)
        return;
    const RangeDigits digits = range_digits(*piece.walk, range);
    inject_fault(FaultPoint::piece_task, (char *)piece.walk->panel.acc + digits.start,
                 (uint32_t)(digits.end - digits.start), (unsigned)piece.piece + 1);
}

// Counts one added range of the walk's panel; true for the last one, whose
// thread then sees every range's digits and carry.
static bool added_last_range(PanelWalk &walk)
{
    return walk.ranges_left.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// Once every range of the walk's panel is added: the carry out of each range
// into the next, which began at 0, then the top one; the walk moves on.
static void join_ranges(PanelWalk &walk)
{
    const PanelChunks &panel = walk.panel;
    uint64_t carry = walk.carry_out[0];
    for (int range = 1; range < walk.ranges; range++) {
        const RangeDigits digits = range_digits(walk, range);
        carry = walk.carry_out[range] + add_carry(panel.acc + digits.start, digits.end - digits.start, carry);
    }
    add_panel_top(panel, carry);
    walk.done += panel.panel_digits;
}

// Adds the walk's panels from walk.done on, as the protocol says: each
// panel's ranges but the first go out as tasks, the first runs here, and
// the thread that adds a panel's last range, here or in a task, joins them
// and goes on with the next panel; the others return. The panel's tasks all
// read the window in walk.layout, which the next panel overwrites only
// after the last of them.
static void walk_panels(SharedPiece &piece)
{
    PanelWalk &walk = *piece.walk;
    while (walk.done < walk.ny) {
        const NextPanel next = next_panel(walk.y, walk.ny, walk.done);
        // The next panel's digits start where the last one's end.
        PanelChunks &panel = walk.panel;
        panel = prepare_panel(*panel.kernel, *panel.tables, walk.layout, panel.acc + panel.panel_digits, panel.x,
                              panel.nx, next.digits, next.count);
        const int ranges = panel_ranges(panel);
        if (ranges == 1) {
            add_panel(panel, next.digits);
            walk.done += next.count;
            continue;
        }
        walk.ranges = ranges;
        walk.ranges_left.store(ranges, std::memory_order_relaxed);
        const bool first_panel = walk.done == 0;
        SharedPiece *shared = &piece;
        for (int range = 1; range < ranges; range++) {
            const int64_t first = range_start(panel, range, ranges), end = range_start(panel, range + 1, ranges);
#pragma omp task default(none) firstprivate(shared, range, first, end, first_panel)
            {
                PanelWalk &its_walk = *shared->walk;
                its_walk.carry_out[range] = add_chunks(its_walk.panel, first, end, 0);
                note_worker(*shared);
                inject_range_fault(*shared, range, first_panel);
                if (added_last_range(its_walk)) {
                    join_ranges(its_walk);
                    walk_panels(*shared);
                }
            }
        }
        walk.carry_out[0] = add_chunks(panel, 0, range_start(panel, 1, ranges), units_end_carry(panel, next.digits));
        note_worker(piece);
        if (!added_last_range(walk))
            return;
        join_ranges(walk);
    }
    check_piece(piece);
}

void schoolbook_accumulate_shared(SharedPiece &piece, unsigned char *acc, const char *x,
                                  uint32_t nx, const char *y, uint32_t ny,
                                  const unsigned char *product_low,
                                  const unsigned char *product_high)
{
    // A team of one adds every panel itself, through a window on its stack.
    PanelWalk &walk = *piece.walk;
    if (omp_get_num_threads() < 2 || choose_way(active_kernel(), nx, ny) != ProductWay::chunks ||
        !set_up_rows(x, nx, y, ny, walk.tables, product_low, product_high)) {
        schoolbook_accumulate(acc, x, nx, y, ny, product_low, product_high);
        check_piece(piece);
        return;
    }
    walk.panel = {&chunk_kernel(nx), &walk.tables, acc, x, nx, nullptr, 0, 0, 0, 0};
    walk.y = y;
    walk.ny = ny;
    walk.done = 0;
    walk_panels(piece);
}

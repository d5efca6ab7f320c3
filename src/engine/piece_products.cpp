// The parallel path's first half: sixteen piece products on the OpenMP team.
//
// Each operand of n digits is cut into four pieces of q = n >> 2 digits,
// counted from the units end; the top piece (order 3) takes the other
// n - 3q digits (q to q + 3):
//
//     index 0                                           index n-1
//     | piece 3: n-3q | piece 2: q | piece 1: q | piece 0: q |
//
// Section k multiplies multiplicand piece i by multiplier piece j into work
// buffer k; the accumulation adds it at a shift of (i + j) quarters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fault_points.h"
#include "engine_system.h"
#include "piece_products.h"
#include "piece_tasks.h"
#include "quilbex_mul.h"
#include "residue.h"

// The sections are written out one by one (a sections construct takes no
// loop); this list writes them, and the check below ties it to PIECE_COUNT.
#define QUILBEX_EVERY_SECTION(S) \
    S(0) S(1) S(2) S(3) S(4) S(5) S(6) S(7) S(8) S(9) S(10) S(11) S(12) S(13) S(14) S(15)

namespace {
#define QUILBEX_LIST_ITEM(k) k,
constexpr int LISTED_SECTIONS[] = {QUILBEX_EVERY_SECTION(QUILBEX_LIST_ITEM)};
#undef QUILBEX_LIST_ITEM

constexpr bool lists_every_piece_once()
{
    if (sizeof LISTED_SECTIONS / sizeof LISTED_SECTIONS[0] != PIECE_COUNT)
        return false;
    for (int k = 0; k < PIECE_COUNT; k++)
        if (LISTED_SECTIONS[k] != k)
            return false;
    return true;
}
static_assert(lists_every_piece_once(), "one section for each piece product, 0 to PIECE_COUNT - 1");
}  // namespace

const PieceSection PIECE_SECTIONS[PIECE_COUNT] = {
    {0, 0},                          // shift 0
    {1, 0}, {0, 1},                  // shift 1
    {0, 2}, {1, 1}, {2, 0},          // shift 2
    {3, 0}, {2, 1}, {1, 2}, {0, 3},  // shift 3
    {3, 1}, {2, 2}, {1, 3},          // shift 4
    {2, 3}, {3, 2},                  // shift 5
    {3, 3},                          // shift 6
};

// Below this length the sixteen sections run on the calling thread alone (a
// team of one: the region and its sections are as always), since starting
// the thread team costs more than the product. On a 2-vCPU Zen 5 virtual
// machine a whole process multiplying two n-digit numbers took, with one
// thread and with two: 7.2 and 19.9 ms at 1,000 digits, 7.9 and 19.9 ms at
// 10,000, 14.2 and 23.9 ms at 30,000, 25.3 and 25.5 ms at 50,000, 32.8 and
// 28.2 ms at 60,000, 71 and 59 ms at 100,000. Where starting threads costs
// less than on that virtual machine, two threads pay off sooner, so the
// threshold lies below its crossover. Test builds that must start the team
// on short products lower it.
#ifdef QUILBEX_TEST_THREADED_FROM_DIGITS
constexpr uint32_t THREADED_FROM_DIGITS = QUILBEX_TEST_THREADED_FROM_DIGITS;
#else
constexpr uint32_t THREADED_FROM_DIGITS = 32768;
#endif

// The front end's message for a refused heap request, and its exit code.
[[noreturn]] static void allocation_denied()
{
    printf("Quilbex: Needed memory allocation denied!\n");
    fflush(stdout);
    exit(1);
}

static uint32_t piece_start(int order, uint32_t n, uint32_t quarter)
{
    return order == 3 ? 0 : n - (uint32_t)(order + 1) * quarter;
}

static uint32_t piece_digits(int order, uint32_t n, uint32_t quarter)
{
    return order == 3 ? n - 3 * quarter : quarter;
}

static PieceCheck last_check = {-1, {}};

PieceCheck last_piece_check()
{
    return last_check;
}

void forget_piece_check()
{
    last_check.piece = -1;
}

// Who computed each piece of the last product, and where each keeps its
// panels while a team shares them (piece_tasks.h).
static SharedPiece shared_pieces[PIECE_COUNT];
static PanelWalk panel_walks[PIECE_COUNT];

uint64_t piece_threads(int k)
{
    return shared_pieces[k].threads.load(std::memory_order_relaxed);
}

// Starts section k's piece product into its work buffer, its chunks shared
// with the team; it is checked once it is whole.
static void run_section(int k, char *const work_buffers[PIECE_COUNT], const char *a,
                        const char *b, uint32_t n, uint32_t quarter,
                        const unsigned char *product_low,
                        const unsigned char *product_high)
{
    const int i = PIECE_SECTIONS[k].multiplicand_piece;
    const int j = PIECE_SECTIONS[k].multiplier_piece;
    const uint32_t nx = piece_digits(i, n, quarter);
    const uint32_t ny = piece_digits(j, n, quarter);
    const char *x = a + piece_start(i, n, quarter);
    const char *y = b + piece_start(j, n, quarter);
    unsigned char *acc = (unsigned char *)work_buffers[k];
    // Each section clears its own buffer, off the calling thread, whose own
    // work bounds what a large team can gain, and only what its product can
    // fill: its nx + ny digits and the NUL, since nothing reads past a
    // piece's NUL; the rest of the buffer is never made resident. The pages
    // the clearing reaches for the first time are mapped in one request:
    // the heap hands the same blocks to the next product, so in a power run
    // that is the part past the last one's. With each buffer cleared for
    // 2n + 1 bytes, 2^1048576 in turbo mode took 450 faults instead of
    // 1,688 and ran 7% faster on a 2-vCPU Zen 5 virtual machine.
    const uint32_t width = nx + ny;
    map_for_writing(acc, (size_t)width + 1);
    memset(acc, 0, (size_t)width + 1);
    // Its two pieces' residues are read here, each by the four sections
    // that use it, rather than once on the calling thread, whose own work
    // bounds what a large team can gain.
    const uint64_t expected =
        CHECK_RESULTS ? residue_product(digits_residue(x, nx).residue, digits_residue(y, ny).residue) : 0;
    shared_pieces[k].check = {work_buffers[k], width, expected, false};
    schoolbook_accumulate_shared(shared_pieces[k], acc, x, nx, y, ny, product_low, product_high);
}

void compute_piece_products(char *work_buffers[PIECE_COUNT], const char *a,
                            const char *b, uint32_t n, uint32_t quarter,
                            const unsigned char *product_low,
                            const unsigned char *product_high)
{
    for (int k = 0; k < PIECE_COUNT; k++) {
        work_buffers[k] = allocate_work_buffer(BUFFER_BYTES);
        if (work_buffers[k] == nullptr)
            allocation_denied();
    }
    // The kernel is chosen here, on the calling thread, before any section
    // needs it.
    active_kernel();

    // One region, the runtime's default team. The sections construct leaves
    // it to the runtime which thread runs which section: libgomp hands them
    // out one at a time to whichever thread asks next (0101... on two
    // threads), so no thread's share is fixed. Inside a section the chunks
    // of each panel go out as tasks (piece_tasks.h): the section's thread
    // starts the first panel and takes the next section, and whichever
    // thread adds a panel's last range goes on with the next, so that every
    // thread takes any piece's tasks while there are any, and the barrier
    // at the construct's end holds the team until the last is done. So a
    // team of any size shares the work, where sixteen sections alone keep a
    // team that does not divide 16 waiting on its last round and use no
    // more than 16 threads. Each section and its tasks write only the
    // section's buffer, and the accumulation's fixed order makes the text
    // the same whoever ran what.
    for (int k = 0; k < PIECE_COUNT; k++) {
        shared_pieces[k].piece = k;
        shared_pieces[k].walk = &panel_walks[k];
        forget_workers(shared_pieces[k]);
    }
#define QUILBEX_SECTION(k) \
    _Pragma("omp section") \
    run_section(k, work_buffers, a, b, n, quarter, product_low, product_high);
#pragma omp parallel if (n >= THREADED_FROM_DIGITS)
    {
#pragma omp sections
        {
            QUILBEX_EVERY_SECTION(QUILBEX_SECTION)
        }
    }
#undef QUILBEX_SECTION
    if (FAULTS_INJECTED)
        for (int k = 0; k < PIECE_COUNT; k++)
            inject_fault(FaultPoint::piece_after_check, work_buffers[k], (uint32_t)strlen(work_buffers[k]));
    for (int k = 0; k < PIECE_COUNT; k++)
        if (!shared_pieces[k].check.passed) {
            last_check.piece = k;
            for (int w = 0; w < LOGICAL_CPU_LIMIT / 64; w++)
                last_check.cpus.bits[w] = shared_pieces[k].cpus[w].load(std::memory_order_relaxed);
            return;
        }
}

// The test build's faults: QUILBEX_TEST_FAULT=POINT,N changes one digit (the
// middle one, to the next digit value) the Nth time the run passes POINT, the
// name of a FaultPoint; POINT,N,keep_value instead takes one from a digit and
// adds ten to the one below it, so the value stays and a character above '9'
// appears, as a carry that was never propagated would leave it. The piece
// points are passed sixteen to a product in section order (after the region
// has ended, or inside it where the sections run on the calling thread alone,
// as below THREADED_FROM_DIGITS), so N = 16 (p - 1) + k is piece k of the
// pth sixteen-piece product. Tasks run in no fixed order: piece_task,K
// changes a digit value in one task of piece K (1..16), in every product
// whose piece K is shared out; with QUILBEX_TEST_FAULT_CPU=PATH the logical
// CPU of the thread that ran that task is written to PATH, so that a test
// can look for it in the message.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "engine_system.h"
#include "fault_points.h"

namespace {

const char *const POINT_NAMES[] = {"piece_before_check", "piece_after_check", "piece_task",
                                   "summed_product", "serial_product", "product_by_base",
                                   "copied_operand", "final_result"};
constexpr int POINT_COUNT = sizeof POINT_NAMES / sizeof POINT_NAMES[0];
static_assert(POINT_COUNT == (int)FaultPoint::final_result + 1, "a name for every point");

struct Fault {
    int point = -1;
    unsigned long occurrence = 0;
    bool keep_value = false;
};

Fault requested_fault()
{
    Fault fault;
    const char *request = getenv("QUILBEX_TEST_FAULT");
    if (request == nullptr)
        return fault;
    const char *comma = strchr(request, ',');
    for (int p = 0; p < POINT_COUNT && comma; p++)
        if (strncmp(request, POINT_NAMES[p], (size_t)(comma - request)) == 0 &&
            POINT_NAMES[p][comma - request] == 0)
            fault = {p, strtoul(comma + 1, nullptr, 10)};
    const char *how = comma ? strchr(comma + 1, ',') : nullptr;
    if (how)
        fault.keep_value = strcmp(how, ",keep_value") == 0;
    if (fault.point < 0 || (how && !fault.keep_value)) {
        fprintf(stderr, "QUILBEX_TEST_FAULT: expected POINT,N or POINT,N,keep_value, got '%s'\n", request);
        exit(125);
    }
    return fault;
}

// d 10^(k+1) + e 10^k = (d - 1) 10^(k+1) + (e + 10) 10^k: the first digit
// from the middle down that is not 0 and has a digit below it.
void keep_value_but_not_digits(char *digits, uint32_t length)
{
    for (uint32_t i = length / 2 + 1; i-- > 0;)
        if (i + 1 < length && digits[i] > '0') {
            digits[i]--;
            digits[i + 1] = (char)(digits[i + 1] + 10);
            return;
        }
}

void record_task_cpu()
{
    const char *path = getenv("QUILBEX_TEST_FAULT_CPU");
    if (path == nullptr)
        return;
    FILE *file = fopen(path, "w");
    if (file == nullptr || fprintf(file, "%d\n", current_logical_cpu()) < 0 || fclose(file) != 0)
        exit(125);
}

}  // namespace

void inject_fault(FaultPoint point, char *digits, uint32_t length, unsigned ordinal)
{
    static const Fault fault = requested_fault();
    // Pieces may pass on the threads of the team.
    static std::atomic<unsigned long> passes[POINT_COUNT];
    if ((int)point != fault.point || length == 0)
        return;
    if ((ordinal ? ordinal : ++passes[fault.point]) != fault.occurrence)
        return;
    if (point == FaultPoint::piece_task) {
        unsigned char &value = (unsigned char &)digits[length / 2];
        value = (unsigned char)((value + 1) % 10);
        record_task_cpu();
        return;
    }
    if (fault.keep_value) {
        keep_value_but_not_digits(digits, length);
        return;
    }
    char &digit = digits[length / 2];
    digit = digit == '9' ? '0' : (char)(digit + 1);
}

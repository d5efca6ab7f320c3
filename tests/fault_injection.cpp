// The test build's faults: QUILBEX_TEST_FAULT=POINT,N changes one digit (the
// middle one, to the next digit value) the Nth time the run passes POINT, the
// name of a FaultPoint. Piece products are passed sixteen to a product, in
// section order, after the region has ended, so N = 16 (p - 1) + k is piece k
// of the pth sixteen-piece product.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fault_points.h"

namespace {

const char *const POINT_NAMES[] = {"piece_product", "summed_product", "product_by_base",
                                   "copied_operand", "final_result"};
constexpr int POINT_COUNT = sizeof POINT_NAMES / sizeof POINT_NAMES[0];

struct Fault {
    int point = -1;
    unsigned long occurrence = 0;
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
    if (fault.point < 0) {
        fprintf(stderr, "QUILBEX_TEST_FAULT: expected POINT,N, got '%s'\n", request);
        exit(125);
    }
    return fault;
}

}  // namespace

void inject_fault(FaultPoint point, char *digits, uint32_t length)
{
    static const Fault fault = requested_fault();
    static unsigned long passes[POINT_COUNT];
    if ((int)point != fault.point || ++passes[fault.point] != fault.occurrence || length == 0)
        return;
    char &digit = digits[length / 2];
    digit = digit == '9' ? '0' : (char)(digit + 1);
}

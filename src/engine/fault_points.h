// The points of a live run where a test build of the tool changes one digit,
// to see the result check stop the run (tests/fault_injection.cpp says which
// point and when). In every other build the calls are empty: the shipped
// tool has no such switch.
#pragma once
#include <cstdint>

enum class FaultPoint {
    piece_product,    // a piece product, after its own check
    summed_product,   // the sixteen pieces added, before MUL returns
    product_by_base,  // a product by the base, as MUL returned it
    copied_operand,   // the running value copied for the next product
    final_result,     // the result, before it is shown or written
};

#ifdef QUILBEX_TEST_FAULTS
constexpr bool FAULTS_INJECTED = true;
void inject_fault(FaultPoint point, char *digits, uint32_t length);
#else
constexpr bool FAULTS_INJECTED = false;
inline void inject_fault(FaultPoint, char *, uint32_t) {}
#endif

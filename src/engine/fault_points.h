// The points of a live run where a test build of the tool changes a product's
// text, to see the result check stop the run (tests/fault_injection.cpp says
// which point, when and how: one digit changed, or a value-keeping pair that
// leaves a character above '9'). In every other build the calls are empty:
// the shipped tool has no such switch.
#pragma once
#include <cstdint>

enum class FaultPoint {
    piece_before_check,  // a piece product as its section wrote it
    piece_after_check,   // a piece product, after its own check
    piece_task,          // one task's digit values (0..9, not characters), by piece
    summed_product,      // the sixteen pieces added, before MUL returns
    serial_product,      // the serial path's text, before MUL returns
    product_by_base,     // a product by the base, as MUL returned it
    copied_operand,      // the running value copied for the next product
    final_result,        // the result, before it is shown or written
};

// ordinal: where passes come in no fixed order (tasks), the caller's own
// count of which pass this is, 1 and up; 0 lets the passes be counted.
#ifdef QUILBEX_TEST_FAULTS
constexpr bool FAULTS_INJECTED = true;
void inject_fault(FaultPoint point, char *digits, uint32_t length, unsigned ordinal = 0);
#else
constexpr bool FAULTS_INJECTED = false;
inline void inject_fault(FaultPoint, char *, uint32_t, unsigned = 0) {}
#endif

// The text pass (digit values to characters, reversed), written once over a
// vector type V and compiled into one file per instruction set, as the
// chunk and narrow bodies are. Everything here has internal linkage.
#pragma once
#include "kernels.h"

namespace {

// acc[0 .. length-1]: digit values to characters in reverse order, whole
// vectors from both ends, the middle by the portable pass.
template <class V>
void digits_to_text(unsigned char *acc, uint32_t length)
{
    using vec = typename V::vec;
    constexpr uint32_t LANES = V::LANES;
    const vec zeros = V::set1('0');
    uint32_t low = 0, high = length;  // acc[low .. high-1] is still to turn
    while (high - low >= 2 * LANES) {
        const vec front = V::load_digits(acc + low);
        const vec back = V::load_digits(acc + high - LANES);
        V::store_digits(acc + low, V::add8(V::reverse(back), zeros));
        V::store_digits(acc + high - LANES, V::add8(V::reverse(front), zeros));
        low += LANES;
        high -= LANES;
    }
    text_portable(acc + low, high - low);
}

}  // namespace

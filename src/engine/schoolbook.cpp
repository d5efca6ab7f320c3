// The serial multiplier's two steps, shared by the serial path and by every
// piece product of the parallel path.
#include <cassert>
#include "engine_internal.h"

// One digit pair at a time: the low digit of the pair's product goes to
// position p, the high digit and the low digit's carry to p + 1, and any
// carry ripples upward. Positions never exceed 18 within a step, so one
// subtraction of 10 per position is enough.
void schoolbook_accumulate(unsigned char *acc, const char *x, uint32_t nx,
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

uint32_t reverse_to_text(unsigned char *acc, uint32_t width)
{
    assert(width >= 1);
    uint32_t length = width;
    if (acc[width - 1] == 0)
        length = width - 1;
    for (uint32_t k = 0; k < length / 2; k++) {
        const unsigned char low = acc[k];
        acc[k] = (unsigned char)(acc[length - 1 - k] + '0');
        acc[length - 1 - k] = (unsigned char)(low + '0');
    }
    if (length % 2 == 1)
        acc[length / 2] = (unsigned char)(acc[length / 2] + '0');
    acc[length] = 0;
    return length;
}

// Whether this test binary is the AddressSanitizer and UndefinedBehaviorSanitizer
// build. There every product on the sixteen-piece path costs about a
// quarter of a second of the sanitizer's own bookkeeping, whatever its
// length: each of the sixteen work buffers of 25,956,379 bytes is a fresh
// mapping whose shadow is written when it is obtained and again when it is
// released (2 65536 /turbo, 16 such products: 4.3 s against 0.04 s in the
// optimised build, AMD EPYC Zen 5 VM). So the suites run every path there,
// but fewer products and no long ones; the optimised build runs them all.
#pragma once

#ifdef QUILBEX_SANITIZED
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

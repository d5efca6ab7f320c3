// The machine's own table-lookup instructions, the limit of the kernels'
// lookups: each one's rate on one core (independent lookups, so only the
// units that run them limit it) and the digit pairs one lookup serves. A
// 16-entry byte shuffle looks up one of a pair's two digits (low or high
// product), so a 64-byte vpshufb serves 32 pairs; vpermi2b reads a
// 128-byte table of both at once and serves 64.
#pragma once
#include <vector>

struct LookupRate {
    const char *instruction;
    double per_second;
    int pairs_per_lookup;
};

// The instructions this CPU has, measured now (best of three runs each).
std::vector<LookupRate> lookup_rates();

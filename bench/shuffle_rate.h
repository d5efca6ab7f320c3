// The machine's own table-lookup instructions, the limit of the kernels'
// lookups: each one's rate on one core (independent lookups, so only the
// units that run them limit it) and the digit pairs one lookup serves, one
// a byte lane. A 16-entry byte shuffle (vpshufb, tbl) reads the table of a
// step, two rows' products added (ShuffledRows in chunk_body.h), whose
// lanes each take the low product of one pair and the high product of
// another; vpermi2b reads a 128-byte table of a row's both products at
// once. So a 64-byte lookup serves 64 pairs either way.
#pragma once
#include <vector>

struct LookupRate {
    const char *instruction;
    double per_second;
    int pairs_per_lookup;
};

// The instructions this CPU has, measured now (best of three runs each).
std::vector<LookupRate> lookup_rates();

// The machine's own byte-shuffle throughput, the limit of the kernels'
// table lookups: independent shuffles per second on one core, 0 where the
// CPU lacks the width.
#pragma once

double byte_shuffles_per_second(int vector_bytes);

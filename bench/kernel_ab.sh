#!/usr/bin/env bash
# Two or more trees' kernel_bench, alternating run by run on one pinned vCPU,
# and the best figure of each: a slow phase of the machine then hits every
# tree alike, and the best of runs shows what each can do.
#
#   bench/kernel_ab.sh FILTER ROUNDS TREE...
#   e.g. bench/kernel_ab.sh 'kernel/avx512vbmi/' 5 /tmp/before .
#
# Each TREE must hold build/kernel_bench.
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n 2,8p "$0" >&2
  exit 2
fi
filter=$1 rounds=$2
shift 2
for ((round = 0; round < rounds; round++)); do
  for tree in "$@"; do
    taskset -c 1 "$tree/build/kernel_bench" --benchmark_filter="$filter" --benchmark_min_time=0.2 2>/dev/null |
      awk -v tree="$tree" '{for (i = 1; i <= NF; i++) if ($i ~ /^pairs\/s=/) {
        v = $i; sub("pairs/s=", "", v); scale = v ~ /G\/s$/ ? 1 : (v ~ /M\/s$/ ? 0.001 : 1e-9)
        sub(/[GMk]?\/s$/, "", v); print tree, $1, v * scale }}'
  done
done | awk '{key = $2 " " $1; if (!(key in best) || $3 > best[key]) best[key] = $3}
            END {for (key in best) printf "%-32s %8.1f G pairs/s\n", key, best[key]}' | sort

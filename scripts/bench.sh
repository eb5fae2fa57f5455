#!/usr/bin/env bash
# Builds the benchmarks of bench/ and runs every benchmark program.
#
#   bash scripts/bench.sh [repetitions]   each case repeated (default 10); prints, per case, the
#                                         minimum time and the ratios of the library to its
#                                         baselines (bench/README.md explains the table)
#   bash scripts/bench.sh --smoke         each case once with the least iterations: the programs'
#                                         own checks (a baseline that differs from the library
#                                         fails the program) run, no timing is judged
#
# The build goes to ./build-bench (or $JOKRAV_BENCH_DIR), with the library's usual build type.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${JOKRAV_BENCH_DIR:-$top/build-bench}
JOKRAV_BUILD_DIR=$build bash "$top/scripts/build.sh" -DJOKRAV_BENCHMARKS=ON -DJOKRAV_TESTS=OFF

programs=$(find "$build/bin" -maxdepth 1 -name 'bench_*' -type f -perm -u+x | sort)
if [ "${1:-}" = "--smoke" ]; then
  for program in $programs; do
    echo "bench: $(basename "$program")"
    "$program" --benchmark_min_time=1e-9 --benchmark_repetitions=1 >/dev/null
  done
  exit 0
fi

repetitions=${1:-10}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for program in $programs; do
  echo "bench: $(basename "$program") ($repetitions repetitions)" >&2
  "$program" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=false \
    --benchmark_format=json --benchmark_out="$results/$(basename "$program").json" \
    --benchmark_out_format=json >/dev/null
done
python3 "$top/scripts/bench_summary.py" "$results"/*.json

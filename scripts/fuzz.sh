#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (libFuzzer, clang; the library instrumented for coverage
# and with AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz, and runs every
# target at the same time for a while:
#   bash scripts/fuzz.sh [seconds per target] [processes per target] [target...]
# Defaults: 60 seconds, 1 process, all targets (HeadRead HeadCopy Equation RootReader Numbers): the
# short run of CI.  A long run on many cores, e.g.:  bash scripts/fuzz.sh 600 3
#
# Each target starts from its committed corpus fuzz/corpus/<target>, the inputs that once
# found a fault (fuzz/regressions/<target>) and the shipped header texts (examples/, *.txt),
# with the dictionary of the format's words fuzz/header.dict.  New inputs go to a working
# corpus in build-fuzz/corpus/<target>; worth keeping, they are merged into the committed one:
#   "$PWD"/build-fuzz/bin/fuzz_<target> -merge=1 "$PWD"/fuzz/corpus/<target> "$PWD"/build-fuzz/corpus/<target>
# (absolute paths: the target changes folder at start)
# A target runs in an empty folder of its own (it changes into one at start).  Any finding
# (a crash, a sanitizer report, a broken invariant, an input that takes more than 10 s, or
# memory beyond 2 GB) ends that target and fails the run; the input is kept in
# build-fuzz/findings/<target>/ and is to be committed to fuzz/regressions/<target>/ with
# the fault's mend and a regression test.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/setup.sh"

seconds=${1:-60}
processes=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(HeadRead HeadCopy Equation RootReader Numbers)

build=${JOKRAV_FUZZ_BUILD_DIR:-$top/build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DJOKRAV_DICTIONARY_COMPILE_OPTIONS="-fno-sanitize=vptr" \
  -DJOKRAV_TESTS=OFF -DJOKRAV_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export TMPDIR="$build/tmp"   # the empty folders of the targets
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  run="$build/run/$target"
  rm -rf "$run"
  mkdir -p "$corpus" "$findings" "$run" "$top/fuzz/corpus/$target" "$top/fuzz/regressions/$target"
  seeds=("$top/fuzz/corpus/$target" "$top/fuzz/regressions/$target")
  find "$top/examples" -name '*.txt' ! -name CMakeLists.txt -exec cp -f {} "$corpus/" \;
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
           -dict="$top/fuzz/header.dict" -artifact_prefix="$findings/" -print_final_stats=1)
  if [ "$processes" -gt 1 ]; then
    options+=(-jobs="$processes" -workers="$processes")
  fi
  ( cd "$run" && exec "$build/bin/fuzz_$target" "${options[@]}" "$corpus" "${seeds[@]}" >"$run/log" 2>&1 ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  run="$build/run/$target"
  if wait "${pids[$i]}" && ! ls "$build/findings/$target"/* >/dev/null 2>&1; then
    logs=("$run"/log)
    [ "$processes" -gt 1 ] && logs=("$run"/fuzz-*.log)  # the first log repeats those of the processes
    runs=$(cat "${logs[@]}" 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
           awk '{ s += $1 } END { print s + 0 }' || true)
    echo "fuzz: $target: no finding in $seconds s x $processes process(es), ${runs:-?} executions"
  else
    status=1
    echo "fuzz: $target: FINDING; inputs in $build/findings/$target/, log in $run/" >&2
    cat "$run"/log "$run"/fuzz-*.log 2>/dev/null | grep -A40 -m1 -E "ERROR|broken invariant|runtime error|Timeout|out-of-memory" >&2 || true
  fi
done
rm -rf "$TMPDIR"
exit $status

#!/usr/bin/env bash
# Builds the library, its programs and the C++ tests with clang and runs them under the
# sanitizers, each build in a folder of its own:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (leak detection on): the whole C++ suite
#   build-tsan  ThreadSanitizer: the tests that run threads (names with Thread or Concurrent)
# Any report fails the run (-fno-sanitize-recover=all, halt_on_error).  The Python tests and
# those of ROOT's hadd run in the ordinary build only: an interpreter or a program that is not
# instrumented cannot load an instrumented library.
#   bash scripts/sanitize.sh [asan|tsan]...   (default: both)
#
# Only the project's code is instrumented; ROOT (the wheel, built with g++) is called as it
# is.  Clang needs nothing special for ROOT: it compiles against the wheel's headers with
# the system's libstdc++, the library ROOT itself is built with (never -stdlib=libc++, whose
# types differ from those of ROOT's interfaces), in ROOT's C++ standard; ROOT's dictionary
# generator writes the dictionary sources and their modules as in the ordinary build, and
# clang compiles those sources.  One check is left out for ROOT's own code: the vptr check
# of UndefinedBehaviorSanitizer in the two generated dictionary sources (see CMakeLists.txt).
# One run-time suppression file, scripts/lsan.supp, names frames of ROOT only (never one of the
# library): any other report is a fault to mend.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/setup.sh"

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

jobs=$(nproc)

configure_and_build() {  # folder, compile and link flags, [compile options of the dictionary sources]
  local build=$1 flags=$2 dictionary=${3:-}
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DJOKRAV_DICTIONARY_COMPILE_OPTIONS="$dictionary" \
    -DJOKRAV_PYTHON_TESTS=OFF -DJOKRAV_TEST_TIMEOUT=600 >/dev/null
  cmake --build "$build" -j"$jobs"
}

for kind in "${kinds[@]}"; do
  start=$(date +%s)
  case "$kind" in
    asan)
      build=${JOKRAV_ASAN_BUILD_DIR:-$top/build-asan}
      configure_and_build "$build" \
        "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        "-fno-sanitize=vptr"  # ROOT's TCollectionProxyInfo::Generate reads through the address 0x1000
      export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
      export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
      export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
      ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE 'python|hadd'
      unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
      ;;
    tsan)
      build=${JOKRAV_TSAN_BUILD_DIR:-$top/build-tsan}
      configure_and_build "$build" "-fsanitize=thread -fno-omit-frame-pointer"
      export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
      # The data-frame tests run their loops on ROOT's task arena: its threads hand processing
      # slots on through the thread-building library's own synchronisation inside ROOT's
      # uninstrumented libraries, which ThreadSanitizer cannot see, so it reports the slot
      # hand-over inside ROOT's data-frame actions as a race.  They run under ASan above.
      ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE 'python|hadd' -R 'Thread|Concurrent' -E '^JDataFrame\.'
      unset TSAN_OPTIONS
      ;;
    *)
      echo "sanitize: unknown kind '$kind' (asan or tsan)" >&2
      exit 2
      ;;
  esac
  echo "sanitize: $kind passed in $(( $(date +%s) - start )) s"
done

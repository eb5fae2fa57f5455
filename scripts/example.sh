#!/usr/bin/env bash
# Builds the library and the tool, then runs the tour of the README on the shipped examples in
# build/tour: prints, checks, converts, matches and merges the examples and weights event files,
# writing a histogram of the weights (build/tour/weights.png).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/build.sh" >/dev/null
build=${JOKRAV_BUILD_DIR:-$top/build}
python3 "$top/scripts/tour.py" --bin "$build/bin" "$build/tour"

#!/usr/bin/env bash
# Builds the library and the tool, then runs the tour of the README and of docs/tool.md on the
# shipped examples in build/tour (a folder per page: build/tour/README, build/tour/tool): prints,
# checks, converts, matches and merges the examples and weights event files, drawing the plots
# that docs/ shows (build/tour/tool/weights.png and production.png).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/build.sh" >/dev/null
build=${JOKRAV_BUILD_DIR:-$top/build}
python3 "$top/scripts/tour.py" --bin "$build/bin" "$build/tour"

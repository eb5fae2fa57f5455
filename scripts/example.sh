#!/usr/bin/env bash
# Builds the library and runs the main job on the shipped example.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/build.sh" >/dev/null
build=${JOKRAV_BUILD_DIR:-$top/build}
cd "$build" && ./bin/header_roundtrip

#!/usr/bin/env bash
# Installs what the project needs when it is missing; quick when all is present.
#   Debian packages: compiler, CMake, pkg-config, libuuid, GoogleTest, Google Benchmark,
#                    clang with its sanitizer runtimes and libFuzzer
#   PyPI:            ROOT (package `root`, a pre-release: pinned) and the pinned Python tools
#                    of scripts/requirements.txt (pytest, uproot, scikit-build-core, dask, mypy)
set -euo pipefail

# ROOT 6.40.00, pinned once, in the project's Python dependencies
ROOT_PIN=$(grep -o '"root==[^"]*"' "$(dirname "${BASH_SOURCE[0]}")/../pyproject.toml" | head -1 | tr -d '"')

packages=(g++ cmake make pkg-config uuid-dev libgtest-dev libgmock-dev libbenchmark-dev python3-pip
          clang libclang-rt-14-dev libfuzzer-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# python3-pip only matters when no pip is on the PATH (e.g. a pyenv Python brings its own).
if command -v pip3 >/dev/null 2>&1 || python3 -m pip --version >/dev/null 2>&1; then
  missing=("${missing[@]/python3-pip}")
fi
# The installation tests make virtual environments: Debian's Python needs python3-venv for that.
if ! python3 -c "import ensurepip, venv" >/dev/null 2>&1; then
  missing+=(python3-venv)
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

want="${ROOT_PIN#root==}"
have=$(python3 -c "import importlib.metadata as m; print(m.version('root'))" 2>/dev/null || true)
if [ "$have" != "$want" ]; then
  echo "setup: installing ROOT ($ROOT_PIN) from PyPI"
  python3 -m pip install --quiet --pre "$ROOT_PIN"
fi

# Python tools, pinned: installed when any pin is not met.
if ! python3 - "$(dirname "${BASH_SOURCE[0]}")/requirements.txt" <<'PY'
import importlib.metadata as m, sys
for line in open(sys.argv[1]):
    line = line.split("#")[0].strip()
    if not line:
        continue
    name, version = line.split("==")
    try:
        if m.version(name) != version:
            sys.exit(1)
    except m.PackageNotFoundError:
        sys.exit(1)
PY
then
  echo "setup: installing the Python tools of scripts/requirements.txt"
  python3 -m pip install --quiet -r "$(dirname "${BASH_SOURCE[0]}")/requirements.txt"
fi

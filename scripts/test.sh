#!/usr/bin/env bash
# Installs what is missing, builds everything into ./build and runs the whole
# test suite headless; the last lines are CTest's summary.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j 2

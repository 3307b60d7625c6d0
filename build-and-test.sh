#!/usr/bin/env bash
# Builds Kovra FM-1 with its tests and benchmarks and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash ./install-deps.sh
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=ON -DKOVRA_BUILD_BENCH=ON
cmake --build build-tests -j "$(nproc)"
cd build-tests
# Some tests open windows, menus and alerts: give them a virtual display.
xvfb-run -a ctest --output-on-failure -j "$(nproc)"

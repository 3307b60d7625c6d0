#!/usr/bin/env bash
# Builds Kovra FM-1 in Release and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")"
bash ./install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF
cmake --build build --target KovraFM1_Standalone -j "$(nproc)"
exec "build/KovraFM1_artefacts/Release/Standalone/Kovra FM-1"

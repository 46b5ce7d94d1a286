#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. No display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build -j"$(nproc)" --output-on-failure "$@"

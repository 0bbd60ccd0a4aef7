#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests that need a display start Xvfb themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check-format.sh
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600

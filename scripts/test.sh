#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest.
# Extra arguments go to cmake (CI passes -DTZV_BUILD_BENCH=OFF).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build" "$@"
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 600

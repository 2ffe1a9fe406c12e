#!/usr/bin/env bash
# Builds the demo and starts it; under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release -DTRV_BUILD_APP=ON
cmake --build --preset release -j "$(nproc)" --target morvatineDemo
exe=$(find build/release/app -type f -name morvatineDemo -perm -u+x | head -n 1)
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$exe"
fi
exec "$exe"

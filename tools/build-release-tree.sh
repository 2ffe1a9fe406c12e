#!/usr/bin/env bash
# build-release-tree.sh <source dir> <build dir> <target...>
# Configures the project at the Release flags (-O3) in <build dir>, without
# the app and the benchmarks, and builds only the targets given: the kernel
# library for the Release disassembly check and the engine's short run for
# the Release run on an emulated older processor.
set -euo pipefail
src="$1"; build="$2"; shift 2
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTRV_BUILD_TESTS=ON -DTRV_BUILD_BENCH=OFF -DTRV_BUILD_APP=OFF -DTRV_WERROR=ON >/dev/null
for target in "$@"; do
    cmake --build "$build" --target "$target" >/dev/null
done
echo "built at Release in $build: $*"

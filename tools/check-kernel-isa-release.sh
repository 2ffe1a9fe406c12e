#!/usr/bin/env bash
# check-kernel-isa-release.sh <source dir> <build dir>
# Builds the kernel library alone at the Release flags (-O3, where the
# optimiser vectorises and picks instructions most freely) in <build dir> and
# disassembles every copy's objects with check-kernel-isa.sh: each object
# library trv_kernels_<part>_<isa> is held to its instruction set, the sse2
# and common ones to the baseline.
set -euo pipefail
src="$1"
build="$2"
here="$(cd "$(dirname "$0")" && pwd)"

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTRV_BUILD_TESTS=OFF -DTRV_BUILD_BENCH=OFF -DTRV_BUILD_APP=OFF -DTRV_WERROR=ON >/dev/null
cmake --build "$build" --target trv_kernels >/dev/null

# The objects of the current build graph only: a folder may still hold the
# object of a file that has since moved to another copy.
mapfile -t all < <(cd "$build" && ninja -t targets all | sed -n 's|^\(kernels/CMakeFiles/trv_kernels_[a-z0-9]*_[a-z0-9]*\.dir/.*\.o\): .*|\1|p' | sort)
status=0
found=0
for name in $(printf '%s\n' "${all[@]}" | sed 's|^kernels/CMakeFiles/\([^/]*\)\.dir/.*|\1|' | sort -u); do
    case "$name" in
        *_avx) level=avx ;;
        *_sse41) level=sse41 ;;
        *_sse3) level=sse3 ;;
        *_sse2 | *_common) level=base ;;
        *) echo "unknown kernel object library $name" >&2; exit 2 ;;
    esac
    mapfile -t objects < <(printf '%s\n' "${all[@]}" | grep "^kernels/CMakeFiles/$name\.dir/" | sed "s|^|$build/|")
    found=1
    printf '%s (%s): ' "$name" "$level"
    bash "$here/check-kernel-isa.sh" "$level" "${objects[@]}" || status=1
done
[ "$found" -eq 1 ] || { echo "no kernel objects built in $build" >&2; exit 2; }
exit "$status"

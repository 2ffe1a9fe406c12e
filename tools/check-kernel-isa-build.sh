#!/usr/bin/env bash
# check-kernel-isa-build.sh <build dir>
# Disassembles every kernel object of a built tree with check-kernel-isa.sh:
# each object library trv_kernels_<part>_<isa> is held to its instruction
# set, the sse2 and common ones to the baseline. Used on the Release (-O3)
# tree that tools/build-release-tree.sh makes, where the optimiser picks
# instructions most freely.
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"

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
    for o in "${objects[@]}"; do
        [ -f "$o" ] || { echo "$o is not built" >&2; exit 2; }
    done
    found=1
    printf '%s (%s): ' "$name" "$level"
    bash "$here/check-kernel-isa.sh" "$level" "${objects[@]}" || status=1
done
[ "$found" -eq 1 ] || { echo "no kernel objects in $build" >&2; exit 2; }
exit "$status"

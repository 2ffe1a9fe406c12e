#!/usr/bin/env bash
# kernels-on-older-processor.sh <qemu-x86_64> <cpu model> <test program> <gtest filter>
# Runs the whole kernel test program under qemu as <cpu model>: an instruction
# that processor lacks stops the run, and every test must pass or skip (the
# fixtures skip the copies the processor lacks). The tests the filter selects
# (the code that processor's level runs) must each have run and passed, so
# that the run cannot pass by testing nothing there.
set -euo pipefail
qemu="$1"; cpu="$2"; prog="$3"; filter="$4"
command -v "$qemu" >/dev/null 2>&1 || { echo "qemu's user-mode emulator ($qemu) is missing: install qemu-user" >&2; exit 1; }
out=$("$qemu" -cpu "$cpu" "$prog" 2>&1) || { printf '%s\n' "$out"; exit 1; }
printf '%s\n' "$out" | grep -E '^\[(==========|  PASSED  |  SKIPPED )\] [0-9]' || true

# Full names of the selected tests ("Suite." lines, then "  Name  # ..." lines).
listing=$("$qemu" -cpu "$cpu" "$prog" --gtest_list_tests --gtest_filter="$filter")
selected=$(printf '%s\n' "$listing" | awk '/^[^ ]/ { suite = $1; next } NF > 0 { print suite $1 }' | sort -u)
[ -n "$selected" ] || { echo "the filter '$filter' selects no test" >&2; exit 1; }
passed=$(printf '%s\n' "$out" | sed -n 's/^\[       OK \] \([^ ,]*\).*/\1/p' | sort -u)
missing=$(comm -23 <(printf '%s\n' "$selected") <(printf '%s\n' "$passed"))
if [ -n "$missing" ]; then
    echo "on $cpu these tests of the code its level runs did not run (skipped):" >&2
    printf '  %s\n' $missing >&2
    exit 1
fi
echo "$(printf '%s\n' "$selected" | wc -l) tests of the code the $cpu level runs ran and passed"

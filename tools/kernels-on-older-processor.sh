#!/usr/bin/env bash
# kernels-on-older-processor.sh <qemu-x86_64> <cpu model> <test program> <gtest filter>
# Runs the kernel tests the filter selects under qemu as <cpu model>: an
# instruction that processor lacks stops the run. Fails too when a selected
# test is skipped or none runs, so that the run cannot pass by testing nothing.
set -euo pipefail
qemu="$1"; cpu="$2"; prog="$3"; filter="$4"
command -v "$qemu" >/dev/null 2>&1 || { echo "qemu's user-mode emulator ($qemu) is missing: install qemu-user" >&2; exit 1; }
out=$("$qemu" -cpu "$cpu" "$prog" --gtest_filter="$filter" 2>&1) || { printf '%s\n' "$out"; exit 1; }
printf '%s\n' "$out" | grep -E '^\[(==========|  PASSED  |  SKIPPED )\]' || true
if printf '%s\n' "$out" | grep -q '^\[  SKIPPED \]'; then
    echo "tests were skipped on $cpu" >&2
    exit 1
fi
printf '%s\n' "$out" | grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' || { echo "no test ran" >&2; exit 1; }

#!/usr/bin/env bash
# engine-on-older-processor.sh <qemu-x86_64> <cpu model> <level> <short-run program> <work dir>
# Runs every engine mode for a few seconds with the vector table at <level>,
# once on this processor and once under qemu as <cpu model> (a processor whose
# best level is <level>), and compares the two outputs. An instruction the
# level may not use stops the emulated run.
set -euo pipefail
qemu="$1"; cpu="$2"; level="$3"; prog="$4"; dir="$5"
command -v "$qemu" >/dev/null 2>&1 || { echo "qemu's user-mode emulator ($qemu) is missing: install qemu-user" >&2; exit 1; }
mkdir -p "$dir"
"$prog" run "$level" "$dir/native.bin"
"$qemu" -cpu "$cpu" "$prog" run "$level" "$dir/emulated.bin"
"$prog" compare "$dir/native.bin" "$dir/emulated.bin"

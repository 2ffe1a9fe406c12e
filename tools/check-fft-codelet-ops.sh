#!/usr/bin/env bash
# check-fft-codelet-ops.sh <object files or build directories...>
# Disassembles the real FFT codelets (the FftCodelets_*.cpp objects among the
# arguments, or found under a build directory) and holds each real member to
# its network: exactly its count of scalar additions and subtractions and of
# scalar products, no packed arithmetic, no branch and no call. A member
# that a copy borrows from another copy is checked where it is defined.
set -euo pipefail
[ "$#" -gt 0 ] || { echo "no objects given" >&2; exit 2; }

objects=()
for a in "$@"; do
    if [ -d "$a" ]; then
        mapfile -t found < <(find "$a" -path '*kernels*' -name 'FftCodelets_*.cpp.o' | sort)
        objects+=("${found[@]}")
    else
        case "$(basename "$a")" in FftCodelets_*.cpp.o) objects+=("$a") ;; esac
    fi
done
[ "${#objects[@]}" -ge 3 ] || { echo "expected the three copies' codelet objects, found ${#objects[@]}" >&2; exit 2; }

# member (without suffix), additions, products, floats (the scaled twin
# makes that many products more); members of orders 1 and 2 exist in the
# AVX and SSE4.1 copies only.
members='RealFftOrder1 2 0 2
RealFftForwardOrder2 6 0 4
RealFftForwardOrder3 21 2 8
RealFftForwardOrder4 58 12 16
RealFftForwardOrder5 160 42 32
RealFftInverseOrder2 8 0 4
RealFftInverseOrder3 24 2 8
RealFftInverseOrder4 70 12 16
RealFftInverseOrder5 178 44 32'

status=0
for obj in "${objects[@]}"; do
    copy=$(basename "$obj" .cpp.o)
    copy=${copy#FftCodelets_}
    # One line per function: mangled name, additions, products, packed
    # operations, branches and calls.
    table=$(objdump -d --no-show-raw-insn "$obj" | awk '
        /^[0-9a-f]+ <.*>:$/ { if (name != "") print name, a, m, p, f; name = $2; a = m = p = f = 0; next }
        /^ +[0-9a-f]+:\t/ {
            split ($0, col, "\t"); split (col[2], w, " "); op = w[1]
            if (op ~ /^v?(add|sub)ss$/) a++
            else if (op ~ /^v?mulss$/) m++
            else if (op ~ /^v?(add|sub|mul|div)p[sd]$/) p++
            else if (op ~ /^(j[a-z]+|call|loop)$/) f++
        }
        END { if (name != "") print name, a, m, p, f }')
    while read -r name adds muls floats; do
        for scaled in "" Scaled; do
            symbol="${name}${scaled}_${copy}"
            line=$(printf '%s\n' "$table" | grep -F "${symbol}PKfPf" | head -1 || true)
            if [ -z "$line" ]; then
                case "$name" in RealFftOrder1 | RealFftForwardOrder2 | RealFftInverseOrder2) [ "$copy" = Sse3 ] && continue ;; esac
                echo "$copy: $symbol not found" >&2
                status=1
                continue
            fi
            read -r _ got_adds got_muls packed flow <<< "$line"
            want_muls=$muls
            [ -n "$scaled" ] && want_muls=$((muls + floats))
            if [ "$got_adds" != "$adds" ] || [ "$got_muls" != "$want_muls" ] || [ "$packed" != 0 ] || [ "$flow" != 0 ]; then
                echo "$copy: $symbol has $got_adds additions (want $adds), $got_muls products (want $want_muls), $packed packed operations, $flow branches or calls" >&2
                status=1
            fi
        done
    done <<< "$members"
done
[ "$status" = 0 ] && echo "real codelets of ${#objects[@]} copies: operation counts as their networks"
exit "$status"

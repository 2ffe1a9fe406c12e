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
    listing=$(objdump -d --no-show-raw-insn "$obj")
    while read -r name adds muls floats; do
        for scaled in "" Scaled; do
            symbol="${name}${scaled}_${copy}"
            body=$(printf '%s\n' "$listing" | awk -v s="$symbol" 'index($0, s "PKfPf") && $0 ~ />:$/ {p = 1; next} /^$/ {p = 0} p' | cut -f2-)
            if [ -z "$body" ]; then
                case "$name" in RealFftOrder1 | RealFftForwardOrder2 | RealFftInverseOrder2) [ "$copy" = Sse3 ] && continue ;; esac
                echo "$copy: $symbol not found" >&2
                status=1
                continue
            fi
            want_muls=$muls
            [ -n "$scaled" ] && want_muls=$((muls + floats))
            got_adds=$(printf '%s\n' "$body" | grep -cE '^v?(add|sub)ss ' || true)
            got_muls=$(printf '%s\n' "$body" | grep -cE '^v?mulss ' || true)
            packed=$(printf '%s\n' "$body" | grep -cE '^v?(add|sub|mul|div)p[sd] ' || true)
            flow=$(printf '%s\n' "$body" | grep -cE '^(j[a-z]+|call|loop)[[:space:]]' || true)
            if [ "$got_adds" != "$adds" ] || [ "$got_muls" != "$want_muls" ] || [ "$packed" != 0 ] || [ "$flow" != 0 ]; then
                echo "$copy: $symbol has $got_adds additions (want $adds), $got_muls products (want $want_muls), $packed packed operations, $flow branches or calls" >&2
                status=1
            fi
        done
    done <<< "$members"
done
[ "$status" = 0 ] && echo "real codelets of ${#objects[@]} copies: operation counts as their networks"
exit "$status"

#!/usr/bin/env bash
# check-kernel-isa.sh <avx|sse41|sse3|base> <object files...>
# Disassembles one copy's objects and fails on any instruction above that
# copy's instruction set: VEX/EVEX in the SSE copies and the baseline code,
# SSSE3/SSE4 in the SSE3 copy, SSE3 in the baseline, FMA/AVX2/AVX-512/BMI
# in the AVX copy.
set -euo pipefail
isa="$1"; shift
[ "$#" -gt 0 ] || { echo "no object files given" >&2; exit 2; }

sse3='addsubps|addsubpd|haddps|haddpd|hsubps|hsubpd|lddqu|movddup|movshdup|movsldup|fisttp[a-z]*|monitor|mwait'
ssse3='pshufb|phaddw|phaddd|phaddsw|phsubw|phsubd|phsubsw|pmaddubsw|pmulhrsw|psignb|psignw|psignd|pabsb|pabsw|pabsd|palignr'
sse41='blendps|blendpd|blendvps|blendvpd|pblendw|pblendvb|dpps|dppd|insertps|extractps|pextrb|pextrd|pextrq|pinsrb|pinsrd|pinsrq|pmaxsb|pmaxsd|pmaxud|pmaxuw|pminsb|pminsd|pminud|pminuw|pmovsx[a-z]*|pmovzx[a-z]*|pmuldq|pmulld|ptest|roundps|roundpd|roundss|roundsd|mpsadbw|phminposuw|packusdw|pcmpeqq|movntdqa'
sse42='pcmpgtq|pcmpestri|pcmpestrm|pcmpistri|pcmpistrm|crc32[a-z]*|popcnt[a-z]*'
bmi='andn|bextr|blsi|blsr|blsmsk|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|lzcnt[a-z]*|tzcnt[a-z]*'
fma='vfn?m(add|sub)[a-z0-9]*|vfmaddsub[a-z0-9]*|vfmsubadd[a-z0-9]*'
avx2='vpbroadcast[a-z]*|vbroadcasti128|vperm2i128|vpermd|vpermq|vpermps|vpermpd|vinserti128|vextracti128|vpmaskmov[a-z]*|vpsllv[a-z]*|vpsrlv[a-z]*|vpsrav[a-z]*|v[p]?gather[a-z]*|vcvtph2ps|vcvtps2ph'

case "$isa" in
    avx)   bad="^($fma|$avx2|$sse42|$bmi)$" ;;
    sse41) bad="^(v[a-z0-9]+|$sse42|$bmi)$" ;;
    sse3)  bad="^(v[a-z0-9]+|$ssse3|$sse41|$sse42|$bmi)$" ;;
    base)  bad="^(v[a-z0-9]+|$sse3|$ssse3|$sse41|$sse42|$bmi)$" ;;
    *) echo "unknown instruction set '$isa'" >&2; exit 2 ;;
esac

status=0
for obj in "$@"; do
    listing=$(objdump -d --no-show-raw-insn "$obj")
    # Columns: "  addr:<tab>mnemonic operands"; strip prefixes such as rep/lock/{vex}.
    found=$(printf '%s\n' "$listing" | awk -F'\t' 'NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {
                n = split($2, w, /[ ]+/); i = 1
                while (i < n && (w[i] ~ /^(rep|repz|repnz|repe|repne|lock|notrack|bnd|data16|addr32|cs|ds|\{[a-z]+\})$/)) i++
                print w[i] "\t" $2 }' \
            | awk -F'\t' -v bad="$bad" -v isa="$isa" '
                $1 ~ bad { print; next }
                (isa == "sse41" || isa == "sse3" || isa == "base") && $2 ~ /%[xyz]mm(1[6-9]|2[0-9]|3[01])|%ymm|%zmm|%k[0-7]/ { print; next }
                isa == "avx" && $2 ~ /%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])/ { print; next }
                isa == "avx" && $1 ~ /^vp/ && $1 !~ /^(vperm2f128|vpermilps|vpermilpd|vptest)$/ && $2 ~ /%ymm/ { print; next }' \
            | sort -u | head -20)
    if [ -n "$found" ]; then
        echo "$obj: instructions above $isa:" >&2
        printf '%s\n' "$found" | sed 's/^/  /' >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "$# object file(s) within $isa"
exit "$status"

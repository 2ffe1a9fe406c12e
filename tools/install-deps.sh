#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run the
# project: compilers and test libraries, JUCE's -dev dependencies, the JACK
# dummy server and Xvfb for headless runs, qemu's user-mode emulator (the
# foundation suite runs again as older processors), and JUCE 7.0.5's module sources,
# unpacked without their desktop dependencies into .deps/juce.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config git binutils
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libfftw3-dev librubberband-dev
    fonts-dejavu-core fontconfig-config
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxrender-dev libxcomposite-dev libflac-dev libvorbis-dev libogg-dev
    libpng-dev libjpeg-dev zlib1g-dev libjack-jackd2-dev
    jackd2 xvfb xauth x11-utils imagemagick
    qemu-user
)

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    # jackd2 asks about real-time priority at install time; take the default.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | as_root debconf-set-selections
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

juce_prefix=.deps/juce
if [ ! -d /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 ] && [ ! -f "$juce_prefix/.complete" ]; then
    echo "Unpacking JUCE 7.0.5 module sources into $juce_prefix"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    if ! (cd "$tmp" && apt-get download juce-modules-source juce-modules-source-data >/dev/null 2>&1); then
        as_root apt-get update -qq
        (cd "$tmp" && apt-get download juce-modules-source juce-modules-source-data)
    fi
    rm -rf "$juce_prefix"
    mkdir -p "$juce_prefix"
    for d in "$tmp"/*.deb; do dpkg -x "$d" "$juce_prefix"; done
    touch "$juce_prefix/.complete"
fi

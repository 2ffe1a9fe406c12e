#!/usr/bin/env bash
# Builds the project and runs its tests, on a fresh Debian 12 machine too.
# TRV_PRESET picks the CMake preset (default: ci; asan for the sanitizer run).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${TRV_PRESET:-ci}

bash tools/install-deps.sh
cmake --preset "$preset" -DTRV_BUILD_APP=ON -DTRV_BUILD_TESTS=ON
cmake --build --preset "$preset" -j "$(nproc)"

# Tests labelled 'audio' play through a JACK dummy server: a real, paced audio
# thread without a sound card. It is started here and stopped by its pid.
jack_pid=""
cleanup() { if [ -n "$jack_pid" ]; then kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if command -v jackd >/dev/null 2>&1; then
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
    jack_pid=$!
    # A loaded machine may take a while to bring the server up: wait until it
    # answers, and stop if it never does rather than fail every audio test.
    if ! jack_wait -w -t 60 >/dev/null 2>&1; then
        echo "the JACK dummy server did not come up" >&2
        exit 1
    fi
fi

# Tests labelled 'gui' need a display: the whole run goes under Xvfb.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset "$preset" -j "$(nproc)"

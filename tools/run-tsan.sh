#!/usr/bin/env bash
# Opt-in ThreadSanitizer run of the demo's threaded tests: the factor hand-over
# stress test (one thread sets factors while another pulls blocks) and the
# playback tests on a JACK dummy server. Not part of CI (it builds JUCE once
# more with ThreadSanitizer, a few minutes on 2 cores).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)" --target trv_app_tests trv_app_audio_tests

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp"
build/tsan/tests/app/trv_app_tests --gtest_filter='AudioSourceTest.*'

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
build/tsan/tests/app/trv_app_audio_tests

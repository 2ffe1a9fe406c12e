#pragma once

#include "CMorvatineProV3If.h"

// The engine's three entry functions, gathered so that the app can run on a
// replacement engine (the tests put a fake one behind the same interface).
//
// Message thread only: create, destroy and the version query are called where
// the player builds or releases an engine, never on the audio thread.
// `create` follows the engine's contract: it writes null through out first and
// returns the engine's status (0 on success).
struct EngineFactory
{
    using CreateFn = TrvError_t (*) (CMorvatineProV3If** out, int maxFramesPerCall, int channels, float sampleRate, MorvatineMode_t mode, float minCombinedFactor);
    using DestroyFn = TrvError_t (*) (CMorvatineProV3If* engine);
    using VersionFn = const char* (*) ();

    CreateFn create = nullptr;
    DestroyFn destroy = nullptr;
    VersionFn version = nullptr;

    // The engine library's own entry functions.
    static EngineFactory real();

    // The version string, or the empty text when the factory has no version query.
    const char* versionText() const { return version != nullptr ? version() : ""; }
};

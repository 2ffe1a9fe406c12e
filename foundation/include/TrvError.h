#pragma once

// Status codes of the signal library and the engine. A plain int so that the
// codes pass unchanged through every layer and across the engine's C-like
// entry functions.
typedef int TrvError_t;

constexpr TrvError_t kNoError = 0;
// Out of memory, or a part failed to initialise.
constexpr TrvError_t kMemAllocError = 1000001;
// A call made in the wrong state (for example before initialisation).
constexpr TrvError_t kCallOrderError = 5000002;
constexpr TrvError_t kInvalidArgumentError = 5000003;
// Sample rate out of the supported range.
constexpr TrvError_t kSampleRateError = 5000004;
// Channel count out of the supported range.
constexpr TrvError_t kChannelCountError = 5000005;

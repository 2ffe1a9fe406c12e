/*
 * Gets a block's absolute peak from its two signed extremes.
 */
#pragma once

#include "TrvfVectorOps.h"

#include <algorithm>

// The largest magnitude among n samples.
inline float PeakMagnitude (const float* x, int n)
{
    float high = 0.0f;
    float low = 0.0f;
    int at = 0;
    TrvfVectorOps.FindMax (x, &high, &at, n);
    TrvfVectorOps.FindMin (x, &low, &at, n);
    // Samples 0.5 and -0.8 give max (0.5, 0.8) = 0.8.
    return std::max (high, -low);
}

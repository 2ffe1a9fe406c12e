#pragma once

// One pitch-tracker frame's estimate.
struct TrackResult
{
    float f0 = 0.0f; // fundamental in Hz; 0 when no estimate exists
    float harmonicity = 0.0f; // dB, 0 for unvoiced frames
    float level = 0.0f; // root mean square of the frame (1e-12 for silence)
    float levelChange = 0.0f; // (level - previous level) / level
    float spread = 0.0f; // width of the chosen harmonic-product peak; larger is less certain
};

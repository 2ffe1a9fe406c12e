#pragma once

#include <vector>

// Test signals and the measurements the engine tests make on them. Double
// precision throughout; nothing here depends on the engine.
namespace testsignals
{
// amp * sin(2 pi f t + phase).
std::vector<float> Sine (int frames, double freq, double sampleRate, double amp, double phase = 0.0);

// Harmonics 1 .. count of f0, amplitude amp / k, all in cosine phase (one
// sharp peak per period), so that a loss of vertical phase coherence shows.
std::vector<float> HarmonicTone (int frames, double f0, double sampleRate, int count, double amp);

// Single-sample clicks of amplitude amp every period frames from first on.
std::vector<float> ClickTrain (int frames, int period, int first, float amp);

// Magnitude of the Hann-windowed DTFT of x at freq.
double DtftMagnitude (const float* x, int n, double freq, double sampleRate);

// Phase (radians) of the Hann-windowed DTFT of x at freq.
double DtftPhase (const float* x, int n, double freq, double sampleRate);

// The frequency in [low, high] where the Hann-windowed DTFT of x peaks,
// refined to about 1e-4 of the range.
double PeakFrequency (const float* x, int n, double sampleRate, double low, double high);

double Cents (double freq, double reference);

double Rms (const float* x, int n);

double PeakAbs (const float* x, int n);

// The largest second difference |x[i] - 2 x[i-1] + x[i-2]| over x: how
// sharply the signal bends, which a click or a jump makes large (a sine of
// amplitude a and frequency f bends by at most a (2 pi f / rate)^2).
// Infinity when a sample is not finite.
double WorstBend (const float* x, int n);

// Vertical phase coherence of a harmonic tone: for harmonics 2 .. count,
// |mean over frames of exp(i (phase_k - k phase_1))|, the smallest of them.
// 1 when the phase relations between the harmonics stay fixed in time.
double HarmonicCoherence (const float* x, int n, double f0, double sampleRate, int count, int frameLength, int hop);

// Positions of the clicks in x: runs of samples with |x| above threshold,
// separated by at least minGap frames, each given by its largest sample.
std::vector<int> FindClicks (const float* x, int n, float threshold, int minGap);

// Length of the span of x whose absolute value exceeds threshold, from
// its first to its last sample (0 when none does).
int SpanAbove (const float* x, int n, float threshold, int* first = nullptr);
} // namespace testsignals

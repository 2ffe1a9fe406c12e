/*
 * Generates test signals as float vectors and measures properties of sample buffers given as
 * pointer and length. Magnitude and phase both come from one windowed single-frequency sum, Dtft;
 * PeakFrequency searches over its magnitude and HarmonicCoherence compares its phases across
 * frames. The remaining measurements scan the samples directly. No state is kept between calls.
 */
#include "TestSignals.h"

#include <cmath>
#include <complex>

namespace testsignals
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

std::complex<double> Dtft (const float* x, int n, double freq, double sampleRate)
{
    // Recurrences for the carrier and the Hann window keep this O(n) without
    // trigonometry per sample; double precision keeps the drift negligible.
    const double w = 2.0 * kPi * freq / sampleRate;
    const std::complex<double> step (std::cos (-w), std::sin (-w));
    std::complex<double> carrier (1.0, 0.0);
    std::complex<double> sum (0.0, 0.0);
    const double wh = 2.0 * kPi / static_cast<double> (n);
    for (int i = 0; i < n; ++i)
    {
        // Restarts the carrier from its exact angle every 1024 samples, so rounding from the
        // repeated multiplication cannot build up over long input.
        if ((i & 1023) == 0)
            carrier = std::polar (1.0, -w * i);
        // The divisor is n, not n - 1: the weight is 0 at i = 0 and, for even n, reaches 1 at i =
        // n/2.
        const double hann = 0.5 - 0.5 * std::cos (wh * i);
        sum += carrier * (hann * x[i]);
        carrier *= step;
    }
    return sum;
}
} // namespace

std::vector<float> Sine (int frames, double freq, double sampleRate, double amp, double phase)
{
    std::vector<float> out (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
        out[i] = static_cast<float> (amp * std::sin (2.0 * kPi * freq * i / sampleRate + phase));
    return out;
}

std::vector<float> HarmonicTone (int frames, double f0, double sampleRate, int count, double amp)
{
    std::vector<float> out (static_cast<size_t> (frames), 0.0f);
    for (int i = 0; i < frames; ++i)
    {
        double v = 0.0;
        // All cosines equal 1 at i = 0, so the peak there is amp times the sum of 1/k: about 2.083
        // for amp 1 and count 4.
        for (int k = 1; k <= count; ++k)
            v += std::cos (2.0 * kPi * f0 * k * i / sampleRate) / k;
        out[i] = static_cast<float> (amp * v);
    }
    return out;
}

std::vector<float> ClickTrain (int frames, int period, int first, float amp)
{
    std::vector<float> out (static_cast<size_t> (frames), 0.0f);
    // Needs period > 0 and first >= 0. With frames 10, period 4 and first 1, the clicks fall at 1,
    // 5 and 9.
    for (int i = first; i < frames; i += period)
        out[i] = amp;
    return out;
}

// Not normalised: the window sums to n/2, so a sine of amplitude a well away from zero frequency
// and half the sample rate measures about a * n / 4 at its own frequency.
double DtftMagnitude (const float* x, int n, double freq, double sampleRate)
{
    return std::abs (Dtft (x, n, freq, sampleRate));
}

// The phase is relative to x[0], so moving the start of the buffer changes it.
double DtftPhase (const float* x, int n, double freq, double sampleRate)
{
    return std::arg (Dtft (x, n, freq, sampleRate));
}

// Grid search in five rounds, each narrowing the range 16 times around the best point. A range of
// 320 Hz is searched in steps of 10, then 0.625, then about 0.039 Hz. The first grid must be fine
// enough to hit the main lobe, which is 4 * sampleRate / n wide, or a side lobe may win.
double PeakFrequency (const float* x, int n, double sampleRate, double low, double high)
{
    double a = low;
    double b = high;
    double best = low;
    for (int round = 0; round < 5; ++round)
    {
        const int points = 32;
        const double step = (b - a) / points;
        double bestMag = -1.0;
        for (int i = 0; i <= points; ++i)
        {
            const double f = a + step * i;
            const double m = DtftMagnitude (x, n, f, sampleRate);
            if (m > bestMag)
            {
                bestMag = m;
                best = f;
            }
        }
        a = best - step;
        b = best + step;
    }
    return best;
}

double Cents (double freq, double reference) { return 1200.0 * std::log2 (freq / reference); }

double Rms (const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += static_cast<double> (x[i]) * x[i];
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

double PeakAbs (const float* x, int n)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i)
        m = std::fmax (m, std::fabs (static_cast<double> (x[i])));
    return m;
}

double WorstBend (const float* x, int n)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Checked for the first two samples as well, which have no bend of their own. A lone click
        // of height 1 in silence gives 2, from its middle position.
        if (!std::isfinite (x[i]))
            return HUGE_VAL;
        if (i >= 2)
            worst = std::fmax (worst, std::fabs (static_cast<double> (x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    }
    return worst;
}

double HarmonicCoherence (const float* x, int n, double f0, double sampleRate, int count, int frameLength, int hop)
{
    std::vector<std::complex<double>> sums (static_cast<size_t> (count + 1));
    int frames = 0;
    // Only whole frames are used: n = 1000, frameLength = 400 and hop = 200 give starts 0, 200,
    // 400 and 600. hop must be positive.
    for (int start = 0; start + frameLength <= n; start += hop)
    {
        const double p1 = DtftPhase (x + start, frameLength, f0, sampleRate);
        for (int k = 2; k <= count; ++k)
        {
            const double pk = DtftPhase (x + start, frameLength, f0 * k, sampleRate);
            // A time shift moves the phase of harmonic k by k times that of the fundamental, so
            // the difference cancels it. Summing unit vectors makes wraps of 2 pi harmless.
            sums[k] += std::polar (1.0, pk - k * p1);
        }
        ++frames;
    }
    // Stays 1 when no frame fits or count is below 2.
    double worst = 1.0;
    for (int k = 2; k <= count && frames > 0; ++k)
        worst = std::fmin (worst, std::abs (sums[k]) / frames);
    return worst;
}

std::vector<int> FindClicks (const float* x, int n, float threshold, int minGap)
{
    std::vector<int> clicks;
    int i = 0;
    while (i < n)
    {
        if (std::fabs (x[i]) <= threshold)
        {
            ++i;
            continue;
        }
        // One click: everything above the threshold until minGap quiet frames.
        int best = i;
        int last = i;
        int j = i;
        // With threshold 0.5 and minGap 3, the samples 0, 0.6, 0, 0.9, 0, 0, 0 form one click,
        // reported at index 3. minGap must be at least 1, or the outer loop would not advance.
        while (j < n && j - last < minGap)
        {
            if (std::fabs (x[j]) > threshold)
            {
                last = j;
                if (std::fabs (x[j]) > std::fabs (x[best]))
                    best = j;
            }
            ++j;
        }
        clicks.push_back (best);
        i = j;
    }
    return clicks;
}

int SpanAbove (const float* x, int n, float threshold, int* first)
{
    int a = -1;
    int b = -1;
    for (int i = 0; i < n; ++i)
    {
        if (std::fabs (x[i]) > threshold)
        {
            if (a < 0)
                a = i;
            b = i;
        }
    }
    // Receives -1 when nothing exceeds the threshold. Quiet samples inside the span count: loud
    // samples at 3 and 7 give a length of 5.
    if (first != nullptr)
        *first = a;
    return a < 0 ? 0 : b - a + 1;
}
} // namespace testsignals

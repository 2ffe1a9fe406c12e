#include "common/EngineRelease.h"
#include "formant/CFFTSplitV3.h"
#include "formant/CFormantEnvelopeV3.h"

#include "VectorOpsLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace
{
constexpr int kN = 512;

struct Envelope
{
    explicit Envelope (int order)
    {
        EXPECT_EQ (CreateSpectralEnvelopeV3 (&object, kN), kNoError);
        object->SetOrder (order);
    }
    ~Envelope() { EXPECT_EQ (DestroyInstance (&object), kNoError); }
    std::vector<float> Compute (std::vector<float> magnitudes)
    {
        magnitudes.resize (kN, 0.0f);
        std::vector<float> envelope (kN, -1.0f);
        object->Compute (magnitudes.data(), envelope.data());
        return envelope;
    }
    CSpectralEnvelopeV3* object = nullptr;
};

class FormantEnvelopeTest : public VectorOpsLevelTest
{
};
} // namespace

TEST_P (FormantEnvelopeTest, FlatAndSilentSpectraGiveFlatEnvelopes)
{
    // A flat log spectrum is its own smoothed curve; zeros count as 1e-24.
    for (float value : { 0.25f, 3.0f, 0.0f })
    {
        Envelope e (32);
        const auto envelope = e.Compute (std::vector<float> (kN / 2, value));
        const float expected = value > 0.0f ? value : 1e-24f;
        for (int i = 0; i < kN; ++i)
            ASSERT_NEAR (envelope[static_cast<size_t> (i)], expected, expected * 1e-4f) << value << " at " << i;
    }
}

TEST_P (FormantEnvelopeTest, EnvelopeRidesThePeaksOfAHarmonicSpectrum)
{
    // Harmonics every 16 bins whose heights follow a smooth formant curve over
    // valleys 60 dB down: the envelope lies within e of every peak (the
    // iteration's tolerance of 1.0 in log units), far above the valleys, and
    // follows the formant's shape.
    std::vector<float> magnitudes (kN / 2, 1e-3f);
    std::vector<float> formant (kN / 2);
    for (int k = 0; k < kN / 2; ++k)
        formant[static_cast<size_t> (k)] = static_cast<float> (1.0 + 9.0 * std::exp (-std::pow ((k - 80) / 30.0, 2.0)));
    for (int k = 16; k < kN / 2; k += 16)
        magnitudes[static_cast<size_t> (k)] = formant[static_cast<size_t> (k)];

    Envelope e (24);
    const auto envelope = e.Compute (magnitudes);
    for (int k = 16; k < kN / 2 - 16; k += 16)
    {
        const float env = envelope[static_cast<size_t> (2 * k)];
        EXPECT_EQ (env, envelope[static_cast<size_t> (2 * k + 1)]);
        EXPECT_GE (env, formant[static_cast<size_t> (k)] / std::exp (1.0f) * 0.999f) << k;
        EXPECT_LE (env, formant[static_cast<size_t> (k)] * 3.0f) << k;
        // Between two harmonics the curve stays near the peaks, not the valleys.
        EXPECT_GT (envelope[static_cast<size_t> (2 * (k + 8))], 0.1f) << k;
    }
    EXPECT_GT (envelope[2 * 80], 3.0f * envelope[2 * 208]);
}

TEST_P (FormantEnvelopeTest, OrderOneGivesALevelWithinOneOfTheLargestLogMagnitude)
{
    std::vector<float> magnitudes (kN / 2);
    for (int k = 0; k < kN / 2; ++k)
        magnitudes[static_cast<size_t> (k)] = static_cast<float> (1.0 + 2.0 * (k % 3));
    Envelope e (1);
    EXPECT_EQ (e.object->GetOrder(), 1);
    const auto envelope = e.Compute (magnitudes);
    for (int i = 1; i < kN; ++i)
        ASSERT_NEAR (envelope[static_cast<size_t> (i)], envelope[0], envelope[0] * 1e-3f);
    EXPECT_LE (std::log (5.0f) - std::log (envelope[0]), 1.0f + 1e-4f);
    EXPECT_LE (envelope[0], 5.0f);
}

INSTANTIATE_TEST_SUITE_P (Levels, FormantEnvelopeTest, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);

TEST (SpectralEnvelopeCreateTest, OrderIsClampedAndBadSizesAreRefused)
{
    CSpectralEnvelopeV3* e = reinterpret_cast<CSpectralEnvelopeV3*> (1);
    for (int size : { 0, 3, 6, 1000, -8 })
    {
        EXPECT_EQ (CreateSpectralEnvelopeV3 (&e, size), kInvalidArgumentError) << size;
        EXPECT_EQ (e, nullptr);
    }
    EXPECT_EQ (CreateSpectralEnvelopeV3 (nullptr, 64), kInvalidArgumentError);
    EXPECT_EQ (DestroyInstance (&e), kInvalidArgumentError);

    ASSERT_EQ (CreateSpectralEnvelopeV3 (&e, 64), kNoError);
    EXPECT_EQ (e->GetOrder(), 8);
    // Usable before any SetOrder: the curve rises to within 1.0 (natural log)
    // of the peaks, and the estimate ends.
    std::vector<float> spectrum (64, 0.0f), envelope (64, -1.0f);
    for (int k = 0; k < 32; ++k)
        spectrum[(size_t) k] = k % 4 == 0 ? 10.0f : 0.01f;
    e->Compute (spectrum.data(), envelope.data());
    for (int k = 0; k < 32; k += 4)
        EXPECT_GE (envelope[(size_t) (2 * k)], 10.0f * std::exp (-1.0f) * 0.999f) << k;
    e->SetOrder (1000);
    EXPECT_EQ (e->GetOrder(), 32);
    // No order at all would never let the curve rise; the least is one.
    e->SetOrder (0);
    EXPECT_EQ (e->GetOrder(), 1);
    EXPECT_EQ (DestroyInstance (&e), kNoError);
    EXPECT_EQ (e, nullptr);
}

// A formant shift lifts a sound most where a frame holds its onset: the
// shifted envelope raises the onset's broad spectrum towards the level of the
// tone's peak. Tones of random pitch start at random points in the frames,
// at random factors and orders, with the factor going back to 1.0 and away
// again between them: every full-band output sample stays within four times
// the input's peak over the two frames it comes from. (A 3 kHz onset at
// factor 0.293 and order 16 came out at 16 times, two frames that each kept
// to four times overlapped to eight.)
TEST (FormantShiftLevel, NeverLiftsTheOutputPastFourTimesTheInputsPeak)
{
    constexpr int n = 1024;
    constexpr int hop = n / 2;
    constexpr int rate = 44100;
    CFFTSplitV3* splitter = nullptr;
    ASSERT_EQ (CreateFFTSplitV3 (&splitter, rate, 1, 1500.0f, n, hop), kNoError);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    const float factors[] = { 0.25f, 0.293f, 0.5f, 0.7f, 1.0f, 1.5f, 2.0f, 4.0f };
    const int orders[] = { 16, 32, 64, 128 };

    std::vector<float> x;
    std::vector<float> full;
    std::vector<float> in (hop), fullOut (hop), bandOut (hop);
    float* inPtr = in.data();
    float* fullPtr = fullOut.data();
    float* bandPtr = bandOut.data();
    for (int note = 0; note < 120; ++note)
    {
        // Silence up to a random point of a frame, then a tone of a few frames.
        const int gap = static_cast<int> (u (rng) * 2.5f * hop);
        const int length = 3 * n + static_cast<int> (u (rng) * 2.0f * n);
        const double hz = 50.0 * std::pow (400.0, static_cast<double> (u (rng)));
        const float amplitude = 0.05f + 0.9f * u (rng);
        for (int i = 0; i < gap; ++i)
            x.push_back (0.0f);
        for (int i = 0; i < length; ++i)
            x.push_back (amplitude * static_cast<float> (std::sin (2.0 * M_PI * hz / rate * i)));
        while (full.size() + hop <= x.size())
        {
            std::copy (x.begin() + static_cast<long> (full.size()), x.begin() + static_cast<long> (full.size() + hop), in.begin());
            if (u (rng) < 0.1f)
                splitter->SetEnvelopeFactor (factors[static_cast<int> (u (rng) * 7.99f)]);
            if (u (rng) < 0.1f)
                splitter->SetEnvelopeOrder (orders[static_cast<int> (u (rng) * 3.99f)]);
            ASSERT_EQ (splitter->Process (&inPtr, &fullPtr, &bandPtr, hop, 0.0f), hop);
            full.insert (full.end(), fullOut.begin(), fullOut.end());
        }
    }

    // Output t is input t - n/2; the two frames that make it span the input
    // from t - 3n/2 to t + n/2.
    float loudest = 0.0f;
    std::deque<size_t> window; // indices of falling magnitudes: the front is the peak
    size_t next = 0;
    for (size_t t = 0; t < full.size(); ++t)
    {
        for (; next < std::min (x.size(), t + hop); ++next)
        {
            while (! window.empty() && std::fabs (x[window.back()]) <= std::fabs (x[next]))
                window.pop_back();
            window.push_back (next);
        }
        while (! window.empty() && window.front() + 3 * hop < t)
            window.pop_front();
        const float peak = window.empty() ? 0.0f : std::fabs (x[window.front()]);
        ASSERT_TRUE (std::isfinite (full[t])) << t;
        ASSERT_LE (std::fabs (full[t]), 4.0f * peak * 1.0001f + 1e-6f) << "output frame " << t;
        if (peak > 0.0f)
            loudest = std::max (loudest, std::fabs (full[t]) / peak);
    }
    // The shift still lifts onsets up to where it is held.
    EXPECT_GT (loudest, 3.9f);
    EXPECT_EQ (DestroyInstance (&splitter), kNoError);
}

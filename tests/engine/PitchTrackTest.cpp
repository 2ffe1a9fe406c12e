#include "common/EngineRelease.h"
#include "filter/CEQ.h"
#include "filter/CPTAnalysisNew.h"
#include "filter/CPitchTrack.h"
#include "filter/CSimpleFIRFilter.h"
#include "filter/CSimpleIIRFilter.h"

#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

struct TrackerHolder
{
    CPitchTrack* t = nullptr;
    ~TrackerHolder() { (void) DestroyPitchTrack (&t); }
};

std::vector<float> Interleave (const std::vector<float>& mono, int channels)
{
    std::vector<float> out (mono.size() * channels);
    for (size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = mono[i] * (c == 0 ? 1.0f : 0.8f);
    return out;
}

// Feeds the tracker hop by hop, as the PSOLA analysis does, and collects the
// result after every hop that completed a frame.
std::vector<TrackResult> Track (CPitchTrack* t, const std::vector<float>& in, int channels)
{
    std::vector<TrackResult> results;
    const int frames = (int) in.size() / channels;
    int pos = 0;
    while (pos < frames)
    {
        const int n = std::min (t->GetInputFramesPerHop(), frames - pos);
        TrackResult r;
        r.f0 = -1.0f;
        EXPECT_EQ (t->Process (in.data() + (size_t) pos * channels, n, &r), kNoError);
        if (r.f0 != -1.0f)
            results.push_back (r);
        pos += n;
    }
    return results;
}

} // namespace

TEST (PitchTrackTest, CreationRefusesBadArguments)
{
    struct Case
    {
        int rate, channels, kind;
        TrvError_t status;
    };
    for (const Case& c : { Case { 7999, 1, 1, kSampleRateError }, Case { 8000, 0, 1, kChannelCountError }, Case { 44100, 1, 2, kInvalidArgumentError }, Case { 8000, 2, 0, kNoError } })
    {
        TrackerHolder h;
        EXPECT_EQ (CreatePitchTrack (&h.t, c.rate, c.channels, c.kind), c.status);
        EXPECT_EQ (h.t != nullptr, c.status == kNoError);
    }
    CPitchTrack* none = nullptr;
    EXPECT_EQ (DestroyPitchTrack (&none), kInvalidArgumentError);
}

// Harmonic tones (amplitude 1/k per harmonic) at the engine's rates, mono and
// stereo: once the first window is full, the tracker reports the fundamental
// within 1% and calls the frames voiced.
TEST (PitchTrackTest, FindsTheFundamentalOfHarmonicTones)
{
    struct Case
    {
        int rate, channels;
        double f0;
    };
    for (const Case& c : { Case { 44100, 1, 110.0 }, Case { 48000, 2, 220.0 }, Case { 44100, 2, 440.0 }, Case { 22050, 1, 300.0 }, Case { 96000, 1, 150.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " ch, f0 " << c.f0);
        TrackerHolder h;
        ASSERT_EQ (CreatePitchTrack (&h.t, c.rate, c.channels, 1), kNoError);
        const auto tone = testsignals::HarmonicTone (c.rate, c.f0, c.rate, 8, 0.3);
        const auto results = Track (h.t, Interleave (tone, c.channels), c.channels);
        ASSERT_GT (results.size(), 60u);
        int checked = 0;
        for (size_t i = 10; i < results.size(); ++i, ++checked)
        {
            EXPECT_NEAR (results[i].f0, c.f0, 0.01 * c.f0) << "frame " << i;
            EXPECT_GT (results[i].harmonicity, 3.5f) << "frame " << i;
            EXPECT_TRUE (std::isfinite (results[i].spread));
        }
        EXPECT_GT (checked, 50);
        EXPECT_NEAR (h.t->GetLargestLevel(), results.back().level, 0.05f);
        // A steady tone windowed by the tracker's Hann window keeps its level.
        EXPECT_NEAR (results.back().levelChange, 0.0f, 0.02f);
    }
}

// The tracking state (earlier values, octave check) must not hold on to an
// old pitch: after a step from 200 to 300 Hz the new pitch is reported within
// a window's length. Noise has no pitch and reads mostly as unvoiced.
TEST (PitchTrackTest, FollowsAPitchStepAndCallsNoiseUnvoiced)
{
    TrackerHolder h;
    ASSERT_EQ (CreatePitchTrack (&h.t, 44100, 1, 1), kNoError);
    auto tone = testsignals::HarmonicTone (22050, 200.0, 44100.0, 8, 0.3);
    const auto upper = testsignals::HarmonicTone (22050, 300.0, 44100.0, 8, 0.3);
    tone.insert (tone.end(), upper.begin(), upper.end());
    const auto results = Track (h.t, tone, 1);
    ASSERT_GT (results.size(), 80u);
    // Frame i ends at tracker sample 128 (i + 1); the step is at 5512.5.
    for (size_t i = 10; i < results.size(); ++i)
    {
        const double end = 128.0 * (i + 1);
        if (end < 5512.0)
        {
            EXPECT_NEAR (results[i].f0, 200.0f, 2.0f) << "frame " << i;
        }
        else if (end > 5512.0 + 1024.0)
        {
            EXPECT_NEAR (results[i].f0, 300.0f, 3.0f) << "frame " << i;
        }
    }

    h.t->Reset();
    std::vector<float> noise (44100);
    unsigned seed = 12345;
    for (float& x : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        x = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.4f;
    }
    const auto noisy = Track (h.t, noise, 1);
    int voiced = 0;
    for (const TrackResult& r : noisy)
        voiced += r.harmonicity != 0.0f ? 1 : 0;
    // Above 160 Hz the voicing threshold is 0 dB, which noise passes now and then.
    EXPECT_LT (voiced, (int) noisy.size() / 4);
}

TEST (PitchTrackTest, SilenceIsUnvoicedAtTheLevelFloor)
{
    TrackerHolder h;
    ASSERT_EQ (CreatePitchTrack (&h.t, 44100, 1, 1), kNoError);
    const auto results = Track (h.t, std::vector<float> (8000, 0.0f), 1);
    ASSERT_FALSE (results.empty());
    for (const TrackResult& r : results)
    {
        EXPECT_FLOAT_EQ (r.level, 1e-12f);
        EXPECT_EQ (r.harmonicity, 0.0f);
        EXPECT_EQ (r.f0, 0.0f);
    }
}

// Negative samples count by their square like positive ones: a frame of
// negative samples is not silence.
TEST (PitchTrackTest, LevelCountsNegativeSamples)
{
    TrackerHolder h;
    ASSERT_EQ (CreatePitchTrack (&h.t, 11025, 1, 1), kNoError);
    const auto results = Track (h.t, std::vector<float> (4000, -0.5f), 1);
    ASSERT_FALSE (results.empty());
    // The low-pass rings a little on the step; the level settles at 0.5.
    EXPECT_NEAR (results.back().level, 0.5f, 0.01f);
}

// The first window holds 1024 - 128 zeros and the first 128 tracker samples;
// the resampler adds its look-ahead to the input the first hop needs.
TEST (PitchTrackTest, FirstFrameCompletesAfterOneHop)
{
    TrackerHolder h;
    ASSERT_EQ (CreatePitchTrack (&h.t, 11025, 1, 1), kNoError);
    const int hop = h.t->GetInputFramesPerHop();
    EXPECT_EQ (hop, 136);
    const auto tone = testsignals::Sine (hop, 200.0, 11025.0, 0.5);

    TrackResult r;
    r.f0 = -1.0f;
    ASSERT_EQ (h.t->Process (tone.data(), hop - 1, &r), kNoError);
    EXPECT_EQ (r.f0, -1.0f);
    ASSERT_EQ (h.t->Process (tone.data() + hop - 1, 1, &r), kNoError);
    EXPECT_NE (r.f0, -1.0f);
    // 896 zeros and 128 samples of a sine of amplitude 0.5, Hann-weighted at the end.
    EXPECT_GT (r.level, 0.01f);
    EXPECT_LT (r.level, 0.5f * std::sqrt (128.0f / 1024.0f));
    EXPECT_EQ (h.t->GetInputFramesPerHop(), 128);
}

// Whole-second calls (more tracker samples than the ring holds, at 8 kHz the
// resampled call is larger than the input) give the results of hop-sized calls;
// the input is only read; oversized and null calls are refused.
TEST (PitchTrackTest, LargeCallsMatchHopCallsAndLeaveTheInputAlone)
{
    TrackerHolder big, small;
    ASSERT_EQ (CreatePitchTrack (&big.t, 8000, 2, 1), kNoError);
    ASSERT_EQ (CreatePitchTrack (&small.t, 8000, 2, 1), kNoError);
    const auto in = Interleave (testsignals::HarmonicTone (16384, 180.0, 8000.0, 6, 0.3), 2);
    const auto copy = in;

    TrackResult r;
    EXPECT_EQ (big.t->Process (in.data(), 16385, &r), kInvalidArgumentError);
    EXPECT_EQ (big.t->Process (nullptr, 10, &r), kInvalidArgumentError);
    EXPECT_EQ (big.t->Process (in.data(), 10, nullptr), kInvalidArgumentError);

    ASSERT_EQ (big.t->Process (in.data(), 16384, &r), kNoError);
    EXPECT_EQ (in, copy);
    const auto hops = Track (small.t, in, 2);
    ASSERT_FALSE (hops.empty());
    EXPECT_NEAR (r.f0, 180.0f, 1.8f);
    EXPECT_NEAR (r.f0, hops.back().f0, 0.05f);
    EXPECT_NEAR (r.level, hops.back().level, 1e-3f);
}

TEST (PitchTrackTest, ResetRepeatsTheFirstRun)
{
    TrackerHolder h;
    ASSERT_EQ (CreatePitchTrack (&h.t, 44100, 1, 1), kNoError);
    const auto tone = testsignals::HarmonicTone (20000, 150.0, 44100.0, 6, 0.3);
    const auto first = Track (h.t, tone, 1);
    h.t->Reset();
    EXPECT_EQ (h.t->GetLargestLevel(), 0.0f);
    const auto second = Track (h.t, tone, 1);
    ASSERT_EQ (first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].f0, second[i].f0);
        EXPECT_EQ (first[i].level, second[i].level);
    }
}

TEST (PitchTrackTest, PeakHelpers)
{
    const float rounded[] = { 1.0f, 2.0f, 1.0f };
    const float rising[] = { 1.0f, 2.0f, 3.0f };
    const float early[] = { 2.0f, 1.5f, 0.0f };
    EXPECT_FLOAT_EQ (InterpolatePeakOffset (rounded), 1.0f);
    EXPECT_FLOAT_EQ (InterpolatePeakOffset (rising), 0.0f);
    EXPECT_FLOAT_EQ (InterpolatePeakOffset (early), 0.0f);

    const float negative[] = { -3.0f, -1.0f, -2.0f };
    const float ties[] = { 0.0f, 2.0f, 1.0f, 2.0f };
    EXPECT_EQ (FindMaxIndex (negative, 3), 0);
    EXPECT_EQ (FindMaxIndex (ties, 4), 1);
    EXPECT_EQ (FindMaxIndex (ties, 0), 0);

    // The low cut's dip search covers bins 1 .. N/8 - 1 and takes the first.
    const int N = 64;
    for (const int at : { 1, 3, N / 8 - 1, N / 8 })
    {
        std::vector<float> c (N / 2, 1.0f);
        c[static_cast<size_t> (at)] = 0.5f;
        c[static_cast<size_t> (at) + 2] = 0.25f;
        EXPECT_EQ (FindFirstDip (c.data(), N, N / 2), at < N / 8 ? at : 0) << at;
    }
    const std::vector<float> falling = { 4.0f, 3.0f, 2.0f, 1.0f };
    EXPECT_EQ (FindFirstDip (falling.data(), 64, 4), 0);
}

// The filters keep their state across calls: a signal split over two calls
// comes out as in one.
TEST (PitchTrackTest, SimpleFiltersFollowTheirEquations)
{
    CSimpleFIRFilter* fir = nullptr;
    CSimpleIIRFilter* iir = nullptr;
    ASSERT_EQ (CreateSimpleFIRFilter (&fir, -0.5f), kNoError);
    ASSERT_EQ (CreateSimpleIIRFilter (&iir, -0.9f), kNoError);
    const float in[] = { 1.0f, 1.0f, 3.0f, 0.0f };
    float a[4], b[4];
    fir->Process (in, a, 2);
    fir->Process (in + 2, a + 2, 2);
    iir->Process (in, b, 1);
    iir->Process (in + 1, b + 1, 3);
    const float firWant[] = { 0.5f, 0.0f, 1.0f, -1.5f };
    const float iirWant[] = { 0.1f, 0.19f, 0.471f, 0.4239f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (a[i], firWant[i]);
        EXPECT_NEAR (b[i], iirWant[i], 1e-6f);
    }
    EXPECT_EQ (DeleteInstance (fir), kNoError);
    EXPECT_EQ (DeleteInstance (iir), kNoError);
    EXPECT_EQ (CreateSimpleFIRFilter (nullptr, 0.5f), kInvalidArgumentError);
}

namespace
{
// Steady-state gain of the equaliser for a sine at freq (Hz) at 11025 Hz.
double EqGain (tFEJOLIN::CEQ* eq, double freq)
{
    eq->Reset();
    auto x = testsignals::Sine (11025, freq, 11025.0, 0.5);
    std::vector<float> y (x.size());
    eq->ProcessInterleaved (x.data(), y.data(), (int) x.size());
    const int skip = 2000;
    return testsignals::Rms (y.data() + skip, (int) y.size() - skip) / testsignals::Rms (x.data() + skip, (int) x.size() - skip);
}
} // namespace

TEST (PitchTrackTest, EqualiserResponses)
{
    struct Case
    {
        int type;
        float freqHz, gainDb;
        double probeHz, wantGain, tolerance;
    };
    const double g6 = std::pow (10.0, 6.0 / 20.0);
    const Case cases[] = {
        { 3, 4000.0f, 0.0f, 300.0, 1.0, 0.01 }, // low-pass: passes the pass band
        { 3, 4000.0f, 0.0f, 4000.0, 0.7071, 0.02 }, // -3 dB at the corner
        { 3, 1000.0f, 0.0f, 4000.0, 0.03, 0.03 }, // two octaves up: -24 dB or more (warped)
        { 4, 1000.0f, 0.0f, 250.0, 0.06, 0.03 }, // high-pass mirror
        { 4, 1000.0f, 0.0f, 4000.0, 1.0, 0.02 },
        { 0, 200.0f, 6.0f, 30.0, g6, 0.05 }, // low shelf lifts the lows
        { 0, 200.0f, 6.0f, 4000.0, 1.0, 0.02 },
        { 1, 2000.0f, 6.0f, 5000.0, g6, 0.08 }, // high shelf lifts the highs
        { 2, 1000.0f, 6.0f, 1000.0, g6, 0.03 }, // peak at its centre
        { 2, 1000.0f, 6.0f, 150.0, 1.0, 0.03 },
        { 5, 1000.0f, 6.0f, 1000.0, g6, 0.03 }, // band-pass: the peak's lift alone
        { 5, 1000.0f, 6.0f, 100.0, 0.0, 0.25 },
        { 6, 1000.0f, 0.0f, 30.0, 1.0, 0.01 }, // one-pole low-pass
        { 6, 1000.0f, 0.0f, 1000.0, 0.7071, 0.02 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.freqHz << " probe " << c.probeHz);
        tFEJOLIN::CEQ* eq = nullptr;
        ASSERT_EQ (tFEJOLIN::CreateEQ (&eq, 11025, 1, c.type), kNoError);
        ASSERT_EQ (eq->SetParameters (c.freqHz, c.gainDb, 1.0f), kNoError);
        EXPECT_NEAR (EqGain (eq, c.probeHz), c.wantGain, c.tolerance);
        tFEJOLIN::DestroyEQ (&eq);
        EXPECT_EQ (eq, nullptr);
    }

    // Out of their working range the low- and high-pass step aside and say so.
    tFEJOLIN::CEQ* lp = nullptr;
    tFEJOLIN::CEQ* hp = nullptr;
    ASSERT_EQ (tFEJOLIN::CreateEQ (&lp, 11025, 2, 3), kNoError);
    ASSERT_EQ (tFEJOLIN::CreateEQ (&hp, 11025, 2, 4), kNoError);
    ASSERT_EQ (lp->SetParameters (5000.0f, 0.0f, 1.0f), kNoError);
    ASSERT_EQ (hp->SetParameters (30.0f, 0.0f, 1.0f), kNoError);
    const auto x = testsignals::Sine (200, 50.0, 11025.0, 0.5);
    std::vector<float> y (x.size());
    for (tFEJOLIN::CEQ* eq : { lp, hp })
    {
        eq->ProcessInterleaved (x.data(), y.data(), 100);
        EXPECT_EQ (x, y);
    }
    float f = -1.0f;
    EXPECT_EQ (lp->GetParameters (&f, nullptr, nullptr), kNoError);
    EXPECT_EQ (f, 5512.5f);
    EXPECT_EQ (hp->GetParameters (&f, nullptr, nullptr), kNoError);
    EXPECT_EQ (f, 0.0f);
    EXPECT_EQ (lp->SetParameters (NAN, 0.0f, 1.0f), kInvalidArgumentError);
    tFEJOLIN::DestroyEQ (&lp);
    tFEJOLIN::DestroyEQ (&hp);

    tFEJOLIN::CEQ* bad = nullptr;
    EXPECT_EQ (tFEJOLIN::CreateEQ (&bad, 11025, 1, 7), kInvalidArgumentError);
    EXPECT_EQ (bad, nullptr);
}

// Every allocation of the creation may fail: the factory then reports
// kMemAllocError with a null tracker and leaks nothing. Once made, processing
// and Reset allocate nothing.
TEST (PitchTrackTest, CreationFailuresAreCleanAndProcessingDoesNotAllocate)
{
    TrackerHolder warm; // installs the vector table outside the count
    ASSERT_EQ (CreatePitchTrack (&warm.t, 48000, 2, 1), kNoError);

    ScopedAllocHooks hooks;
    long needed = 0;
    {
        TrackerHolder h;
        ASSERT_EQ (CreatePitchTrack (&h.t, 48000, 2, 1), kNoError);
        needed = hooks.Allocations();

        hooks.Reset();
        const auto in = Interleave (testsignals::HarmonicTone (9600, 200.0, 48000.0, 6, 0.3), 2);
        const auto results = Track (h.t, in, 2);
        h.t->Reset();
        (void) Track (h.t, in, 2);
        EXPECT_FALSE (results.empty());
        EXPECT_EQ (hooks.Allocations(), 0);
    }
    ASSERT_GT (needed, 5);
    for (long k = 1; k <= needed; ++k)
    {
        hooks.Reset();
        hooks.FailAt (k);
        CPitchTrack* t = reinterpret_cast<CPitchTrack*> (&hooks);
        EXPECT_EQ (CreatePitchTrack (&t, 48000, 2, 1), kMemAllocError) << "failing allocation " << k;
        EXPECT_EQ (t, nullptr);
        EXPECT_EQ (hooks.LiveBlocks(), 0) << "failing allocation " << k;
    }
}

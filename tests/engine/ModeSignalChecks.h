#pragma once

#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Signal checks that several modes run alike; each takes the mode or a ready
// engine and the mode's own tolerances, which the caller's table explains.
// The checks assert inside: wrap a call in ASSERT_NO_FATAL_FAILURE so that a
// fatal failure ends the calling test too.
namespace modesignalchecks
{
using enginefeeder::Channels;
using enginefeeder::Feeder;
using enginefeeder::Format;

// A tone on every channel, after `lead` frames of silence and before a second
// of silence.
inline Channels Burst (const Format& fmt, int lead, const std::vector<float>& tone)
{
    Channels in (static_cast<size_t> (fmt.channels), std::vector<float> (static_cast<size_t> (lead), 0.0f));
    for (auto& ch : in)
    {
        ch.insert (ch.end(), tone.begin(), tone.end());
        ch.resize (ch.size() + static_cast<size_t> (fmt.rate), 0.0f);
    }
    return in;
}

// A second of a harmonic tone at 233 Hz, with a sine of `sineHz` as the
// second channel of a stereo format: the input of the tests at unity factors.
inline Channels UnityInput (const Format& fmt, double sineHz)
{
    const int n = static_cast<int> (fmt.rate);
    Channels in = { testsignals::HarmonicTone (n, 233.0, fmt.rate, 8, 0.2) };
    if (fmt.channels == 2)
        in.push_back (testsignals::Sine (n, sineHz, fmt.rate, 0.4));
    return in;
}

// The largest |y[i] - x[i]| over the first `count` frames of both.
inline double WorstDifference (const std::vector<float>& y, const std::vector<float>& x, size_t count)
{
    double worst = 0.0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max (worst, static_cast<double> (std::fabs (y[i] - x[i])));
    return worst;
}

// Delivers the flush into the feeder's output until it ends; fails when it
// does not.
inline void Flush (Feeder& feed)
{
    std::vector<float*> outPtr;
    for (auto& ch : feed.block)
        outPtr.push_back (ch.data());
    int got = 0;
    for (int calls = 0; (got = feed.engine.FlushOutput (outPtr.data())) > 0; ++calls)
    {
        ASSERT_LE (got, enginefeeder::kBlock);
        ASSERT_LT (calls, 2000) << "the flush must end";
        for (size_t c = 0; c < feed.block.size(); ++c)
            feed.out[c].insert (feed.out[c].end(), feed.block[c].begin(), feed.block[c].begin() + got);
    }
    EXPECT_EQ (got, -1);
}

// What the monophonic modes give back at stretch 1 and pitch 1, per channel.
// The auto-block mode steps on a fixed grid and returns the input from the
// first frame. The monophonic mode starts on a period it guesses before the
// pitch tracker has seen enough of the tone; where the tracked marks then
// fall off the guessed grid, its output moves once onto the tracked marks
// and stays there. A tone too low for the first block's marks gets -1 for
// that block instead.
enum class UnityOutcome
{
    // The input from the first frame, to float rounding.
    Identity,
    // What a caller can rely on wherever the tracker may move the marks: the
    // input up to some frame (to the end if the marks never move); then one
    // crossfade, lasting at most two periods of the tone, in which every
    // frame lies between the input and the input at the new offset (no
    // overshoot, no gap); then the input at a constant offset of less than a
    // period either way, held over at least the second half of the run. Or
    // -1 for the first block, which is silence, and from the next block on
    // the input at one constant delay of at most a block and a period.
    Settles
};

struct UnityExpectation
{
    UnityOutcome outcome;
    // The tone's period in frames (Settles).
    int period = 0;
};

// Feeds the engine as its input need asks, n input frames then zeros, until
// it has given out `frames` output frames; records each block's status.
inline Channels RunAtUnity (CMorvatineProV3If& engine, const Channels& in, int frames, std::vector<int>& statuses)
{
    const size_t channels = in.size();
    Channels staging (channels, std::vector<float> (static_cast<size_t> (engine.GetMaxInputFramesNeeded()), 0.0f));
    Channels block (channels, std::vector<float> (enginefeeder::kBlock, 0.0f));
    Channels out (channels);
    std::vector<float*> inPtr;
    std::vector<float*> outPtr;
    for (size_t c = 0; c < channels; ++c)
    {
        inPtr.push_back (staging[c].data());
        outPtr.push_back (block[c].data());
    }
    long taken = 0;
    while (static_cast<int> (out[0].size()) < frames)
    {
        const int need = engine.GetInputFramesNeeded();
        EXPECT_GE (need, 0);
        EXPECT_LE (need, static_cast<int> (staging[0].size()));
        for (size_t c = 0; c < channels; ++c)
            for (int i = 0; i < need; ++i)
            {
                const size_t at = static_cast<size_t> (taken + i);
                staging[c][static_cast<size_t> (i)] = at < in[c].size() ? in[c][at] : 0.0f;
            }
        statuses.push_back (engine.ProcessBlock (inPtr.data(), need, outPtr.data()));
        taken += need;
        for (size_t c = 0; c < channels; ++c)
            out[c].insert (out[c].end(), block[c].begin(), block[c].end());
    }
    return out;
}

// Checks one channel's output y (block statuses alongside) against its input
// x, zeros after it, over `frames` output frames (the input's length when 0).
inline void ExpectUnityOutcome (const std::vector<float>& y, const std::vector<int>& statuses, const std::vector<float>& x, const UnityExpectation& expected, int frames = 0)
{
    const int n = frames > 0 ? frames : static_cast<int> (x.size());
    ASSERT_GE (static_cast<int> (y.size()), n);
    ASSERT_FALSE (statuses.empty());
    const auto at = [&x] (int i) { return i >= 0 && i < static_cast<int> (x.size()) ? x[static_cast<size_t> (i)] : 0.0f; };
    const auto matches = [&] (int i, int lag) { return std::fabs (y[static_cast<size_t> (i)] - at (i - lag)) < 1e-5f; };
    // The first frame from which y holds the input `lag` frames late (n when
    // it never settles there).
    const auto heldFrom = [&] (int lag) {
        int from = n;
        while (from > 0 && matches (from - 1, lag))
            --from;
        return from;
    };
    for (size_t b = 1; b < statuses.size(); ++b)
        ASSERT_EQ (statuses[b], 0) << "block " << b;
    if (expected.outcome == UnityOutcome::Identity)
    {
        EXPECT_EQ (statuses[0], 0);
        EXPECT_EQ (heldFrom (0), 0) << "the input from the first frame";
        return;
    }
    const int period = expected.period;
    ASSERT_GT (period, 0);
    if (statuses[0] == -1)
    {
        const int block = enginefeeder::kBlock;
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (y[static_cast<size_t> (i)], 0.0f) << "the refused block is silence, frame " << i;
        int delay = 1;
        while (delay <= block + period && heldFrom (delay) > block)
            ++delay;
        EXPECT_LE (delay, block + period) << "after the refused block, the input at one delay of at most a block and a period";
        return;
    }
    ASSERT_EQ (statuses[0], 0);
    int first = 0;
    while (first < n && matches (first, 0))
        ++first;
    if (first == n)
        return; // the marks never moved
    // The offset the output settles on: the one it holds from the earliest frame.
    int lag = 0;
    int settled = n;
    for (int l = -period; l <= period; ++l)
        if (const int from = l != 0 ? heldFrom (l) : n; from < settled)
        {
            settled = from;
            lag = l;
        }
    ASSERT_LE (settled, n / 2) << "a constant offset of less than a period (" << period << " frames) over the second half; the output leaves the input at frame " << first;
    EXPECT_LE (settled - first, 2 * period) << "the crossfade from frame " << first << " onto an offset of " << lag << " frames lasts at most two periods";
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max (peak, std::fabs (v));
    const float tolerance = 0.01f * peak;
    for (int i = first; i < settled; ++i)
    {
        const float a = at (i);
        const float b = at (i - lag);
        const float v = y[static_cast<size_t> (i)];
        ASSERT_TRUE (v >= std::min (a, b) - tolerance && v <= std::max (a, b) + tolerance)
            << "frame " << i << " of the crossfade onto an offset of " << lag << ": " << v << " is not between the input " << a << " and the input at the offset " << b;
    }
}

// Flushes an engine of up to two channels, dropping the output, and fails
// when the flush gives a non-finite sample or takes `maxCalls` calls.
inline void ExpectFlushEnds (CMorvatineProV3If& engine, int maxCalls)
{
    std::vector<std::vector<float>> out (2, std::vector<float> (enginefeeder::kBlock));
    float* outs[2] = { out[0].data(), out[1].data() };
    int calls = 0;
    while (engine.FlushOutput (outs) >= 0)
    {
        for (const auto& ch : out)
            for (const float v : ch)
                ASSERT_TRUE (std::isfinite (v));
        ASSERT_LT (++calls, maxCalls) << "the flush never ends";
    }
}

// Random factors over the demo's whole range, log-uniform, drawn stretch
// first; Clamp keeps their product within what the engines take.
class RandomFactors
{
public:
    explicit RandomFactors (unsigned seed) : rng (seed) {}

    void Draw (float& stretch, float& pitch)
    {
        stretch = std::exp (logStretch (rng));
        pitch = std::exp (logPitch (rng));
    }

    static void Clamp (float& stretch, float pitch)
    {
        if (stretch * pitch < 0.1f)
            stretch = 0.1f / pitch * 1.01f;
    }

    void Next (float& stretch, float& pitch)
    {
        Draw (stretch, pitch);
        Clamp (stretch, pitch);
    }

private:
    std::mt19937 rng;
    std::uniform_real_distribution<float> logStretch { std::log (0.1f), std::log (10.0f) };
    std::uniform_real_distribution<float> logPitch { std::log (0.25f), std::log (4.0f) };
};

// Every channel finite, below 2 and bending by less than `maxBend` per sample.
inline void ExpectCleanAndSmooth (const Channels& out, float rate, double maxBend)
{
    for (size_t c = 0; c < out.size(); ++c)
    {
        const std::vector<float>& y = out[c];
        double worstBend = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (y[i])) << "sample " << i;
            ASSERT_LT (std::fabs (y[i]), 2.0f) << "sample " << i;
            if (i >= 2)
                worstBend = std::max (worstBend, static_cast<double> (std::fabs (y[i] - 2.0f * y[i - 1] + y[i - 2])));
        }
        EXPECT_LT (worstBend, maxBend) << rate << " Hz, channel " << c;
    }
}

// A click train with clicks a quarter second apart, through an engine already
// set to stretch 2: eight clicks come out, `2 x period` apart within
// `spacingTolerance` frames, each with 80% of the energy of the half period
// either side within `halfWidthSeconds` of it.
inline void ExpectClicksStayClicks (CMorvatineProV3If& engine, const Format& fmt, double spacingTolerance, double halfWidthSeconds)
{
    const int period = static_cast<int> (fmt.rate * 0.25);
    const Channels in (static_cast<size_t> (fmt.channels), testsignals::ClickTrain (period * 8, period, period / 2, 0.8f));
    Feeder feed (engine, in);
    feed.RunThrough (static_cast<int> (fmt.rate));
    const std::vector<float>& y = feed.out[0];
    const float peak = static_cast<float> (testsignals::PeakAbs (y.data(), static_cast<int> (y.size())));
    EXPECT_GT (peak, 0.5f) << fmt.rate;
    const auto clicks = testsignals::FindClicks (y.data(), static_cast<int> (y.size()), 0.2f * peak, static_cast<int> (fmt.rate * 0.05));
    EXPECT_EQ (clicks.size(), 8u) << fmt.rate;
    for (size_t k = 1; k < clicks.size(); ++k)
        EXPECT_NEAR (clicks[k] - clicks[k - 1], 2 * period, spacingTolerance) << fmt.rate;
    const int half = static_cast<int> (fmt.rate * halfWidthSeconds);
    for (const int at : clicks)
    {
        double inside = 0.0;
        double around = 0.0;
        for (int i = std::max (0, at - period / 2); i < std::min (static_cast<int> (y.size()), at + period / 2); ++i)
        {
            const double e = static_cast<double> (y[static_cast<size_t> (i)]) * y[static_cast<size_t> (i)];
            around += e;
            if (std::abs (i - at) <= half)
                inside += e;
        }
        EXPECT_GT (inside / around, 0.8) << fmt.rate << " click at " << at;
    }
}

// Level of the `hz` component of y around frame t, from a Hann-windowed
// demodulation over `w` frames: short enough to see where a note begins, and
// the window's side lobes keep a tone some hundred hertz away out of it.
inline double ComponentLevel (const std::vector<float>& y, int t, double hz, double rate, int w)
{
    double re = 0.0, im = 0.0, sum = 0.0;
    for (int i = 0; i < w; ++i)
    {
        const int j = t - w / 2 + i;
        const double h = 0.5 - 0.5 * std::cos (2.0 * M_PI * (i + 0.5) / w);
        sum += h;
        if (j < 0 || j >= static_cast<int> (y.size()))
            continue;
        const double a = 2.0 * M_PI * hz * j / rate;
        re += h * y[static_cast<size_t> (j)] * std::cos (a);
        im -= h * y[static_cast<size_t> (j)] * std::sin (a);
    }
    return 2.0 * std::sqrt (re * re + im * im) / sum;
}

// Notes of 1 kHz that start abruptly over a quiet 220 Hz tone, through an
// engine already set to its stretch: before each note begins in the output
// (where its 1 kHz level first reaches half the note's), the 5 to 40 ms
// ahead of it hold little of the note. Fails when the notes' mean level
// there is less than `minDbUnder` dB under the notes.
inline void ExpectNotesWithoutPreEcho (CMorvatineProV3If& engine, const Format& fmt, float stretch, double minDbUnder)
{
    const double rate = fmt.rate;
    const int n = static_cast<int> (2.6 * rate);
    std::vector<float> x = testsignals::Sine (n, 220.0, rate, 0.05);
    std::vector<int> onsets;
    // The onsets sit at different places on the hop grid.
    const int offsets[] = { 0, 137, 301, 411 };
    const auto note = testsignals::Sine (static_cast<int> (0.15 * rate), 1000.0, rate, 0.5);
    for (int k = 0; k < 4; ++k)
    {
        const int at = static_cast<int> ((0.3 + 0.55 * k) * rate) + offsets[k];
        onsets.push_back (at);
        for (size_t i = 0; i < note.size(); ++i)
            x[static_cast<size_t> (at) + i] += note[i];
    }
    const Channels in (static_cast<size_t> (fmt.channels), x);
    Feeder feed (engine, in);
    feed.RunThrough (static_cast<int> (rate));
    const std::vector<float>& y = feed.out[0];
    const int w = static_cast<int> (0.005 * rate);
    auto level = [&] (int t) { return ComponentLevel (y, t, 1000.0, rate, w); };
    double sumDb = 0.0;
    for (const int onset : onsets)
    {
        const int expected = static_cast<int> (onset * stretch);
        ASSERT_LT (expected + static_cast<int> (0.5 * rate), static_cast<int> (y.size()));
        std::vector<double> body;
        for (int t = expected + static_cast<int> (0.1 * rate); t < expected + static_cast<int> (0.5 * rate); t += 64)
            body.push_back (level (t));
        std::nth_element (body.begin(), body.begin() + static_cast<long> (body.size() / 2), body.end());
        const double noteLevel = body[body.size() / 2];
        ASSERT_GT (noteLevel, 0.25) << fmt.rate << " note at " << onset;
        int begin = expected - static_cast<int> (0.2 * rate);
        const int last = expected + static_cast<int> (0.1 * rate);
        while (begin < last && level (begin) < 0.5 * noteLevel)
            ++begin;
        double ahead = 0.0;
        int count = 0;
        for (int t = begin - static_cast<int> (0.040 * rate); t <= begin - static_cast<int> (0.005 * rate); t += 8, ++count)
            ahead += level (t) * level (t);
        sumDb += 20.0 * std::log10 (noteLevel / std::sqrt (ahead / count));
    }
    EXPECT_GT (sumDb / static_cast<double> (onsets.size()), minDbUnder) << fmt.rate << " Hz, stretch " << stretch;
}

// A stereo pair of a harmonic tone plus clicks, the second channel equal to
// the first or inverted, at stretch 1.5 and pitch 1.2: the outputs keep the
// relation to within `relativeTolerance` of the peak, or sample for sample
// when it is 0.
inline void ExpectStereoRelationsSurvive (MorvatineMode_t mode, int harmonics, double relativeTolerance)
{
    for (const float sign : { 1.0f, -1.0f })
    {
        auto engine = enginefeeder::MakeEngine (mode, 2, 44100.0f);
        ASSERT_TRUE (engine);
        enginefeeder::SetFactors (*engine, 1.5f, 1.2f);
        const int n = 44100;
        Channels in = { testsignals::HarmonicTone (n, 150.0, 44100.0, harmonics, 0.3), {} };
        const auto clicks = testsignals::ClickTrain (n, 11025, 3000, 0.5f);
        for (int i = 0; i < n; ++i)
            in[0][static_cast<size_t> (i)] += clicks[static_cast<size_t> (i)];
        in[1] = in[0];
        for (float& v : in[1])
            v *= sign;
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        double worst = 0.0;
        double peak = 0.0;
        for (size_t i = 0; i < feed.out[0].size(); ++i)
        {
            worst = std::max (worst, static_cast<double> (std::fabs (feed.out[1][i] - sign * feed.out[0][i])));
            peak = std::max (peak, static_cast<double> (std::fabs (feed.out[0][i])));
        }
        EXPECT_GT (peak, 0.1);
        if (relativeTolerance > 0.0)
            EXPECT_LT (worst, relativeTolerance * peak) << "sign " << sign;
        else
            EXPECT_EQ (worst, 0.0) << "sign " << sign;
    }
}
// What a mode keeps of a steady 196 Hz harmonic tone while its duration
// follows the stretch; the caller's table gives the mode's tolerances.
struct StretchExpectation
{
    // Harmonics of the tone.
    int harmonics;
    // The analysis hop at factor 1: the grain of the start and end times.
    int hop;
    // Whether that grain grows with the stretch (to one synthesis hop).
    bool timingInSynthesisHops;
    // The fundamental's frequency in the steady middle, and the level there
    // against the input's.
    double fundamentalCents;
    double levelDb;
    // A harmonic (by number) whose frequency is held within `upperCents`
    // too; 0 for none.
    int upperHarmonic;
    double upperCents;
};

// At stretches 0.5, 2 and 4, on each format: the tone starts and ends where
// the stretch puts it, each within a grain, and keeps its pitch, level and
// harmonic phase relations in its steady middle.
inline void ExpectStretchChangesDurationOnly (MorvatineMode_t mode, const StretchExpectation& e)
{
    for (const Format fmt : enginefeeder::kFormats)
        for (const float stretch : { 0.5f, 2.0f, 4.0f })
        {
            auto engine = enginefeeder::MakeEngine (mode, fmt.channels, fmt.rate);
            ASSERT_TRUE (engine);
            float s = stretch;
            ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
            const int toneFrames = static_cast<int> (fmt.rate * 1.5);
            const int lead = static_cast<int> (fmt.rate * 0.5);
            const double f0 = 196.0;
            const auto tone = testsignals::HarmonicTone (toneFrames, f0, fmt.rate, e.harmonics, 0.2);
            const Channels in = Burst (fmt, lead, tone);
            Feeder feed (*engine, in);
            feed.RunThrough (static_cast<int> (fmt.rate));
            const std::vector<float>& y = feed.out[0];
            const std::string what = std::to_string (static_cast<int> (fmt.rate)) + " Hz x " + std::to_string (fmt.channels) + ", stretch " + std::to_string (stretch);

            // Start and end each within the grain (at the small analysis hops
            // of large stretches a vocoder holds an onset until it reaches
            // the frame centre, late by up to a synthesis hop).
            const double grain = e.hop * (e.timingInSynthesisHops ? std::max (1.0f, s) : 1.0f);
            int start = 0;
            const int len = enginefeeder::BurstLength (y, &start);
            EXPECT_NEAR (start, lead * s, grain) << what;
            EXPECT_NEAR (start + len, (lead + toneFrames) * s, grain) << what;
            // The onset may be emphasised a little, but never blown up.
            const auto env = enginefeeder::Envelope (y, 1024);
            const float steady = env[static_cast<size_t> (start + len / 2)];
            float onsetMax = 0.0f;
            for (int i = start; i < start + static_cast<int> (fmt.rate * 0.2 * s); ++i)
                onsetMax = std::max (onsetMax, env[static_cast<size_t> (i)]);
            EXPECT_LT (onsetMax, steady * 2.0f) << what;

            // Measure in the steady middle of the stretched tone.
            const int span = 16384;
            const int mid = start + len / 2;
            ASSERT_GT (mid - span / 2, 0) << what;
            const float* seg = y.data() + mid - span / 2;
            EXPECT_NEAR (testsignals::Cents (testsignals::PeakFrequency (seg, span, fmt.rate, f0 * 0.97, f0 * 1.03), f0), 0.0, e.fundamentalCents) << what;
            if (e.upperHarmonic > 0)
            {
                const double hz = e.upperHarmonic * f0;
                EXPECT_NEAR (testsignals::Cents (testsignals::PeakFrequency (seg, span, fmt.rate, hz * 0.97, hz * 1.03), hz), 0.0, e.upperCents) << what;
            }
            const double inRms = testsignals::Rms (tone.data() + toneFrames / 4, toneFrames / 2);
            EXPECT_NEAR (20.0 * std::log10 (testsignals::Rms (seg, span) / inRms), 0.0, e.levelDb) << what;
            EXPECT_GT (testsignals::HarmonicCoherence (seg, span, f0, fmt.rate, 4, 4096, 1024), 0.9) << what;
        }
}
} // namespace modesignalchecks

#include "CMorvatineProV3If.h"
#include "CtrvfFFT_If.h"
#include "EngineFeeder.h"
#include "ScopedAllocHooks.h"
#include "TestSignals.h"
#include "TrvfVectorOps.h"
#include "core/CMorvatineEffV3mobileCore.h"
#include "core/CreateMorvatineCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace testsignals;
using namespace enginefeeder;

namespace
{
struct Format
{
    float rate;
    int channels;
};
const Format kFormats[] = { { 44100.0f, 1 }, { 48000.0f, 2 } };

EnginePtr MakeMobile (int channels, float rate) { return MakeEngine (kModeMobile, channels, rate); }

void SetFactors (CMorvatineProV3If& e, float stretch, float pitch)
{
    float p = pitch;
    ASSERT_EQ (e.SetFactorsAdjustPitch (stretch, &p, false), 0);
}

// The mobile core's analysis hop at 44.1 and 48 kHz for factors up to 1.5.
constexpr int kHop = 4096 / 4;
} // namespace

TEST (MobileModeExperiment, All)
{
    for (const Format fmt : { Format { 44100.0f, 1 }, Format { 48000.0f, 2 } })
    {
        auto engine = MakeMobile (fmt.channels, fmt.rate);
        ASSERT_TRUE (engine);
        SetFactors (*engine, 1.0f, 1.0f);
        const int n = static_cast<int> (fmt.rate);
        Channels in = { HarmonicTone (n, 233.0, fmt.rate, 8, 0.2) };
        if (fmt.channels == 2)
            in.push_back (Sine (n, 1234.5, fmt.rate, 0.4));
        Feeder feed (*engine, in);
        feed.RunThrough (0);
        for (int c = 0; c < fmt.channels; ++c)
        {
            double worst = 0.0;
            const int m = std::min (n, static_cast<int> (feed.out[c].size()));
            for (int i = 0; i < m; ++i)
                worst = std::max (worst, static_cast<double> (std::fabs (feed.out[c][i] - in[c][i])));
            printf ("identity %g ch %d: %g\n", fmt.rate, c, worst);
            for (int lag = -3; lag <= 3; ++lag) { double w = 0; for (int i = 4000; i < m - 10; ++i) w = std::max (w, (double) std::fabs (feed.out[c][i] - in[c][i + lag])); printf ("   lag %d: %g\n", lag, w); }
            int firstBad = -1; for (int i = 0; i < m; ++i) if (std::fabs (feed.out[c][i] - in[c][i]) > 1e-4) { firstBad = i; break; }
            int lastBad = -1; for (int i = 0; i < m; ++i) if (std::fabs (feed.out[c][i] - in[c][i]) > 1e-4) lastBad = i;
            printf ("   bad from %d to %d\n", firstBad, lastBad);
        }
    }
    for (const Format fmt : kFormats)
    {
        for (const float stretch : { 0.5f, 2.0f, 4.0f })
        {
            auto engine = MakeMobile (fmt.channels, fmt.rate);
            float s = stretch;
            ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
            const int toneFrames = static_cast<int> (fmt.rate * 1.5);
            const int lead = static_cast<int> (fmt.rate * 0.5);
            const double f0 = 196.0;
            const auto tone = HarmonicTone (toneFrames, f0, fmt.rate, 6, 0.2);
            Channels in (static_cast<size_t> (fmt.channels), std::vector<float> (static_cast<size_t> (lead), 0.0f));
            for (auto& ch : in)
            {
                ch.insert (ch.end(), tone.begin(), tone.end());
                ch.resize (ch.size() + static_cast<size_t> (fmt.rate), 0.0f);
            }
            Feeder feed (*engine, in);
            feed.RunThrough (static_cast<int> (fmt.rate));
            const std::vector<float>& y = feed.out[0];
            int start = 0;
            const int len = BurstLength (y, &start);
            const auto env = Envelope (y, 1024);
            const float steady = env[static_cast<size_t> (start + len / 2)];
            float onsetMax = 0.0f;
            for (int i = start; i < start + static_cast<int> (fmt.rate * 0.2 * s); ++i)
                onsetMax = std::max (onsetMax, env[static_cast<size_t> (i)]);
            const int mid = start + len / 2;
            const int span = 16384;
            const float* seg = y.data() + mid - span / 2;
            const double inRms = Rms (tone.data() + toneFrames / 4, toneFrames / 2);
            printf ("stretch %g @%g: start %d (exp %g) len %d (exp %g) onset/steady %g cents %g level %g coh %g\n", s, fmt.rate, start, lead * s, len, toneFrames * s, onsetMax / steady,
                    Cents (PeakFrequency (seg, span, fmt.rate, f0 * 0.97, f0 * 1.03), f0), 20.0 * std::log10 (Rms (seg, span) / inRms), HarmonicCoherence (seg, span, f0, fmt.rate, 4, 4096, 1024));
        }
        for (const float pitch : { 0.7f, 1.26f, 1.5f })
        {
            auto engine = MakeMobile (fmt.channels, fmt.rate);
            float p = pitch;
            ASSERT_EQ (engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
            const int toneFrames = static_cast<int> (fmt.rate * 1.5);
            const double f0 = 220.0;
            Channels in (static_cast<size_t> (fmt.channels), HarmonicTone (toneFrames, f0, fmt.rate, 5, 0.2));
            for (auto& ch : in)
                ch.resize (static_cast<size_t> (toneFrames + fmt.rate), 0.0f);
            Feeder feed (*engine, in);
            feed.RunThrough (static_cast<int> (fmt.rate / 2));
            const std::vector<float>& y = feed.out[fmt.channels - 1];
            int start = 0;
            const int len = BurstLength (y, &start);
            const int span = 16384;
            const float* seg = y.data() + start + len / 2 - span / 2;
            const double expected = f0 * p;
            printf ("pitch %g (%g) @%g: len %d (exp %d) cents %g\n", pitch, p, fmt.rate, len, toneFrames, Cents (PeakFrequency (seg, span, fmt.rate, expected * 0.97, expected * 1.03), f0 * pitch));
        }
        {
            auto engine = MakeMobile (fmt.channels, fmt.rate);
            float s = 2.0f;
            ASSERT_EQ (engine->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
            const int period = static_cast<int> (fmt.rate * 0.25);
            const int n = period * 8;
            Channels in (static_cast<size_t> (fmt.channels), ClickTrain (n, period, period / 2, 0.8f));
            Feeder feed (*engine, in);
            feed.RunThrough (static_cast<int> (fmt.rate));
            const std::vector<float>& y = feed.out[0];
            const float peak = static_cast<float> (PeakAbs (y.data(), static_cast<int> (y.size())));
            const auto clicks = FindClicks (y.data(), static_cast<int> (y.size()), 0.2f * peak, static_cast<int> (fmt.rate * 0.05));
            printf ("clicks %zu peak %g\n", clicks.size(), peak);
            const int half = static_cast<int> (fmt.rate * 0.005);
            for (size_t k = 0; k < clicks.size(); ++k)
            {
                const int at = clicks[k];
                double inside = 0.0, inside2 = 0.0;
                double around = 0.0;
                for (int i = std::max (0, at - period / 2); i < std::min (static_cast<int> (y.size()), at + period / 2); ++i)
                {
                    const double e = static_cast<double> (y[i]) * y[i];
                    around += e;
                    if (std::abs (i - at) <= half)
                        inside += e;
                    if (std::abs (i - at) <= 2 * half)
                        inside2 += e;
                }
                printf ("  click %d gap %d inside10 %g inside20 %g\n", at, k ? at - clicks[k - 1] : 0, inside / around, inside2 / around);
            }
        }
    }
}

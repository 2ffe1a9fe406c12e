#include "common/EngineRelease.h"
#include "formant/CFFTSplitV3.h"

#include "TestSignals.h"
#include "VectorOpsLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr int kN = 1024;
constexpr int kHop = kN / 2;

// A splitter over 1 or 2 channels that collects both outputs of every call.
struct Splitter
{
    Splitter (int channelsIn, int maxFrames = 4096, float crossover = 1500.0f)
        : channels (channelsIn), full (static_cast<size_t> (channelsIn)), band (static_cast<size_t> (channelsIn))
    {
        EXPECT_EQ (CreateFFTSplitV3 (&object, kRate, channels, crossover, kN, maxFrames), kNoError);
    }
    ~Splitter() { EXPECT_EQ (DestroyInstance (&object), kNoError); }

    // Feeds frames of every channel (channel c = x scaled by c + 1); returns the frames written.
    int Feed (const float* x, int frames)
    {
        std::vector<std::vector<float>> in (static_cast<size_t> (channels));
        std::vector<float*> inPtr, fullPtr, bandPtr;
        std::vector<std::vector<float>> fullOut (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames + kN), 0.0f));
        auto bandOut = fullOut;
        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < frames; ++i)
                in[static_cast<size_t> (c)].push_back (x[i] * static_cast<float> (c + 1));
            inPtr.push_back (in[static_cast<size_t> (c)].data());
            fullPtr.push_back (fullOut[static_cast<size_t> (c)].data());
            bandPtr.push_back (bandOut[static_cast<size_t> (c)].data());
        }
        const int written = object->Process (x != nullptr ? inPtr.data() : nullptr, fullPtr.data(), bandPtr.data(), frames, 0.0f);
        for (int c = 0; c < channels; ++c)
        {
            auto& f = full[static_cast<size_t> (c)];
            auto& b = band[static_cast<size_t> (c)];
            f.insert (f.end(), fullOut[static_cast<size_t> (c)].begin(), fullOut[static_cast<size_t> (c)].begin() + written);
            b.insert (b.end(), bandOut[static_cast<size_t> (c)].begin(), bandOut[static_cast<size_t> (c)].begin() + written);
        }
        return written;
    }

    int channels;
    CFFTSplitV3* object = nullptr;
    std::vector<std::vector<float>> full, band;
};

class BandSplitterTest : public VectorOpsLevelTest
{
};
} // namespace

TEST_P (BandSplitterTest, FullBandIsTheInputDelayedByHalfAFrameWhateverTheBlockSizes)
{
    // Blocks from 1 frame to more than the declared maximum, so some calls
    // write nothing and some write several hops.
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::vector<float> x (20000);
    for (auto& v : x)
        v = noise (rng);

    Splitter s (2, 1000);
    const int blocks[] = { 1, 300, 511, 512, 2500, 7, 1024, 3000 };
    int pos = 0, expectedWritten = 0, buffered = kHop;
    for (int b = 0; pos < 18000; b = (b + 1) % 8)
    {
        const int written = s.Feed (x.data() + pos, blocks[b]);
        pos += blocks[b];
        buffered += blocks[b];
        const int hops = (buffered - kHop) / kHop;
        EXPECT_EQ (written, hops * kHop) << "block " << blocks[b];
        buffered -= written;
        expectedWritten += written;
    }
    ASSERT_EQ (static_cast<int> (s.full[0].size()), expectedWritten);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expectedWritten; ++i)
        {
            const float expected = i < kHop ? 0.0f : x[static_cast<size_t> (i - kHop)] * static_cast<float> (c + 1);
            ASSERT_NEAR (s.full[static_cast<size_t> (c)][static_cast<size_t> (i)], expected, 1e-5f) << c << " at " << i;
        }
}

TEST_P (BandSplitterTest, BandKeepsWhatLiesAboveTheCrossoverWithARampBelowIt)
{
    // At 44100 Hz with N = 1024 and 1500 Hz the crossover bin is 34 and the
    // ramp of 8 bins rises from bin 26 (gain 0) by 1/8 a bin to bin 33 (7/8);
    // a sine at a bin centre picks up the ramp's (linear) gain there.
    struct Case
    {
        double bin;
        double gain;
    };
    for (const Case& k : { Case { 10.0, 0.0 }, Case { 24.0, 0.0 }, Case { 30.0, 0.5 }, Case { 32.0, 0.75 }, Case { 40.0, 1.0 }, Case { 300.0, 1.0 } })
    {
        const double freq = k.bin * kRate / kN;
        auto x = testsignals::Sine (16384, freq, kRate, 0.5);
        Splitter s (1, 16384);
        EXPECT_EQ (s.object->GetCrossoverBin(), 34);
        s.Feed (x.data(), static_cast<int> (x.size()));
        const float* band = s.band[0].data() + 4096;
        const double level = testsignals::DtftMagnitude (band, 8192, freq, kRate) / testsignals::DtftMagnitude (x.data(), 8192, freq, kRate);
        EXPECT_NEAR (level, k.gain, 0.02) << "bin " << k.bin;
    }
}

TEST_P (BandSplitterTest, EnvelopeFactorMovesTheFormantOfAHarmonicTone)
{
    // Harmonics of 172.27 Hz (4 bins) shaped by one formant near 3100 Hz; a
    // factor of 2 reads the envelope at twice the frequency, so the formant
    // comes down to about 1550 Hz, and factors of 0.5 and 0.25 take it up to
    // 6200 and 12400 Hz.
    const double f0 = 4.0 * kRate / kN;
    const auto amplitude = [] (double hz)
    { return 0.02 + 0.3 * std::exp (-std::pow ((hz - 3100.0) / 500.0, 2.0)); };
    std::vector<float> x (32768, 0.0f);
    for (int h = 1; h * f0 < 15000.0; ++h)
    {
        const double amp = amplitude (h * f0);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += static_cast<float> (amp * std::cos (2.0 * M_PI * h * f0 * static_cast<double> (i) / kRate));
    }
    for (const auto& [factor, formantHz] : { std::pair<float, double> { 2.0f, 1550.0 }, { 0.5f, 6200.0 }, { 0.25f, 12400.0 } })
    {
        Splitter s (1, 32768);
        s.object->SetEnvelopeFactor (factor);
        s.Feed (x.data(), static_cast<int> (x.size()));
        const float* full = s.full[0].data() + 4096;
        double best = 0.0, bestHz = 0.0;
        for (int h = 1; h * f0 < 14000.0; ++h)
        {
            const double m = testsignals::DtftMagnitude (full, 16384, h * f0, kRate);
            if (m > best)
                best = m, bestHz = h * f0;
        }
        EXPECT_NEAR (bestHz, formantHz, 3.0 * f0) << factor;
        // The level follows the moved envelope: each harmonic takes the
        // shape's value at factor times its frequency. Moved up, the formant
        // spreads over more harmonics and the tone gets louder (about 2.8 dB
        // at 0.5, 5.7 dB at 0.25); moved down, quieter.
        double shapedPower = 0.0, inputPower = 0.0;
        for (int h = 1; h * f0 < 15000.0; ++h)
        {
            const double read = h * f0 * factor;
            shapedPower += read < 15000.0 ? std::pow (amplitude (read), 2.0) : 0.0;
            inputPower += std::pow (amplitude (h * f0), 2.0);
        }
        double inEnergy = 0.0, outEnergy = 0.0;
        for (int i = 0; i < 16384; ++i)
        {
            inEnergy += static_cast<double> (x[static_cast<size_t> (4096 - kHop + i)]) * x[static_cast<size_t> (4096 - kHop + i)];
            outEnergy += static_cast<double> (full[i]) * full[i];
        }
        EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), 10.0 * std::log10 (shapedPower / inputPower), 1.0) << factor;
        for (float v : s.full[0])
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST_P (BandSplitterTest, ResetForgetsEverythingAndFlushPushesSilence)
{
    std::vector<float> noise (5000);
    std::mt19937 rng (3);
    for (auto& v : noise)
        v = std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);
    Splitter s (2);
    s.object->SetEnvelopeFactor (1.5f);
    s.Feed (noise.data(), 5000);
    s.object->Reset();
    EXPECT_EQ (s.object->GetEnvelopeFactor(), 1.0f);
    s.full.assign (2, {});
    s.band.assign (2, {});

    std::vector<float> silence (3000, 0.0f);
    EXPECT_EQ (s.Feed (silence.data(), 3000), 5 * kHop);
    // Each null call adds half a frame of silence and so one hop of output.
    EXPECT_EQ (s.Feed (nullptr, 0), kHop);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < s.full[0].size(); ++i)
        {
            ASSERT_EQ (s.full[static_cast<size_t> (c)][i], 0.0f) << i;
            ASSERT_EQ (s.band[static_cast<size_t> (c)][i], 0.0f) << i;
        }
}

INSTANTIATE_TEST_SUITE_P (Levels, BandSplitterTest, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);

TEST (BandSplitterCreateTest, RefusalsAndSettings)
{
    CFFTSplitV3* s = reinterpret_cast<CFFTSplitV3*> (1);
    struct Case
    {
        int rate, channels, fftSize, maxFrames;
        TrvError_t status;
    };
    for (const Case& k : { Case { 7999, 1, 1024, 0, kSampleRateError }, Case { 44100, 0, 1024, 0, kChannelCountError }, Case { 44100, 49, 1024, 0, kChannelCountError }, Case { 44100, 1, 1000, 0, kInvalidArgumentError }, Case { 44100, 1, 8, 0, kInvalidArgumentError }, Case { 44100, 1, 1024, -1, kInvalidArgumentError } })
    {
        EXPECT_EQ (CreateFFTSplitV3 (&s, k.rate, k.channels, 1500.0f, k.fftSize, k.maxFrames), k.status);
        EXPECT_EQ (s, nullptr);
    }

    // The envelope order scales with the rate (reference 44100 Hz), from 16 up
    // to N/4; a factor that is not a positive finite number is ignored.
    struct OrderCase
    {
        int rate, order, expected;
    };
    for (const OrderCase& k : { OrderCase { 44100, 16, 16 }, OrderCase { 44100, 4, 16 }, OrderCase { 96000, 16, 34 }, OrderCase { 44100, 1000, 256 } })
    {
        ASSERT_EQ (CreateFFTSplitV3 (&s, k.rate, 1, 1500.0f, kN, 0), kNoError);
        EXPECT_EQ (s->GetHop(), kHop);
        EXPECT_EQ (s->GetEnvelopeOrder(), std::min (256, static_cast<int> (k.rate / 44100.0f * 128.0f))) << "default at " << k.rate;
        s->SetEnvelopeOrder (k.order);
        EXPECT_EQ (s->GetEnvelopeOrder(), k.expected) << k.order << " at " << k.rate;
        for (float bad : { 0.0f, -2.0f, NAN, INFINITY })
            s->SetEnvelopeFactor (bad);
        EXPECT_EQ (s->GetEnvelopeFactor(), 1.0f);
        EXPECT_EQ (DestroyInstance (&s), kNoError);
    }
}

#include "resample/CResampleFloat.h"

#include "ResampleRefusals.h"
#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

struct ResamplerHolder
{
    CResampleBase* r = nullptr;
    ~ResamplerHolder() { (void) DestroyResampler (&r); }
};

// Streams interleaved input through the resampler in blocks of `block` frames.
std::vector<float> Stream (CResampleBase* r, const std::vector<float>& in, int channels, float inRate, float outRate, int block)
{
    std::vector<float> out;
    std::vector<float> buffer (20000 * channels);
    const int frames = (int) in.size() / channels;
    for (int pos = 0; pos < frames; pos += block)
    {
        const int n = std::min (block, frames - pos);
        const int got = r->Resample (in.data() + (size_t) pos * channels, buffer.data(), inRate, outRate, channels, n);
        out.insert (out.end(), buffer.begin(), buffer.begin() + (size_t) got * channels);
    }
    return out;
}

double WorstError (const std::vector<float>& y, int channels, int channel, int from, double freq, double rate, double amp)
{
    double worst = 0.0;
    const int frames = (int) y.size() / channels;
    for (int i = from; i < frames; ++i)
    {
        const double want = amp * std::sin (2.0 * M_PI * freq * i / rate);
        worst = std::max (worst, std::fabs (y[(size_t) i * channels + channel] - want));
    }
    return worst;
}

} // namespace

TEST (ResampleTest, FactoryRefusesBadQualityAndTypeAndBuildsTheTable)
{
    struct Case
    {
        int quality, type;
        TrvError_t status;
    };
    for (const Case& c : { Case { 0, 0, kInvalidArgumentError }, Case { 121, 0, kInvalidArgumentError }, Case { 3, 2, kInvalidArgumentError }, Case { 3, 0, kNoError } })
    {
        ResamplerHolder h;
        h.r = reinterpret_cast<CResampleBase*> (&h); // must be overwritten
        EXPECT_EQ (CreateResampler (&h.r, c.quality, 1024, 1, c.type, true), c.status);
        EXPECT_EQ (h.r != nullptr, c.status == kNoError);
        if (h.r == reinterpret_cast<CResampleBase*> (&h))
            h.r = nullptr;
    }

    ResamplerHolder h;
    ASSERT_EQ (CreateResampler (&h.r, 3, 16384, 1, 0, true), kNoError);
    auto* f = static_cast<CResampleFloat*> (h.r);
    EXPECT_EQ (f->GetTableLength(), 768);
    EXPECT_EQ (f->GetCutoff(), 0.90234375f);
    EXPECT_EQ (f->GetTable()[0], 0.90234375f);
    // The windowed sinc crosses zero near every 1 / cutoff of an input sample.
    EXPECT_NEAR (f->GetTable()[(int) std::lround (256 / 0.90234375)], 0.0f, 2e-3f);

    CResampleBase* none = nullptr;
    EXPECT_EQ (DestroyResampler (&none), kNoError);
}

TEST (ResampleTest, DownsamplingGrowsTheWingAndHoldsBackItsLookAhead)
{
    ResamplerHolder h;
    ASSERT_EQ (CreateResampler (&h.r, 3, 16384, 1, 0, true), kNoError);
    EXPECT_EQ (h.r->GetInputFramesNeeded (100, 44100.0f, 11025.0f), 417);

    std::vector<float> in (417, 0.25f), out (417);
    EXPECT_EQ (h.r->Resample (in.data(), out.data(), 44100.0f, 11025.0f, 1, 417), 100);
    EXPECT_EQ (static_cast<CResampleFloat*> (h.r)->GetHalfLength(), 17);
    EXPECT_EQ (h.r->GetInputFramesNeeded (128, 44100.0f, 11025.0f), 512);
    EXPECT_EQ (h.r->Resample (in.data(), out.data(), 44100.0f, 11025.0f, 1, 400), 100);
}

// A tone comes out at the new rate without delay, at the pass-band gain of
// 0.99, whatever the block size; the ideal sine is the reference. The short
// filter of quality 3 droops by up to 5% at a third of the lower Nyquist
// frequency (the second channel's tone), under 1% at a sixth (the first's).
TEST (ResampleTest, ToneKeepsFrequencyPhaseAndLevelAcrossBlocks)
{
    struct Case
    {
        float inRate, outRate;
        double freq;
        int block;
    };
    for (const Case& c : { Case { 44100.0f, 11025.0f, 1000.0, 512 }, Case { 48000.0f, 11025.0f, 440.0, 77 }, Case { 11025.0f, 44100.0f, 1000.0, 300 }, Case { 32000.0f, 32000.0f, 3000.0, 1000 } })
    {
        SCOPED_TRACE (testing::Message() << c.inRate << " -> " << c.outRate << " block " << c.block);
        ResamplerHolder h;
        ASSERT_EQ (CreateResampler (&h.r, 3, 16384, 2, 0, true), kNoError);
        const int frames = (int) c.inRate; // one second
        const auto a = testsignals::Sine (frames, c.freq, c.inRate, 0.5);
        const auto b = testsignals::Sine (frames, 2.0 * c.freq, c.inRate, 0.25);
        std::vector<float> in (2 * (size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            in[2 * (size_t) i] = a[i];
            in[2 * (size_t) i + 1] = b[i];
        }
        const auto y = Stream (h.r, in, 2, c.inRate, c.outRate, c.block);
        const double expected = (double) frames * c.outRate / c.inRate;
        EXPECT_NEAR ((double) y.size() / 2, expected, 40.0 * c.outRate / c.inRate + 2.0);
        const int settle = 40; // the zeros before the start reach this far
        EXPECT_LT (WorstError (y, 2, 0, settle, c.freq, c.outRate, 0.5 * 0.99), 0.01 * 0.5);
        EXPECT_LT (WorstError (y, 2, 1, settle, 2.0 * c.freq, c.outRate, 0.25 * 0.99), 0.05 * 0.25);
    }
}

// A lower output rate in mid-stream lengthens the wing; the calls that follow
// must wait for its look-ahead instead of reading past the input.
TEST (ResampleTest, LoweringTheRateMidStreamStaysSeamless)
{
    ResamplerHolder h;
    ASSERT_EQ (CreateResampler (&h.r, 3, 4096, 1, 0, true), kNoError);
    const auto in = testsignals::Sine (88200, 500.0, 44100.0, 0.5);
    const std::vector<float> first (in.begin(), in.begin() + 44100), second (in.begin() + 44100, in.end());
    const auto a = Stream (h.r, first, 1, 44100.0f, 22050.0f, 512);
    const auto b = Stream (h.r, second, 1, 44100.0f, 8000.0f, 512);
    EXPECT_EQ (static_cast<CResampleFloat*> (h.r)->GetHalfLength(), 23);
    EXPECT_NEAR ((double) b.size(), 8000.0, 30.0);
    // The read position runs on without a seam: output k of the second part
    // lies at input frame 2 a.size() + k x 44100 / 8000.
    double worst = 0.0;
    for (size_t k = 0; k < b.size(); ++k)
    {
        const double t = 2.0 * (double) a.size() + (double) k * 44100.0 / 8000.0;
        worst = std::max (worst, std::fabs (b[k] - 0.5 * 0.99 * std::sin (2.0 * M_PI * 500.0 * t / 44100.0)));
    }
    EXPECT_LT (worst, 0.01 * 0.5);
}

TEST (ResampleTest, DownsamplingRejectsWhatLiesAboveTheNewNyquist)
{
    ResamplerHolder h;
    ASSERT_EQ (CreateResampler (&h.r, 3, 16384, 1, 0, true), kNoError);
    const auto in = testsignals::Sine (44100, 8000.0, 44100.0, 1.0);
    const auto y = Stream (h.r, in, 1, 44100.0f, 11025.0f, 512);
    // 8 kHz would alias to 3025 Hz at full level (RMS 0.7); the short filter
    // of quality 3 keeps it about 28 dB down.
    EXPECT_LT (testsignals::Rms (y.data() + 100, (int) y.size() - 100), 0.03);
}

TEST (ResampleTest, RefusedCallsReturnZeroAndLeaveTheStreamIntact)
{
    ResamplerHolder h, ref;
    ASSERT_EQ (CreateResampler (&h.r, 3, 1024, 1, 0, true), kNoError);
    ASSERT_EQ (CreateResampler (&ref.r, 3, 1024, 1, 0, true), kNoError);
    const auto through = [] (CResampleBase* resampler) -> ResampleCall<float>
    {
        return [resampler] (const float* x, float* y, float inRate, float outRate, int channels, int n)
        { return resampler->Resample (x, y, inRate, outRate, channels, n); };
    };
    ExpectRefusedCallsReturnZeroAndLeaveTheStreamIntact<float> (through (h.r), through (ref.r), testsignals::Sine (4096, 700.0, 44100.0, 0.5));
}

TEST (ResampleTest, ResetStartsTheStreamAgain)
{
    ResamplerHolder h;
    ASSERT_EQ (CreateResampler (&h.r, 3, 1024, 1, 0, true), kNoError);
    const auto in = testsignals::Sine (3000, 700.0, 44100.0, 0.5);
    const auto first = Stream (h.r, in, 1, 44100.0f, 11025.0f, 600);
    EXPECT_EQ (h.r->Reset(), kNoError);
    const auto second = Stream (h.r, in, 1, 44100.0f, 11025.0f, 600);
    EXPECT_EQ (first, second);
}

// The output count predicted for a block is what the block then gives, on
// upsampling and downsampling, for block sizes that leave fractions behind.
TEST (ResampleTest, PredictedOutputCountMatchesTheBlock)
{
    for (const float outRate : { 11025.0f, 22050.0f, 44100.0f, 66150.0f, 88200.0f })
    {
        ResamplerHolder h;
        ASSERT_EQ (CreateResampler (&h.r, 3, 1024, 1, 0, true), kNoError);
        const float ratio = outRate / 44100.0f;
        std::vector<float> in (1024, 0.1f), out (4096);
        ASSERT_GT (h.r->Resample (in.data(), out.data(), 44100.0f, outRate, 1, 1024), 0);
        for (const int frames : { 1, 7, 100, 333, 1024, 0 })
        {
            const int predicted = h.r->GetOutputFramesFor (frames, ratio);
            EXPECT_EQ (h.r->Resample (in.data(), out.data(), 44100.0f, outRate, 1, frames), predicted) << outRate << " Hz, " << frames << " frames";
        }
    }
}

// Loading input stores it as buffered frames of the stream's channel count;
// a block of another channel count, too many frames or no samples is
// refused and changes nothing.
TEST (ResampleTest, LoadInputBuffersTheFramesItAccepts)
{
    ResamplerHolder h;
    ASSERT_EQ (CreateResampler (&h.r, 3, 1024, 2, 0, true), kNoError);
    const int held = 2 * 3 + 2;
    EXPECT_EQ (h.r->GetOutputFramesFor (0, 1.0f), 0);
    std::vector<float> in (2 * 1025, 0.5f);
    h.r->LoadInput (in.data(), 2, 100);
    EXPECT_EQ (h.r->GetOutputFramesFor (0, 1.0f), 100 - held);
    EXPECT_EQ (h.r->GetOutputFramesFor (0, 2.0f), 2 * (100 - held));
    h.r->LoadInput (in.data(), 1, 300);
    h.r->LoadInput (in.data(), 2, 1025);
    h.r->LoadInput (nullptr, 2, 300);
    EXPECT_EQ (h.r->GetOutputFramesFor (0, 1.0f), 100 - held);
}

// Loaded input comes out of the next call ahead of that call's own input,
// exactly as if it had come with it, for both sample types and whether the
// wing grows (downsampling) or not.
TEST (ResampleTest, LoadedInputComesOutAsIfPassedToTheNextCall)
{
    const int channels = 2;
    std::vector<float> x (2 * 600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * (float) std::sin (0.05 * (double) (i / 2) + (double) (i % 2));
    for (const int type : { 0, 1 })
        for (const float outRate : { 44100.0f, 11025.0f, 96000.0f })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ", " << outRate << " Hz");
            ResamplerHolder direct, loaded;
            ASSERT_EQ (CreateResampler (&direct.r, 3, 1024, channels, type, true), kNoError);
            ASSERT_EQ (CreateResampler (&loaded.r, 3, 1024, channels, type, true), kNoError);
            std::vector<float> want (20000, 0.0f), got (20000, 0.0f);
            const int wantFrames = direct.r->Resample (x.data(), want.data(), 44100.0f, outRate, channels, 600);
            loaded.r->LoadInput (x.data(), channels, 100);
            loaded.r->LoadInput (x.data() + 2 * 100, channels, 150);
            const int gotFrames = loaded.r->Resample (x.data() + 2 * 250, got.data(), 44100.0f, outRate, channels, 350);
            ASSERT_GT (wantFrames, 0);
            ASSERT_EQ (gotFrames, wantFrames);
            for (int i = 0; i < channels * wantFrames; ++i)
                ASSERT_EQ (got[(size_t) i], want[(size_t) i]) << "sample " << i;
        }

    // Loaded alone, 100 samples of 0.5 come out (as 0.99 x 0.5 past the
    // filter's run-in from the silence before them).
    ResamplerHolder h;
    ASSERT_EQ (CreateResampler (&h.r, 3, 1024, 1, 0, true), kNoError);
    std::vector<float> half (100, 0.5f), out (200, 0.0f);
    h.r->LoadInput (half.data(), 1, 100);
    float dummy = 0.0f;
    ASSERT_EQ (h.r->Resample (&dummy, out.data(), 44100.0f, 44100.0f, 1, 0), 100 - (2 * 3 + 2));
    EXPECT_NEAR (out[50], 0.495f, 1e-3f);
}

// Freeing the buffers releases everything Init took; the resampler then
// refuses work until Init runs again, and its destruction frees nothing twice.
TEST (ResampleTest, FreeBuffersReleasesWhatInitTookUntilInitAgain)
{
    ScopedAllocHooks hooks;
    ResamplerHolder h;
    ASSERT_EQ (CreateResampler (&h.r, 3, 1024, 1, 0, true), kNoError);
    // The object itself comes from the engine allocator too.
    const long blocks = hooks.LiveBlocks();
    ASSERT_GE (blocks, 4);
    h.r->FreeBuffers();
    EXPECT_EQ (hooks.LiveBlocks(), 1);
    std::vector<float> in (512, 0.25f), out (512, 7.0f);
    EXPECT_EQ (h.r->Resample (in.data(), out.data(), 44100.0f, 44100.0f, 1, 512), 0);
    EXPECT_EQ (out[0], 7.0f);
    EXPECT_EQ (h.r->Reset(), kCallOrderError);
    h.r->FreeBuffers();
    EXPECT_EQ (hooks.LiveBlocks(), 1);

    ASSERT_EQ (h.r->Init(), kNoError);
    EXPECT_EQ (hooks.LiveBlocks(), blocks);
    EXPECT_GT (h.r->Resample (in.data(), out.data(), 44100.0f, 44100.0f, 1, 512), 0);
    EXPECT_EQ (DeleteResampler (h.r), kNoError);
    h.r = nullptr;
    EXPECT_EQ (hooks.LiveBlocks(), 0);
    EXPECT_EQ (DeleteResampler (nullptr), kNoError);
}

#include "resample/CResampleFloat.h"
#include "resample/CResampleInt.h"

#include "ResampleRefusals.h"
#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace
{

struct ResamplerHolder
{
    CResampleBase* r = nullptr;
    ~ResamplerHolder() { (void) DestroyResampler (&r); }
};

constexpr double kLsb = 1.0 / 32768.0;

std::vector<int16_t> Quantise (const std::vector<float>& x)
{
    std::vector<int16_t> q (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        q[i] = (int16_t) std::lrint (std::min (32767.0, std::max (-32768.0, (double) x[i] * 32768.0)));
    return q;
}

std::vector<float> ToFloat (const std::vector<int16_t>& x)
{
    std::vector<float> f (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        f[i] = (float) x[i] / 32768.0f;
    return f;
}

// Streams interleaved input through either entry in blocks of `block` frames.
template <typename Sample, typename Call>
std::vector<Sample> Stream (Call call, const std::vector<Sample>& in, int channels, int block)
{
    std::vector<Sample> out, buffer (20000 * (size_t) channels);
    const int frames = (int) in.size() / channels;
    for (int pos = 0; pos < frames; pos += block)
    {
        const int n = std::min (block, frames - pos);
        const int got = call (in.data() + (size_t) pos * channels, buffer.data(), n);
        out.insert (out.end(), buffer.begin(), buffer.begin() + (size_t) got * channels);
    }
    return out;
}

std::vector<int16_t> StreamInt (CResampleInt* r, const std::vector<int16_t>& in, float inRate, float outRate, int channels, int block)
{
    return Stream<int16_t> ([&] (const int16_t* x, int16_t* y, int n)
                            { return r->ProcessInt16 (x, y, inRate, outRate, channels, n); },
                            in,
                            channels,
                            block);
}

std::vector<float> StreamFloat (CResampleBase* r, const std::vector<float>& in, float inRate, float outRate, int channels, int block)
{
    return Stream<float> ([&] (const float* x, float* y, int n)
                          { return r->Resample (x, y, inRate, outRate, channels, n); },
                          in,
                          channels,
                          block);
}

CResampleInt* MakeInt (ResamplerHolder& h, int quality, int maxFrames, int channels)
{
    EXPECT_EQ (CreateResampler (&h.r, quality, maxFrames, channels, 1, false), kNoError);
    return dynamic_cast<CResampleInt*> (h.r);
}

} // namespace

TEST (ResampleIntTest, FactoryBuildsType1AndRefusesBadArguments)
{
    struct Case
    {
        int quality, maxFrames, channels, type;
        TrvError_t status;
    };
    for (const Case& c : { Case { 0, 1024, 1, 1, kInvalidArgumentError },
                           Case { 121, 1024, 1, 1, kInvalidArgumentError },
                           Case { 3, 0, 1, 1, kInvalidArgumentError },
                           Case { 3, 1024, 0, 1, kInvalidArgumentError },
                           Case { 3, 1024, 49, 1, kInvalidArgumentError },
                           Case { 3, 1024, 1, -1, kInvalidArgumentError },
                           Case { 3, 1024, 1, 2, kInvalidArgumentError },
                           Case { 3, 1024, 2, 1, kNoError } })
    {
        SCOPED_TRACE (testing::Message() << "quality " << c.quality << " frames " << c.maxFrames << " channels " << c.channels << " type " << c.type);
        ResamplerHolder h;
        h.r = reinterpret_cast<CResampleBase*> (&h); // must be overwritten
        EXPECT_EQ (CreateResampler (&h.r, c.quality, c.maxFrames, c.channels, c.type, false), c.status);
        if (h.r == reinterpret_cast<CResampleBase*> (&h))
            h.r = nullptr;
        EXPECT_EQ (h.r != nullptr, c.status == kNoError);
        if (h.r != nullptr)
        {
            EXPECT_NE (dynamic_cast<CResampleInt*> (h.r), nullptr);
        }
    }

    // The coefficients are the float design's, rounded to Q15 (x 32767), and
    // the differences follow the rounded table so interpolation stays exact
    // at every phase.
    ResamplerHolder hi, hf;
    const CResampleInt* ri = MakeInt (hi, 3, 1024, 1);
    ASSERT_NE (ri, nullptr);
    ASSERT_EQ (CreateResampler (&hf.r, 3, 1024, 1, 0, false), kNoError);
    const float* tf = static_cast<CResampleFloat*> (hf.r)->GetTable();
    ASSERT_EQ (ri->GetTableLength(), 768);
    EXPECT_EQ (ri->GetTable()[0], 29567);
    for (int i = 0; i < 768; ++i)
    {
        ASSERT_EQ (ri->GetTable()[i], std::lrint (tf[i] * 32767.0f)) << i;
        ASSERT_EQ (ri->GetDifferences()[i], i + 1 < 768 ? ri->GetTable()[i + 1] - ri->GetTable()[i] : 0) << i;
    }
}

// The 16-bit path and the float design see the same quantised input, so they
// differ only by the fixed-point arithmetic: coefficients rounded to Q15 and
// their interpolation truncated (up to 2 units of 1/32767 per tap, of random
// sign over the 8 to 32 taps of a wing), the truncating shifts (a bias of
// about one LSB) and the rounding of the output to 16 bits (half an LSB).
// Measured: at most 4.4 LSB, 1.4 LSB RMS; allowed: 8 LSB peak, 2 LSB RMS.
TEST (ResampleIntTest, ToneMatchesTheFloatDesignWithinQuantisation)
{
    struct Case
    {
        float inRate, outRate;
        double freq;
        int block;
    };
    for (const Case& c : { Case { 44100.0f, 11025.0f, 1000.0, 512 }, Case { 48000.0f, 44100.0f, 440.0, 77 }, Case { 11025.0f, 44100.0f, 1000.0, 300 } })
    {
        SCOPED_TRACE (testing::Message() << c.inRate << " -> " << c.outRate);
        ResamplerHolder hi, hf;
        CResampleInt* ri = MakeInt (hi, 3, 16384, 2);
        ASSERT_NE (ri, nullptr);
        ASSERT_EQ (CreateResampler (&hf.r, 3, 16384, 2, 0, false), kNoError);

        const int frames = (int) c.inRate;
        const auto a = testsignals::Sine (frames, c.freq, c.inRate, 0.5);
        const auto b = testsignals::Sine (frames, 2.0 * c.freq, c.inRate, 0.25);
        std::vector<float> in (2 * (size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            in[2 * (size_t) i] = a[i];
            in[2 * (size_t) i + 1] = b[i];
        }
        const auto q = Quantise (in);
        const auto yi = ToFloat (StreamInt (ri, q, c.inRate, c.outRate, 2, c.block));
        const auto yf = StreamFloat (hf.r, ToFloat (q), c.inRate, c.outRate, 2, c.block);
        ASSERT_EQ (yi.size(), yf.size());

        double worst = 0.0, sq = 0.0;
        for (size_t i = 0; i < yi.size(); ++i)
        {
            const double d = (double) yi[i] - (double) yf[i];
            worst = std::max (worst, std::fabs (d));
            sq += d * d;
        }
        EXPECT_LT (worst, 8.0 * kLsb);
        EXPECT_LT (std::sqrt (sq / (double) yi.size()), 2.0 * kLsb);

        // The tone itself: frequency and level of the first channel against
        // the ideal, past the start-up ramp.
        std::vector<float> left;
        for (size_t i = 2 * 100; i < yi.size(); i += 2)
            left.push_back (yi[i]);
        const int n = (int) left.size();
        EXPECT_NEAR (testsignals::PeakFrequency (left.data(), n, c.outRate, c.freq - 20.0, c.freq + 20.0), c.freq, 0.05);
        const double ideal = testsignals::DtftMagnitude (testsignals::Sine (n, c.freq, c.outRate, 0.5 * 0.99).data(), n, c.freq, c.outRate);
        EXPECT_NEAR (testsignals::DtftMagnitude (left.data(), n, c.freq, c.outRate) / ideal, 1.0, 0.01);
    }
}

// The sinc filter overshoots a full-scale square wave by some 9 %; the 16-bit
// output must stop at full scale where the float design goes beyond it, not
// wrap round to the opposite sign. The float entry saturates its input the
// same way (twice full scale is full scale), turns NaN into silence and may
// work in place.
TEST (ResampleIntTest, FullScaleSaturatesInsteadOfWrapping)
{
    const int frames = 4000;
    std::vector<int16_t> q (frames);
    for (int i = 0; i < frames; ++i)
        q[i] = (i / 20) % 2 == 0 ? 32767 : -32768;
    q[1000] = 0;

    ResamplerHolder hi, hs, hf;
    CResampleInt* ri = MakeInt (hi, 3, 1024, 1);
    CResampleInt* rs = MakeInt (hs, 3, 1024, 1);
    ASSERT_NE (ri, nullptr);
    ASSERT_NE (rs, nullptr);
    ASSERT_EQ (CreateResampler (&hf.r, 3, 1024, 1, 0, false), kNoError);

    const auto yi = StreamInt (ri, q, 22050.0f, 44100.0f, 1, 1000);
    const auto yf = StreamFloat (hf.r, ToFloat (q), 22050.0f, 44100.0f, 1, 1000);
    ASSERT_EQ (yi.size(), yf.size());
    ASSERT_GT (testsignals::PeakAbs (yf.data(), (int) yf.size()), 1.05); // the overshoot is there
    for (size_t i = 0; i < yi.size(); ++i)
    {
        const double want = std::min (32767.0, std::max (-32768.0, (double) yf[i] * 32768.0));
        ASSERT_NEAR (yi[i], want, 8.0) << "output " << i;
    }

    std::vector<float> loud = ToFloat (q), ys, buffer (4096);
    for (float& v : loud)
        v *= 2.0f;
    loud[1000] = NAN;
    for (int pos = 0; pos < frames; pos += 1000)
    {
        std::copy (loud.begin() + pos, loud.begin() + pos + 1000, buffer.begin());
        const int got = rs->Resample (buffer.data(), buffer.data(), 22050.0f, 44100.0f, 1, 1000);
        ys.insert (ys.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ (ys, ToFloat (yi));
}

// The float entry is refused as well: this resampler takes 16-bit samples.
TEST (ResampleIntTest, RefusedCallsReturnZeroAndLeaveTheStreamIntact)
{
    ResamplerHolder h, ref;
    CResampleInt* r = MakeInt (h, 3, 1024, 1);
    CResampleInt* rr = MakeInt (ref, 3, 1024, 1);
    ASSERT_NE (r, nullptr);
    ASSERT_NE (rr, nullptr);
    EXPECT_EQ (r->Resample (nullptr, nullptr, 44100.0f, 11025.0f, 1, 100), 0);
    const auto through = [] (CResampleInt* resampler) -> ResampleCall<int16_t>
    {
        return [resampler] (const int16_t* x, int16_t* y, float inRate, float outRate, int channels, int n)
        { return resampler->ProcessInt16 (x, y, inRate, outRate, channels, n); };
    };
    ExpectRefusedCallsReturnZeroAndLeaveTheStreamIntact<int16_t> (through (r), through (rr), Quantise (testsignals::Sine (4096, 700.0, 44100.0, 0.5)));
}

// Every allocation of a creation made to fail in turn deletes what was built
// and passes std::bad_alloc on (the pitch tracker's factory turns it into
// 1000001), leaving the pointer null and nothing leaked; once built,
// streaming (a wing that grows included) and Reset allocate nothing.
TEST (ResampleIntTest, AllocatesOnlyWhenBuiltAndLeaksNothingOnFailure)
{
    ScopedAllocHooks hooks;
    {
        ResamplerHolder h;
        ASSERT_NE (MakeInt (h, 3, 1024, 2), nullptr);
    }
    const long steps = hooks.Allocations();
    ASSERT_GE (steps, 4); // the object, its history, table and differences
    EXPECT_EQ (hooks.LiveBlocks(), 0);
    for (long k = 1; k <= steps; ++k)
    {
        hooks.Reset();
        hooks.FailAt (k);
        CResampleBase* r = reinterpret_cast<CResampleBase*> (&hooks);
        EXPECT_THROW ((void) CreateResampler (&r, 3, 1024, 2, 1, false), std::bad_alloc) << "allocation " << k;
        EXPECT_EQ (r, nullptr);
        EXPECT_EQ (hooks.LiveBlocks(), 0) << "allocation " << k;
    }

    hooks.Reset();
    ResamplerHolder h;
    CResampleInt* r = MakeInt (h, 3, 1024, 2);
    ASSERT_NE (r, nullptr);
    const auto in = Quantise (testsignals::Sine (8000, 500.0, 44100.0, 0.5));
    hooks.Reset();
    EXPECT_FALSE (StreamInt (r, in, 44100.0f, 22050.0f, 2, 512).empty());
    EXPECT_FALSE (StreamInt (r, in, 44100.0f, 8000.0f, 2, 512).empty());
    EXPECT_EQ (r->GetHalfLength(), 23);
    EXPECT_EQ (r->Reset(), kNoError);
    EXPECT_FALSE (StreamFloat (r, ToFloat (in), 44100.0f, 48000.0f, 2, 300).empty());
    EXPECT_EQ (hooks.Allocations(), 0);
}

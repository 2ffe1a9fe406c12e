// The factor setters' limits through the public interface: how far the hop
// grid of modes 0 to 2 carries a combined factor, that a factor written back
// never falls under the floor it was checked against, and the monophonic
// modes' factors and input position at the ends of their range.

#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "ScopedAllocHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using enginefeeder::EnginePtr;

// An engine fed exactly what it asks for from a signal of the running input
// frame.
struct Feeder
{
    Feeder (MorvatineMode_t mode, int channelCount, float rate, float minFactor, int block = 512) : channels (channelCount)
    {
        CMorvatineProV3If* raw = nullptr;
        status = CMorvatineProV3If::CreateEngine (&raw, block, channels, rate, mode, minFactor);
        engine.reset (raw);
        if (engine == nullptr)
            return;
        const int maxIn = std::max (engine->GetMaxInputFramesNeeded(), block);
        in.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (maxIn), 0.0f));
        out.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (std::max (1, block)), 0.0f));
        for (int c = 0; c < channels; ++c)
        {
            inPtr.push_back (in[static_cast<size_t> (c)].data());
            outPtr.push_back (out[static_cast<size_t> (c)].data());
        }
    }

    // One block of exactly the input asked for; the ProcessBlock result.
    int Block (const std::function<float (long)>& signal)
    {
        const int need = engine->GetInputFramesNeeded();
        EXPECT_GE (need, 0);
        EXPECT_LE (need, static_cast<int> (in[0].size()));
        const int frames = std::max (0, std::min (need, static_cast<int> (in[0].size())));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                in[static_cast<size_t> (c)][static_cast<size_t> (i)] = signal (fed + i);
        const int result = engine->ProcessBlock (inPtr.data(), frames, outPtr.data());
        if (result == 0)
            fed += frames;
        return result;
    }

    // The largest magnitude of the last block, infinity for a sample that is
    // not finite.
    float Peak() const
    {
        float peak = 0.0f;
        for (const auto& ch : out)
            for (const float v : ch)
            {
                if (! std::isfinite (v))
                    return INFINITY;
                peak = std::max (peak, std::fabs (v));
            }
        return peak;
    }

    int channels;
    TrvError_t status = kNoError;
    EnginePtr engine;
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<float*> inPtr;
    std::vector<float*> outPtr;
    long fed = 0;
};

std::function<float (long)> Tone (double hz, float rate, float amplitude = 0.5f)
{
    return [=] (long n) { return amplitude * static_cast<float> (std::sin (2.0 * M_PI * hz / rate * static_cast<double> (n))); };
}

const char* ModeName (MorvatineMode_t mode)
{
    static const char* names[] = { "pro", "efficient", "mobile", "monophonic", "auto-block" };
    return mode >= 0 && mode <= 4 ? names[mode] : "other";
}

// The frequency of the strongest bin of x (Hann window, interpolated between
// bins on the log magnitudes).
double PeakFrequency (const std::vector<float>& x, double rate)
{
    size_t n = 1;
    while (n * 2 <= x.size())
        n *= 2;
    std::vector<std::complex<double>> a (n);
    const size_t first = x.size() - n;
    for (size_t i = 0; i < n; ++i)
        a[i] = x[first + i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / static_cast<double> (n)));
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * M_PI / static_cast<double> (len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t j = 0; j < len / 2; ++j)
            {
                const std::complex<double> u = a[i + j];
                const std::complex<double> v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= step;
            }
        }
    }
    size_t best = 1;
    for (size_t k = 2; k + 1 < n / 2; ++k)
        if (std::abs (a[k]) > std::abs (a[best]))
            best = k;
    const double l = std::log (std::abs (a[best - 1]) + 1e-30);
    const double c = std::log (std::abs (a[best]) + 1e-30);
    const double r = std::log (std::abs (a[best + 1]) + 1e-30);
    const double d = 0.5 * (l - r) / (l - 2.0 * c + r);
    return (static_cast<double> (best) + d) * rate / static_cast<double> (n);
}
} // namespace

// Modes 0 to 2 take a combined factor up to the most their hop grid carries
// and run it finite, written back within a frame per hop of what was asked:
// 2^24 hops of a group at 16 each (2^28) in the efficient and mobile modes,
// at 8 each (2^27) in the pro mode, whose outer hop holds four inner hops in
// buffers of a frame. Past that they refuse. (Once refused from 6e7; taken
// past the grid, the pro mode overran its band synthesis at 2e8 and the
// efficient mode its output resampler at stretch 1e10, pitch 0.13, whose
// pitch came back as 0.027.)
TEST (FactorGrid, ProductsUpToTheGridsMostAreTakenAndRunFinite)
{
    const float grid28 = 268435456.0f;
    const float grid27 = 134217728.0f;
    for (const MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile })
    {
        const float most = mode == kModePro ? grid27 : grid28;
        struct Ask
        {
            float stretch, pitch;
            bool adjustPitch;
        };
        std::vector<Ask> asks = { { 1.0e8f, 1.0f, false }, { most, 1.0f, false }, { most / 0.13f, 0.13f, true }, { std::nextafter (most, 1.0e30f), 1.0f, false },
                                  { most * 1.01f, 1.0f, false }, { 1.0e10f, 0.13f, true } };
        if (mode != kModePro)
            asks.push_back ({ 2.0e8f, 1.0f, false });
        for (const Ask& ask : asks)
        {
            SCOPED_TRACE (testing::Message() << ModeName (mode) << ": stretch " << ask.stretch << ", pitch " << ask.pitch);
            Feeder f (mode, 2, 44100.0f, 0.1f);
            ASSERT_NE (f.engine, nullptr) << f.status;
            float stretch = ask.stretch;
            float pitch = ask.pitch;
            const int set = ask.adjustPitch ? f.engine->SetFactorsAdjustPitch (stretch, &pitch, false) : f.engine->SetFactorsAdjustStretch (&stretch, pitch, false);
            const bool within = static_cast<double> (ask.stretch) * ask.pitch <= static_cast<double> (most);
            ASSERT_EQ (set, within ? 0 : 2);
            if (! within)
                continue;
            EXPECT_NEAR (static_cast<double> (stretch) * pitch, static_cast<double> (ask.stretch) * ask.pitch, 0.01 * static_cast<double> (ask.stretch) * ask.pitch);
            EXPECT_GE (pitch, 0.125f);
            for (int b = 0; b < 6; ++b)
            {
                ASSERT_EQ (f.Block (Tone (440.0, 44100.0f)), 0) << "block " << b;
                const float peak = f.Peak();
                ASSERT_TRUE (std::isfinite (peak)) << "block " << b;
                EXPECT_LT (peak, 2.0f) << "block " << b;
            }
        }
        // CreateEngine takes the grid's most as the minimum and no more.
        CMorvatineProV3If* raw = nullptr;
        EXPECT_EQ (CMorvatineProV3If::CreateEngine (&raw, 512, 1, 44100.0f, mode, most), kNoError) << ModeName (mode);
        CMorvatineProV3If::DestroyEngine (raw);
        raw = nullptr;
        EXPECT_EQ (CMorvatineProV3If::CreateEngine (&raw, 512, 1, 44100.0f, mode, std::nextafter (most, 1.0e30f)), kInvalidArgumentError) << ModeName (mode);
        CMorvatineProV3If::DestroyEngine (raw);
    }
}

// The hop grid truncates, so a factor asked at its floor came back under it
// (a stretch of 70000 at the minimum 70000 as 69867, 0.1 at the minimum 0.1
// as 0.0996, a pitch of 0.125 as 0.12495), and setting the value written
// back was then refused. A written-back stretch stays at or above the
// minimum, a product too, a written-back pitch at or above 0.125, and the
// value written back is taken when set again.
TEST (FactorGrid, WrittenBackFactorsNeverFallUnderTheirFloor)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> near (1.0f, 1.02f);
    for (const MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile })
        for (const float rate : { 44100.0f, 96000.0f })
            for (const float minimum : { 0.1f, 0.37f, 3.0f, 70000.0f })
            {
                SCOPED_TRACE (testing::Message() << ModeName (mode) << " at " << rate << " Hz, minimum " << minimum);
                Feeder f (mode, 1, rate, minimum);
                ASSERT_NE (f.engine, nullptr) << f.status;
                CMorvatineProV3If& e = *f.engine;
                for (int k = 0; k < 12; ++k)
                {
                    const float pitch = k % 3 == 0 ? 1.0f : (k % 3 == 1 ? 1.7f : 0.8f);
                    float stretch = (k < 3 ? 1.0f : near (rng)) * std::max (minimum, minimum / pitch);
                    const float asked = stretch;
                    ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, pitch, false), 0) << asked << " x " << pitch;
                    EXPECT_GE (stretch, minimum) << asked << " x " << pitch << " came back as " << stretch;
                    EXPECT_GE (stretch * pitch, minimum) << asked << " x " << pitch;
                    const float again = stretch;
                    EXPECT_EQ (e.SetFactorsAdjustStretch (&stretch, pitch, false), 0) << "setting " << again << " x " << pitch << " again";
                    EXPECT_GE (stretch, minimum) << again << " x " << pitch << " set again came back as " << stretch;

                    // The pitch floor, from stretches that put the product
                    // off the grid.
                    const float s = std::max (minimum * 8.0f, 7.3f) * near (rng);
                    float p = 0.125f;
                    ASSERT_EQ (e.SetFactorsAdjustPitch (s, &p, false), 0) << s;
                    EXPECT_GE (p, 0.125f) << "stretch " << s;
                    const float pAgain = p;
                    EXPECT_EQ (e.SetFactorsAdjustPitch (s, &p, false), 0) << "setting pitch " << pAgain << " again at stretch " << s;
                }
            }
}

// The pair a setter leaves (the factor written back and the other as given)
// is taken when set again, by either setter, in every mode: a product on
// the hop grid divided back by the other factor could round under the
// floor it was held to (mode 1 at minimum 3 wrote 3.31304121 back for
// 3.31566215 x 0.905512393, a float product of 2.99999976, then refused it;
// 7 to 27 of 1,000 such settings at minima 3 and 7). The monophonic modes
// write nothing back.
TEST (FactorGrid, WrittenBackPairsAreTakenAgain)
{
    struct Setting
    {
        float stretch, pitch;
        bool adjustPitch;
    };
    const auto setPair = [] (CMorvatineProV3If& e, Setting& s)
    {
        return s.adjustPitch ? e.SetFactorsAdjustPitch (s.stretch, &s.pitch, false) : e.SetFactorsAdjustStretch (&s.stretch, s.pitch, false);
    };
    {
        Feeder f (kModeEfficient, 2, 44100.0f, 3.0f);
        ASSERT_NE (f.engine, nullptr) << f.status;
        Setting s { 3.31566215f, 0.905512393f, false };
        ASSERT_EQ (setPair (*f.engine, s), 0);
        EXPECT_EQ (setPair (*f.engine, s), 0) << "setting " << s.stretch << " x " << s.pitch << " again";
    }
    for (const MorvatineMode_t mode : { kModePro, kModeEfficient, kModeMobile, kModeFejolinMonophonic, kModeFejolinAutoBlock })
        for (const float rate : { 22050.0f, 44100.0f, 96000.0f })
        {
            const bool grid = mode == kModePro || mode == kModeEfficient || mode == kModeMobile;
            const double most = mode == kModePro ? 134217728.0 : 268435456.0;
            // At the grid's most as the minimum only a stretch from it up
            // at a pitch up to 1 is taken.
            for (const float minimum : { 0.1f, 3.0f, 7.0f, 1000.0f, grid ? static_cast<float> (most) : 0.5f })
            {
                SCOPED_TRACE (testing::Message() << ModeName (mode) << " at " << rate << " Hz, minimum " << minimum);
                Feeder f (mode, 1, rate, minimum);
                ASSERT_NE (f.engine, nullptr) << f.status;
                CMorvatineProV3If& e = *f.engine;
                std::mt19937 rng (static_cast<unsigned> (mode * 1000 + static_cast<int> (minimum)));
                std::uniform_real_distribution<double> unit (0.0, 1.0);
                int taken = 0;
                int takenAgain = 0;
                for (int i = 0; i < 400; ++i)
                {
                    // Pitches from 0.13 to 4 (never 1; the monophonic modes
                    // refuse one under the minimum too), products just above
                    // the minimum, where the grid rounds up to it, and every
                    // eighth setting just under the grid's most.
                    const double octaves = grid ? -2.9 + 4.9 * unit (rng) : std::log2 (std::max (minimum, 0.125f)) + 2.0 * unit (rng);
                    const float pitch = static_cast<float> (std::exp2 (octaves));
                    const bool top = grid && i % 8 == 7;
                    const double product = std::clamp (top ? most * (1.0 - 1.0e-4 * unit (rng)) : minimum * (1.0 + 0.03 * unit (rng)), static_cast<double> (minimum), most);
                    Setting s { static_cast<float> (std::max (product / pitch, static_cast<double> (minimum))), pitch, i % 2 == 1 };
                    const Setting asked = s;
                    if (setPair (e, s) != 0)
                        continue;
                    ++taken;
                    if (! grid)
                    {
                        EXPECT_EQ (s.stretch, asked.stretch);
                        EXPECT_EQ (s.pitch, asked.pitch);
                    }
                    const Setting left = s;
                    const int again = setPair (e, s);
                    EXPECT_EQ (again, 0) << (asked.adjustPitch ? "pitch" : "stretch") << " setter: " << asked.stretch << " x " << asked.pitch
                                         << " left " << left.stretch << " x " << left.pitch << " (product " << left.stretch * left.pitch
                                         << "), refused when set again";
                    takenAgain += again == 0 ? 1 : 0;
                }
                // Nearly every setting is taken the first time (a product
                // just over the minimum can round under it as a float).
                EXPECT_GT (taken, minimum < 1.0e6f ? 380 : 150);
                EXPECT_EQ (takenAgain, taken);
            }
        }
}

// The monophonic modes have no hop grid: any stretch is run as given (the
// position moves a block over the stretch, without allocating; once refused
// past 64 and under 1/64), and the
// output's spectral peak follows the pitch within what whole-frame grain
// spacing allows. The grain spacing is whole output frames, so a tone's
// output period is rounded to a whole frame: at n frames a period the tone
// comes out up to 1200 log2 (1 + 1 / (2 n)) cents off. Pitches that put the
// tone at or above twice the sample rate once stopped the grains (every
// block -1, also at pitch 64 on a 1000 Hz tone at 22050 Hz); they now run
// and leave such a tone out. Mode 4 refuses a pitch above 65536, where the
// step of its grain resampling kernel rounds to 0 (PSOLASynthesisTest shows
// it); mode 3 does not resample its grains and takes any pitch. Mode 4's work
// grows with the pitch and mode 3's pitch tracker's with the input a block
// takes, so the default run leaves out mode 4's pitches above 200 and mode
// 3's stretch 0.01 (mode 4 runs it); the long run (label long) takes every
// row.
static void ExpectMonophonicFactorsRunAsTakenOrRefused (bool wholeSweep)
{
    for (const MorvatineMode_t mode : { kModeFejolinMonophonic, kModeFejolinAutoBlock })
    {
        for (const float asked : { 0.01f, 0.05f, 8.0f, 64.0f, 100.0f, 1000.0f, 10000.0f })
        {
            if (! wholeSweep && mode == kModeFejolinMonophonic && asked < 0.05f)
                continue;
            SCOPED_TRACE (testing::Message() << ModeName (mode) << ", stretch " << asked);
            Feeder f (mode, 1, 44100.0f, 0.005f);
            ASSERT_NE (f.engine, nullptr) << f.status;
            CMorvatineProV3If& e = *f.engine;
            float stretch = asked;
            ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, 1.0f, false), 0);
            EXPECT_EQ (stretch, asked);
            const auto tone = Tone (110.0, 44100.0f);
            for (int b = 0; b < 20; ++b)
                ASSERT_EQ (f.Block (tone), 0) << "block " << b;
            const long long before = e.GetInputPosition();
            ScopedAllocHooks hooks;
            for (int b = 0; b < 100; ++b)
                ASSERT_EQ (f.Block (tone), 0) << "block " << 20 + b;
            const double expected = 100.0 * 512.0 / asked;
            EXPECT_NEAR (static_cast<double> (e.GetInputPosition() - before), expected, 1.0 + 0.02 * expected);
            EXPECT_EQ (hooks.Allocations(), 0);
        }
        for (const float pitch : { 2.0f, 8.0f, 32.0f, 64.0f, 100.0f, 200.0f, 1000.0f, 5000.0f })
            for (const double hz : { 110.0, 1000.0 })
                for (const float rate : { 22050.0f, 44100.0f })
                {
                    if (! wholeSweep && mode == kModeFejolinAutoBlock && pitch > 200.0f)
                        continue;
                    SCOPED_TRACE (testing::Message() << ModeName (mode) << ", pitch " << pitch << ", " << hz << " Hz at " << rate << " Hz");
                    Feeder f (mode, 1, rate, 0.1f);
                    ASSERT_NE (f.engine, nullptr) << f.status;
                    float stretch = 1.0f;
                    ASSERT_EQ (f.engine->SetFactorsAdjustStretch (&stretch, pitch, false), 0);
                    const auto tone = Tone (hz, rate);
                    std::vector<float> heard;
                    const int blocks = static_cast<int> (1.5 * rate / 512.0);
                    for (int b = 0; b < blocks; ++b)
                    {
                        // The tracker of mode 3 may refuse the very first block.
                        const int result = f.Block (tone);
                        if (b > 0 || mode == kModeFejolinAutoBlock)
                        {
                            ASSERT_EQ (result, 0) << "block " << b;
                        }
                        ASSERT_LT (f.Peak(), 1.5f) << "block " << b;
                        if (b > blocks / 3)
                            heard.insert (heard.end(), f.out[0].begin(), f.out[0].end());
                    }
                    const double wanted = hz * pitch;
                    if (wanted >= 0.45 * rate)
                        continue;
                    const double period = rate / wanted;
                    const double cents = 1200.0 * std::log2 (PeakFrequency (heard, rate) / wanted);
                    EXPECT_LT (std::fabs (cents), 1200.0 * std::log2 (1.0 + 1.0 / (2.0 * std::floor (period))) + 5.0);
                }
        Feeder f (mode, 1, 44100.0f, 0.1f);
        ASSERT_NE (f.engine, nullptr) << f.status;
        float stretch = 1.0f;
        EXPECT_EQ (f.engine->SetFactorsAdjustStretch (&stretch, 65536.0f, false), 0) << ModeName (mode);
        EXPECT_EQ (f.engine->SetFactorsAdjustStretch (&stretch, 65537.0f, false), mode == kModeFejolinAutoBlock ? 2 : 0) << ModeName (mode);
        float pitch = 1.0e9f;
        EXPECT_EQ (f.engine->SetFactorsAdjustPitch (1.0f, &pitch, false), mode == kModeFejolinAutoBlock ? 2 : 0) << ModeName (mode);
    }
}

TEST (MonophonicFactors, AreRunAsTakenOrRefused)
{
    ExpectMonophonicFactorsRunAsTakenOrRefused (false);
}

// Every row (run through ctest -L long, which enables it).
TEST (MonophonicFactorsLong, DISABLED_WholeSweep)
{
    ExpectMonophonicFactorsRunAsTakenOrRefused (true);
}

// The monophonic modes' input position is that of the next output frame:
// never before the stream's start and never back over frames already
// delivered, whatever the calls. A new stretch used to recount the output
// made but not yet delivered at the new stretch, so after a flush and a
// stretch of 0.0761 the position fell from 22016 to 19782 (mode 4: 16674),
// and random calls took it below 0. The default run takes ten seeds of
// random calls, the long run (label long) forty.
static void ExpectMonophonicPositionNeverBeforeTheStartNorBack (int seeds)
{
    for (const MorvatineMode_t mode : { kModeFejolinMonophonic, kModeFejolinAutoBlock })
    {
        {
            SCOPED_TRACE (ModeName (mode));
            Feeder f (mode, 1, 44100.0f, 0.05f);
            ASSERT_NE (f.engine, nullptr) << f.status;
            CMorvatineProV3If& e = *f.engine;
            float stretch = 1.0f;
            ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, 1.0f, false), 0);
            for (int b = 0; b < 40; ++b)
                ASSERT_EQ (f.Block (Tone (440.0, 44100.0f)), 0);
            for (int k = 0; k < 3; ++k)
                (void) e.FlushOutput (f.outPtr.data());
            (void) e.SetVocoderFlags (true, false);
            const long long before = e.GetInputPosition();
            stretch = 0.0761f;
            ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, 1.031f, false), 0);
            EXPECT_EQ (e.GetInputPosition(), before) << "a setter delivers nothing";
            long long last = e.GetInputPosition();
            for (int k = 0; k < 6; ++k)
            {
                (void) e.FlushOutput (f.outPtr.data());
                EXPECT_GE (e.GetInputPosition(), last) << "flush call " << k;
                last = e.GetInputPosition();
            }
        }
        for (int seed = 0; seed < seeds; ++seed)
        {
            SCOPED_TRACE (testing::Message() << ModeName (mode) << ", seed " << seed);
            std::mt19937 rng (static_cast<unsigned> (seed));
            std::uniform_real_distribution<float> u (0.0f, 1.0f);
            Feeder f (mode, 1 + seed % 2, 44100.0f, 0.01f, 1024);
            ASSERT_NE (f.engine, nullptr) << f.status;
            CMorvatineProV3If& e = *f.engine;
            const auto signal = [] (long n) { return 0.5f * std::sin (0.0627f * static_cast<float> (n)) + 0.2f * std::sin (0.31f * static_cast<float> (n)); };
            // The stream starts at input frame 0: a caller never hears a frame
            // from before it, nor one before a frame already heard.
            long long last = 0;
            for (int step = 0; step < 250; ++step)
            {
                const float r = u (rng);
                if (r < 0.15f)
                {
                    float stretch = std::exp (std::log (0.01f) + u (rng) * (std::log (1000.0f) - std::log (0.01f)));
                    (void) e.SetFactorsAdjustStretch (&stretch, 0.5f + 2.0f * u (rng), u (rng) < 0.5f);
                }
                else if (r < 0.2f)
                    (void) e.SetVocoderFlags (u (rng) < 0.5f, u (rng) < 0.5f);
                else if (r < 0.24f)
                    (void) e.FlushOutput (f.outPtr.data());
                else if (r < 0.25f)
                {
                    e.Reset();
                    last = 0;
                }
                else if (r < 0.32f)
                    (void) e.SetOutputBlockSize (static_cast<int> (u (rng) * 1025.0f));
                else
                    (void) f.Block (signal);
                const long long position = e.GetInputPosition();
                ASSERT_GE (position, last) << "step " << step;
                last = position;
            }
        }
    }
}

TEST (MonophonicPosition, NeverBeforeTheStartNorBackOverDeliveredFrames)
{
    ExpectMonophonicPositionNeverBeforeTheStartNorBack (10);
}

// Forty seeds (run through ctest -L long, which enables it).
TEST (MonophonicPositionLong, DISABLED_FortySeeds)
{
    ExpectMonophonicPositionNeverBeforeTheStartNorBack (40);
}

// The envelope order is any whole number; below 16 it counts as 16, it
// scales with the rate (order x rate / 44100 coefficients) and stops at a
// quarter of the splitter's frame, which every rate reaches at 256. The
// lower the order, the broader the envelope that rides a tone's peak, and a
// shift up then lifts the tone's skirt towards the level of its peak, most
// where a frame holds the tone's onset (unheld, factor 0.25 reached about 21
// times a tone at order 16 and 10 at the default 128). Over tones from 50 Hz
// to 30 kHz starting at points across a frame, at every order and rate, the
// output stays within four times the input's peak, and once the tone is
// steady within 1.4 times (measured up to 4.00 and 1.37).
TEST (EngineEnvelopeOrder, EveryOrderKeepsTheOutputWithinFourTimesTheInput)
{
    for (const float rate : { 44100.0f, 88200.0f, 192000.0f })
        for (const int order : { -3, 16, 32, 64, 128, 100000 })
        {
            float loudest = 0.0f;
            float steadyLoudest = 0.0f;
            double loudestAt = 0.0;
            for (int t = 0; t < 14; ++t)
            {
                const double hz = 50.0 * std::pow (std::min (30000.0, 0.45 * rate) / 50.0, t / 13.0);
                // The onset at 0, 0.17, 0.34 or 0.51 of the splitter's frame.
                const long onset = static_cast<long> ((t % 4) * 174.0f * rate / 44100.0f);
                const auto tone = Tone (hz, rate, 0.7f);
                const auto signal = [onset, tone] (long n) { return n < onset ? 0.0f : tone (n); };
                Feeder f (kModePro, 1, rate, 0.1f);
                ASSERT_NE (f.engine, nullptr) << f.status;
                float p = 1.0f;
                ASSERT_EQ (f.engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
                ASSERT_EQ (f.engine->SetEnvelopeOrder (order), 0);
                ASSERT_EQ (f.engine->SetEnvelopeFactor (0.25f), 0);
                for (int b = 0; b < 30; ++b)
                {
                    ASSERT_EQ (f.Block (signal), 0);
                    if (f.Peak() > loudest)
                    {
                        loudest = f.Peak();
                        loudestAt = hz;
                    }
                    if (b >= 10)
                        steadyLoudest = std::max (steadyLoudest, f.Peak());
                }
            }
            EXPECT_LE (loudest, 4.0f * 0.7f * 1.002f) << "order " << order << " at " << rate << " Hz: " << loudest / 0.7f << " times a " << loudestAt << " Hz tone";
            EXPECT_LT (steadyLoudest, 1.4f * 0.7f) << "order " << order << " at " << rate << " Hz";
            EXPECT_GT (loudest, 0.7f) << "order " << order << " at " << rate << " Hz: the shift lifts a tone";
        }
}

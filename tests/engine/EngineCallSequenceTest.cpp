// Call sequences through the public interface that once hung the engine, made
// it loud, left it NaN for good or let its input position drift from the
// stretch it reported. Each runs on a fixed path; the random-call test
// (EngineRobustnessTest.cpp) keeps the same operations in its mix.

#include "CMorvatineProV3If.h"
#include "TrvfMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr float kRate = 44100.0f;
constexpr float kMinFactor = 0.1f;

struct EngineDeleter
{
    void operator() (CMorvatineProV3If* e) const { (void) CMorvatineProV3If::DestroyEngine (e); }
};
using EnginePtr = std::unique_ptr<CMorvatineProV3If, EngineDeleter>;

// One engine with buffers sized by its maximum input, fed one block at a
// time from a signal function of the running input frame.
class Rig
{
public:
    Rig (MorvatineMode_t mode, int channelCount = 1, float rate = kRate, float minFactor = kMinFactor) : channels (channelCount)
    {
        CMorvatineProV3If* raw = nullptr;
        status = CMorvatineProV3If::CreateEngine (&raw, kBlock, channels, rate, mode, minFactor);
        engine.reset (raw);
        if (engine == nullptr)
            return;
        const int maxIn = std::max (engine->GetMaxInputFramesNeeded(), kBlock);
        in.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (maxIn), 0.0f));
        out.assign (static_cast<size_t> (channels), std::vector<float> (kBlock, 0.0f));
        for (int c = 0; c < channels; ++c)
        {
            inPtr.push_back (in[static_cast<size_t> (c)].data());
            outPtr.push_back (out[static_cast<size_t> (c)].data());
        }
    }

    bool Ok() const { return engine != nullptr; }

    // Fills frames of input from the signal and runs one ProcessBlock;
    // returns its status. A call that hangs is the test runner's timeout to
    // catch; what a call costs is measured in the engine benchmark.
    int Feed (int frames, const std::function<float (long)>& signal)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                in[static_cast<size_t> (c)][static_cast<size_t> (i)] = signal (fed + i);
        const int result = engine->ProcessBlock (inPtr.data(), frames, outPtr.data());
        if (result == 0)
            fed += frames;
        return result;
    }

    // One block of exactly the input asked for; returns the block's peak (or
    // infinity when a sample is not finite).
    float Block (const std::function<float (long)>& signal)
    {
        const int need = engine->GetInputFramesNeeded();
        EXPECT_GE (need, 0);
        EXPECT_LE (need, static_cast<int> (in[0].size()));
        EXPECT_EQ (Feed (std::min (need, static_cast<int> (in[0].size())), signal), 0);
        return Peak (kBlock);
    }

    double Rms (int frames) const
    {
        double sum = 0.0;
        for (const auto& ch : out)
            for (int i = 0; i < frames; ++i)
                sum += static_cast<double> (ch[static_cast<size_t> (i)]) * ch[static_cast<size_t> (i)];
        return std::sqrt (sum / static_cast<double> (frames * channels));
    }

    float Peak (int frames) const
    {
        float peak = 0.0f;
        for (const auto& ch : out)
            for (int i = 0; i < frames; ++i)
            {
                if (! std::isfinite (ch[static_cast<size_t> (i)]))
                    return INFINITY;
                peak = std::max (peak, std::fabs (ch[static_cast<size_t> (i)]));
            }
        return peak;
    }

    // Output frames of the whole flush (bounded, so a runaway flush fails
    // instead of hanging the test).
    long FlushAll (long limit)
    {
        long total = 0;
        for (;;)
        {
            const int got = engine->FlushOutput (outPtr.data());
            if (got < 0)
                break;
            EXPECT_TRUE (std::isfinite (Peak (got)));
            total += got;
            if (total > limit)
                break;
        }
        return total;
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

float Sine (long n) { return 0.7f * std::sin (0.0627f * static_cast<float> (n)); }
float Dc (long) { return 1.0f; }

std::string ModeName (const ::testing::TestParamInfo<MorvatineMode_t>& info)
{
    return "mode" + std::to_string (info.param < 0 ? 100 - info.param : info.param);
}

class VocoderModes : public ::testing::TestWithParam<MorvatineMode_t>
{
};
class AllModes : public ::testing::TestWithParam<MorvatineMode_t>
{
};
} // namespace

// A freeze switched on right after a subdivided factor was left must not
// leave every later hop without output (each block then spun through its
// whole hop budget for seconds and delivered silence).
TEST_P (VocoderModes, FreezeRightAfterLeavingASubdividedFactorKeepsProducing)
{
    for (const bool runOn : { false, true })
    {
        Rig rig (GetParam());
        ASSERT_TRUE (rig.Ok()) << rig.status;
        CMorvatineProV3If& e = *rig.engine;
        float p = 4.0f;
        ASSERT_EQ (e.SetFactorsAdjustPitch (4.0f, &p, false), 0);
        rig.Block (Sine);
        p = 1.0f;
        ASSERT_EQ (e.SetFactorsAdjustPitch (1.0f, &p, false), 0);
        ASSERT_EQ (e.SetVocoderFlags (true, runOn), 0);
        int64_t last = e.GetInputPosition();
        float loudest = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            const float peak = rig.Block (Sine);
            ASSERT_TRUE (std::isfinite (peak)) << "block " << b;
            if (b >= 20)
                loudest = std::max (loudest, peak);
            const int64_t now = e.GetInputPosition();
            // Frozen, the input stands still or, running on, moves by about
            // one block per block.
            EXPECT_LE (std::llabs (static_cast<long long> (now - last)), 4 * kBlock) << "block " << b << " run-on " << runOn;
            last = now;
        }
        EXPECT_GT (loudest, 0.05f) << "the frozen sound is heard, run-on " << runOn;
        EXPECT_LT (loudest, 2.0f) << "run-on " << runOn;
    }
}

// Frozen before any factor was set and before the first block: the output
// stays near the level of the input (it once peaked at 16 for DC 1.0). The
// frozen frame is the start of the stream, its first half silent, re-
// synthesised with every bin its own peak; it overshoots a little, and no
// more however long it is held (frozen on the first frame, whose phase
// advances were measured against nothing, every bin ran at a frequency of
// chance and the beats between them reached 2.56 after 150 blocks at
// 44100 Hz and 2.75 at 96000 Hz in the mobile mode).
TEST_P (VocoderModes, FreezeBeforeTheFirstBlockWithoutFactorsStaysBounded)
{
    for (const float rate : { 44100.0f, 96000.0f })
        for (const bool setFirst : { false, true })
        {
            Rig rig (GetParam(), 1, rate);
            ASSERT_TRUE (rig.Ok()) << rig.status;
            if (setFirst)
            {
                float p = 1.0f;
                ASSERT_EQ (rig.engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
            }
            ASSERT_EQ (rig.engine->SetVocoderFlags (true, false), 0);
            float loudest = 0.0f;
            float lately = 0.0f;
            int loudestBlock = 0;
            for (int b = 0; b < 200; ++b)
            {
                const float peak = rig.Block (Dc);
                if (peak > loudest)
                {
                    loudest = peak;
                    loudestBlock = b;
                }
                if (b >= 180)
                    lately = std::max (lately, peak);
            }
            EXPECT_LT (loudest, 2.0f) << rate << " Hz, factors set first " << setFirst << ", at block " << loudestBlock;
            EXPECT_GT (lately, 0.5f) << "the frozen sound is heard";
        }
}

// Huge but finite input must not leave the vocoder's state non-finite: a sine
// after the burst comes back within a few blocks, without a Reset.
TEST_P (VocoderModes, HugeFiniteInputDoesNotLeaveTheOutputNaN)
{
    Rig rig (GetParam(), 2);
    ASSERT_TRUE (rig.Ok()) << rig.status;
    float p = 1.0f;
    ASSERT_EQ (rig.engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
    for (int b = 0; b < 20; ++b)
        rig.Block (Sine);
    for (int b = 0; b < 5; ++b)
        rig.Block ([] (long n)
                   { return (n & 1) ? 1.0e36f : -1.0e36f; });
    int finiteFrom = -1;
    float lastPeak = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        lastPeak = rig.Block (Sine);
        if (std::isfinite (lastPeak) && finiteFrom < 0)
            finiteFrom = b;
        if (! std::isfinite (lastPeak))
            finiteFrom = -1;
    }
    ASSERT_GE (finiteFrom, 0) << "still not finite 40 blocks after the burst";
    EXPECT_LE (finiteFrom, 12);
    EXPECT_GT (lastPeak, 0.2f) << "the sine is heard again";
    EXPECT_LT (lastPeak, 2.0f);
}

// Every stretch change must be followed by the input taken and the input
// position: the output of the last hop before a change plays at the new
// stretch, and left alone that difference added up without end (alternating
// 1 and 1.5 lost 85 frames a change). However often the changes come, and
// across the factors where the cores choose other hops or windows (0.75,
// 1.5), both stay within a hop of what the reported stretches ask for, and
// the catching up is not heard: the sine keeps its level throughout.
// Wide pairs changed every block or every few blocks left more to catch up
// at each change than hops trimmed by a quarter could work off (0.6 and 2.7
// every block lost about 240 frames a change in the pro mode, 0.5 and 4 every
// three blocks at 88.2 kHz about 1200); at any rate they stay within a few
// hops. The default run takes the wide pairs at 44.1, 88.2 and 384 kHz, the
// long run (label long) at 32 and 96 kHz as well.
static void ExpectInputFollowsTheReportedStretch (MorvatineMode_t mode, bool everyRate)
{
    struct Case
    {
        float a;
        float b;
        float pitch;
        int blocks;
        int changes;
        float rate;
        float minFactor;
        // Allowed difference, in the largest analysis hops of the rate.
        double hops;
        // Lowest block RMS and highest peak of the sine through the changes.
        double quietest;
        float loudest;
    };
    std::vector<Case> cases = { Case { 1.0f, 1.5f, 1.0f, 43, 20, kRate, kMinFactor, 1.0, 0.3, 1.2f },
                                Case { 1.0f, 1.5f, 1.0f, 5, 60, kRate, kMinFactor, 1.0, 0.3, 1.2f },
                                Case { 1.0f, 1.5f, 1.0f, 1, 120, kRate, kMinFactor, 1.0, 0.3, 1.2f },
                                Case { 1.5f, 0.75f, 1.0f, 5, 60, kRate, kMinFactor, 1.0, 0.3, 1.2f },
                                Case { 0.6f, 2.7f, 1.0f, 30, 20, kRate, kMinFactor, 1.0, 0.3, 1.2f },
                                Case { 0.6f, 2.7f, 1.0f, 5, 60, kRate, kMinFactor, 1.0, 0.3, 1.2f },
                                Case { 1.0f, 3.2f, 1.0f, 2, 120, kRate, kMinFactor, 1.0, 0.3, 1.2f },
                                Case { 1.0f, 1.5f, 1.3f, 20, 20, kRate, kMinFactor, 1.0, 0.3, 1.2f },
                                Case { 0.8f, 1.1f, 0.7f, 10, 20, kRate, kMinFactor, 1.0, 0.3, 1.2f } };
    for (const float rate : { 32000.0f, 44100.0f, 88200.0f, 96000.0f, 384000.0f })
        for (const auto& pair : { std::pair<float, float> { 0.6f, 2.7f }, std::pair<float, float> { 0.5f, 4.0f } })
            for (const int blocks : { 1, 3, 5 })
            {
                if (! everyRate && (rate == 32000.0f || rate == 96000.0f))
                    continue;
                // At 384 kHz a hop outlasts many blocks and the pro mode's level
                // swings at changes this frequent (to 0.26 RMS before the hops
                // were trimmed beyond a quarter, to 0.2 since).
                if (rate > 100000.0f && blocks == 1)
                    cases.push_back (Case { pair.first, pair.second, 1.0f, blocks, 120, rate, 0.25f, 3.0, 0.15, 1.5f });
                else if (rate < 100000.0f)
                    cases.push_back (Case { pair.first, pair.second, 1.0f, blocks, 240 / blocks, rate, 0.25f, 3.0, 0.3, 1.2f });
            }
    // The smallest factor, whose hops cannot be trimmed shorter, against the
    // largest that takes one hop, whose short analysis hops work little off.
    for (const float rate : { 44100.0f, 96000.0f })
        for (const int blocks : { 1, 3 })
            cases.push_back (Case { 0.25f, 6.0f, 1.0f, blocks, 240 / blocks, rate, 0.25f, 4.0, 0.3, 1.2f });

    for (const Case& k : cases)
    {
        Rig rig (mode, 1, k.rate, k.minFactor);
        ASSERT_TRUE (rig.Ok()) << rig.status;
        CMorvatineProV3If& e = *rig.engine;
        // The largest analysis hop: a quarter of the frame, 4096 frames below
        // 64 kHz, doubling with each doubling of the rate up to 32768.
        double hop = 1024.0;
        for (float r = 64000.0f; r <= k.rate && hop < 8192.0; r *= 2.0f)
            hop *= 2.0;
        const double bound = k.hops * hop;
        float stretch = k.a;
        ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, k.pitch, false), 0);
        for (int b = 0; b < 20; ++b)
            rig.Block (Sine);
        // Input the output of each block stands for, at the stretch in force.
        double expected = 0.0;
        float loudest = 0.0f;
        double quietest = 1.0;
        const double positionAtStart = static_cast<double> (e.GetInputPosition());
        const double fedAtStart = static_cast<double> (rig.fed);
        for (int change = 0; change < k.changes; ++change)
        {
            stretch = change % 2 == 0 ? k.b : k.a;
            ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, k.pitch, false), 0);
            for (int b = 0; b < k.blocks; ++b)
            {
                loudest = std::max (loudest, rig.Block (Sine));
                quietest = std::min (quietest, rig.Rms (kBlock));
                expected += kBlock / static_cast<double> (stretch);
            }
        }
        const double taken = static_cast<double> (rig.fed) - fedAtStart;
        const double moved = static_cast<double> (e.GetInputPosition()) - positionAtStart;
        const std::string what = std::to_string (k.a) + " <-> " + std::to_string (k.b) + " at pitch " + std::to_string (k.pitch)
                                 + ", every " + std::to_string (k.blocks) + " blocks at " + std::to_string (k.rate) + " Hz";
        EXPECT_LT (std::fabs (moved - expected), bound) << what;
        // The input taken also holds what is queued for the next hop.
        EXPECT_LT (std::fabs (taken - expected), bound + 0.5 * hop) << what;
        // The sine's level (RMS 0.49), give or take what a vocoder adds at
        // a change.
        EXPECT_LT (loudest, k.loudest) << what;
        EXPECT_GT (quietest, k.quietest) << what;
    }
}

TEST_P (VocoderModes, InputFollowsTheReportedStretchAcrossChanges)
{
    ExpectInputFollowsTheReportedStretch (GetParam(), false);
}

// Every rate (run through ctest -L long, which enables it).
TEST_P (VocoderModes, DISABLED_InputFollowsTheReportedStretchAtEveryRate)
{
    ExpectInputFollowsTheReportedStretch (GetParam(), true);
}

// A Reset puts the stretch back to a fresh engine's: without a setter after
// it, the input position moves as a fresh engine's does.
TEST_P (VocoderModes, ResetWithoutSettersMovesLikeAFreshEngine)
{
    Rig used (GetParam());
    Rig fresh (GetParam());
    ASSERT_TRUE (used.Ok() && fresh.Ok());
    float p = 1.0f;
    ASSERT_EQ (used.engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
    for (int b = 0; b < 100; ++b)
        used.Block (Sine);
    ASSERT_EQ (used.engine->SetFactorsAdjustPitch (4.0f, &p, false), 0);
    for (int b = 0; b < 3; ++b)
        used.Block (Sine);
    used.engine->Reset();
    for (int b = 0; b < 12; ++b)
    {
        EXPECT_EQ (used.engine->GetInputFramesNeeded(), fresh.engine->GetInputFramesNeeded()) << "block " << b;
        used.Block (Sine);
        fresh.Block (Sine);
        EXPECT_EQ (used.engine->GetInputPosition(), fresh.engine->GetInputPosition()) << "block " << b;
    }
}

// The tail a flush delivers is bounded by the input still queued times the
// stretch plus the latency, frozen or not.
TEST_P (VocoderModes, FlushTailFollowsTheQueuedInput)
{
    struct Case
    {
        float stretch;
        bool freeze;
    };
    for (const Case k : { Case { 9.15f, false }, Case { 9.15f, true }, Case { 7.0f, false }, Case { 1.0f, true } })
    {
        Rig rig (GetParam());
        ASSERT_TRUE (rig.Ok());
        CMorvatineProV3If& e = *rig.engine;
        float stretch = 1.0f;
        ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, 1.0f, false), 0);
        if (k.freeze)
        {
            ASSERT_EQ (e.SetVocoderFlags (true, false), 0);
        }
        stretch = k.stretch;
        ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, 1.0f, false), 0);
        for (int b = 0; b < 10; ++b)
            rig.Block (Sine);
        // More than asked for: the rest stays queued.
        const int extra = std::min (static_cast<int> (rig.in[0].size()), 29000);
        ASSERT_EQ (rig.Feed (extra, Sine), 0);
        const double queued = static_cast<double> (rig.fed) - static_cast<double> (e.GetInputPosition());
        const double bound = queued * stretch + 8192.0 + 2 * kBlock;
        const long tail = rig.FlushAll (static_cast<long> (4 * bound));
        EXPECT_LE (tail, bound) << "stretch " << k.stretch << " freeze " << k.freeze << " queued " << queued;
    }
}

namespace
{
// While alive, every block the engine allocator hands out starts filled with
// a huge finite pattern instead of whatever the heap held, so a read of
// memory the engine never wrote shows in its output on every run.
class ScopedDirtyAllocations
{
public:
    ScopedDirtyAllocations() : previous (TrvfMemoryHooks)
    {
        saved = previous;
        TrvfMemoryHooks.allocateHook = Allocate;
    }
    ~ScopedDirtyAllocations() { TrvfMemoryHooks = previous; }
    ScopedDirtyAllocations (const ScopedDirtyAllocations&) = delete;
    ScopedDirtyAllocations& operator= (const ScopedDirtyAllocations&) = delete;

private:
    static void* Allocate (size_t size, int alignment)
    {
        void* p = saved.allocateHook (size, alignment);
        if (p != nullptr)
            std::memset (p, 0x71, size); // 0x71717171 is about 1.2e30 as a float
        return p;
    }
    static inline TrvfMemoryHooks_t saved {};
    TrvfMemoryHooks_t previous;
};
} // namespace

// A lower pitch raises the bin cutoff. Changed within a subdivided group, the
// next repeated synthesis of the frame analysed under the old cutoff reached
// bins that no peak of that frame owned, and read rotations never written
// (blocks of 1e29 and more on some runs, silence on others).
TEST_P (VocoderModes, ARisingCutoffWithinASubdividedGroupReadsNoUnwrittenState)
{
    ScopedDirtyAllocations dirty;
    Rig rig (GetParam());
    ASSERT_TRUE (rig.Ok()) << rig.status;
    CMorvatineProV3If& e = *rig.engine;
    float p = 3.88f;
    ASSERT_EQ (e.SetFactorsAdjustPitch (2.78f, &p, false), 0);
    float loudest = 0.0f;
    for (int b = 0; b < 6; ++b)
        loudest = std::max (loudest, rig.Block (Sine));
    p = 2.6f;
    ASSERT_EQ (e.SetFactorsAdjustPitch (3.67f, &p, false), 0);
    for (int b = 0; b < 12; ++b)
        loudest = std::max (loudest, rig.Block (Sine));
    EXPECT_LT (loudest, 2.0f);
}

INSTANTIATE_TEST_SUITE_P (Sequences, VocoderModes, ::testing::Values (kModePro, kModeEfficient, kModeMobile, 7), ModeName);

// One pitch floor for the vocoder modes, three octaves down; the monophonic
// modes take any pitch down to the minimum combined factor
// (MonophonicModeTest runs them there).
TEST_P (AllModes, PitchBelowTheFloorIsRefused)
{
    Rig rig (GetParam());
    ASSERT_TRUE (rig.Ok()) << rig.status;
    if (GetParam() == kModeFejolinMonophonic || GetParam() == kModeFejolinAutoBlock)
    {
        float p = kMinFactor;
        EXPECT_EQ (rig.engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
        p = std::nextafter (kMinFactor, 0.0f);
        EXPECT_EQ (rig.engine->SetFactorsAdjustPitch (1.0f, &p, false), 2);
        return;
    }
    float p = 0.1249f;
    EXPECT_EQ (rig.engine->SetFactorsAdjustPitch (1.0f, &p, false), 2);
    float s = 1.0f;
    EXPECT_EQ (rig.engine->SetFactorsAdjustStretch (&s, 0.1249f, false), 2);
    p = 0.125f;
    EXPECT_EQ (rig.engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
}

// Pitches far above three octaves, set before the start and changed in the
// stream: each block comes in time (the work grows with the pitch), the
// output stays finite and no louder than the input's order, and what lies
// above the output's Nyquist frequency is left out.
TEST_P (AllModes, HighPitchesGiveFiniteBoundedOutput)
{
    for (const int channels : { 1, 2 })
    for (const float rate : { 44100.0f, 96000.0f })
    {
        Rig rig (GetParam(), channels, rate);
        ASSERT_TRUE (rig.Ok()) << rig.status;
        CMorvatineProV3If& e = *rig.engine;
        const auto low = [rate] (long n) { return 0.5f * std::sin (2.0f * 3.14159265f * 55.0f / rate * static_cast<float> (n)); };
        float loudest = 0.0f;
        for (const float pitch : { 16.0f, 64.0f, 256.0f, 64.0f, 16.0f })
        {
            float stretch = 1.0f;
            ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, pitch, false), 0) << pitch;
            for (int b = 0; b < 12; ++b)
            {
                const float peak = rig.Block (low);
                ASSERT_TRUE (std::isfinite (peak)) << "pitch " << pitch << " block " << b;
                loudest = std::max (loudest, peak);
            }
        }
        EXPECT_LT (loudest, 1.0f) << channels << " channels at " << rate;
    }
}

// A minimum combined factor far above 1 (once refused above 65536): the
// engine is made, takes factors from the minimum up, runs and flushes. Modes
// 0 to 2 refuse a minimum past what their hop grid can carry (2^24
// subdivisions of 16, of 8 in the pro mode); the monophonic modes have no
// grid, and only mode 4 has a largest pitch (65536), which the pitch may not
// be under the minimum of.
TEST_P (AllModes, LargeMinimumFactorsAreTaken)
{
    const bool monophonic = GetParam() == kModeFejolinMonophonic || GetParam() == kModeFejolinAutoBlock;
    const std::vector<float> minimums = monophonic ? std::vector<float> { 20.0f, 64.0f } : std::vector<float> { 70000.0f, 1.0e5f, 5.0e7f };
    for (const float minFactor : minimums)
    {
        Rig rig (GetParam(), 2, kRate, minFactor);
        ASSERT_TRUE (rig.Ok()) << rig.status << " at " << minFactor;
        CMorvatineProV3If& e = *rig.engine;
        // The monophonic modes also keep the pitch at or above the minimum.
        const float pitch = monophonic ? minFactor : 1.0f;
        float stretch = minFactor * 0.999f;
        EXPECT_EQ (e.SetFactorsAdjustStretch (&stretch, pitch, false), 2) << minFactor;
        stretch = minFactor;
        ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, pitch, false), 0) << minFactor;
        EXPECT_TRUE (std::isfinite (stretch) && stretch * pitch >= 0.99f * minFactor) << stretch;
        for (int b = 0; b < 8; ++b)
        {
            const float peak = rig.Block (Sine);
            ASSERT_TRUE (std::isfinite (peak)) << "block " << b << " at " << minFactor;
            EXPECT_LT (peak, 6.0f * 0.7f) << "block " << b << " at " << minFactor;
        }
        EXPECT_LT (rig.FlushAll (1L << 26), 1L << 26) << minFactor;
    }
    // Past the grid, an engine of modes 0 to 2 would take the minimum factor
    // and run it as a far smaller one (about 2.7e8 for 1e12), so creation
    // refuses it. An engine that is made must run what it takes: the input
    // position moves by a block over the stretch.
    const std::vector<float> beyond = monophonic ? std::vector<float> { 70000.0f, 1.0e5f, 5.0e7f } : std::vector<float> { 1.35e8f, 2.7e8f, 1.0e9f, 1.0e12f };
    for (const float minFactor : beyond)
    {
        Rig rig (GetParam(), 1, kRate, minFactor);
        if (! rig.Ok())
        {
            EXPECT_EQ (rig.status, kInvalidArgumentError) << minFactor;
            continue;
        }
        CMorvatineProV3If& e = *rig.engine;
        float stretch = minFactor;
        const int set = e.SetFactorsAdjustStretch (&stretch, monophonic ? minFactor : 1.0f, false);
        EXPECT_TRUE (set == 0 && stretch >= 0.99f * minFactor) << "minimum " << minFactor << " runs as " << stretch;
        if (set != 0 || ! monophonic)
            continue;
        for (int b = 0; b < 20; ++b)
            (void) rig.Block (Sine);
        const long long before = e.GetInputPosition();
        for (int b = 0; b < 100; ++b)
            (void) rig.Block (Sine);
        EXPECT_NEAR (static_cast<double> (e.GetInputPosition() - before), 100.0 * kBlock / minFactor, 1.0 + 0.05 * 100.0 * kBlock / minFactor)
            << "minimum " << minFactor;
    }
}

// Finite input near the float limit is limited on the way in, in every
// mode: the output stays finite and within a few times the limit, block by
// block and through the flush (the monophonic modes once overflowed to
// infinity and NaN here).
TEST_P (AllModes, InputNearTheFloatLimitGivesFiniteBoundedOutput)
{
    // Random signs at 3e38, and a 150 Hz tone of that amplitude, whose
    // grains overlap at a raised pitch.
    std::mt19937 rng (1);
    std::vector<float> signs (1 << 16), tone (1 << 16);
    for (size_t i = 0; i < signs.size(); ++i)
    {
        signs[i] = (rng() & 1) != 0 ? 3.0e38f : -3.0e38f;
        tone[i] = 3.0e38f * static_cast<float> (std::sin (2.0 * M_PI * 150.0 * static_cast<double> (i) / kRate));
    }
    const struct
    {
        float stretch, pitch;
        const std::vector<float>* samples;
    } cases[] = { { 1.2f, 0.4f, &signs }, { 1.0f, 2.5f, &tone }, { 1.2f, 0.4f, &tone }, { 1.0f, 2.5f, &signs } };
    // Ten times the limit leaves room for overlapping grains and frames.
    const float bound = 10.0f * 1.0e6f;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "stretch " << k.stretch << ", pitch " << k.pitch << (k.samples == &tone ? ", tone" : ", signs"));
        Rig rig (GetParam(), 2);
        ASSERT_TRUE (rig.Ok()) << rig.status;
        float p = k.pitch;
        ASSERT_EQ (rig.engine->SetFactorsAdjustPitch (k.stretch, &p, false), 0);
        const std::vector<float>& x = *k.samples;
        const auto signal = [&x] (long n)
        { return x[static_cast<size_t> (n) % x.size()]; };
        for (int b = 0; b < 10; ++b)
        {
            const float peak = rig.Block (signal);
            ASSERT_TRUE (std::isfinite (peak)) << "block " << b;
            EXPECT_LT (peak, bound) << "block " << b;
        }
        for (int calls = 0; calls < 200; ++calls)
        {
            const int got = rig.engine->FlushOutput (rig.outPtr.data());
            if (got < 0)
                break;
            const float peak = rig.Peak (got);
            ASSERT_TRUE (std::isfinite (peak)) << "flush call " << calls;
            EXPECT_LT (peak, bound) << "flush call " << calls;
        }
    }
}

// After a flush the stream has ended: input is refused until a Reset.
TEST_P (AllModes, InputAfterAFlushIsRefusedUntilReset)
{
    Rig rig (GetParam());
    ASSERT_TRUE (rig.Ok()) << rig.status;
    float p = 1.0f;
    ASSERT_EQ (rig.engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
    for (int b = 0; b < 10; ++b)
        rig.Block (Sine);
    rig.FlushAll (1L << 22);
    EXPECT_EQ (rig.engine->GetInputFramesNeeded(), 0);
    EXPECT_EQ (rig.Feed (kBlock, Sine), kCallOrderError);
    rig.engine->Reset();
    EXPECT_EQ (rig.Feed (rig.engine->GetInputFramesNeeded(), Sine), 0);
}

// The hops that push the tail out run on silence past the end of the input,
// and a frozen sound running on takes no input at all; neither may carry the
// input position past the last frame the caller gave (once at 200,422 with
// 35,930 frames taken), during the flush or after it.
TEST_P (AllModes, ThePositionNeverPassesTheInputTaken)
{
    for (const float stretch : { 0.5f, 3.0f })
    for (const bool freeze : { false, true })
    {
        Rig rig (GetParam());
        ASSERT_TRUE (rig.Ok()) << rig.status;
        CMorvatineProV3If& e = *rig.engine;
        float p = 1.0f;
        ASSERT_EQ (e.SetFactorsAdjustPitch (stretch, &p, false), 0);
        for (int b = 0; b < 10; ++b)
            rig.Block (Sine);
        if (freeze)
        {
            (void) e.SetVocoderFlags (true, true);
            for (int b = 0; b < 4; ++b)
                rig.Block (Sine);
            ASSERT_EQ (e.SetOutputBlockSize (0), 0);
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ (rig.Feed (0, Sine), 0);
            ASSERT_GE (e.SetOutputBlockSize (kBlock), 0);
        }
        EXPECT_LE (e.GetInputPosition(), rig.fed) << "freeze " << freeze;
        for (int call = 0; call < 1000 && e.FlushOutput (rig.outPtr.data()) >= 0; ++call)
            ASSERT_LE (e.GetInputPosition(), rig.fed) << "flush call " << call << ", freeze " << freeze;
        EXPECT_LE (e.GetInputPosition(), rig.fed) << "after the flush, freeze " << freeze;
    }
}

INSTANTIATE_TEST_SUITE_P (Sequences,
                          AllModes,
                          ::testing::Values (kModePro, kModeEfficient, kModeMobile, kModeFejolinMonophonic, kModeFejolinAutoBlock),
                          ModeName);

// The envelope factor shifts formants at most two octaves either way, and
// outside that it is refused (a sine of 0.7 once came out at 9.5 for factor
// 0.1, DC 1.0 at 93 for 0.01) and the sound stays as it was. Within it a shift
// up may make a tone louder, as its formant spreads over more harmonics, most
// at the tone's onset; never past four times the input's peak (unheld, factor
// 0.25 reached 7.1 times a tone at 44100 Hz and 9.8 at 384000 Hz), with one or
// two channels.
TEST (EngineEnvelopeFactor, FactorsKeepTheOutputBoundedOrAreRefused)
{
    for (const float rate : { 44100.0f, 96000.0f, 192000.0f, 384000.0f })
    for (const int channels : { 1, 2 })
    for (const float factor : { 0.25f, 0.5f, 2.0f, 4.0f, 0.01f, 0.2499f, 4.01f, NAN })
    {
        const bool accepted = factor >= 0.25f && factor <= 4.0f;
        // A tone near where the shift lifts most at the rate, the tone of
        // the refusals above, and DC.
        const float loud = std::min (12000.0f, 0.03f * rate);
        const auto tone = [loud, rate] (long n) { return 0.7f * std::sin (2.0f * 3.14159265f * loud / rate * static_cast<float> (n)); };
        const std::pair<const char*, std::function<float (long)>> inputs[] = { { "tone", tone }, { "sine", Sine }, { "DC", Dc } };
        for (const auto& input : inputs)
        {
            const float peak = input.first[0] == 'D' ? 1.0f : 0.7f;
            Rig rig (kModePro, channels, rate);
            ASSERT_TRUE (rig.Ok()) << rig.status;
            float p = 1.0f;
            ASSERT_EQ (rig.engine->SetFactorsAdjustPitch (1.0f, &p, false), 0);
            ASSERT_EQ (rig.engine->SetEnvelopeFactor (factor), accepted ? kNoError : kInvalidArgumentError) << factor;
            float loudest = 0.0f;
            for (int b = 0; b < 40; ++b)
                loudest = std::max (loudest, rig.Block (input.second));
            EXPECT_LE (loudest, (accepted ? 4.0f * 1.002f : 1.5f) * peak)
                << input.first << " at factor " << factor << ", " << rate << " Hz, " << channels << " channels";
        }
    }
}

// Factors set, a first block of 0 frames (which runs the start-up hop and
// drops only its share of the latency), then a much lower pitch: the rest of
// the start-up latency must still be dropped in full. Counted at the old
// pitch it covered only part of the start-up output at the new one, and the
// part that was played (laid over frames that had not yet overlapped, with
// the overlap normalisation dividing by little more than a window's edge)
// came out at 40 to 66 times the input. The level stays within the most an
// onset may lift a region (1.5 times a reset gain of at most 4).
namespace
{
struct EmptyStartCase
{
    MorvatineMode_t mode;
    float rate;
    int channels;
    float firstStretch;
    float firstPitch;
    float stretch;
    float pitch;
};

class EmptyFirstBlock : public ::testing::TestWithParam<EmptyStartCase>
{
};

std::vector<EmptyStartCase> EmptyStartCases()
{
    std::vector<EmptyStartCase> cases;
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const float rate : { 44100.0f, 96000.0f })
            for (int channels = 1; channels <= 2; ++channels)
            {
                cases.push_back ({ mode, rate, channels, 1.1f, 0.541f, 8.137f, 0.157f });
                cases.push_back ({ mode, rate, channels, 0.7f, 0.9f, 12.0f, 0.125f });
            }
    return cases;
}
} // namespace

TEST_P (EmptyFirstBlock, ALowerPitchAfterItStillDropsTheWholeStartUp)
{
    const EmptyStartCase param = GetParam();
    Rig rig (param.mode, param.channels, param.rate);
    ASSERT_TRUE (rig.Ok()) << rig.status;
    CMorvatineProV3If& e = *rig.engine;
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> samples (static_cast<size_t> (e.GetMaxInputFramesNeeded()) * 64);
    for (float& s : samples)
        s = noise (rng);
    const auto signal = [&samples] (long n) { return samples[static_cast<size_t> (n) % samples.size()]; };

    float p = param.firstPitch;
    ASSERT_EQ (e.SetFactorsAdjustPitch (param.firstStretch, &p, false), 0);
    const int first = e.SetOutputBlockSize (0);
    ASSERT_GT (first, 0);
    ASSERT_EQ (rig.Feed (first, signal), 0);
    p = param.pitch;
    ASSERT_EQ (e.SetFactorsAdjustPitch (param.stretch, &p, false), 0);
    ASSERT_GE (e.SetOutputBlockSize (kBlock), 0);
    float loudest = 0.0f;
    for (int b = 0; b < 24; ++b)
        loudest = std::max (loudest, rig.Block (signal));
    EXPECT_LT (loudest, 6.0f);
    EXPECT_GT (loudest, 0.1f) << "the input is heard";
}

INSTANTIATE_TEST_SUITE_P (Sequences,
                          EmptyFirstBlock,
                          ::testing::ValuesIn (EmptyStartCases()),
                          [] (const ::testing::TestParamInfo<EmptyStartCase>& info)
                          {
                              const EmptyStartCase& c = info.param;
                              return "mode" + std::to_string (c.mode) + "_" + std::to_string (static_cast<int> (c.rate)) + "_ch"
                                     + std::to_string (c.channels) + "_pitch" + std::to_string (static_cast<int> (1000.0f * c.firstPitch)) + "_to_"
                                     + std::to_string (static_cast<int> (1000.0f * c.pitch));
                          });

// A hop run after two factor changes can move the position by exactly the
// step back its latency lets in: the position then stands still, and the
// rounding of its fractional sums must not show as a frame back.
TEST (InputPosition, StandingStillAfterAChangeDoesNotReadAFrameBack)
{
    const float minFactor = 0.07f;
    for (int channels = 1; channels <= 2; ++channels)
    {
        CMorvatineProV3If* raw = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, 1024, channels, 44100.0f, kModePro, minFactor), 0);
        EnginePtr e (raw);
        std::vector<std::vector<float>> in (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (e->GetMaxInputFramesNeeded()) + 1));
        std::vector<std::vector<float>> out (static_cast<size_t> (channels), std::vector<float> (1024));
        std::vector<float*> inPtr, outPtr;
        for (int c = 0; c < channels; ++c)
        {
            inPtr.push_back (in[static_cast<size_t> (c)].data());
            outPtr.push_back (out[static_cast<size_t> (c)].data());
        }
        long fed = 0;
        int64_t last = 0;
        auto block = [&] (int frames)
        {
            const int need = e->SetOutputBlockSize (frames);
            ASSERT_GE (need, 0);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < need; ++i)
                    in[static_cast<size_t> (c)][static_cast<size_t> (i)] = 0.5f * std::sin (0.0627f * static_cast<float> (fed + i));
            ASSERT_EQ (e->ProcessBlock (inPtr.data(), need, outPtr.data()), 0);
            fed += need;
            const int64_t position = e->GetInputPosition();
            if (need > 0)
            {
                EXPECT_GE (position, last) << "block of " << frames << ", " << channels << " channels, minimum " << minFactor;
            }
            last = position;
        };
        for (int frames : { 713, 0, 49, 300, 0, 0, 844, 774, 576 })
            block (frames);
        float stretch = 18.9753f;
        ASSERT_EQ (e->SetFactorsAdjustStretch (&stretch, 0.503639f, true), 0);
        float pitch = 3.32895f;
        ASSERT_EQ (e->SetFactorsAdjustPitch (0.0740697f, &pitch, true), 0);
        for (int frames : { 127, 0, 410, 600, 300 })
            block (frames);
    }
}

#include "CMorvatineProV3If.h"
#include "PositionKeepingRig.h"
#include "api/CMorvatineProV3.h"
#include "frontend/CMorvatineV3.h"
#include "frontend/CTempoSteering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A core running plain hops at 44.1 kHz: analysis hop 512, no subdivision.
CTempoSteering::HopFacts PlainHops (double stretch)
{
    CTempoSteering::HopFacts f;
    f.following = true;
    f.chosenAnalysisHop = f.analysisHop = 512.0;
    f.synthesisHop = 512.0 * stretch;
    f.resampleRate = 1.0;
    f.minFactor = 0.1;
    f.combinedFactor = stretch;
    f.maxFactor = 16.0;
    f.fftSize = 4096.0;
    f.stretch = stretch;
    f.blockSize = 512;
    f.maxBlock = 1024;
    return f;
}

// A steering held at constant factors for a while (past the settle).
CTempoSteering Steady()
{
    CTempoSteering s;
    s.Configure (1024.0, 64);
    s.FactorsChanged (1.0, 512.0, false);
    for (int i = 0; i < 10; ++i)
        s.BlockDelivered (512);
    return s;
}
} // namespace

TEST (TempoSteering, TrimsOnlyWhatTheErrorAndTheFactorsAllow)
{
    struct Case
    {
        const char* what;
        double error;
        bool frozen;
        bool following;
        bool analysis;
        double minFactor;
        int steps;
        bool onAnalysis;
    } cases[] = {
        { "an error within the band is left alone", 1000.0, false, true, false, 0.1, 0, false },
        { "nor one the other way", -1000.0, false, true, false, 0.1, 0, false },
        // Half the error per hop (16 frames a step at a hop of 512), held to
        // half the error over the block (512 frames asked).
        { "too much input taken: longer hops", 2000.0, false, true, false, 0.1, 32, false },
        { "or shorter analysis hops where the core takes them", 2000.0, false, true, true, 0.1, 32, true },
        { "too little: shorter hops", -2000.0, false, true, false, 0.1, -21, false },
        { "never below the smallest factor", -2000.0, false, true, false, 0.9, -3, false },
        { "a frozen frame keeps its hop", 5000.0, true, true, false, 0.1, 0, false },
        { "nor before the output follows the input", 5000.0, false, false, false, 0.1, 0, false },
    };
    for (const Case& c : cases)
    {
        CTempoSteering s = Steady();
        CTempoSteering::HopFacts f = PlainHops (1.0);
        f.frozen = c.frozen;
        f.following = c.following;
        f.takesAnalysisTrim = c.analysis;
        f.minFactor = c.minFactor;
        const CTempoSteering::Trim t = s.Steer (c.error, f);
        EXPECT_EQ (t.steps, c.steps) << c.what;
        EXPECT_EQ (t.onAnalysis, c.onAnalysis) << c.what;
    }
}

TEST (TempoSteering, OnceBegunACorrectionRunsToAQuarterOfTheBand)
{
    CTempoSteering s = Steady();
    const CTempoSteering::HopFacts f = PlainHops (1.0);
    EXPECT_NE (s.Steer (1500.0, f).steps, 0);
    EXPECT_NE (s.Steer (600.0, f).steps, 0);
    EXPECT_EQ (s.Steer (200.0, f).steps, 0);
    EXPECT_EQ (s.Steer (600.0, f).steps, 0);
}

TEST (TempoSteering, ProModeHopsAtChangesEveryBlockStayFew)
{
    // The pro mode's subdivided groups at a large stretch take little input
    // per step: trimmed deeper than one hop fills the block, they run many
    // hops for input the small stretch's hops take a block later at a
    // fraction of the work. Hops (synthesis steps) counted over 4 s of
    // output: 198, 208 and 190 a second, without the rule 237, 302 and 276.
    const struct Row
    {
        float rate;
        int block;
        float small;
        float large;
        float minFactor;
        double mostPerSecond;
    } rows[] = { { 44100.0f, 512, 0.25f, 8.0f, 0.25f, 220.0 },
                 { 44100.0f, 441, 0.25f, 40.0f, 0.2f, 240.0 },
                 { 44100.0f, 1024, 0.25f, 40.0f, 0.25f, 220.0 } };
    for (const Row& r : rows)
    {
        CMorvatineProV3If* raw = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, 1024, 1, r.rate, kModePro, r.minFactor), kNoError);
        std::unique_ptr<CMorvatineProV3If, int (*) (CMorvatineProV3If*)> engine (raw, &CMorvatineProV3If::DestroyEngine);
        CMorvatineV3* front = static_cast<CMorvatineProV3*> (raw)->GetFrontEnd();
        ASSERT_EQ (raw->SetOutputBlockSize (r.block) >= 0, true);
        std::vector<float> in (static_cast<size_t> (raw->GetMaxInputFramesNeeded())), out (static_cast<size_t> (r.block));
        float* ip = in.data();
        float* op = out.data();
        const double seconds = 4.0;
        const int blocks = static_cast<int> (seconds * r.rate / r.block);
        long t = 0;
        for (int b = 0; b < blocks; ++b)
        {
            float stretch = b % 2 == 0 ? r.small : r.large;
            ASSERT_EQ (raw->SetFactorsAdjustStretch (&stretch, 1.0f, false), 0);
            const int need = raw->GetInputFramesNeeded();
            ASSERT_GE (need, 0);
            for (int i = 0; i < need; ++i, ++t)
                in[static_cast<size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * M_PI * 3000.0 * t / r.rate));
            ASSERT_EQ (raw->ProcessBlock (&ip, need, &op), 0);
        }
        const double perSecond = front->GetHopsRunForTesting() / seconds;
        EXPECT_LE (perSecond, r.mostPerSecond) << r.rate << " Hz, blocks of " << r.block << ", " << r.small << " <-> " << r.large;
    }
}

TEST (TempoSteering, AnErrorOfSeveralHopsMayShortenHopsFurther)
{
    // Changes every 5 blocks of 64 between stretches near 6 and ones near
    // the smallest factor: short analysis hops work little off, and held to
    // the shortest trimmed hop the error ran to 14.2 H (3.3 H with the rule).
    positionkeeping::Sequence s;
    s.mode = kModePro;
    s.rate = 48000.0f;
    s.block = 64;
    s.every = 5;
    s.minFactor = 0.2f;
    s.stretches = { 0.2f, 0.33f, 0.6f, 1.0f, 1.9f, 3.3f, 6.0f, 12.0f, 16.0f };
    s.movingPitch = true;
    s.changes = 40;
    s.seed = 2;
    const positionkeeping::Result r = positionkeeping::Run (s);
    ASSERT_TRUE (r.ran) << r.Describe();
    EXPECT_LE (r.worstTakenH, 6.0) << r.Describe();
}

// Fed exactly what it asks for, no hop of modes 0 to 2 runs on input that
// was not passed, for any sequence of calls; and the start-up output is not
// heard when factors change before all of it was delivered. Measured
// through the public header: an engine fed more than it asks gives the same
// output, and no block asks for the maximum because the maximum was too
// small (see InputNeedRig.h). The large share of random sequences runs under
// the long label (tests/engine/long).

#include "EngineFeeder.h"
#include "InputNeedRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
using inputneed::Twin;

void ExpectFedExactlyAsAsked (const Twin& twin, const std::string& what)
{
    EXPECT_EQ (twin.refused, 0) << what << ": " << twin.Describe();
    EXPECT_EQ (twin.mismatchedResults, 0) << what;
    EXPECT_EQ (twin.largestDifference, 0.0) << what << ": " << twin.Describe();
    EXPECT_EQ (twin.needsAtMaximum, 0) << what << ": " << twin.Describe();
}
} // namespace

// The paths that ran hops on input nobody passed, each with the need capped
// at the maximum: frozen with the input running on, then a high pitch (the
// run-on took a hop of input every re-synthesised hop, as many times the
// stretch's input as the factors subdivide, and the count stayed 1 after the
// freeze); the pro mode's first block at a low pitch (its start-up latency
// grows as the square of the inverse pitch), at 44.1 and 192 kHz; and the
// latency still to drop after a first block of 0 frames, recounted at a much
// lower pitch near the smallest product.
TEST (InputNeed, PathsThatRanHopsOnInputNotPassed)
{
    struct Row
    {
        std::string name;
        MorvatineMode_t mode;
        float rate;
        int maxFrames;
        float minFactor;
        std::function<void (Twin&)> run;
    };
    const auto blocks = [] (Twin& t, int count)
    {
        for (int b = 0; b < count; ++b)
            if (! t.Run())
                return;
    };
    std::vector<Row> rows;
    rows.push_back ({ "frozen, input running on, pitch 63.3", kModeEfficient, 22050.0f, 852, 0.2935f, [&blocks] (Twin& t)
                      {
                          ASSERT_GE (t.SetBlockSize (753), 0);
                          ASSERT_EQ (t.SetFactors (1.0f, 1.0f, false, false), 0);
                          blocks (t, 20);
                          ASSERT_EQ (t.SetFlags (true, true), 0);
                          ASSERT_EQ (t.SetFactors (0.343f, 63.3f, true, false), 0);
                          blocks (t, 30);
                          ASSERT_EQ (t.SetFlags (false, false), 0);
                          blocks (t, 40);
                      } });
    rows.push_back ({ "mode 0 from the first block at 24.23 x 0.13, minimum 3", kModePro, 44100.0f, 512, 3.0f, [&blocks] (Twin& t)
                      {
                          ASSERT_EQ (t.SetFactors (24.23f, 0.13f, false, false), 0);
                          blocks (t, 60);
                      } });
    rows.push_back ({ "mode 0 at 192 kHz, 14.6 x 0.161, minimum 1.65, the first block fed 8192 more", kModePro, 192000.0f, 695, 1.65f, [&blocks] (Twin& t)
                      {
                          ASSERT_EQ (t.SetFactors (14.6f, 0.161f, false, false), 0);
                          ASSERT_TRUE (t.Run (8192));
                          t.extra = 0;
                          blocks (t, 60);
                      } });
    // The pro mode's first block at a high pitch over a small stretch: each
    // hop gives a few frames, and the block asked up to twice the maximum.
    rows.push_back ({ "mode 0 from the first block at 0.651585 x 27.6993, 22.05 kHz, minimum 0.381", kModePro, 22050.0f, 938, 0.381422f, [&blocks] (Twin& t)
                      {
                          ASSERT_EQ (t.SetFactors (0.651585f, 27.6993f, false, false), 0);
                          blocks (t, 40);
                      } });
    rows.push_back ({ "mode 0 from the first block at 1.0446 x 15.9675, minimum 1", kModePro, 44100.0f, 1024, 1.0f, [&blocks] (Twin& t)
                      {
                          ASSERT_EQ (t.SetFactors (1.0446f, 15.9675f, false, false), 0);
                          blocks (t, 40);
                      } });
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        rows.push_back ({ "mode " + std::to_string (mode) + ", a first block of 0 frames at 1 x 8, then 0.8 x 0.13", mode, 44100.0f, 512, 0.1f, [&blocks] (Twin& t)
                          {
                              ASSERT_EQ (t.SetFactors (1.0f, 8.0f, false, false), 0);
                              ASSERT_GE (t.SetBlockSize (0), 0);
                              ASSERT_TRUE (t.Run());
                              ASSERT_EQ (t.SetFactors (0.8f, 0.13f, false, false), 0);
                              ASSERT_GE (t.SetBlockSize (512), 0);
                              blocks (t, 80);
                          } });
    for (const Row& row : rows)
    {
        Twin twin (row.mode, row.maxFrames, 1, row.rate, row.minFactor, 512);
        ASSERT_TRUE (twin.Created()) << row.name;
        // Low enough to stay below the output's Nyquist frequency at pitch 63.3.
        twin.toneHz = 60.0;
        row.run (twin);
        ExpectFedExactlyAsAsked (twin, row.name);
        // The tone is heard at the end.
        float last = 0.0f;
        for (const float v : twin.lastBlock)
            last = std::max (last, std::fabs (v));
        EXPECT_GT (last, 0.1f) << row.name;
    }
}

// Random call sequences (freeze on and off with and without the input
// running on, pitches up to 64, block sizes 0 to 1024, minimum factors up
// to 24, resets): fed exactly as asked, the output is the output of an
// engine fed more, and no block asks the maximum. Among them, seed 1253 ran
// the pro mode's inner core at a synthesis hop longer than the buffer its
// band is coupled in, and wrote past it.
TEST (InputNeed, RandomCallSequences)
{
    for (uint32_t seed = 1240; seed < 1264; ++seed)
    {
        const inputneed::RandomRun run = inputneed::RunRandomSequence (seed, 150);
        ASSERT_TRUE (run.created) << run.config;
        EXPECT_EQ (run.refused, 0) << run.config;
        EXPECT_EQ (run.mismatchedResults, 0) << run.config;
        EXPECT_EQ (run.largestDifference, 0.0) << run.config;
        EXPECT_EQ (run.needsAtMaximum, 0) << run.config;
    }
}

// Frozen with the input running on, the input position moves on at the
// stretch, whatever the factors set during the freeze; and after the freeze
// each block takes the input the stretch asks for. At factors that subdivide
// the frame (stretch 2 at pitch 4) every re-synthesised hop took a whole
// analysis hop, three times the stretch's input, and after the freeze the
// hops stayed undivided, taking as much.
TEST (InputNeed, AFreezeRunsTheInputOnAtTheStretch)
{
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const float pitch : { 1.0f, 4.0f })
        {
            const std::string what = "mode " + std::to_string (mode) + ", stretch 2, pitch " + std::to_string (pitch);
            Twin twin (mode, 512, 1, 44100.0f, 0.1f, 0);
            ASSERT_TRUE (twin.Created());
            ASSERT_EQ (twin.SetFactors (2.0f, 1.0f, false, false), 0);
            for (int b = 0; b < 20; ++b)
                ASSERT_TRUE (twin.Run());
            ASSERT_EQ (twin.SetFlags (true, true), 0);
            ASSERT_EQ (twin.SetFactors (2.0f, pitch, false, false), 0);
            for (int b = 0; b < 20; ++b)
                ASSERT_TRUE (twin.Run());
            const int64_t positionBefore = twin.engines[0]->GetInputPosition();
            const int64_t fedBefore = twin.fed[0];
            for (int b = 0; b < 40; ++b)
                ASSERT_TRUE (twin.Run());
            const double expected = 40.0 * 512.0 / 2.0;
            EXPECT_NEAR (static_cast<double> (twin.engines[0]->GetInputPosition() - positionBefore), expected, 0.1 * expected) << what;
            EXPECT_NEAR (static_cast<double> (twin.fed[0] - fedBefore), expected, 0.1 * expected) << what;
            ASSERT_EQ (twin.SetFlags (false, false), 0);
            for (int b = 0; b < 20; ++b)
                ASSERT_TRUE (twin.Run());
            const int64_t fedAfter = twin.fed[0];
            for (int b = 0; b < 40; ++b)
                ASSERT_TRUE (twin.Run());
            EXPECT_NEAR (static_cast<double> (twin.fed[0] - fedAfter), expected, 0.1 * expected) << what << ", after the freeze";
            ExpectFedExactlyAsAsked (twin, what);
        }
}

// Factors changed between blocks of 0 frames after the start-up hop ran
// without a drop armed (no setter before it), then real blocks with bursts
// of setters: the start-up output, laid over an overlap sum the hop changes
// left nearly empty, came out at up to three times the input (and 9.7 times
// in a longer burst), while the input position was still before the
// stream's start. It is dropped as after a setter before the first block;
// the level stays within twice the input.
TEST (InputNeed, SettersBeforeAnyOutputDropTheStartUp)
{
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const uint32_t seed : { 17u, 54u })
        {
            const std::string what = "mode " + std::to_string (mode) + ", seed " + std::to_string (seed);
            Twin twin (mode, 441, 2, 192000.0f, 0.01f, 0);
            ASSERT_TRUE (twin.Created());
            twin.toneHz = 997.0;
            std::mt19937 rng (seed);
            std::uniform_real_distribution<double> logStretch (std::log (0.04), std::log (58.0));
            std::uniform_real_distribution<double> logPitch (std::log (0.125), std::log (62.0));
            const auto randomFactors = [&] (bool adjustPitch)
            {
                (void) twin.SetFactors (static_cast<float> (std::exp (logStretch (rng))), static_cast<float> (std::exp (logPitch (rng))), adjustPitch, false);
            };
            twin.Reset();
            ASSERT_GE (twin.SetBlockSize (0), 0);
            ASSERT_TRUE (twin.Run());
            const float factors[3][2] = { { 3.78665f, 5.84071f }, { 0.266804f, 0.145015f }, { 0.0394852f, 16.2711f } };
            for (const auto& f : factors)
            {
                ASSERT_EQ (twin.SetFactors (f[0], f[1], false, false), 0);
                ASSERT_TRUE (twin.Run());
            }
            const int setters = 1 + static_cast<int> (rng() % 3);
            for (int i = 0; i < setters; ++i)
                randomFactors (rng() % 2 == 0);
            ASSERT_GE (twin.SetBlockSize (191), 0);
            for (int b = 0; b < 60; ++b)
            {
                const int burst = static_cast<int> (rng() % 4);
                for (int i = 0; i < burst; ++i)
                    randomFactors (rng() % 2 == 0);
                ASSERT_TRUE (twin.Run());
            }
            EXPECT_LT (twin.peak, 1.0) << what << " (input peak 0.5)";
            EXPECT_GT (twin.peak, 0.1) << what;
            ExpectFedExactlyAsAsked (twin, what);
            // A flush in blocks of 0 frames delivers nothing, and the stream
            // has ended all the same.
            ASSERT_GE (twin.SetBlockSize (0), 0);
            for (CMorvatineProV3If* e : twin.engines)
            {
                std::vector<float> left (441);
                std::vector<float> right (441);
                float* outs[2] = { left.data(), right.data() };
                EXPECT_EQ (e->FlushOutput (outs), -1) << what;
                EXPECT_EQ (e->SetOutputBlockSize (191), 0) << what;
            }
        }
}

// Setters after blocks that played only the silence the start-up output
// opens with (no setter before the first block): the rest of it was laid
// over by frames of the new factors and a freeze, over an overlap sum still
// nearly empty, and a harmonic tone with a noise burst came out at up to
// 5.3 times its peak in modes 0 and 1 (192 kHz, blocks of 32). The rest is
// dropped as after a setter before the first block.
TEST (InputNeed, SettersWhileTheStartIsSilentDropItsRest)
{
    constexpr float kRate = 192000.0f;
    constexpr int kBlockFrames = 32;
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
    {
        CMorvatineProV3If* raw = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, 1024, 1, kRate, mode, 0.07f), kNoError);
        enginefeeder::EnginePtr engine (raw);
        const int most = engine->GetMaxInputFramesNeeded();
        std::vector<float> in (static_cast<size_t> (most));
        std::vector<float> out (kBlockFrames);
        std::mt19937 rng (5);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        int64_t t = 0;
        double inPeak = 0.0;
        double outPeak = 0.0;
        const auto run = [&] (int blocks) {
            for (int b = 0; b < blocks; ++b)
            {
                const int need = engine->SetOutputBlockSize (kBlockFrames);
                ASSERT_GE (need, 0);
                ASSERT_LE (need, most);
                for (int i = 0; i < need; ++i, ++t)
                {
                    const double x = static_cast<double> (t) / kRate;
                    double v = 0.0;
                    for (int h = 1; h <= 12; ++h)
                        v += std::sin (2.0 * M_PI * 196.0 * h * x + h) / h;
                    v = 0.2 * v + 0.4 * noise (rng) * std::exp (-std::fmod (x, 0.37) / 0.02);
                    in[static_cast<size_t> (i)] = static_cast<float> (v);
                    inPeak = std::max (inPeak, std::fabs (v));
                }
                float* ip[1] = { in.data() };
                float* op[1] = { out.data() };
                ASSERT_EQ (engine->ProcessBlock (ip, need, op), kNoError);
                for (const float y : out)
                    outPeak = std::max (outPeak, static_cast<double> (std::fabs (y)));
            }
        };
        run (5);
        float stretch = 0.1488f;
        ASSERT_EQ (engine->SetFactorsAdjustStretch (&stretch, 0.9248f, false), 0);
        run (60);
        ASSERT_EQ (engine->SetVocoderFlags (true, false), 0);
        run (1);
        stretch = 3.9965f;
        ASSERT_EQ (engine->SetFactorsAdjustStretch (&stretch, 0.7641f, true), 0);
        run (1);
        float pitch = 0.735f;
        ASSERT_EQ (engine->SetFactorsAdjustPitch (0.2277f, &pitch, false), 0);
        run (400);
        EXPECT_LT (outPeak, 2.0 * inPeak) << "mode " << mode;
        EXPECT_GT (outPeak, 0.25 * inPeak) << "mode " << mode;
    }
}

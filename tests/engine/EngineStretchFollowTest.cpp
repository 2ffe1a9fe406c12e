// The input taken and the input position follow the reported stretches for
// sequences of stretch changes, and a continuous tone fed exactly as asked
// never falls silent, measured through the public header. The whole tables
// run under the long label (tests/engine/long); this is their fast share,
// the rows that drifted or fell silent before.

#include "StretchFollowRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace stretchfollow;

void ExpectFollows (const FollowRun& run, const Figures& f, const std::string& what, double worstH = 10.0)
{
    ASSERT_TRUE (f.created) << what;
    EXPECT_TRUE (f.completed) << what << ": " << f.Describe (run.rate);
    const double h = UnitH (run.rate);
    EXPECT_EQ (f.refusedBlocks, 0) << what;
    EXPECT_FALSE (f.needAtMax) << what << ": " << f.Describe (run.rate);
    EXPECT_LE (f.worstTaken, worstH * h) << what << ": " << f.Describe (run.rate);
    EXPECT_LE (f.worstPosition, worstH * h) << what << ": " << f.Describe (run.rate);
    EXPECT_LE (f.settledTaken, 3.0 * h) << what << ": " << f.Describe (run.rate);
    EXPECT_LE (f.settledPosition, 3.0 * h) << what << ": " << f.Describe (run.rate);
}

struct PairRow
{
    MorvatineMode_t mode;
    float rate;
    float a;
    float b;
    int blocksPerChange;
    int changes;
};
} // namespace

// Pairs that drifted without bound: the smallest stretches against 8 (hops
// subdivided, which the correction once left alone), the mobile mode at 0.8
// (coarse hops whose buffered output outweighed what a quarter could work
// off), the mobile mode's 1.3 against 8 every block (quarter-frame hops whose
// lengthening added to the output buffered at the next change about what it
// worked off), wide pairs every block and every three blocks.
TEST (StretchFollow, PairsOfStretchesStayOnTheReportedStretches)
{
    const PairRow rows[] = {
        { kModePro, 44100.0f, 0.25f, 8.0f, 3, 200 },   { kModePro, 44100.0f, 0.8f, 8.0f, 1, 200 },
        { kModePro, 96000.0f, 0.5f, 8.0f, 3, 120 },    { kModeEfficient, 44100.0f, 4.0f, 8.0f, 1, 300 },
        { kModeEfficient, 44100.0f, 0.5f, 8.0f, 3, 200 }, { kModeEfficient, 96000.0f, 0.25f, 8.0f, 1, 300 },
        { kModeMobile, 44100.0f, 0.8f, 2.7f, 1, 400 }, { kModeMobile, 44100.0f, 0.8f, 8.0f, 1, 300 },
        { kModeMobile, 96000.0f, 1.3f, 4.0f, 3, 120 }, { kModeMobile, 96000.0f, 0.8f, 8.0f, 3, 120 },
        { kModeMobile, 44100.0f, 1.3f, 8.0f, 1, 600 }, { kModeMobile, 96000.0f, 1.3f, 8.0f, 1, 600 },
    };
    for (const PairRow& row : rows)
    {
        FollowRun run;
        run.mode = row.mode;
        run.rate = row.rate;
        run.stretchAt = Alternate (row.a, row.b);
        run.changes = row.changes;
        run.blocksPerChange = row.blocksPerChange;
        const Figures f = Measure (run);
        ExpectFollows (run, f,
                       ModeRate (row.mode, row.rate) + ", " + Alternation (row.a, row.b, row.blocksPerChange));
    }
}

// Random stretches, log-uniform over 0.1 to 16, a new one every block. The
// pro mode's hops hand out four inner hops of output at once (thousands of
// frames at large stretches); a change from 16 to 0.1 right after one counts
// those frames at a tenth of the stretch they were made at, a step no
// correction can undo before it happens, so the worst figure of that mode is
// bounded higher (these settings reach under 16 H; the long table, 18 H).
TEST (StretchFollow, RandomStretchesEveryBlockStayOnTheReportedStretches)
{
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
    {
        auto values = std::make_shared<std::vector<float>>();
        std::mt19937 rng (static_cast<uint32_t> (11 + mode));
        std::uniform_real_distribution<double> logs (std::log (0.1), std::log (16.0));
        for (int i = 0; i < 401; ++i)
            values->push_back (static_cast<float> (std::exp (logs (rng))));
        FollowRun run;
        run.mode = mode;
        run.rate = 48000.0f;
        run.stretchAt = [values] (int i) { return (*values)[static_cast<size_t> (i + 1)]; };
        run.changes = 400;
        const Figures f = Measure (run);
        ExpectFollows (run, f, ModeRate (mode, run.rate) + ", random stretches", mode == kModePro ? 16.0 : 10.0);
    }
}

// A continuous 60 Hz tone fed exactly as asked, with the stretch changing
// between a low and a high value at a high pitch: a trim that worked off the
// stretch changes once asked more input than the maximum, and the hops that
// lacked it ran on silence (runs of 500 to 1200 silent frames). The table
// grows with the pitches the setters accept; the default run takes the
// sweep's highest pitch, the long run (label long) every pitch of it.
static void ExpectAToneNeverFallsSilentAtHighPitch (bool wholeSweep)
{
    struct Row
    {
        MorvatineMode_t mode;
        float rate;
        float a;
        float b;
        int blocksPerChange;
        float pitch;
    };
    std::vector<Row> rows = { { kModeEfficient, 22050.0f, 0.104f, 1.5f, 2, 6.7f }, { kModeMobile, 22050.0f, 0.104f, 1.5f, 2, 6.7f },
                              { kModePro, 22050.0f, 0.104f, 1.5f, 2, 6.7f },       { kModeEfficient, 44100.0f, 0.104f, 3.0f, 2, 8.0f },
                              { kModePro, 22050.0f, 0.21f, 2.9f, 1, 7.5f },        { kModeEfficient, 22050.0f, 0.19f, 2.0f, 2, 5.6f } };
    for (const float pitch : { 8.0f, 16.0f, 64.0f })
        for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
            for (const float rate : { 22050.0f, 44100.0f })
                if (wholeSweep || pitch == 64.0f)
                    rows.push_back ({ mode, rate, 0.104f, 3.0f, 1, pitch });
    for (const Row& row : rows)
    {
        FollowRun run;
        run.mode = row.mode;
        run.rate = row.rate;
        run.stretchAt = Alternate (row.a, row.b);
        run.pitch = row.pitch;
        run.changes = 120;
        run.blocksPerChange = row.blocksPerChange;
        run.holdBlocks = 20;
        const Figures f = Measure (run);
        const std::string what = ModeRate (row.mode, row.rate) + ", " + std::to_string (row.a) + " <-> " + std::to_string (row.b)
                                 + " at pitch " + std::to_string (row.pitch);
        ASSERT_TRUE (f.created) << what;
        EXPECT_TRUE (f.completed) << what;
        EXPECT_EQ (f.refusedBlocks, 0) << what;
        EXPECT_FALSE (f.needAtMax) << what << ": " << f.Describe (run.rate);
        // The tone crosses zero; a frame or two near a crossing is not a
        // silence.
        EXPECT_LE (f.longestSilence, 4) << what << ": " << f.Describe (run.rate);
    }
}

TEST (StretchFollow, AToneNeverFallsSilentAtHighPitch)
{
    ExpectAToneNeverFallsSilentAtHighPitch (false);
}

// Every pitch of the sweep (run through ctest -L long, which enables it).
TEST (StretchFollowLong, DISABLED_AToneNeverFallsSilentAtEveryPitch)
{
    ExpectAToneNeverFallsSilentAtHighPitch (true);
}

// A low tone fed exactly as asked keeps its level while the stretch changes
// every block or every three blocks in the mobile mode, where the input taken
// is worked off by shorter analysis hops at the small stretches: no window of
// two periods falls more than 1.5 dB under the tone. Shortening the analysis
// hops of the large stretches too multiplied the phase advance of the first
// frame after each change by twenty and more, and the factor of a shortened
// hop steered the window shape of the next factors; a 60 Hz tone dipped by 5
// to 13 dB at the changes.
TEST (StretchFollow, ALowToneKeepsItsLevelThroughStretchChanges)
{
    const struct Row
    {
        float rate;
        float a;
        float b;
        int blocksPerChange;
        double hz;
    } rows[] = { { 44100.0f, 1.3f, 8.0f, 1, 60.0 },  { 44100.0f, 1.3f, 8.0f, 3, 60.0 }, { 44100.0f, 1.3f, 8.0f, 1, 40.0 },
                 { 44100.0f, 0.5f, 8.0f, 1, 60.0 },  { 44100.0f, 0.8f, 8.0f, 3, 60.0 }, { 44100.0f, 0.25f, 8.0f, 3, 60.0 },
                 { 44100.0f, 0.8f, 4.0f, 3, 60.0 },  { 44100.0f, 4.0f, 8.0f, 3, 60.0 }, { 96000.0f, 1.3f, 8.0f, 1, 60.0 },
                 { 96000.0f, 0.25f, 8.0f, 1, 60.0 }, { 96000.0f, 2.7f, 8.0f, 3, 60.0 }, { 96000.0f, 1.3f, 8.0f, 1, 40.0 },
                 { 44100.0f, 1.3f, 4.0f, 1, 60.0 },  { 44100.0f, 0.8f, 4.0f, 1, 60.0 }, { 96000.0f, 1.3f, 4.0f, 1, 60.0 } };
    for (const Row& row : rows)
    {
        FollowRun run;
        run.mode = kModeMobile;
        run.rate = row.rate;
        run.toneHz = row.hz;
        run.stretchAt = Alternate (row.a, row.b);
        run.changes = 600 / row.blocksPerChange;
        run.blocksPerChange = row.blocksPerChange;
        run.holdBlocks = 20;
        const Figures f = Measure (run);
        const std::string what = ModeRate (kModeMobile, row.rate) + ", " + std::to_string (row.hz) + " Hz, " + Alternation (row.a, row.b, row.blocksPerChange);
        ASSERT_TRUE (f.created) << what;
        EXPECT_TRUE (f.completed) << what;
        EXPECT_GT (f.levelWindows, 50) << what;
        EXPECT_EQ (f.quietWindows, 0) << what << ": lowest " << f.lowestWindowDb << " dB";
        EXPECT_GT (f.lowestWindowDb, -1.5) << what;
    }
}

// A trimmed synthesis hop runs its next synthesis at the factor in force,
// new frame or repeated: a factor kept for the group's next new frame (as
// a hop change keeps it) reached that frame several syntheses later, long
// after the accumulators moved by the trimmed hop, and put the tone out of
// phase with itself at the changes (mode 0 at 96 kHz: 1 kHz fell by 17.6
// dB, 3 kHz by 10.8, 440 Hz by 4.1; mode 1 at 48 kHz, a 220 Hz tone of
// eight partials: by 4.7).
TEST (StretchFollow, ATrimmedGroupKeepsATonesLevel)
{
    const struct Row
    {
        MorvatineMode_t mode;
        float rate;
        float a;
        float b;
        int blocksPerChange;
        double hz;
        int partials;
    } rows[] = { { kModePro, 96000.0f, 5.0f, 16.0f, 15, 1000.0, 1 },
                 { kModePro, 96000.0f, 5.0f, 16.0f, 15, 3000.0, 1 },
                 { kModePro, 96000.0f, 5.0f, 16.0f, 15, 440.0, 1 },
                 { kModeEfficient, 48000.0f, 0.5f, 14.0f, 15, 220.0, 8 } };
    for (const Row& row : rows)
    {
        FollowRun run;
        run.mode = row.mode;
        run.rate = row.rate;
        run.toneHz = row.hz;
        run.partials = row.partials;
        run.stretchAt = Alternate (row.a, row.b);
        run.changes = 240 / row.blocksPerChange;
        run.blocksPerChange = row.blocksPerChange;
        run.holdBlocks = 20;
        const Figures f = Measure (run);
        const std::string what = ModeRate (row.mode, row.rate) + ", " + std::to_string (row.hz) + " Hz (" + std::to_string (row.partials)
                                 + " partials), " + Alternation (row.a, row.b, row.blocksPerChange);
        ASSERT_TRUE (f.created) << what;
        EXPECT_TRUE (f.completed) << what;
        EXPECT_GT (f.lowestWindowDb, -3.0) << what;
    }
}

// An output block of 0 frames runs no hops. Before the first block it asks
// for the start-up's own input and the hops that make up the output latency
// (the surplus stays queued and the next blocks ask that much less); after
// it, it asks for nothing, with the start-up latency dropped or still to
// drop.
TEST (StretchFollow, AnEmptyBlockAsksForNoHops)
{
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const bool setFirst : { false, true })
        {
            CMorvatineProV3If* raw = nullptr;
            ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, kBlock, 1, 44100.0f, mode, 0.1f), kNoError);
            EnginePtr e (raw);
            if (setFirst)
            {
                float stretch = 1.3f;
                ASSERT_EQ (e->SetFactorsAdjustStretch (&stretch, 1.0f, false), 0);
            }
            std::vector<float> in (static_cast<size_t> (e->GetMaxInputFramesNeeded()), 0.25f);
            std::vector<float> out (kBlock, 0.0f);
            float* inPtr = in.data();
            float* outPtr = out.data();
            // Before the first block: the core's latency, half a frame (and
            // the band splitter's hop in the pro mode), and whole hops until
            // the start-up hop and they pass the output latency (about half a
            // frame of output): 4 hops of 512 at factor 1 (the pro mode's
            // first hop takes the splitter's hop on top); 3 of 512 at 1.3 in
            // mode 1, 1 of 1024 in mode 2 (its hops at 1.3 are a quarter
            // frame).
            const int expected[2][3] = { { 2560 + 4 * 512, 2048 + 4 * 512, 2048 + 4 * 512 },
                                         { 2560 + 3 * 512, 2048 + 3 * 512, 2048 + 1024 } };
            const int first = e->SetOutputBlockSize (0);
            EXPECT_EQ (first, expected[setFirst ? 1 : 0][mode]) << "mode " << mode << ", factors set " << setFirst;
            ASSERT_EQ (e->ProcessBlock (&inPtr, first, &outPtr), 0);
            EXPECT_EQ (e->GetInputFramesNeeded(), 0) << "mode " << mode << ", latency still to drop";
            ASSERT_EQ (e->ProcessBlock (&inPtr, 0, &outPtr), 0);
            ASSERT_GE (e->SetOutputBlockSize (kBlock), 0);
            for (int b = 0; b < 10; ++b)
            {
                const int need = e->GetInputFramesNeeded();
                ASSERT_EQ (e->ProcessBlock (&inPtr, need, &outPtr), 0);
            }
            EXPECT_EQ (e->SetOutputBlockSize (0), 0) << "mode " << mode;
            ASSERT_EQ (e->ProcessBlock (&inPtr, 0, &outPtr), 0);
            EXPECT_EQ (e->GetInputFramesNeeded(), 0) << "mode " << mode;
        }
}

// After a first block of 0 frames the start-up latency is still to be
// dropped; the next real block's need counts the hops that drop it, so a
// tone fed exactly as asked comes out whole instead of over hops that ran
// short of input: the same, frame for frame, as from an engine fed 256
// frames more each block, and never from a need at the maximum.
TEST (StretchFollow, LatencyLeftByAnEmptyFirstBlockIsAskedFor)
{
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const float stretch : { 0.5f, 1.0f, 2.0f })
        {
            EnginePtr engines[2];
            for (EnginePtr& e : engines)
            {
                CMorvatineProV3If* raw = nullptr;
                ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, kBlock, 1, 44100.0f, mode, 0.1f), kNoError);
                e.reset (raw);
                float s = stretch;
                ASSERT_EQ (e->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
            }
            const int maxIn = engines[0]->GetMaxInputFramesNeeded();
            std::vector<float> in (static_cast<size_t> (maxIn + 256), 0.0f);
            std::vector<float> out[2] = { std::vector<float> (kBlock, 0.0f), std::vector<float> (kBlock, 0.0f) };
            float* inPtr = in.data();
            long fed[2] = { 0, 0 };
            // Engine k gets what it asks plus extra frames.
            auto feed = [&] (int k, int frames)
            {
                for (int i = 0; i < frames; ++i)
                    in[static_cast<size_t> (i)] = 0.5f * std::sin (0.0627f * static_cast<float> (fed[k] + i));
                float* outPtr = out[k].data();
                const int status = engines[k]->ProcessBlock (&inPtr, frames, &outPtr);
                fed[k] += frames;
                return status;
            };
            for (int k = 0; k < 2; ++k)
            {
                ASSERT_EQ (feed (k, engines[k]->SetOutputBlockSize (0)), 0);
                ASSERT_GE (engines[k]->SetOutputBlockSize (kBlock), 0);
            }
            long silent = 0;
            long longest = 0;
            bool started = false;
            for (int b = 0; b < 30; ++b)
            {
                const int need = engines[0]->GetInputFramesNeeded();
                ASSERT_LT (need, maxIn);
                ASSERT_EQ (feed (0, need), 0);
                ASSERT_EQ (feed (1, engines[1]->GetInputFramesNeeded() + 256), 0);
                for (int i = 0; i < kBlock; ++i)
                {
                    const float v = out[0][static_cast<size_t> (i)];
                    ASSERT_EQ (v, out[1][static_cast<size_t> (i)]) << "mode " << mode << ", stretch " << stretch << ", block " << b;
                    started = started || std::fabs (v) > 0.05f;
                    silent = started && std::fabs (v) < 1.0e-3f ? silent + 1 : 0;
                    longest = std::max (longest, silent);
                }
            }
            EXPECT_TRUE (started) << "mode " << mode << ", stretch " << stretch;
            EXPECT_LE (longest, 4) << "mode " << mode << ", stretch " << stretch;
        }
}

namespace
{
// The peak of a 2 Hz square wave of +-0.8, stereo, blocks of 512, after a
// second at the last factors. With `before` set, the stream first runs 300
// blocks at stretch 35 (pitch 1.5), then `shortBlocks` blocks at 0.109
// (pitch 0.58, the output kept in place), which leaves several hops' input
// to work off when the last factors come. Returns a negative value when the
// engine cannot be created.
double SquareWavePeak (MorvatineMode_t mode, float rate, bool before, int shortBlocks)
{
    constexpr int kBlockFrames = 512;
    CMorvatineProV3If* raw = nullptr;
    if (CMorvatineProV3If::CreateEngine (&raw, kBlockFrames, 2, rate, mode, 0.05f) != kNoError)
        return -1.0;
    EnginePtr engine (raw);
    const int most = engine->GetMaxInputFramesNeeded();
    std::vector<std::vector<float>> in (2, std::vector<float> (static_cast<size_t> (most))), out (2, std::vector<float> (kBlockFrames));
    float* ip[2] = { in[0].data(), in[1].data() };
    float* op[2] = { out[0].data(), out[1].data() };
    long long t = 0;
    double peak = 0.0;
    const auto run = [&] (int blocks, bool measured) {
        for (int b = 0; b < blocks; ++b)
        {
            const int need = engine->SetOutputBlockSize (kBlockFrames);
            if (need < 0 || need > most)
                return false;
            for (int i = 0; i < need; ++i, ++t)
                for (int c = 0; c < 2; ++c)
                    in[static_cast<size_t> (c)][static_cast<size_t> (i)] = std::fmod (static_cast<double> (t) / rate, 0.5) < 0.25 ? 0.8f : -0.8f;
            if (engine->ProcessBlock (ip, need, op) != 0)
                return false;
            if (measured)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlockFrames; ++i)
                        peak = std::max (peak, static_cast<double> (std::fabs (op[c][i])));
        }
        return true;
    };
    const int second = static_cast<int> (rate / kBlockFrames);
    float s = 35.0f;
    if (before && (engine->SetFactorsAdjustStretch (&s, 1.5f, false) != 0 || ! run (300, false)))
        return -1.0;
    s = 0.109f;
    if (before && (engine->SetFactorsAdjustStretch (&s, 0.58f, true) != 0 || ! run (shortBlocks, true)))
        return -1.0;
    s = 1.337f;
    if (engine->SetFactorsAdjustStretch (&s, 1.365f, false) != 0 || ! run (second, before) || ! run (2 * second, true))
        return -1.0;
    return peak / 0.8;
}
} // namespace

// An error of several hops lengthens the synthesis hop up to three eighths of
// the frame, not half of it: at 0.46 of the frame (stretch 1.34 at pitch 1.37
// doubled, after stretch 35 and a few blocks at 0.109), the overlap-add's
// normalisation between frames so far apart lifted a square wave's edges to
// 4.4 to 5.0 times the input, where the same factors held from the start
// give 2.6 to 2.8 times (the vocoder's own spread of the edges).
TEST (StretchFollow, ACatchUpAfterASmallStretchLiftsNoEdges)
{
    const struct Row
    {
        MorvatineMode_t mode;
        float rate;
        int shortBlocks;
    } rows[] = { { kModePro, 44100.0f, 2 }, { kModePro, 48000.0f, 2 }, { kModePro, 48000.0f, 3 },
                 { kModeEfficient, 48000.0f, 2 }, { kModeEfficient, 48000.0f, 3 } };
    for (const Row& row : rows)
    {
        const std::string what = ModeRate (row.mode, row.rate) + ", " + std::to_string (row.shortBlocks) + " blocks at 0.109";
        const double steady = SquareWavePeak (row.mode, row.rate, false, 0);
        const double after = SquareWavePeak (row.mode, row.rate, true, row.shortBlocks);
        ASSERT_GT (steady, 0.0) << what;
        ASSERT_GT (after, 0.0) << what;
        EXPECT_LE (after, 1.25 * steady) << what << ": steady " << steady;
    }
}

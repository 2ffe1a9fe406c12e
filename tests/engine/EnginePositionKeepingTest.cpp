// What the position keeping of modes 0 to 2 leaves alone and what it holds,
// through the public header: a steady tone at factors set once keeps its
// level and the phase relation of its partials (subdivided hop groups
// included), from the stream's first frame on; the end of a freeze makes no
// leap in the input taken or the position; call sequences outside the
// stretch-following tests' settings keep the position targets. The whole
// tables run under the long label.

#include "PositionKeepingRig.h"
#include "SteadyToneRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
struct FactorPair
{
    float stretch;
    float pitch;
};
} // namespace

// Combined factors from 8 to 16 run subdivided hop groups in every mode; the
// rows are the ones a trimmed group broke (down to -18 dB, coherence 0.55),
// at both frame sizes and with two channels.
TEST (SteadyTones, KeepTheirLevelAndPhasesAtConstantFactors)
{
    const FactorPair mono[] = { { 8.0f, 1.0f }, { 12.0f, 1.0f }, { 3.0f, 4.0f }, { 1.0f, 16.0f } };
    const FactorPair stereo[] = { { 16.0f, 1.0f }, { 4.0f, 2.0f } };
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const bool harmonic : { false, true })
        {
            std::vector<steadytone::Tone> tones;
            for (const auto& f : mono)
                tones.push_back ({ mode, 44100.0f, 1, f.stretch, f.pitch, harmonic, 2.5 });
            for (const auto& f : stereo)
                tones.push_back ({ mode, 96000.0f, 2, f.stretch, f.pitch, harmonic, 2.5 });
            for (const auto& t : tones)
            {
                const steadytone::Kept k = steadytone::Measure (t);
                ASSERT_TRUE (k.ran) << steadytone::Describe (t);
                EXPECT_GE (k.lowestDb, -1.0) << steadytone::Describe (t) << ": " << k.quietWindows << " of " << k.windows << " windows";
                EXPECT_GE (k.coherence, 0.98) << steadytone::Describe (t);
            }
        }
}

// A tone that starts with the stream comes out at its own level from the
// first frame, at stretches and pitches under 1 as well: the first frame's
// onset took the gain that makes up for earlier frames not carrying it, with
// no earlier frames there, and a 440 Hz sine started at 1.6 to 2.1 times its
// level for 10 ms in modes 0 and 1.
TEST (SteadyTones, StartAtTheirOwnLevel)
{
    constexpr int kBlock = 512;
    const FactorPair pairs[] = { { 0.5f, 1.0f }, { 0.3f, 1.0f }, { 0.25f, 1.0f }, { 1.0f, 0.655f }, { 2.0f, 1.0f } };
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const float rate : { 44100.0f, 96000.0f })
            for (const FactorPair& f : pairs)
            {
                const std::string what = "mode " + std::to_string (mode) + " at " + std::to_string (static_cast<int> (rate)) + " Hz, stretch "
                                         + std::to_string (f.stretch) + ", pitch " + std::to_string (f.pitch);
                CMorvatineProV3If* raw = nullptr;
                ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, kBlock, 1, rate, mode, 0.1f), kNoError) << what;
                stretchfollow::EnginePtr e (raw);
                float s = f.stretch;
                ASSERT_EQ (e->SetFactorsAdjustStretch (&s, f.pitch, false), 0) << what;
                std::vector<float> in (static_cast<size_t> (e->GetMaxInputFramesNeeded()) + 1);
                std::vector<float> out (kBlock);
                float* ip = in.data();
                float* op = out.data();
                long long t = 0;
                double peak = 0.0;
                for (int delivered = 0; delivered < static_cast<int> (rate / 4.0f); delivered += kBlock)
                {
                    const int need = e->SetOutputBlockSize (kBlock);
                    ASSERT_GE (need, 0) << what;
                    for (int i = 0; i < need; ++i, ++t)
                        in[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 440.0 * static_cast<double> (t) / rate));
                    ASSERT_EQ (e->ProcessBlock (&ip, need, &op), 0) << what;
                    for (float v : out)
                        peak = std::max (peak, static_cast<double> (std::fabs (v)));
                }
                EXPECT_GT (peak, 0.4) << what;
                EXPECT_LE (peak, 0.5 * 1.1) << what;
            }
}

// A freeze without the input running on takes no input; once it ends the
// stream goes on from where it stood, in every mode (the pro mode made the
// freeze up afterwards as a jump of about its own length).
TEST (FreezeEnd, TakesNoLeapInInputOrPosition)
{
    constexpr int kBlock = 512;
    const double h = stretchfollow::UnitH (44100.0f);
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const bool runOn : { false, true })
            for (const float stretch : { 0.5f, 1.0f, 2.0f })
                for (const int frozenBlocks : { 20, 60 })
                {
                    const std::string what = "mode " + std::to_string (mode) + (runOn ? ", input running on" : "") + ", stretch "
                                             + std::to_string (stretch) + ", " + std::to_string (frozenBlocks) + " blocks";
                    CMorvatineProV3If* raw = nullptr;
                    ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, kBlock, 1, 44100.0f, mode, 0.1f), kNoError);
                    stretchfollow::EnginePtr e (raw);
                    float s = stretch;
                    ASSERT_EQ (e->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
                    std::vector<float> in (static_cast<size_t> (e->GetMaxInputFramesNeeded()) + 1);
                    std::vector<float> out (kBlock);
                    float* ip = in.data();
                    float* op = out.data();
                    int64_t fed = 0;
                    auto block = [&]
                    {
                        const int need = e->GetInputFramesNeeded();
                        for (int i = 0; i < need; ++i)
                            in[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (0.0627 * static_cast<double> (fed + i)));
                        ASSERT_EQ (e->ProcessBlock (&ip, need, &op), 0);
                        fed += need;
                    };
                    for (int b = 0; b < 40; ++b)
                        block();
                    ASSERT_EQ (e->SetVocoderFlags (true, runOn), 0) << what;
                    for (int b = 0; b < frozenBlocks; ++b)
                        block();
                    ASSERT_EQ (e->SetVocoderFlags (false, false), 0) << what;
                    const int64_t fedAtEnd = fed;
                    const int64_t positionAtEnd = e->GetInputPosition();
                    double worstTaken = 0.0;
                    double worstPosition = 0.0;
                    for (int b = 1; b <= 60; ++b)
                    {
                        block();
                        const double asked = b * kBlock / static_cast<double> (s);
                        worstTaken = std::max (worstTaken, std::fabs (static_cast<double> (fed - fedAtEnd) - asked));
                        worstPosition = std::max (worstPosition, std::fabs (static_cast<double> (e->GetInputPosition() - positionAtEnd) - asked));
                    }
                    EXPECT_LE (worstTaken, h) << what;
                    EXPECT_LE (worstPosition, h) << what;
                }
}

// A freeze with the input held takes no input and its output stands for
// none; the difference between the input taken and what the reported
// stretches ask that stood when it began is still there when it ends, and is
// worked off as any other. Rows: a wide change just before the freeze (the
// difference it leaves is large), then held at a third stretch. Counted from
// outside: frames made while frozen ask for nothing, frames buffered before
// the freeze ask at their stretch as they play.
TEST (FreezeEnd, KeepsTheDifferenceThatStoodBeforeIt)
{
    struct Row
    {
        MorvatineMode_t mode;
        float rate;
        int block;
        float pitch;
        float before;
        float wide;
        int wideBlocks;
        int frozenBlocks;
        float held;
    };
    const Row rows[] = {
        { kModePro, 48000.0f, 1024, 0.5f, 12.0f, 0.1484f, 3, 10, 9.74f },
        { kModePro, 44100.0f, 512, 1.0f, 12.0f, 0.15f, 2, 20, 2.0f },
        { kModeEfficient, 48000.0f, 1024, 0.5f, 12.0f, 0.1484f, 3, 10, 9.74f },
        { kModeEfficient, 22050.0f, 1024, 1.0f, 16.0f, 0.15f, 2, 10, 3.3f },
        { kModeMobile, 48000.0f, 1024, 0.5f, 12.0f, 0.1484f, 3, 10, 9.74f },
    };
    for (const Row& row : rows)
    {
        const std::string what = "mode " + std::to_string (row.mode) + ", " + std::to_string (static_cast<int> (row.rate)) + " Hz, "
                                 + std::to_string (row.before) + " -> " + std::to_string (row.wide) + " -> frozen -> " + std::to_string (row.held);
        CMorvatineProV3If* raw = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, row.block, 2, row.rate, row.mode, 0.07f), kNoError) << what;
        stretchfollow::EnginePtr e (raw);
        const int maxIn = e->GetMaxInputFramesNeeded();
        std::vector<std::vector<float>> in (2, std::vector<float> (static_cast<size_t> (maxIn) + 1));
        std::vector<std::vector<float>> out (2, std::vector<float> (static_cast<size_t> (row.block)));
        float* ip[] = { in[0].data(), in[1].data() };
        float* op[] = { out[0].data(), out[1].data() };
        stretchfollow::OutputLedger ledger (row.mode, row.rate);
        int64_t fed = 0;
        float stretch = row.before;
        bool frozen = false;
        double asked = 0.0;
        auto block = [&]
        {
            const int need = e->GetInputFramesNeeded();
            for (auto& ch : in)
                for (int i = 0; i < need; ++i)
                    ch[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (0.0627 * static_cast<double> (fed + i)));
            ASSERT_EQ (e->ProcessBlock (ip, need, op), 0);
            fed += need;
            asked += ledger.TrackHeard (row.block, e->GetBufferedOutputFrames(), stretch, frozen).following / static_cast<double> (stretch);
        };
        auto set = [&] (float s)
        {
            stretch = s;
            ASSERT_EQ (e->SetFactorsAdjustStretch (&stretch, row.pitch, false), 0) << what;
            ledger.Change (stretch, row.pitch);
        };
        set (row.before);
        ledger.Start (stretch, row.pitch);
        for (int b = 0; b < 60; ++b)
            block();
        const double fedBase = static_cast<double> (fed);
        asked = 0.0;
        set (row.wide);
        for (int b = 0; b < row.wideBlocks; ++b)
            block();
        ASSERT_EQ (e->SetVocoderFlags (true, false), 0) << what;
        frozen = true;
        for (int b = 0; b < row.frozenBlocks; ++b)
            block();
        ASSERT_EQ (e->SetVocoderFlags (false, false), 0) << what;
        frozen = false;
        set (row.held);
        double worst = 0.0;
        for (int b = 0; b < 150; ++b)
        {
            block();
            if (b >= 120)
                worst = std::max (worst, std::fabs (static_cast<double> (fed) - fedBase - asked));
        }
        EXPECT_LE (worst, stretchfollow::UnitH (row.rate)) << what << ": " << worst / stretchfollow::UnitH (row.rate) << " H";
    }
}

// The input position is that of the next frame the caller will hear: output
// made before a change plays after it at the pace it was made at, so the
// position never moves back while the stream runs, and it never passes the
// input taken. Rows: changes every block between a small and a large
// stretch (each change re-counted the output buffered at the new stretch:
// back by 7.2 H at 192 kHz), and a freeze with the input running on at a
// small stretch (which took the position back below the stream's start).
TEST (InputPosition, NeverMovesBackWhileTheStreamRuns)
{
    struct Row
    {
        float rate;
        int block;
        float a;
        float b;
        int every;
        int freezeAt;
    };
    const Row rows[] = {
        { 192000.0f, 441, 0.25f, 5.9f, 1, -1 },
        { 48000.0f, 1024, 0.15f, 12.0f, 1, -1 },
        { 48000.0f, 1000, 1.9f, 0.15f, 5, 40 },
        { 22050.0f, 64, 0.33f, 3.3f, 3, 100 },
    };
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const Row& row : rows)
        {
            const std::string what = "mode " + std::to_string (mode) + ", " + std::to_string (static_cast<int> (row.rate)) + " Hz, block "
                                     + std::to_string (row.block) + ", " + std::to_string (row.a) + " <-> " + std::to_string (row.b);
            CMorvatineProV3If* raw = nullptr;
            ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, row.block, 2, row.rate, mode, 0.07f), kNoError) << what;
            stretchfollow::EnginePtr e (raw);
            const int maxIn = e->GetMaxInputFramesNeeded();
            std::vector<std::vector<float>> in (2, std::vector<float> (static_cast<size_t> (maxIn) + 1));
            std::vector<std::vector<float>> out (2, std::vector<float> (static_cast<size_t> (row.block)));
            float* ip[] = { in[0].data(), in[1].data() };
            float* op[] = { out[0].data(), out[1].data() };
            float stretch = row.a;
            ASSERT_EQ (e->SetFactorsAdjustStretch (&stretch, 1.0f, false), 0) << what;
            int64_t fed = 0;
            int64_t previous = e->GetInputPosition();
            for (int k = 0; k < 240; ++k)
            {
                if (k > 0 && k % row.every == 0)
                {
                    stretch = (k / row.every) % 2 == 1 ? row.b : row.a;
                    ASSERT_EQ (e->SetFactorsAdjustStretch (&stretch, 1.0f, false), 0) << what;
                }
                if (k == row.freezeAt)
                {
                    ASSERT_EQ (e->SetVocoderFlags (true, true), 0) << what;
                }
                if (k == row.freezeAt + 8)
                {
                    ASSERT_EQ (e->SetVocoderFlags (false, false), 0) << what;
                }
                const int need = e->GetInputFramesNeeded();
                for (auto& ch : in)
                    for (int i = 0; i < need; ++i)
                        ch[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (0.03 * static_cast<double> (fed + i)));
                ASSERT_EQ (e->ProcessBlock (ip, need, op), 0) << what;
                fed += need;
                const int64_t position = e->GetInputPosition();
                ASSERT_GE (position, previous) << what << ", block " << k;
                ASSERT_LE (position, fed) << what << ", block " << k;
                previous = position;
            }
            // The stream moved on: the position is not held at its start.
            EXPECT_GT (previous, fed / 2) << what;
        }
}

namespace
{
// (a) 3 H settled where a stretch up to 4 is held, 8 H above (not near the
// minimum factor); (b) per mode (the pro mode's hops hand out the most output
// at once, and a change while one's output plays leaves the difference it
// built to the next change).
const double kBeyondH[] = { 22.0, 10.0, 10.0 };

std::string MissedTargets (const positionkeeping::Sequence& s, const positionkeeping::Result& r)
{
    const double settled = r.finalStretch > 4.0f ? 8.0 : 3.0;
    const bool settles = positionkeeping::Settles (s, r);
    if (r.ran && ! (settles && (r.settledTakenH > settled || r.settledPositionH > settled))
        && r.worstTakenH <= kBeyondH[s.mode] && r.worstPositionH <= kBeyondH[s.mode])
        return {};
    return "mode " + std::to_string (s.mode) + ", " + std::to_string (static_cast<int> (s.rate)) + " Hz, block " + std::to_string (s.block)
           + ", every " + std::to_string (s.every) + ", seed " + std::to_string (s.seed) + ": " + r.Describe();
}

const std::vector<float> kSequenceStretches = { 0.15f, 0.33f, 0.6f, 1.0f, 1.9f, 3.3f, 6.0f, 12.0f, 16.0f };
} // namespace

// A few sequences of each kind the long table runs: rates, fixed and random
// block sizes, changes every 1 to 7 blocks, the pitch fixed or moving, a
// minimum factor of 0.07, stereo, a freeze of either kind with empty blocks
// (with the input running on, the error the freeze left was forgotten at its
// end and stayed: 4 to 7 H settled). The last row ends held at 0.33 with
// blocks of 1000: a trim sized for one hop ran on each of a block's many hops
// and the input taken swung by about 10 H, one block asking 13,568 frames and
// the next few 1,536. The row after it changes every block with blocks of
// 1024 at 22.05 kHz: a correction carried across the changes, after an
// empty block and back at 0.33, ran its hops under a quarter as long for an
// error of 0.7 H, and the block took 14,592 frames where 3,122 were asked,
// 10.5 H the other way.
TEST (PositionKeeping, CallSequencesKeepTheTargets)
{
    struct Row
    {
        float rate;
        int block;
        int every;
        int channels;
        bool movingPitch;
        int freeze;
        uint32_t seed;
    };
    const Row rows[] = { { 22050.0f, 64, 1, 1, false, 0, 3 },    { 48000.0f, 441, 2, 1, true, 0, 7 },
                         { 192000.0f, 1000, 5, 2, true, 0, 11 }, { 48000.0f, 0, 7, 1, false, 1, 13 },
                         { 22050.0f, 1024, 2, 1, false, 2, 17 }, { 192000.0f, 1024, 2, 1, false, 2, 19 },
                         { 22050.0f, 1000, 2, 1, false, 0, 14 }, { 22050.0f, 1024, 1, 1, false, 2, 51 } };
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const Row& row : rows)
        {
            positionkeeping::Sequence s;
            s.mode = mode;
            s.rate = row.rate;
            s.block = row.block;
            s.every = row.every;
            s.channels = row.channels;
            s.movingPitch = row.movingPitch;
            s.freeze = row.freeze;
            s.emptyBlocks = row.freeze != 0;
            s.minFactor = 0.07f;
            s.stretches = kSequenceStretches;
            s.changes = 30;
            s.seed = row.seed;
            const std::string bad = MissedTargets (s, positionkeeping::Run (s));
            EXPECT_TRUE (bad.empty()) << bad;
        }
}

// Random sequences of all of it; the long label runs 300.
TEST (PositionKeeping, RandomCallSequencesKeepTheTargets)
{
    const float rates[] = { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f };
    std::mt19937 rng (31);
    auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
    for (int i = 0; i < 12; ++i)
    {
        positionkeeping::Sequence s;
        s.mode = i % 3;
        s.rate = rates[pick (5)];
        s.channels = 1 + pick (2);
        s.block = pick (3) == 0 ? 0 : 1 + pick (1024);
        s.every = 1 + pick (7);
        s.minFactor = pick (2) == 0 ? 0.07f : 0.1f;
        s.stretches = kSequenceStretches;
        s.movingPitch = pick (2) == 0;
        s.freeze = pick (3);
        s.emptyBlocks = pick (2) == 0;
        s.changes = 20;
        s.seed = static_cast<uint32_t> (500 + i);
        const std::string bad = MissedTargets (s, positionkeeping::Run (s));
        EXPECT_TRUE (bad.empty()) << bad;
    }
}

// A hop hands out its synthesis hop over the pitch at once: at pitch 1/8
// about two frames' worth in modes 1 and 2, and in mode 0 at stretch 48
// (combined factor 6, the largest one hop carries) about six (the figures
// the header gives).
TEST (PositionKeeping, AHopHandsOutAtMostSixFramesOfOutput)
{
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const float rate : { 44100.0f, 96000.0f })
        {
            int most = 0;
            for (const float pitch : { 0.125f, 1.0f })
                for (const float stretch : { 0.25f, 16.0f, 48.0f })
                {
                    CMorvatineProV3If* raw = nullptr;
                    ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, 512, 1, rate, mode, 0.01f), kNoError);
                    stretchfollow::EnginePtr e (raw);
                    float s = stretch;
                    ASSERT_EQ (e->SetFactorsAdjustStretch (&s, pitch, false), 0);
                    std::vector<float> in (static_cast<size_t> (e->GetMaxInputFramesNeeded()) + 1);
                    std::vector<float> out (512);
                    float* ip = in.data();
                    float* op = out.data();
                    int64_t fed = 0;
                    for (int b = 0; b < 200; ++b)
                    {
                        const int need = e->GetInputFramesNeeded();
                        for (int i = 0; i < need; ++i)
                            in[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (0.06 * static_cast<double> (fed + i)));
                        ASSERT_EQ (e->ProcessBlock (&ip, need, &op), 0);
                        fed += need;
                        most = std::max (most, e->GetBufferedOutputFrames());
                    }
                }
            const double frames = mode == kModePro ? 6.0 : 2.0;
            EXPECT_LE (most, frames * stretchfollow::FrameOf (rate)) << "mode " << mode << " at " << rate << " Hz";
            EXPECT_GT (most, 0.97 * frames * stretchfollow::FrameOf (rate)) << "mode " << mode << " at " << rate << " Hz";
        }
}

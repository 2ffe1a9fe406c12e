// The whole tables behind the fast position-keeping tests (label long): a
// steady sine and a harmonic tone at every combined factor from 1.5 to 16 the
// setters take, in modes 0 to 2, at 44.1 and 96 kHz, mono and stereo; and the
// position targets over call sequences at 22.05, 48 and 192 kHz, blocks of
// 64, 441, 1000, 1024 and random sizes, changes every 1, 2, 5 and 7 blocks,
// pitch fixed or moving, a minimum factor of 0.07, stereo, freezes of either
// kind and empty blocks, plus random sequences of all of it.

#include "../PositionKeepingRig.h"
#include "../SteadyToneRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// What a sequence may reach, in H: (a) settled, for stretches held up to
// kLargestSettling and above that (not near the minimum factor), and (b)
// beyond what the output buffered at the last change explains.
struct Bounds
{
    double settled;
    double settledLarge;
    double beyond;
};
// Beyond what all the output delivered and buffered explains, each frame
// counted at the stretch it was delivered at against the one it was made
// at, across every change: in every mode within (b)'s 10 H, the pro mode's
// larger figure above being output one hop handed out that played over
// several changes.
constexpr double kBeyondOverAll = 10.0;
constexpr double kSettledPositionH = 4.0;

const std::vector<float> kStretches = { 0.15f, 0.33f, 0.6f, 1.0f, 1.9f, 3.3f, 6.0f, 12.0f, 16.0f };
// Above this the input a stretch takes is slow: an error a change leaves
// (output made at a small stretch and counted at the large one) is taken
// off at up to half that rate, and 60 blocks are not always enough.
constexpr float kLargestSettling = 4.0f;

std::string Check (const positionkeeping::Sequence& s, const positionkeeping::Result& r, const Bounds& b)
{
    if (! r.ran)
        return r.Describe();
    const double settled = r.finalStretch > kLargestSettling ? b.settledLarge : b.settled;
    // The position counts the engine's latency at the new factors only as
    // the output made after the change plays: with blocks of 64 to 100
    // frames and a moving pitch it settled up to 3.8 H off in mode 1.
    const double settledPosition = std::max (settled, kSettledPositionH);
    const bool settles = positionkeeping::Settles (s, r);
    if ((settles && (r.settledTakenH > settled || r.settledPositionH > settledPosition)) || r.worstTakenH > b.beyond
        || r.worstPositionH > b.beyond || r.worstTakenOverAllH > kBeyondOverAll || r.worstPositionOverAllH > kBeyondOverAll)
        return "mode " + std::to_string (s.mode) + ", " + std::to_string (static_cast<int> (s.rate)) + " Hz, block "
               + std::to_string (s.block) + ", every " + std::to_string (s.every) + ", seed " + std::to_string (s.seed) + ": "
               + r.Describe();
    return {};
}
} // namespace

TEST (SteadyTonesLong, KeepTheirLevelAndPhasesAtEveryCombinedFactorUpTo16)
{
    const FactorPair factors[] = { { 1.5f, 1.0f }, { 2.0f, 1.0f }, { 3.0f, 1.0f }, { 4.0f, 1.0f },  { 5.0f, 1.0f },
                                   { 6.0f, 1.0f }, { 7.0f, 1.0f }, { 8.0f, 1.0f }, { 10.0f, 1.0f }, { 12.0f, 1.0f },
                                   { 14.0f, 1.0f }, { 16.0f, 1.0f }, { 4.0f, 2.0f }, { 6.0f, 2.0f }, { 8.0f, 2.0f },
                                   { 3.0f, 4.0f }, { 4.0f, 4.0f }, { 2.0f, 8.0f }, { 1.0f, 16.0f }, { 16.0f, 0.5f },
                                   { 0.5f, 1.0f }, { 0.25f, 1.0f } };
    int failed = 0;
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const float rate : { 44100.0f, 96000.0f })
            for (const int channels : { 1, 2 })
                for (const auto& f : factors)
                    for (const bool harmonic : { false, true })
                    {
                        const steadytone::Tone t { mode, rate, channels, f.stretch, f.pitch, harmonic, 3.0 };
                        const steadytone::Kept k = steadytone::Measure (t);
                        // Kept: the mobile mode's windows turn from squared to
                        // cubed Hamming at a factor of 1.5, and at 1.5 itself
                        // the overlap of the cubed windows ripples the level
                        // by up to 1.64 dB, as it always has.
                        const double lowest = mode == kModeMobile && f.stretch * f.pitch == 1.5f ? -1.7 : -1.0;
                        if (! k.ran || k.lowestDb < lowest || k.coherence < 0.98)
                        {
                            ++failed;
                            ADD_FAILURE() << steadytone::Describe (t) << ": lowest " << k.lowestDb << " dB (" << k.quietWindows << " of "
                                          << k.windows << " windows under -1 dB), coherence " << k.coherence;
                        }
                    }
    EXPECT_EQ (failed, 0);
}

TEST (PositionKeepingLong, TableOfCallSequences)
{
    // A pro-mode hop hands out output for many blocks and no other hop runs
    // while it plays: after a change to a far smaller stretch the difference
    // that output explains builds, and a further change before hops take it
    // up leaves it beyond the last change (seed 201: a hop at 6 handing out
    // 12,206 frames at 192 kHz, then 0.15, 0.15 and 1 while it plays).
    // Counted strictly (|difference - explained|, which no longer lets a
    // difference of the other sign pass): 26.7, 9.4 and 11.2 H taken, 16.3,
    // 12.5 and 8.1 H position (seed 104 in mode 0, 48 kHz: a correction that
    // crossed zero lengthened a hop at 16 just before a change to 0.15; seed
    // 100 in mode 1 at a stretch held at 0.15 after changes every block).
    const Bounds bounds[] = { { 3.0, 8.0, 27.0 }, { 3.0, 8.0, 13.0 }, { 3.0, 8.0, 12.0 } };
    int failed = 0;
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
    {
        uint32_t seed = 1;
        for (const float rate : { 22050.0f, 48000.0f, 192000.0f })
            for (const int block : { 64, 441, 1000, 1024, 0 })
                for (const int every : { 1, 2, 5, 7 })
                    for (int variant = 0; variant < 4; ++variant)
                    {
                        positionkeeping::Sequence s;
                        s.mode = mode;
                        s.rate = rate;
                        s.block = block;
                        s.every = every;
                        s.minFactor = 0.07f;
                        s.stretches = kStretches;
                        s.channels = variant == 3 ? 2 : 1;
                        s.movingPitch = variant == 1 || variant == 3;
                        s.freeze = variant == 2 ? 1 + static_cast<int> (seed % 2) : 0;
                        s.emptyBlocks = variant >= 2;
                        s.changes = 40;
                        s.seed = seed++;
                        const std::string bad = Check (s, positionkeeping::Run (s), bounds[mode]);
                        if (! bad.empty())
                        {
                            ++failed;
                            ADD_FAILURE() << bad;
                        }
                    }
    }
    EXPECT_EQ (failed, 0);
}

// Freezes with the input running on at small stretches, the pitch moving at
// every change, minimum factors 0.07 and 0.2, empty blocks. The position
// keeps what a frozen sound's run-on leaves in the core's position: it
// settles further off than elsewhere.
TEST (PositionKeepingLong, FreezesRunningOnAtSmallStretches)
{
    struct Limits
    {
        double settledTaken;
        double settledPosition;
        double beyondTaken;
        double beyondPosition;
    };
    // Worst of the table in modes 0, 1 and 2: settled 4.9, 4.4 and 5.7 H
    // taken; beyond the output buffered at the last change 9.8, 9.8 and
    // 10.8 H taken, 17.3, 19.7 and 10.6 H position. The last row per mode
    // (192 kHz, blocks of 64, a change every 5) settles furthest off: 15.6,
    // 18.4 and 2.7 H position.
    const Limits limits[] = { { 5.0, 16.0, 10.0, 17.5 }, { 4.5, 19.0, 10.0, 20.0 }, { 6.0, 6.0, 11.0, 11.0 } };
    int failed = 0;
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
    {
        uint32_t seed = 5000;
        for (const float minFactor : { 0.07f, 0.2f })
            for (const float rate : { 22050.0f, 48000.0f, 192000.0f, 0.0f })
                for (const int block : { 64, 441, 1000, 0 })
                    for (const int every : { 1, 2, 5, 7 })
                    {
                        const bool last = rate == 0.0f;
                        if (last && (minFactor != 0.07f || block != 64 || every != 5))
                            continue;
                        positionkeeping::Sequence s;
                        s.mode = mode;
                        s.rate = last ? 192000.0f : rate;
                        s.block = block;
                        s.every = every;
                        s.minFactor = minFactor;
                        s.stretches = { 0.15f, 0.2f, 0.33f, 1.9f };
                        s.movingPitch = true;
                        s.freeze = 2;
                        s.emptyBlocks = true;
                        s.changes = 40;
                        s.seed = last ? 175 : seed++;
                        const positionkeeping::Result r = positionkeeping::Run (s);
                        const Limits& l = limits[mode];
                        const bool settles = positionkeeping::Settles (s, r);
                        const double figures[] = { settles ? r.settledTakenH : 0.0, settles ? r.settledPositionH : 0.0, r.worstTakenH, r.worstPositionH };
                        if (! r.ran || figures[0] > l.settledTaken || figures[1] > l.settledPosition || figures[2] > l.beyondTaken
                            || figures[3] > l.beyondPosition)
                        {
                            ++failed;
                            ADD_FAILURE() << "mode " << mode << ", " << rate << " Hz, block " << block << ", every " << every << ", minimum "
                                          << minFactor << ", seed " << s.seed << ": " << r.Describe();
                        }
                    }
    }
    EXPECT_EQ (failed, 0);
}

// The rows of a wider grid (1,440 sequences: minimum factors 0.07 and 0.2,
// the freezes above among the others) that went furthest beyond the
// output buffered at the last change, counted strictly.
TEST (PositionKeepingLong, WorstRowsOfAWiderGrid)
{
    const struct Row
    {
        MorvatineMode_t mode;
        float rate;
        int block;
        int every;
        bool runOnFreezes;
        uint32_t seed;
        double beyondTaken;
        double beyondPosition;
    } rows[] = { // Measured 19.8 / 19.7, 17.0 / 6.6 and 12.7 / 3.5 H taken / position.
                 { kModePro, 48000.0f, 0, 1, false, 144, 20.0, 20.0 },
                 { kModeEfficient, 48000.0f, 0, 1, true, 145, 17.5, 17.5 },
                 { kModeMobile, 48000.0f, 64, 5, false, 92, 13.0, 13.0 } };
    for (const Row& row : rows)
    {
        positionkeeping::Sequence s;
        s.mode = row.mode;
        s.rate = row.rate;
        s.block = row.block;
        s.every = row.every;
        s.minFactor = 0.07f;
        s.stretches = row.runOnFreezes ? std::vector<float> { 0.15f, 0.2f, 0.33f, 1.9f } : kStretches;
        s.channels = row.mode == kModePro ? 2 : 1;
        s.movingPitch = true;
        s.freeze = row.runOnFreezes ? 2 : 0;
        s.emptyBlocks = row.runOnFreezes || row.mode == kModePro;
        s.changes = 40;
        s.seed = row.seed;
        const positionkeeping::Result r = positionkeeping::Run (s);
        ASSERT_TRUE (r.ran) << r.Describe();
        EXPECT_LE (r.worstTakenH, row.beyondTaken) << r.Describe();
        EXPECT_LE (r.worstPositionH, row.beyondPosition) << r.Describe();
    }
}

TEST (PositionKeepingLong, RandomCallSequences)
{
    // The same in mode 0 at a low pitch: seed 1033, a hop at 12 x 0.5 at
    // 192 kHz handing out 24,293 frames, played over three changes: counted
    // strictly 31.4 H taken, 21.5 H position (10.3 and 10.2 H taken in
    // modes 1 and 2).
    const Bounds bounds[] = { { 3.0, 8.0, 32.0 }, { 3.0, 8.0, 11.0 }, { 3.0, 8.0, 11.0 } };
    const float rates[] = { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f };
    std::mt19937 rng (2027);
    auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
    int failed = 0;
    for (int i = 0; i < 300; ++i)
    {
        positionkeeping::Sequence s;
        s.mode = pick (3);
        s.rate = rates[pick (5)];
        s.channels = 1 + pick (2);
        s.block = pick (3) == 0 ? 0 : 1 + pick (1024);
        s.every = 1 + pick (7);
        s.minFactor = pick (2) == 0 ? 0.07f : 0.1f;
        s.stretches = kStretches;
        s.movingPitch = pick (2) == 0;
        s.pitch = s.movingPitch ? 1.0f : std::vector<float> { 0.5f, 1.0f, 1.5f, 2.0f }[static_cast<size_t> (pick (4))];
        s.freeze = pick (3);
        s.emptyBlocks = pick (2) == 0;
        s.changes = 30;
        s.seed = static_cast<uint32_t> (1000 + i);
        const std::string bad = Check (s, positionkeeping::Run (s), bounds[s.mode]);
        if (! bad.empty())
        {
            ++failed;
            ADD_FAILURE() << bad;
        }
    }
    EXPECT_EQ (failed, 0);
}

// The whole tables behind the fast stretch-following tests (label long):
// every pair of stretches changed every block and every 3 blocks in modes 0
// to 2 at 44.1 and 96 kHz, random stretches every block for 2,000 changes,
// and 2,400 changes of one pair, which must not drift further than 600 do.

#include "../StretchFollowRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace stretchfollow;

std::string Check (const FollowRun& run, const Figures& f, double worstH)
{
    const double h = UnitH (run.rate);
    if (! f.created || ! f.completed || f.refusedBlocks != 0 || f.needAtMax || f.worstTaken > worstH * h || f.worstPosition > worstH * h
        || f.settledTaken > 3.0 * h || f.settledPosition > 3.0 * h)
        return f.Describe (run.rate);
    return {};
}
} // namespace

TEST (StretchFollowLong, EveryPairOfStretches)
{
    const float stretches[] = { 0.25f, 0.5f, 0.8f, 1.3f, 2.7f, 4.0f, 8.0f };
    int failed = 0;
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (const float rate : { 44100.0f, 96000.0f })
            for (const int every : { 1, 3 })
                for (int i = 0; i < 7; ++i)
                    for (int j = i + 1; j < 7; ++j)
                    {
                        FollowRun run;
                        run.mode = mode;
                        run.rate = rate;
                        run.stretchAt = Alternate (stretches[i], stretches[j]);
                        run.changes = 600;
                        run.blocksPerChange = every;
                        const Figures f = Measure (run);
                        const std::string bad = Check (run, f, 10.0);
                        if (! bad.empty())
                        {
                            ++failed;
                            ADD_FAILURE() << ModeRate (mode, rate) << ", " << stretches[i] << " <-> " << stretches[j] << " every "
                                          << every << " blocks: " << bad;
                        }
                    }
    EXPECT_EQ (failed, 0);
}

TEST (StretchFollowLong, RandomStretchesFor2000Changes)
{
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (uint32_t seed = 1; seed <= 3; ++seed)
        {
            auto values = std::make_shared<std::vector<float>>();
            std::mt19937 rng (seed);
            std::uniform_real_distribution<double> logs (std::log (0.1), std::log (16.0));
            for (int i = 0; i < 2001; ++i)
                values->push_back (static_cast<float> (std::exp (logs (rng))));
            FollowRun run;
            run.mode = mode;
            run.rate = 48000.0f;
            run.stretchAt = [values] (int i) { return (*values)[static_cast<size_t> (i + 1)]; };
            run.changes = 2000;
            // A change from a large stretch to a far smaller one right after
            // a pro-mode hop counts that hop's output at the new stretch, and
            // a subdivided group after a small stretch's hops may run long
            // enough to cover the next blocks: seed 3 reaches 18.4 H in all.
            // Beyond what the output buffered at the last change explains,
            // counted strictly (|difference - explained|, where a difference
            // of the other sign no longer passes): 27.6, 23.5 and 22.0 H
            // taken in mode 0 (seeds 1 to 3), 17.8 H position; the other
            // modes within 10 H.
            const Figures f = Measure (run);
            const std::string bad = Check (run, f, mode == kModePro ? 19.0 : 10.0);
            EXPECT_TRUE (bad.empty()) << ModeRate (mode, run.rate) << ", seed " << seed << ": " << bad;
            const double beyond = (mode == kModePro ? 28.0 : 10.0) * UnitH (run.rate);
            EXPECT_LE (std::max (f.worstBeyondTaken, f.worstBeyondPosition), beyond)
                << ModeRate (mode, run.rate) << ", seed " << seed << ": " << f.Describe (run.rate);
        }
}

// The mobile mode's 0.8 <-> 2.7 and 1.3 <-> 8 every block (the second grew
// by about 24 frames a change while its coarse hops at 1.3 were lengthened
// to work the error off).
TEST (StretchFollowLong, A2400ChangeRunDoesNotGrow)
{
    struct Row
    {
        float rate;
        float a;
        float b;
    };
    const Row rows[] = { { 44100.0f, 0.8f, 2.7f }, { 44100.0f, 1.3f, 8.0f }, { 96000.0f, 1.3f, 8.0f } };
    for (const Row& row : rows)
    {
        Figures figures[2];
        const int lengths[2] = { 600, 2400 };
        for (int k = 0; k < 2; ++k)
        {
            FollowRun run;
            run.mode = kModeMobile;
            run.rate = row.rate;
            run.stretchAt = Alternate (row.a, row.b);
            run.changes = lengths[k];
            figures[k] = Measure (run);
            const std::string bad = Check (run, figures[k], 10.0);
            EXPECT_TRUE (bad.empty()) << row.a << " <-> " << row.b << " at " << row.rate << " Hz, " << lengths[k] << " changes: " << bad;
        }
        const std::string what = std::to_string (row.a) + " <-> " + std::to_string (row.b) + " at " + std::to_string (row.rate);
        EXPECT_LE (figures[1].worstTaken, figures[0].worstTaken + 0.5 * UnitH (row.rate)) << what;
        EXPECT_LE (figures[1].worstPosition, figures[0].worstPosition + 0.5 * UnitH (row.rate)) << what;
    }
}

/*
 * Checks the pitch-mark analysis by feeding it synthetic signals and comparing the marks it writes
 * with positions worked out from those signals. A rig creates a mark list first and then an
 * analysis that is handed a pointer to it, so results are read from the list while Analyse itself
 * returns just a status. Input goes in block by block, and FinishInput has to follow when marks
 * are wanted up to the input's end. Later tests pass the same list on to a synthesis and judge the
 * sound it makes. Creation is also tested with refused arguments and forced allocation failures.
 */
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"

#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The Create functions hand back objects that are released with plain delete. unique_ptr skips the
// deleter for a null pointer, so a creation that failed and left null needs no special case.
template <typename T>
struct Deleter
{
    void operator() (T* p) const { delete p; }
};
using MarksPtr = std::unique_ptr<CPitchMarks, Deleter<CPitchMarks>>;
using AnalysisPtr = std::unique_ptr<CPSOLAAnalysis, Deleter<CPSOLAAnalysis>>;

// The member order matters: members are destroyed in reverse, so the analysis goes before the mark
// list it was given a raw pointer to.
struct Rig
{
    MarksPtr marks;
    AnalysisPtr analysis;

    // A constructor cannot use ASSERT_*, which returns from the enclosing function, so a failed
    // step is recorded and the code runs on. Tests that want to stop there check `analysis` for
    // null themselves. A length of 0 selects the default buffer.
    Rig (float rate, int block, bool tracker, int channels = 1, int length = 0)
    {
        CPitchMarks* m = nullptr;
        EXPECT_EQ (CreatePitchMarks (&m), kNoError);
        marks.reset (m);
        EXPECT_EQ (marks->Reserve (2048), kNoError);
        CPSOLAAnalysis* a = nullptr;
        EXPECT_EQ (CreatePSOLAAnalysis (&a, marks.get(), rate, block, channels, tracker, 1, length), kNoError);
        analysis.reset (a);
    }

    // Feeds x in blocks of `chunk` frames (every channel the same signal).
    void Feed (const std::vector<float>& x, int chunk, int channels = 1)
    {
        for (size_t at = 0; at < x.size(); at += static_cast<size_t> (chunk))
        {
            // The last block may be short: 5001 frames in chunks of 512 make nine full blocks
            // (4608 frames) and one of 393.
            const int n = static_cast<int> (std::min (static_cast<size_t> (chunk), x.size() - at));
            // All channel pointers share one buffer. The cast is there because Analyse takes
            // non-const pointers; several tests pass a const vector, so this relies on Analyse not
            // writing to its input.
            std::vector<float*> in (static_cast<size_t> (channels), const_cast<float*> (x.data() + at));
            // A failure here leaves Feed but not the calling test, which goes on with the marks
            // made so far.
            ASSERT_EQ (analysis->Analyse (in.data(), n), 0);
        }
    }

    // Returns a copy, so a result taken before Reset can still be compared with the marks made
    // after it.
    std::vector<int> Positions() const
    {
        std::vector<int> p;
        for (int i = 0; i < marks->GetCount(); ++i)
            p.push_back (marks->GetPosition (i));
        return p;
    }
};
} // namespace

TEST (PSOLAAnalysisTest, SizesFollowRateBlockAndTracker)
{
    struct Case
    {
        float rate;
        int block;
        bool tracker;
        int step, frame, minPeriod, length;
    };
    // In the rows with a non-zero block the smallest period is a quarter of the frame without the
    // tracker (512 -> 128) and a sixteenth with it (1024 -> 64). The block 0 row has it equal to
    // the frame, 768, although its tracker is on.
    for (const Case& c : { Case { 44100.0f, 512, false, 512, 512, 128, 32768 },
                           Case { 96000.0f, 512, true, 1024, 1024, 64, 65536 },
                           Case { 22050.0f, 256, true, 256, 256, 16, 16384 },
                           Case { 44100.0f, 0, true, 768, 768, 768, 32768 },
                           Case { 48000.0f, -1, false, 512, 512, 128, 32768 },
                           Case { 192000.0f, -1, false, 2048, 2048, 512, 131072 } })
    {
        Rig rig (c.rate, c.block, c.tracker);
        ASSERT_NE (rig.analysis, nullptr);
        EXPECT_EQ (rig.analysis->GetStep(), c.step) << c.rate << " " << c.block;
        EXPECT_EQ (rig.analysis->GetFrameLength(), c.frame) << c.rate << " " << c.block;
        EXPECT_EQ (rig.analysis->GetMinPeriod(), c.minPeriod) << c.rate << " " << c.block;
        EXPECT_EQ (rig.analysis->GetBufferLength(), c.length) << c.rate << " " << c.block;
        // Nothing has been fed yet, so the whole buffer is free, and the list already holds its
        // opening mark at frame 0.
        EXPECT_EQ (rig.analysis->GetLatency(), c.length);
        EXPECT_EQ (rig.Positions(), std::vector<int> { 0 });
    }
}

TEST (PSOLAAnalysisTest, SilencePlacesMarksHalfAFrameApartWithNoEnergy)
{
    Rig rig (44100.0f, 512, false, 2);
    rig.Feed (std::vector<float> (8192, 0.0f), 512, 2);
    const auto p = rig.Positions();
    // 8192 / 256 gives 32 spacings at most. The bound is lower because FinishInput is not called,
    // so the newest input may not have marks yet.
    ASSERT_GT (p.size(), 20u);
    for (size_t i = 1; i < p.size(); ++i)
    {
        ASSERT_EQ (p[i] - p[i - 1], 256) << i;
        EXPECT_EQ (rig.marks->GetEnergy (static_cast<int> (i)), 0.0f);
        EXPECT_EQ (rig.marks->GetTransientStrength (static_cast<int> (i)), 0.0f);
        EXPECT_EQ (rig.marks->GetVoicing (static_cast<int> (i)), 0.0f); // peak below 0.02
    }
}

TEST (PSOLAAnalysisTest, MarksOfAPeriodicToneLieWholePeriodsApart)
{
    // The tone is set to 44100 / 200 = 220.5 Hz so that its period is a whole number of frames and
    // the distances can be checked with integer arithmetic.
    const int period = 200;
    const auto x = testsignals::HarmonicTone (44100, 44100.0 / period, 44100.0, 6, 0.3);
    for (int block : { 0, -1 })
    {
        Rig rig (44100.0f, block, false);
        rig.Feed (x, 441);
        const auto p = rig.Positions();
        ASSERT_GT (p.size(), 40u) << block;
        // Past the first few marks the correlation has locked on.
        for (size_t i = 6; i < p.size(); ++i)
        {
            const int d = p[i] - p[i - 1];
            // The remainder test below would accept a tiny distance such as 1, so distances under
            // one period have to be ruled out first.
            ASSERT_GE (d, period - 2) << block << " " << i;
            // Distances may span several periods and miss by 2 frames either way: 401 leaves 1 and
            // 399 leaves 199, which both pass, while 300 leaves 100 and fails.
            const int off = d % period;
            ASSERT_TRUE (off <= 2 || off >= period - 2) << block << " " << i << " " << d;
            // A tolerance of 0 makes this an exact comparison with 12.
            EXPECT_NEAR (rig.marks->GetVoicing (static_cast<int> (i)), 12.0f, 0.0f);
            // The expected energy is the mean square of six sines with amplitudes 0.3 / k, that is
            // 0.045 * 1.491, or about 0.067.
            EXPECT_NEAR (rig.marks->GetEnergy (static_cast<int> (i)), 0.3 * 0.3 * (1 + 0.25 + 1.0 / 9 + 1.0 / 16 + 1.0 / 25 + 1.0 / 36) / 2, 0.02);
        }
    }
}

TEST (PSOLAAnalysisTest, AnOnsetMakesOneTransientAndSilencesTheNextTwoMarks)
{
    Rig rig (44100.0f, -1, false);
    std::vector<float> x (20000, 0.0f);
    for (size_t i = 6000; i < x.size(); ++i)
        x[i] = 0.8f * std::sin (0.07f * static_cast<float> (i));
    rig.Feed (x, 512);
    int onset = -1;
    for (int i = 0; i < rig.marks->GetCount(); ++i)
        if (rig.marks->GetTransientStrength (i) > 0.7f)
        {
            // onset is still -1 when the first strong mark is met, so this fails as soon as
            // another one follows.
            ASSERT_EQ (onset, -1) << "a second transient at mark " << i;
            onset = i;
        }
    // Greater than 0 rather than -1, because the mark before the onset is read below and has to
    // exist.
    ASSERT_GT (onset, 0);
    // The sine starts at frame 6000. With the previous mark at or before that frame and this one
    // at or after it, the transient sits on the first mark that follows the start.
    EXPECT_GE (rig.marks->GetPosition (onset), 6000);
    EXPECT_LE (rig.marks->GetPosition (onset - 1), 6000);
    ASSERT_LT (onset + 2, rig.marks->GetCount());
    EXPECT_EQ (rig.marks->GetTransientStrength (onset + 1), 0.0f);
    EXPECT_EQ (rig.marks->GetTransientStrength (onset + 2), 0.0f);
}

TEST (PSOLAAnalysisTest, FinishInputEndsTheListAtTheInputEndAndResetStartsOver)
{
    const auto x = testsignals::HarmonicTone (5001, 220.0, 44100.0, 3, 0.3);
    // The default buffer, one just long enough for two steps plus a block
    // (shorter than the padding the flush would like), and the tracker on
    // (it stops at the input's end while the padding is analysed).
    struct Case
    {
        bool tracker;
        int length;
    };
    // 1536 is two steps of 512 plus one input block of 512.
    for (const Case c : { Case { false, 0 }, Case { false, 1536 }, Case { true, 0 } })
    {
        const int length = c.length;
        Rig rig (44100.0f, 512, c.tracker, 1, length);
        ASSERT_NE (rig.analysis, nullptr);
        rig.Feed (x, 512);
        ASSERT_EQ (rig.analysis->FinishInput(), 0);
        const auto p = rig.Positions();
        ASSERT_GE (p.size(), 2u) << length;
        // The closing mark lies at the input length, one past the last sample index, 5000.
        EXPECT_EQ (p.back(), 5001) << length;
        // Strictly rising positions show that the flush adds no second mark at the end and none
        // behind an earlier one.
        for (size_t i = 1; i < p.size(); ++i)
            EXPECT_LT (p[i - 1], p[i]) << length << " " << i;

        ASSERT_EQ (rig.analysis->Reset(), 0);
        EXPECT_EQ (rig.Positions(), std::vector<int> { 0 });
        EXPECT_EQ (rig.analysis->GetLatency(), rig.analysis->GetBufferLength());
        // After the reset the same input gives the same marks.
        rig.Feed (x, 512);
        ASSERT_EQ (rig.analysis->FinishInput(), 0);
        // Equality over the whole list shows that Reset clears the history inside the analysis as
        // well as the marks.
        EXPECT_EQ (rig.Positions(), p) << length;
    }
}

// The largest magnitude and its first index; an empty range answers index 0
// and the search's start value.
TEST (PSOLAAnalysisTest, FindAbsMaxIndexTakesTheFirstLargestMagnitude)
{
    struct Case
    {
        std::vector<float> x;
        int index;
        float value;
    };
    // The value for the empty range is the lowest finite float. A magnitude of 0 already beats it,
    // which is why two zeros answer 0 and not the start value.
    const Case cases[] = {
        { { 0.5f, -2.0f, 1.0f }, 1, 2.0f },
        { { 3.0f, -3.0f, 3.0f }, 0, 3.0f },
        { { 0.0f, 0.0f }, 0, 0.0f },
        { {}, 0, -3.402823466e38f },
    };
    for (const Case& c : cases)
    {
        // 7 matches none of the expected values, so a call that leaves the output unwritten is
        // noticed. For the empty case the count is 0 and the data pointer may be null.
        float value = 7.0f;
        EXPECT_EQ (FindAbsMaxIndex (c.x.data(), &value, static_cast<int> (c.x.size())), c.index);
        EXPECT_EQ (value, c.value);
    }
}

TEST (PSOLAAnalysisTest, RefusesBadArgumentsAndOverlongBlocks)
{
    CPitchMarks* m = nullptr;
    ASSERT_EQ (CreatePitchMarks (&m), kNoError);
    MarksPtr marks (m);
    // A non-null placeholder that is not dereferenced: it shows that a refused creation overwrites
    // the caller's pointer with null.
    CPSOLAAnalysis* a = reinterpret_cast<CPSOLAAnalysis*> (&m);
    EXPECT_EQ (CreatePSOLAAnalysis (&a, nullptr, 44100.0f, 512, 1, false, 1, 0), kInvalidArgumentError);
    EXPECT_EQ (a, nullptr);
    EXPECT_EQ (CreatePSOLAAnalysis (&a, marks.get(), 512000.0f, 512, 1, false, 1, 0), kInvalidArgumentError);
    // NaN compares false with everything, so a plain "greater than the limit" test would let it
    // through.
    EXPECT_EQ (CreatePSOLAAnalysis (&a, marks.get(), std::nanf (""), 512, 1, false, 1, 0), kInvalidArgumentError);
    EXPECT_EQ (CreatePSOLAAnalysis (&a, marks.get(), 44100.0f, 512, 0, false, 1, 0), kInvalidArgumentError);
    EXPECT_EQ (CreatePSOLAAnalysis (&a, marks.get(), 44100.0f, 512, 1, false, 0, 0), kInvalidArgumentError);
    // A buffer shorter than two steps could never place a mark.
    EXPECT_EQ (CreatePSOLAAnalysis (&a, marks.get(), 44100.0f, 512, 1, false, 1, 1000), kInvalidArgumentError);

    Rig rig (44100.0f, 512, false);
    // The latency is the free room, so room + 1 is the smallest block that must be refused. The
    // refused call has to leave the room unchanged, meaning it took in no part of the block.
    const int room = rig.analysis->GetLatency();
    std::vector<float> x (static_cast<size_t> (room + 1), 0.1f);
    float* in = x.data();
    EXPECT_EQ (rig.analysis->Analyse (&in, room + 1), kInvalidArgumentError);
    EXPECT_EQ (rig.analysis->GetLatency(), room);
    EXPECT_EQ (rig.analysis->Analyse (nullptr, 5), kInvalidArgumentError);
    EXPECT_EQ (rig.analysis->Analyse (&in, -1), kInvalidArgumentError);
}

TEST (PSOLAAnalysisTest, FailedCreationLeaksNothing)
{
    CPitchMarks* m = nullptr;
    ASSERT_EQ (CreatePitchMarks (&m), kNoError);
    MarksPtr marks (m);
    // The list's storage is reserved before the hooks exist, so it is not part of the live blocks
    // counted below.
    ASSERT_EQ (marks->Reserve (2048), kNoError);
    for (bool tracker : { false, true })
    {
        ScopedAllocHooks hooks;
        CPSOLAAnalysis* a = nullptr;
        ASSERT_EQ (CreatePSOLAAnalysis (&a, marks.get(), 44100.0f, 512, 2, tracker, 1, 0), kNoError);
        delete a;
        // The successful run above counts the allocations for this tracker setting. The loop then
        // fails them one at a time, from the first to the n-th, and expects whatever was allocated
        // before the failure to be released.
        const long n = hooks.Allocations();
        for (long k = 1; k <= n; ++k)
        {
            hooks.Reset();
            hooks.FailAt (k);
            a = reinterpret_cast<CPSOLAAnalysis*> (&m);
            EXPECT_EQ (CreatePSOLAAnalysis (&a, marks.get(), 44100.0f, 512, 2, tracker, 1, 0), kMemAllocError) << tracker << " " << k;
            EXPECT_EQ (a, nullptr);
            EXPECT_EQ (hooks.LiveBlocks(), 0) << tracker << " " << k;
        }
    }
}

TEST (PSOLAAnalysisTest, TrackedMarksFollowTheFundamental)
{
    const double f0 = 220.0;
    const auto x = testsignals::HarmonicTone (44100, f0, 44100.0, 6, 0.3);
    Rig rig (44100.0f, 512, true);
    rig.Feed (x, 512);
    const auto p = rig.Positions();
    ASSERT_GT (p.size(), 100u);
    // Half a second in, the tracker has settled: the marks lie one period apart.
    const size_t from = p.size() / 2;
    // The distances add up to last minus first, so dividing by their number gives the mean. A mean
    // is used because the period, 44100 / 220 = 200.45 frames, is not whole while mark positions
    // are.
    const double mean = static_cast<double> (p.back() - p[from]) / static_cast<double> (p.size() - 1 - from);
    EXPECT_NEAR (mean, 44100.0 / f0, 1.0);
    for (size_t i = from; i < p.size(); ++i)
        EXPECT_GT (rig.marks->GetVoicing (static_cast<int> (i)), 0.0f) << i;
}

TEST (PSOLAAnalysisTest, ATightBufferNeverStallsTheTrackedMarks)
{
    // Two steps and one block: the tracker alone would wait for input the
    // buffer cannot take.
    const auto x = testsignals::HarmonicTone (88200, 110.0, 44100.0, 6, 0.3);
    Rig rig (44100.0f, 2048, true, 1, 2 * 2048 + 512);
    rig.Feed (x, 512);
    // The tone is 88200 frames long, so the newest mark must come within 8200 frames of its end.
    // Feed also asserts on each block, which catches a buffer that no longer frees room.
    EXPECT_GT (rig.marks->GetLastPosition(), 80000);
}

TEST (PSOLAAnalysisTest, AnalysedMarksDriveTheSynthesis)
{
    // Marks from the analysis, used by the synthesis as the owners do: unit
    // factors give the input back whatever the marks, and a pitch factor
    // moves the fundamental.
    const double rate = 44100.0;
    const double f0 = 200.0; // a period of 220.5 frames
    auto x = testsignals::HarmonicTone (30000, f0, rate, 6, 0.3);
    struct Case
    {
        float pitch;
    };
    for (const Case& c : { Case { 1.0f }, Case { 1.5f }, Case { 0.7f } })
    {
        Rig rig (static_cast<float> (rate), -1, false);
        rig.Feed (x, 512);
        ASSERT_EQ (rig.analysis->FinishInput(), 0);

        PSOLASynthForMorvatineProV3::CPSOLASynthesis* s = nullptr;
        ASSERT_EQ (CreatePSOLASynthesis (&s, rig.marks.get(), 512, 1, static_cast<float> (rate), 0), kNoError);
        // Declared after the rig, so the synthesis is destroyed before the mark list it was given.
        std::unique_ptr<PSOLASynthForMorvatineProV3::CPSOLASynthesis, Deleter<PSOLASynthForMorvatineProV3::CPSOLASynthesis>> synth (s);
        synth->SetPitch (c.pitch);
        std::vector<float> y;
        std::vector<float> block (512);
        int fed = 0;
        while (y.size() < 24576)
        {
            // The return value is the number of input frames the next block needs; a negative one
            // means the marks have run out.
            const int need = synth->SetBlockSize (512);
            ASSERT_GE (need, 0) << c.pitch;
            const int n = std::min (need, static_cast<int> (x.size()) - fed);
            float* in = x.data() + fed;
            float* out = block.data();
            fed += n;
            ASSERT_EQ (synth->Synthesize (&in, n, &out), 0) << c.pitch;
            y.insert (y.end(), block.begin(), block.end());
        }
        if (c.pitch == 1.0f)
        {
            // The output is compared with the input at the same index, so unit factors must add no
            // delay either.
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_NEAR (y[i], x[i], 1e-5f) << i;
        }
        else
        {
            // The first 4096 frames are skipped to leave out the start. The search range excludes
            // the unshifted 200 Hz: 240 to 360 Hz for a factor of 1.5, and 112 to 168 Hz for 0.7.
            const double found = testsignals::PeakFrequency (y.data() + 4096, 16384, rate, f0 * c.pitch * 0.8, f0 * c.pitch * 1.2);
            EXPECT_NEAR (testsignals::Cents (found, f0 * c.pitch), 0.0, 5.0) << c.pitch;
        }
    }
}

TEST (PSOLAAnalysisTest, FactorsChangedEveryBlockKeepTheOutputBounded)
{
    const double rate = 48000.0;
    auto x = testsignals::HarmonicTone (96000, 173.0, rate, 8, 0.4);
    uint32_t seed = 12345;
    // The multiplication wraps modulo 2^32 by design. The upper 24 bits divided by 2^24 give a
    // value from 0 up to but not including 1 that a float holds exactly. The fixed seed makes a
    // run repeatable, and the sequence carries on into the second tracker setting, which so gets
    // other factors.
    auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float> (seed >> 8) / 16777216.0f;
    };
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += 0.1f * (next() - 0.5f) + (i % 9000 == 0 ? 0.8f : 0.0f); // noise and clicks
    for (bool tracker : { false, true })
    {
        Rig rig (static_cast<float> (rate), 512, tracker, 2);
        rig.Feed (x, 512, 2);
        ASSERT_EQ (rig.analysis->FinishInput(), 0);
        PSOLASynthForMorvatineProV3::CPSOLASynthesis* s = nullptr;
        ASSERT_EQ (CreatePSOLASynthesis (&s, rig.marks.get(), 512, 2, static_cast<float> (rate), 0), kNoError);
        std::unique_ptr<PSOLASynthForMorvatineProV3::CPSOLASynthesis, Deleter<PSOLASynthForMorvatineProV3::CPSOLASynthesis>> synth (s);
        std::vector<float> left (512), right (512);
        int fed = 0;
        int blocks = 0;
        while (blocks < 400)
        {
            // Both factors range from 0.25 to 4.
            synth->SetStretch (0.25f + 3.75f * next());
            synth->SetPitch (0.25f + 3.75f * next());
            synth->SetPreserveFormants (next() < 0.3f);
            const int need = synth->SetBlockSize (512);
            // Running out of marks is a normal end here, since high stretch and pitch values are
            // mixed at random. The block count checked after the loop keeps a run that stops early
            // from passing.
            if (need < 0)
                break;
            const int n = std::min (need, static_cast<int> (x.size()) - fed);
            // Both channels read the same samples, which is why the outputs can be compared for
            // exact equality below.
            float* in[2] = { x.data() + fed, x.data() + fed };
            float* out[2] = { left.data(), right.data() };
            fed += n;
            if (synth->Synthesize (in, n, out) != 0)
                break;
            ++blocks;
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (left[static_cast<size_t> (i)])) << tracker << " " << blocks;
                ASSERT_LT (std::fabs (left[static_cast<size_t> (i)]), 4.0f) << tracker << " " << blocks << " " << i;
                ASSERT_EQ (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)]);
            }
        }
        EXPECT_GT (blocks, 50) << tracker;
    }
}

// A step mark lies one advance step after the newest analysis position, with
// all values 0: half the frame with a Pro core's block, 1024 frames at
// 44100 Hz with a block of its own; the latency is the free buffer.
TEST (PSOLAAnalysisTest, StepMarksAdvanceByTheStep)
{
    for (const auto& k : { std::pair<int, int> { -1, 256 }, std::pair<int, int> { 512, 1024 } })
    {
        Rig rig (44100.0f, k.first, false, 1, 8192);
        EXPECT_EQ (rig.analysis->GetLatency(), 8192);
        EXPECT_EQ (rig.analysis->AppendStepMark(), 0);
        EXPECT_EQ (rig.analysis->AppendStepMark(), 0);
        EXPECT_EQ (rig.Positions(), (std::vector<int> { 0, k.second, 2 * k.second })) << k.first;
        EXPECT_EQ (rig.marks->GetEnergy (2), 0.0f);
        EXPECT_EQ (rig.marks->GetVoicing (2), 0.0f);
        const std::vector<float> x (300, 0.1f);
        rig.Feed (x, 300);
        // The two step marks took no room in the buffer: it shrinks by just the 300 frames fed, to
        // 7892.
        EXPECT_EQ (rig.analysis->GetLatency(), 8192 - 300) << k.first;
    }
}

#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"

#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using PSOLASynthForMorvatineProV3::CPSOLASynthesis;

namespace
{
template <typename T>
struct Deleter
{
    void operator() (T* p) const { delete p; }
};

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

// A synthesis over marks every `period` frames from 0 to `frames`, fed exactly
// the input it asks for, block by block.
struct Rig
{
    std::unique_ptr<CPitchMarks, Deleter<CPitchMarks>> marks;
    std::unique_ptr<CPSOLASynthesis, Deleter<CPSOLASynthesis>> synth;
    int channels;

    Rig (int period, int frames, int channelsIn) : channels (channelsIn)
    {
        CPitchMarks* m = nullptr;
        EXPECT_EQ (CreatePitchMarks (&m), kNoError);
        marks.reset (m);
        EXPECT_EQ (marks->Reserve (2048), kNoError);
        for (int p = 0; p <= frames; p += period)
            marks->AppendMark (p, 12.0f, 0.1f, 0.0f, 0.0f);
        CPSOLASynthesis* s = nullptr;
        EXPECT_EQ (CreatePSOLASynthesis (&s, marks.get(), kBlock, channels, static_cast<float> (kRate), 0), kNoError);
        synth.reset (s);
    }

    // Runs until the marks run out or `outFrames` are made; returns the input
    // frames consumed. Channel c of the input is the signal times (c + 1).
    int Run (const std::vector<float>& x, int outFrames, std::vector<std::vector<float>>& y)
    {
        y.assign (static_cast<size_t> (channels), {});
        int fed = 0;
        std::vector<std::vector<float>> in (static_cast<size_t> (channels));
        std::vector<float> outBlock (static_cast<size_t> (kBlock * channels));
        while (static_cast<int> (y[0].size()) < outFrames)
        {
            const int need = synth->SetBlockSize (kBlock);
            if (need < 0)
                break;
            const int n = std::min (need, static_cast<int> (x.size()) - fed);
            std::vector<float*> inPtr, outPtr;
            for (int c = 0; c < channels; ++c)
            {
                in[static_cast<size_t> (c)].assign (x.begin() + fed, x.begin() + fed + n);
                for (float& v : in[static_cast<size_t> (c)])
                    v *= static_cast<float> (c + 1);
                inPtr.push_back (in[static_cast<size_t> (c)].data());
                outPtr.push_back (outBlock.data() + c * kBlock);
            }
            fed += n;
            if (synth->Synthesize (inPtr.data(), n, outPtr.data()) != 0)
                break;
            for (int c = 0; c < channels; ++c)
                y[static_cast<size_t> (c)].insert (y[static_cast<size_t> (c)].end(), outPtr[static_cast<size_t> (c)], outPtr[static_cast<size_t> (c)] + kBlock);
        }
        return fed;
    }
};
} // namespace

TEST (PSOLASynthesisTest, TablesAndPitchSettings)
{
    Rig rig (100, 1000, 1);
    const float* w = rig.synth->GetWindow();
    EXPECT_EQ (w[0], 0.0f);
    EXPECT_EQ (w[CPSOLASynthesis::kWindowLength - 1], 1.0f);
    EXPECT_NEAR (w[CPSOLASynthesis::kWindowLength / 2], std::pow (std::sin (M_PI / 4.0), 3.0), 1e-4);
    for (int i = 1; i < CPSOLASynthesis::kWindowLength; ++i)
        ASSERT_GE (w[i], w[i - 1]) << i;
    EXPECT_NEAR (rig.synth->GetSincTable()[0], 231.0f / 256.0f, 0.0f);
    EXPECT_NEAR (rig.synth->GetSincTable()[CPSOLASynthesis::kSincLength - 1], 0.0f, 1e-4f);

    struct Case
    {
        float pitch;
        int step;
        float aa, r;
    };
    for (const Case& c : { Case { 0.5f, 32768, 0.99f, 2.0f }, Case { 2.0f, 16384, 0.495f, 1.0f }, Case { 1.0f, 32768, 0.99f, 1.0f } })
    {
        EXPECT_EQ (rig.synth->SetPitch (c.pitch), c.step) << c.pitch;
        EXPECT_FLOAT_EQ (rig.synth->GetAntiAlias(), c.aa) << c.pitch;
        EXPECT_FLOAT_EQ (rig.synth->GetReadRatio(), c.r) << c.pitch;
    }
    // Refused factors fall back to a sane one instead of poisoning the grains.
    rig.synth->SetPitch (std::nanf (""));
    EXPECT_FLOAT_EQ (rig.synth->GetAntiAlias(), 0.99f);
    EXPECT_FLOAT_EQ (rig.synth->SetStretch (0.0f), 1.0f);
    // Any finite positive stretch is run as given.
    EXPECT_FLOAT_EQ (rig.synth->SetStretch (10000.0f), 1.0e-4f);
    // The resampling kernel's step shrinks as 1 / pitch and rounds to 0 past
    // 65536, where a resampled grain's taps would never move on: the
    // monophonic auto-block mode refuses those pitches.
    EXPECT_EQ (rig.synth->SetPitch (65536.0f), 1);
    EXPECT_EQ (rig.synth->SetPitch (65537.0f), 0);
    EXPECT_FLOAT_EQ (rig.synth->SetStretch (0.01f), 100.0f);
}

TEST (PSOLASynthesisTest, UnitFactorsGiveTheInputBackOnEveryChannel)
{
    const int frames = 20000;
    auto x = testsignals::HarmonicTone (frames, 441.3, kRate, 6, 0.3);
    for (int i = 0; i < frames; ++i)
        x[static_cast<size_t> (i)] += 0.05f * std::sin (0.0123f * static_cast<float> (i * i % 9973)); // not periodic
    Rig rig (97, frames, 2);
    // A block of 0 takes input in without delivering anything.
    std::vector<float> head (x.begin(), x.begin() + 300), head2 (head);
    for (float& v : head2)
        v *= 2.0f;
    float* headIn[2] = { head.data(), head2.data() };
    float sentinel = -9.0f;
    float* none[2] = { &sentinel, &sentinel };
    EXPECT_EQ (rig.synth->SetBlockSize (0), 0);
    ASSERT_EQ (rig.synth->Synthesize (headIn, 300, none), 0);
    EXPECT_EQ (sentinel, -9.0f);
    std::vector<std::vector<float>> y;
    rig.Run (std::vector<float> (x.begin() + 300, x.end()), 16000, y);
    ASSERT_GE (y[0].size(), 16000u);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < 16000; ++i)
            ASSERT_NEAR (y[static_cast<size_t> (c)][i], x[i] * static_cast<float> (c + 1), 1e-5f) << c << " " << i;
}

TEST (PSOLASynthesisTest, StretchRepeatsWholePeriodsOfAPeriodicSignal)
{
    // Marks one period apart: repeating or skipping whole periods continues
    // the waveform exactly, so the output equals the tone itself.
    const int period = 100;
    const int frames = 30000;
    const auto x = testsignals::HarmonicTone (frames, kRate / period, kRate, 8, 0.3);
    for (float stretch : { 2.0f, 0.5f, 1.37f })
    {
        Rig rig (period, frames, 1);
        rig.synth->SetStretch (stretch);
        std::vector<std::vector<float>> y;
        const int outFrames = stretch < 1.0f ? 12000 : 20000;
        const int fed = rig.Run (x, outFrames, y);
        ASSERT_GE (static_cast<int> (y[0].size()), outFrames) << stretch;
        // The first period fades in from silence.
        for (int i = 2 * period; i < outFrames; ++i)
            // The tone's periods differ from each other by its own float rounding.
            ASSERT_NEAR (y[0][static_cast<size_t> (i)], x[static_cast<size_t> (i)], 1e-4f) << stretch << " " << i;
        // The position reports the input frame the delivered output has reached.
        const double reached = static_cast<double> (y[0].size()) / static_cast<double> (stretch);
        EXPECT_NEAR (rig.synth->GetPosition(), reached, 0.01) << stretch;
        rig.synth->SetPosition (rig.synth->GetPosition());
        EXPECT_NEAR (rig.synth->GetPosition(), reached, 0.01) << stretch;
        // Input consumed follows 1/stretch, within a few periods of look-ahead.
        EXPECT_NEAR (fed, y[0].size() / stretch, 6 * period / std::min (1.0f, stretch)) << stretch;
        if (stretch == 2.0f)
        {
            EXPECT_EQ (rig.synth->GetRepeatCount(), 2);
        }
    }
}

TEST (PSOLASynthesisTest, PitchMovesTheFundamentalWithAndWithoutFormantResampling)
{
    const int period = 100;
    const double f0 = kRate / period;
    const int frames = 60000;
    const auto x = testsignals::HarmonicTone (frames, f0, kRate, 5, 0.3);
    struct Case
    {
        float pitch;
        bool preserveFormants;
    };
    for (const Case& c : { Case { 1.5f, false }, Case { 0.7f, false }, Case { 1.5f, true }, Case { 0.7f, true } })
    {
        Rig rig (period, frames, 1);
        rig.synth->SetPitch (c.pitch);
        rig.synth->SetPreserveFormants (c.preserveFormants);
        std::vector<std::vector<float>> y;
        rig.Run (x, 32768, y);
        ASSERT_GE (y[0].size(), 32768u);
        const float* tail = y[0].data() + 4096;
        const int n = 16384;
        const double target = f0 * c.pitch;
        const double found = testsignals::PeakFrequency (tail, n, kRate, target * 0.8, target * 1.2);
        // Grain spacing is rounded to whole frames: 100 / 1.5 -> 67, 100 / 0.7 -> 143.
        const double spacing = std::floor (period / c.pitch + 0.5);
        EXPECT_NEAR (testsignals::Cents (found, kRate / spacing), 0.0, 5.0) << c.pitch << " " << c.preserveFormants;
        const double peak = testsignals::PeakAbs (tail, n);
        EXPECT_LT (peak, 2.0) << c.pitch;
        EXPECT_GT (testsignals::Rms (tail, n), 0.05) << c.pitch;
    }
}

TEST (PSOLASynthesisTest, RunningOutOfMarksDeliversNothingAfterOneLastGrain)
{
    CPitchMarks* m = nullptr;
    ASSERT_EQ (CreatePitchMarks (&m), kNoError);
    std::unique_ptr<CPitchMarks, Deleter<CPitchMarks>> marks (m);
    CPSOLASynthesis* s = nullptr;
    ASSERT_EQ (CreatePSOLASynthesis (&s, marks.get(), 64, 1, 44100.0f, 0), kNoError);
    std::unique_ptr<CPSOLASynthesis, Deleter<CPSOLASynthesis>> synth (s);

    EXPECT_EQ (synth->GetInputFramesNeeded(), -1); // empty list
    for (int p : { 0, 50, 100 })
        marks->AppendMark (p, 12.0f, 0.0f, 0.0f, 0.0f);
    std::vector<float> x (400, 0.5f), y (64, -7.0f);
    float* in = x.data();
    float* out = y.data();
    // Marks 0, 1 and 2 make 100 frames ready: one block.
    EXPECT_EQ (synth->Synthesize (&in, 200, &out), 0);
    EXPECT_EQ (synth->GetLastMarkIndex(), 2);
    EXPECT_NEAR (y[60], 0.5f, 1e-6f);
    EXPECT_EQ (synth->GetInputFramesNeeded(), -1);
    // 36 ready: the newest mark, not yet repeated, makes one more grain.
    EXPECT_EQ (synth->Synthesize (&in, 0, &out), 0);
    EXPECT_EQ (synth->GetRepeatCount(), 2);
    // 22 ready and the newest mark used up: nothing out.
    std::fill (y.begin(), y.end(), -7.0f);
    EXPECT_EQ (synth->Synthesize (&in, 10, &out), -1);
    EXPECT_EQ (y[0], -7.0f);
    EXPECT_EQ (synth->Synthesize (&in, -1, &out), kInvalidArgumentError);
    EXPECT_EQ (synth->Synthesize (nullptr, 10, &out), kInvalidArgumentError);

    // The owner drops passed marks and shifts the indices with them.
    marks->AppendMark (150, 12.0f, 0.0f, 0.0f, 0.0f);
    marks->KeepNewest (2);
    EXPECT_EQ (synth->ShiftMarkIndices (-2), 0);
    EXPECT_EQ (synth->GetLastMarkIndex(), 0);
}

TEST (PSOLASynthesisTest, CreationRefusesBadArgumentsAndFailsCleanly)
{
    CPitchMarks* m = nullptr;
    ASSERT_EQ (CreatePitchMarks (&m), kNoError);
    std::unique_ptr<CPitchMarks, Deleter<CPitchMarks>> marks (m);
    CPSOLASynthesis* s = reinterpret_cast<CPSOLASynthesis*> (&m);
    EXPECT_EQ (CreatePSOLASynthesis (&s, nullptr, 64, 1, 44100.0f, 0), kInvalidArgumentError);
    EXPECT_EQ (s, nullptr);
    EXPECT_EQ (CreatePSOLASynthesis (&s, marks.get(), 64, 0, 44100.0f, 0), kInvalidArgumentError);
    EXPECT_EQ (CreatePSOLASynthesis (&s, marks.get(), 0, 1, 44100.0f, 0), kInvalidArgumentError);
    EXPECT_EQ (CreatePSOLASynthesis (&s, marks.get(), 64, 1, 0.0f, 0), kInvalidArgumentError);
    EXPECT_EQ (CreatePSOLASynthesis (&s, marks.get(), 64, 1, std::nanf (""), 0), kInvalidArgumentError);
    // A size base whose capacity would pass 2^27 frames.
    EXPECT_EQ (CreatePSOLASynthesis (&s, marks.get(), 64, 1, 4.6e7f, 0), kInvalidArgumentError);
    EXPECT_EQ (CreatePSOLASynthesis (nullptr, marks.get(), 64, 1, 44100.0f, 0), kInvalidArgumentError);

    ScopedAllocHooks hooks;
    ASSERT_EQ (CreatePSOLASynthesis (&s, marks.get(), 64, 2, 44100.0f, 0), kNoError);
    delete s;
    const long n = hooks.Allocations();
    ASSERT_GT (n, 4);
    for (long k = 1; k <= n; ++k)
    {
        hooks.Reset();
        hooks.FailAt (k);
        s = reinterpret_cast<CPSOLASynthesis*> (&m);
        EXPECT_EQ (CreatePSOLASynthesis (&s, marks.get(), 64, 2, 44100.0f, 0), kMemAllocError) << k;
        EXPECT_EQ (s, nullptr);
        EXPECT_EQ (hooks.LiveBlocks(), 0) << k;
    }
}

// The getters of the current mark read the mark nearest the position: its
// energy, its |pitch spread|, and its frame offset when voiced (-1 when not).
TEST (PSOLASynthesisTest, CurrentMarkGettersReadTheMarkNearestThePosition)
{
    CPitchMarks* m = nullptr;
    ASSERT_EQ (CreatePitchMarks (&m), kNoError);
    std::unique_ptr<CPitchMarks, Deleter<CPitchMarks>> marks (m);
    for (int i = 0; i <= 30; ++i)
        marks->AppendMarkWithOffset (100 * i, i % 2 == 0 ? 12.0f : 0.0f, static_cast<float> (i), 0.0f, -static_cast<float> (i), static_cast<float> (2 * i));
    CPSOLASynthesis* s = nullptr;
    ASSERT_EQ (CreatePSOLASynthesis (&s, marks.get(), kBlock, 1, static_cast<float> (kRate), 0), kNoError);
    std::unique_ptr<CPSOLASynthesis, Deleter<CPSOLASynthesis>> synth (s);
    const struct
    {
        double position;
        int mark;
        bool voiced;
    } cases[] = { { 1234.0, 12, true }, { 1330.0, 13, false }, { 1390.0, 14, true } };
    for (const auto& k : cases)
    {
        synth->SetPosition (k.position);
        EXPECT_FLOAT_EQ (synth->GetCurrentMarkEnergy(), static_cast<float> (k.mark)) << k.position;
        EXPECT_FLOAT_EQ (synth->GetCurrentPitchSpread(), static_cast<float> (k.mark)) << k.position;
        EXPECT_FLOAT_EQ (synth->GetCurrentMarkOffset(), k.voiced ? static_cast<float> (2 * k.mark) : -1.0f) << k.position;
    }
}

// A restart at an input frame moves to the mark nearest it and takes the
// input from there: at unit factors the output is the input from that mark
// on. A negative frame is taken as the position itself.
TEST (PSOLASynthesisTest, RestartAtResumesAtTheNearestMark)
{
    const int frames = 8000;
    auto x = testsignals::HarmonicTone (frames, 441.3, kRate, 6, 0.3);
    for (int i = 0; i < frames; ++i)
        x[static_cast<size_t> (i)] += 0.05f * std::sin (0.0123f * static_cast<float> (i * i % 9973));
    Rig rig (100, frames, 1);
    EXPECT_EQ (rig.synth->RestartAt (-5), -5);
    EXPECT_DOUBLE_EQ (rig.synth->GetPosition(), -5.0);
    EXPECT_EQ (rig.synth->RestartAt (1234), 1200);
    EXPECT_DOUBLE_EQ (rig.synth->GetPosition(), 1200.0);
    std::vector<std::vector<float>> y;
    rig.Run (std::vector<float> (x.begin() + 1200, x.end()), 4000, y);
    ASSERT_GE (y[0].size(), 4000u);
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_NEAR (y[0][i], x[1200 + i], 1e-5f) << i;
}

// Frozen, the position stands and the grains keep coming from one mark, at
// the level of the input; released (or given a new stretch), the position
// runs on a block per block.
TEST (PSOLASynthesisTest, FreezeHoldsThePositionUntilReleased)
{
    const int frames = 40000;
    const auto x = testsignals::HarmonicTone (frames, 441.0, kRate, 6, 0.3);
    Rig rig (100, frames, 1);
    std::vector<float> out (kBlock);
    int fed = 0;
    auto block = [&]
    {
        const int need = rig.synth->SetBlockSize (kBlock);
        EXPECT_GE (need, 0);
        const int n = std::max (0, std::min (need, frames - fed));
        float* in = const_cast<float*> (x.data()) + fed;
        float* o = out.data();
        fed += n;
        EXPECT_EQ (rig.synth->Synthesize (&in, n, &o), 0);
    };
    for (int b = 0; b < 10; ++b)
        block();
    rig.synth->SetFreeze (true);
    block();
    const double held = rig.synth->GetPosition();
    const int mark = rig.synth->GetLastMarkIndex();
    double level = 0.0;
    for (int b = 0; b < 10; ++b)
    {
        block();
        EXPECT_EQ (rig.synth->GetPosition(), held) << b;
        EXPECT_EQ (rig.synth->GetLastMarkIndex(), mark) << b;
        level += testsignals::Rms (out.data(), kBlock) / 10.0;
    }
    EXPECT_NEAR (level / testsignals::Rms (x.data(), frames), 1.0, 0.1);
    rig.synth->SetFreeze (false);
    block();
    const double resumed = rig.synth->GetPosition();
    for (int b = 0; b < 10; ++b)
        block();
    EXPECT_NEAR (rig.synth->GetPosition() - resumed, 10.0 * kBlock, 100.0);

    // A new stretch ends a freeze as well. The output laid frozen before it
    // (less than a block) still plays without moving the position.
    rig.synth->SetFreeze (true);
    block();
    EXPECT_EQ (rig.synth->SetStretch (1.0f), 1.0f);
    const double restarted = rig.synth->GetPosition();
    for (int b = 0; b < 10; ++b)
        block();
    EXPECT_GT (rig.synth->GetPosition() - restarted, 9.0 * kBlock - 100.0);
    EXPECT_LT (rig.synth->GetPosition() - restarted, 10.0 * kBlock + 100.0);
}

// Storing a block size sets the block the next call delivers without asking
// the marks for the input it needs.
TEST (PSOLASynthesisTest, StoreBlockSizeSetsTheNextBlock)
{
    const auto x = testsignals::HarmonicTone (4000, 441.0, kRate, 6, 0.3);
    Rig rig (100, 4000, 1);
    rig.synth->StoreBlockSize (64);
    std::vector<float> out (kBlock, -9.0f);
    float* in = const_cast<float*> (x.data());
    float* o = out.data();
    ASSERT_EQ (rig.synth->Synthesize (&in, 2000, &o), 0);
    EXPECT_NE (out[10], -9.0f);
    EXPECT_EQ (out[64], -9.0f);
}

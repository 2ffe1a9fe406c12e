#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"

#include "ScopedAllocHooks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

struct Settings
{
    float stretch = 1.0f;
    float pitch = 1.0f;
    bool preserveFormants = false;
    bool handling = true;
    int searchLength = 1024;
    int length = 0; // buffer capacity; 0 sizes them by the rate
};

struct Output
{
    std::vector<float> left, right;
    int fed = 0;
    int lastStatus = 0;
};

// A two-channel synthesis over the given marks (strength 0.9 on the listed
// transient marks, 0.1 elsewhere). The right channel is the left one times
// -0.5, so a grain that mixes up its channels shows.
struct Rig
{
    std::unique_ptr<CPitchMarks, Deleter<CPitchMarks>> marks;
    std::unique_ptr<CPSOLASynthesis, Deleter<CPSOLASynthesis>> synth;

    Rig (const std::vector<int>& positions, const std::vector<int>& transients, const Settings& s)
    {
        CPitchMarks* m = nullptr;
        EXPECT_EQ (CreatePitchMarks (&m), kNoError);
        marks.reset (m);
        EXPECT_EQ (marks->Reserve (2048), kNoError);
        for (size_t k = 0; k < positions.size(); ++k)
        {
            const bool transient = std::find (transients.begin(), transients.end(), static_cast<int> (k)) != transients.end();
            marks->AppendMark (positions[k], 12.0f, 0.1f, transient ? 0.9f : 0.1f, 0.0f);
        }
        CPSOLASynthesis* p = nullptr;
        EXPECT_EQ (CreatePSOLASynthesis (&p, marks.get(), kBlock, 2, kRate, s.length), kNoError);
        synth.reset (p);
        synth->SetStretch (s.stretch);
        synth->SetPitch (s.pitch);
        synth->SetPreserveFormants (s.preserveFormants);
        synth->SetTransientHandling (s.handling);
        synth->SetTransientSearchLength (s.searchLength);
    }

    // Block by block until the marks run out or outFrames are made, feeding
    // exactly the input the synthesis asks for, or (upFront) everything in
    // the first call. Returns what was made and the last call's status.
    Output Run (const std::vector<float>& x, int outFrames, bool upFront = false)
    {
        Output o;
        std::vector<float> inL, inR, outL (kBlock), outR (kBlock);
        while (static_cast<int> (o.left.size()) < outFrames)
        {
            // Marks run out (-1): the newest mark may still make a grain.
            const int need = std::max (0, synth->SetBlockSize (kBlock));
            const int avail = static_cast<int> (x.size()) - o.fed;
            const int n = upFront ? avail : std::min (need, avail);
            inL.assign (x.begin() + o.fed, x.begin() + o.fed + n);
            inR = inL;
            for (float& v : inR)
                v *= -0.5f;
            float* in[2] = { inL.data(), inR.data() };
            float* out[2] = { outL.data(), outR.data() };
            o.fed += n;
            o.lastStatus = synth->Synthesize (in, n, out);
            if (o.lastStatus != 0)
                break;
            o.left.insert (o.left.end(), outL.begin(), outL.end());
            o.right.insert (o.right.end(), outR.begin(), outR.end());
        }
        return o;
    }
};

std::vector<int> EveryNth (int period, int frames)
{
    std::vector<int> p;
    for (int x = 0; x <= frames; x += period)
        p.push_back (x);
    return p;
}

// Irregular periods (90 .. 130 frames), as a real analysis would give.
std::vector<int> IrregularMarks (int frames)
{
    std::vector<int> p;
    for (int x = 0, k = 0; x <= frames; x += 90 + (k * 37) % 41, ++k)
        p.push_back (x);
    return p;
}

std::vector<float> NoisyTone (int frames)
{
    std::vector<float> x (static_cast<size_t> (frames));
    uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
        x[static_cast<size_t> (i)] = 0.3f * std::sin (0.031f * static_cast<float> (i)) + 0.2f * noise;
    }
    return x;
}
} // namespace

TEST (PSOLATransientGrainTest, AnAttackIsPlayedOnceAndIntact)
{
    // A quiet tone with one loud burst in the period that ends at mark 51
    // (frame 5100), which the analysis marked as a transient.
    const int frames = 20000;
    auto x = testsignals::Sine (frames, 441.0, kRate, 0.2);
    for (int i = 5030; i < 5080; ++i)
        x[static_cast<size_t> (i)] += 0.9f * std::exp (-(i - 5030) / 15.0f) * std::cos (0.4f * static_cast<float> (i - 5030));
    const auto marks = EveryNth (100, frames);

    struct Case
    {
        float stretch, pitch;
        bool preserveFormants, handling;
        size_t attacks;
    };
    const Case cases[] = {
        { 2.0f, 1.0f, false, false, 2 }, // without handling the period with the attack is repeated
        { 2.0f, 1.0f, false, true, 1 },
        { 3.0f, 1.0f, false, true, 1 },
        { 0.6f, 1.0f, false, true, 1 }, // a skipping grain lands on the transient
        { 2.0f, 1.5f, false, true, 1 }, // resampled grains
        { 2.0f, 0.8f, true, true, 1 },
    };
    for (const Case& c : cases)
    {
        Settings s;
        s.stretch = c.stretch;
        s.pitch = c.pitch;
        s.preserveFormants = c.preserveFormants;
        s.handling = c.handling;
        s.searchLength = 300;
        Rig rig (marks, { 51 }, s);
        const int outFrames = static_cast<int> (7000.0f * c.stretch);
        const Output o = rig.Run (x, outFrames);
        ASSERT_GE (o.left.size(), static_cast<size_t> (outFrames));
        const auto attacks = testsignals::FindClicks (o.left.data(), static_cast<int> (o.left.size()), 0.5f, 40);
        ASSERT_EQ (attacks.size(), c.attacks) << c.stretch << " " << c.pitch << " " << c.handling;
        for (size_t i = 0; i < o.left.size(); ++i)
            ASSERT_EQ (o.right[i], -0.5f * o.left[i]) << i;

        if (c.handling && c.pitch == 1.0f)
        {
            // From the start of the attack's period to the tail of the span
            // (the first mark beyond 5100 + 300 lies at 5500; its last period
            // is the tail) the input comes out sample for sample.
            int first = 0;
            testsignals::SpanAbove (o.left.data(), static_cast<int> (o.left.size()), 0.5f, &first);
            const int offset = first - 5030;
            for (int i = 5000; i < 5400; ++i)
                ASSERT_EQ (o.left[static_cast<size_t> (i + offset)], x[static_cast<size_t> (i)]) << c.stretch << " " << i;
        }
    }
}

TEST (PSOLATransientGrainTest, TheCrossfadeIntoTheCopyIsSmooth)
{
    // A slow sine and marks that do not follow it: at stretch 0.5 the grain
    // before the transient mark 16 comes from mark 14, so the output made so
    // far and the copied input differ by a tenth of the sine's period right
    // at its zero crossing (frame 1500), a step of 0.2 if cut hard.
    const int frames = 12000;
    const auto x = testsignals::Sine (frames, kRate / 3000.0, kRate, 1.0);
    const auto marks = EveryNth (100, frames);
    for (bool preserveFormants : { false, true })
    {
        Settings s;
        s.stretch = 0.5f;
        s.searchLength = 0;
        s.pitch = preserveFormants ? 1.25f : 1.0f;
        s.preserveFormants = preserveFormants;
        Rig rig (marks, { 16 }, s);
        const Output o = rig.Run (x, 4096);
        ASSERT_GE (o.left.size(), 4096u);
        float worstStep = 0.0f;
        for (size_t i = 1; i < o.left.size(); ++i)
            worstStep = std::max (worstStep, std::fabs (o.left[i] - o.left[i - 1]));
        EXPECT_LT (worstStep, 0.1f) << preserveFormants;
        EXPECT_LE (testsignals::PeakAbs (o.left.data(), static_cast<int> (o.left.size())), 1.0) << preserveFormants;
    }
}

TEST (PSOLATransientGrainTest, InputAskedForIsTheInputRead)
{
    // Fed exactly what GetInputFramesNeeded asks for, the synthesis makes the
    // same output as with the whole input at hand: no grain reads past what
    // it asked for. The position follows the delivered output, and the
    // audio path allocates nothing.
    const int frames = 60000;
    const auto x = NoisyTone (frames);
    const auto marks = IrregularMarks (frames);
    std::vector<int> transients;
    for (int k = 3; k < static_cast<int> (marks.size()); k += 7)
        transients.push_back (k);
    transients.push_back (40); // two transient marks in a row
    transients.push_back (41);

    struct Case
    {
        float stretch, pitch;
        bool preserveFormants;
        int searchLength;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, false, 1024 },
        { 2.0f, 1.0f, false, 300 },
        { 0.5f, 1.0f, false, 1024 },
        { 1.37f, 1.5f, false, 500 },
        { 1.5f, 0.7f, false, 500 },
        { 0.8f, 0.7f, true, 200 },
        { 2.5f, 1.3f, true, 0 },
    };
    for (const Case& c : cases)
    {
        Settings s;
        s.stretch = c.stretch;
        s.pitch = c.pitch;
        s.preserveFormants = c.preserveFormants;
        s.searchLength = c.searchLength;
        Rig exact (marks, transients, s);
        Rig upFront (marks, transients, s);
        const int outFrames = static_cast<int> (std::min (20000.0f, 40000.0f * c.stretch));
        Output a;
        {
            ScopedAllocHooks hooks;
            a = exact.Run (x, outFrames);
            EXPECT_EQ (hooks.Allocations(), 0) << c.stretch << " " << c.pitch;
        }
        const Output b = upFront.Run (x, outFrames, true);
        ASSERT_GE (a.left.size(), static_cast<size_t> (outFrames)) << c.stretch << " " << c.pitch;
        ASSERT_EQ (a.left.size(), b.left.size());
        for (size_t i = 0; i < a.left.size(); ++i)
            ASSERT_EQ (a.left[i], b.left[i]) << c.stretch << " " << c.pitch << " " << i;
        for (float v : a.left)
            ASSERT_LT (std::fabs (v), 1.0f);
        const double reached = static_cast<double> (a.left.size()) / static_cast<double> (c.stretch);
        EXPECT_NEAR (exact.synth->GetPosition(), reached, 0.01) << c.stretch << " " << c.pitch;
        // The look-ahead stays within a span and a few periods.
        EXPECT_LT (a.fed, reached + 3 * std::max (c.searchLength, 130) / c.pitch + 1000) << c.stretch << " " << c.pitch;
    }
}

TEST (PSOLATransientGrainTest, WithoutTransientMarksHandlingChangesNothing)
{
    // Handling on keeps more output ready ahead, which must not change a
    // single sample when no mark is a transient.
    const int frames = 40000;
    const auto x = NoisyTone (frames);
    const auto marks = IrregularMarks (frames);
    struct Case
    {
        float stretch, pitch;
        bool preserveFormants;
    };
    for (const Case& c : { Case { 1.0f, 1.0f, false }, Case { 2.0f, 1.0f, false }, Case { 0.6f, 1.5f, false }, Case { 1.4f, 0.7f, true } })
    {
        Settings s;
        s.stretch = c.stretch;
        s.pitch = c.pitch;
        s.preserveFormants = c.preserveFormants;
        Rig on (marks, {}, s);
        s.handling = false;
        Rig off (marks, {}, s);
        const Output a = on.Run (x, 15000);
        const Output b = off.Run (x, 15000);
        ASSERT_GE (a.left.size(), 15000u);
        ASSERT_EQ (a.left.size(), b.left.size());
        for (size_t i = 0; i < a.left.size(); ++i)
            ASSERT_EQ (a.left[i], b.left[i]) << c.stretch << " " << c.pitch << " " << i;
    }
}

TEST (PSOLATransientGrainTest, OddMarksAndSettingsGiveCleanResults)
{
    // Each case runs until the marks run out: every call answers 0 until the
    // last, which answers -1, and the output stays finite and bounded.
    const int frames = 12000;
    const auto x = NoisyTone (frames);
    struct Case
    {
        const char* name;
        std::vector<int> positions;
        std::vector<int> transients;
        int searchLength;
        int length;
        float pitch;
    };
    std::vector<int> stacked = EveryNth (100, 10000);
    stacked.insert (stacked.begin() + 20, { 1990, 2000, 2000, 2000 }); // out of order and on top of each other
    const Case cases[] = {
        { "transient at the first mark", EveryNth (100, 10000), { 0, 1 }, 1024, 0, 1.0f },
        { "search length 0", EveryNth (100, 10000), { 5, 30, 31, 60 }, 0, 0, 1.0f },
        { "negative search length", EveryNth (100, 10000), { 5, 30, 60 }, -500, 0, 1.3f },
        { "span beyond the buffers", EveryNth (100, 10000), { 5, 30 }, 1 << 30, 4096, 1.0f },
        { "span beyond the buffers, resampled", EveryNth (100, 10000), { 5, 30 }, 1 << 30, 4096, 0.5f },
        { "marks on top of each other", stacked, { 19, 20, 21, 22, 23, 24 }, 50, 0, 1.0f },
        { "the newest mark a transient", EveryNth (100, 10000), { 100 }, 1024, 0, 1.0f },
    };
    for (const Case& c : cases)
    {
        for (float stretch : { 0.5f, 1.0f, 2.0f })
        {
            Settings s;
            s.stretch = stretch;
            s.pitch = c.pitch;
            s.searchLength = c.searchLength;
            s.length = c.length;
            Rig rig (c.positions, c.transients, s);
            const Output o = rig.Run (x, 1 << 20);
            EXPECT_EQ (o.lastStatus, -1) << c.name << " " << stretch;
            EXPECT_GT (o.left.size(), 2000u) << c.name << " " << stretch;
            for (float v : o.left)
                ASSERT_LT (std::fabs (v), 2.0f) << c.name << " " << stretch;
            // A call that finds the marks run out delivers nothing.
            std::vector<float> outL (kBlock, -7.0f), outR (kBlock, -7.0f);
            float* out[2] = { outL.data(), outR.data() };
            float* in[2] = { outL.data(), outR.data() };
            EXPECT_EQ (rig.synth->Synthesize (in, 0, out), -1) << c.name;
            EXPECT_EQ (outL[0], -7.0f) << c.name;
        }
    }
}

TEST (PSOLATransientGrainTest, SettingsChangedEveryBlockKeepTheOutputBounded)
{
    // Stretch, pitch, formant mode, search length and the handling itself
    // change before every block, between a transient grain and the grain
    // after it too: the output stays finite and bounded and every call
    // succeeds until the marks run out.
    const int frames = 200000;
    const auto x = NoisyTone (frames);
    const auto marks = IrregularMarks (frames);
    std::vector<int> transients;
    for (int k = 2; k < static_cast<int> (marks.size()); k += 5)
        transients.push_back (k);
    Rig rig (marks, transients, Settings());
    uint32_t seed = 777;
    auto uniform = [&seed] (float lo, float hi)
    {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float> (seed >> 8) / 16777216.0f;
    };
    std::vector<float> inL, inR, outL (kBlock), outR (kBlock);
    int fed = 0;
    int blocks = 0;
    for (; blocks < 400; ++blocks)
    {
        rig.synth->SetStretch (uniform (0.5f, 3.0f));
        rig.synth->SetPitch (uniform (0.5f, 2.0f));
        rig.synth->SetPreserveFormants (uniform (0.0f, 1.0f) < 0.3f);
        rig.synth->SetTransientHandling (uniform (0.0f, 1.0f) < 0.8f);
        rig.synth->SetTransientSearchLength (static_cast<int> (uniform (-10.0f, 3000.0f)));
        const int n = std::min (std::max (0, rig.synth->SetBlockSize (kBlock)), frames - fed);
        inL.assign (x.begin() + fed, x.begin() + fed + n);
        inR = inL;
        float* in[2] = { inL.data(), inR.data() };
        float* out[2] = { outL.data(), outR.data() };
        fed += n;
        const int status = rig.synth->Synthesize (in, n, out);
        if (status == -1)
            break;
        ASSERT_EQ (status, 0) << blocks;
        for (int i = 0; i < kBlock; ++i)
            ASSERT_LT (std::fabs (outL[static_cast<size_t> (i)]), 1.5f) << blocks << " " << i;
    }
    EXPECT_EQ (blocks, 400);
}

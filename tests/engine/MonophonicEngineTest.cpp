#include "CMorvatineProV3If.h"
#include "ModeSignalChecks.h"
#include "ScopedAllocHooks.h"
#include "TestSignals.h"
#include "mono/CmorvatineFEJOV3.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace testsignals;

// The monophonic engine driven directly: its sizes, refusals, flush and mark
// bookkeeping. Its sound through the public interface is in
// MonophonicModeTest.
namespace
{
struct EngineDeleter
{
    void operator() (CmorvatineFEJOV3* e) const
    {
        e->Deinit();
        delete e;
    }
};
using MonoPtr = std::unique_ptr<CmorvatineFEJOV3, EngineDeleter>;

MonoPtr MakeMono (int mode, int channels = 1, float rate = 44100.0f, int block = 512, float minFactor = 0.1f)
{
    MonoPtr e (new CmorvatineFEJOV3 (block, channels, rate, minFactor, mode));
    EXPECT_EQ (e->Init(), kNoError);
    return e;
}

// Per-channel buffers and the float** views the engine takes.
struct Audio
{
    Audio (int channels, int frames, float fill = 0.0f)
        : data (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames), fill))
    {
        for (auto& ch : data)
            ptr.push_back (ch.data());
    }
    float** get() { return ptr.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> ptr;
};

const int kModes[] = { kModeFejolinMonophonic, kModeFejolinAutoBlock };
} // namespace

// Frame size and buffer length step with the rate; the largest input block
// covers a frame at the smallest factor plus two frames and blocks (at least
// the buffer length). Right after Init the need is the fallback of a frame
// over the stretch, a frame and a block (at least the buffer length).
TEST (MonophonicEngineTest, SizesFollowTheRateAndFactor)
{
    const struct
    {
        float rate;
        int block;
        float minFactor;
        int frame;
        int maxInput;
        int needAtStart;
        int needAtHalfStretch; // 0: not tried
    } cases[] = {
        { 44100.0f, 512, 0.1f, 2048, 25600, 5120, 4096 + 2048 + 512 },
        { 8000.0f, 512, 0.1f, 2048, 25600, 5120, 4096 + 2048 + 512 },
        { 63999.0f, 1024, 0.5f, 2048, 4096 + 2 * (2048 + 1024), 5120, 4096 + 2048 + 1024 },
        { 64000.0f, 512, 0.25f, 4096, 16384 + 2 * (4096 + 512), 10240, 8192 + 4096 + 512 },
        { 192000.0f, 512, 1.0f, 8192, 8192 + 2 * (8192 + 512), 8192 * 5 / 2, 0 },
        { 256000.0f, 256, 1.0f, 16384, 16384 + 2 * (16384 + 256), 16384 * 5 / 2, 0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.rate);
        auto e = MakeMono (kModeFejolinAutoBlock, 1, k.rate, k.block, k.minFactor);
        EXPECT_EQ (e->GetFrameSize(), k.frame);
        EXPECT_EQ (e->GetBufferLength(), k.frame * 5 / 2);
        EXPECT_EQ (e->GetMaxInputFramesNeeded(), k.maxInput);
        EXPECT_EQ (e->GetInputFramesNeeded(), k.needAtStart);
        if (k.needAtHalfStretch > 0)
        {
            float s = 0.5f;
            ASSERT_EQ (e->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
            EXPECT_EQ (e->GetInputFramesNeeded(), k.needAtHalfStretch);
        }
    }
}

TEST (MonophonicEngineTest, OutputBlockSizeStaysWithinTheCreationSize)
{
    auto e = MakeMono (kModeFejolinAutoBlock, 1, 44100.0f, 512);
    EXPECT_EQ (e->SetOutputBlockSize (513), -1);
    EXPECT_EQ (e->SetOutputBlockSize (-1), -1);
    EXPECT_EQ (e->GetMaxInputFramesNeeded(), 25600);
    EXPECT_EQ (e->SetOutputBlockSize (256), 5120);
    EXPECT_EQ (e->GetMaxInputFramesNeeded(), 20480 + 2 * (2048 + 256));
}

// Refused pairs change nothing: the fallback need still reads the old stretch.
TEST (MonophonicEngineTest, FactorSettersRefuseWhatTheBuffersCannotTake)
{
    auto e = MakeMono (kModeFejolinAutoBlock);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float stretch;
        float pitch;
        int expected;
    } cases[] = {
        { 0.5f, 1.0f, 0 },
        { 0.1f, 1.0f, 0 },
        { 10.0f, 4.0f, 0 },
        { 1.0f, 0.1f, 0 },
        { 1.0f, 0.0999f, 2 },
        { 0.0f, 1.0f, 2 },
        { -1.0f, -1.0f, 2 },
        { 1.0f, 0.0f, 2 },
        { nan, 1.0f, 2 },
        { 1.0f, nan, 2 },
        { inf, 1.0f, 2 },
        { 0.05f, 4.0f, 2 },
        { 4.0f, 0.05f, 2 },
        { 0.3f, 0.3f, 2 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.stretch << " x " << k.pitch);
        float base = 0.5f;
        ASSERT_EQ (e->SetFactorsAdjustStretch (&base, 1.0f, false), 0);
        const int before = e->GetInputFramesNeeded();
        float s = k.stretch;
        float p = k.pitch;
        EXPECT_EQ (e->SetFactorsAdjustStretch (&s, k.pitch, false), k.expected);
        // Nothing is written back (NaN included).
        EXPECT_EQ (std::memcmp (&s, &k.stretch, sizeof s), 0);
        ASSERT_EQ (e->SetFactorsAdjustStretch (&base, 1.0f, false), 0);
        EXPECT_EQ (e->SetFactorsAdjustPitch (k.stretch, &p, true), k.expected);
        EXPECT_EQ (std::memcmp (&p, &k.pitch, sizeof p), 0);
        if (k.expected != 0)
        {
            EXPECT_EQ (e->GetInputFramesNeeded(), before);
        }
    }
    EXPECT_EQ (e->SetFactorsAdjustStretch (nullptr, 1.0f, false), 2);
    EXPECT_EQ (e->SetFactorsAdjustPitch (1.0f, nullptr, false), 2);
    // The vocoder and envelope controls do not apply here.
    EXPECT_EQ (e->SetEnvelopeFactor (2.0f), 0);
    EXPECT_EQ (e->SetEnvelopeOrder (30), 0);
    EXPECT_EQ (e->SetIndependentChannels (true), 0);
    EXPECT_EQ (e->SetVocoderFlags (true, true), 0);
}

// Bad arguments take nothing; a block whose marks run out leaves silence,
// not what the caller's buffer held.
TEST (MonophonicEngineTest, ProcessBlockRefusalsAndStarvedBlocks)
{
    for (const int mode : kModes)
    {
        SCOPED_TRACE (mode);
        auto e = MakeMono (mode, 2);
        Audio in (2, 1 << 20, 0.25f);
        Audio out (2, 512, std::numeric_limits<float>::quiet_NaN());
        float* half[2] = { in.get()[0], nullptr };
        EXPECT_EQ (e->ProcessBlock (in.get(), 100, nullptr), kInvalidArgumentError);
        EXPECT_EQ (e->ProcessBlock (in.get(), -1, out.get()), kInvalidArgumentError);
        EXPECT_EQ (e->ProcessBlock (nullptr, 100, out.get()), kInvalidArgumentError);
        EXPECT_EQ (e->ProcessBlock (half, 100, out.get()), kInvalidArgumentError);
        // More than the analysis can hold is refused whole.
        EXPECT_EQ (e->ProcessBlock (in.get(), 1 << 20, out.get()), kInvalidArgumentError);
        EXPECT_EQ (e->GetInputPosition(), 0);
        EXPECT_TRUE (std::isnan (out.data[0][0]));

        // No input yet: one mark, nothing to lay.
        EXPECT_EQ (e->ProcessBlock (in.get(), 0, out.get()), -1);
        for (const auto& ch : out.data)
            for (const float v : ch)
                ASSERT_EQ (v, 0.0f);
    }
}

// At stretch 1 and pitch 1 the grains sum back to the input across many
// trims of the mark list; the flush then delivers the rest and ends, and
// input after it needs a Reset. At 8 kHz both modes return the input frame
// for frame from the first (measured on sines and harmonic tones of 20 to
// 1234.5 Hz). At 44.1 kHz the monophonic mode may move a 220 Hz sine once
// (its start-up period was a guess; today 4 frames ahead, within its second
// block) and then holds one offset through every trim to the end of the
// flush.
TEST (MonophonicEngineTest, UnityRunTrimsMarksAndFlushes)
{
    struct Row
    {
        int mode;
        float rate;
        double f0;
        int partials;
        int frames;
        modesignalchecks::UnityExpectation expected;
    };
    using modesignalchecks::UnityOutcome;
    // At 8 kHz the marks come fast (a period of 40 frames, or a step of
    // about 384 frames without the tracker), so the list passes its limit
    // many times; at 44.1 kHz a 220 Hz period is about 200 frames.
    const Row rows[] = { { kModeFejolinMonophonic, 8000.0f, 200.0, 5, 120000, { UnityOutcome::Identity } },
                         { kModeFejolinAutoBlock, 8000.0f, 200.0, 5, 440000, { UnityOutcome::Identity } },
                         { kModeFejolinMonophonic, 44100.0f, 220.0, 1, 264600, { UnityOutcome::Settles, 201 } } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.mode) + " at " + std::to_string (row.rate) + " Hz");
        const int mode = row.mode;
        const float rate = row.rate;
        auto e = MakeMono (mode, 1, rate);
        const int n = row.frames;
        const auto x = row.partials == 1 ? Sine (n, row.f0, rate, 0.3) : HarmonicTone (n, row.f0, rate, row.partials, 0.3);
        Audio in (1, e->GetMaxInputFramesNeeded());
        Audio out (1, 512);
        std::vector<float> y;
        int taken = 0;
        int mostMarks = 0;
        int marksBefore = 0;
        int trims = 0;
        while (taken < n)
        {
            const int need = e->GetInputFramesNeeded();
            ASSERT_GE (need, 0);
            ASSERT_LE (need, e->GetMaxInputFramesNeeded());
            for (int i = 0; i < need; ++i)
                in.data[0][static_cast<size_t> (i)] = taken + i < n ? x[static_cast<size_t> (taken + i)] : 0.0f;
            ASSERT_EQ (e->ProcessBlock (in.get(), need, out.get()), 0) << "at output " << y.size();
            taken += need;
            y.insert (y.end(), out.data[0].begin(), out.data[0].end());
            const int count = e->GetMarks()->GetCount();
            trims += count < marksBefore ? 1 : 0;
            marksBefore = count;
            mostMarks = std::max (mostMarks, count);
        }
        // Trimmed before appends outgrow the reservation and reallocate.
        EXPECT_GT (trims, 0);
        EXPECT_LE (mostMarks, 2048);

        int last = 0;
        int calls = 0;
        while ((last = e->FlushOutput (out.get())) > 0)
        {
            ASSERT_LE (last, 512);
            y.insert (y.end(), out.data[0].begin(), out.data[0].begin() + last);
            ASSERT_LT (++calls, 1000) << "the flush must end";
        }
        EXPECT_EQ (last, -1);
        EXPECT_EQ (e->FlushOutput (out.get()), -1);
        // Every input frame came back, through the end of the flush (the
        // fade-in and fade-out windows sum to one in float): from the first
        // frame, or up to the slip and then at the offset.
        const std::vector<int> statuses { 0 };
        ASSERT_NO_FATAL_FAILURE (modesignalchecks::ExpectUnityOutcome (y, statuses, x, row.expected, static_cast<int> (y.size())));

        EXPECT_EQ (e->ProcessBlock (in.get(), 512, out.get()), kCallOrderError);
        e->Reset();
        EXPECT_EQ (e->GetInputPosition(), 0);
        EXPECT_EQ (e->ProcessBlock (in.get(), e->GetInputFramesNeeded(), out.get()), 0);
    }
}

// The output block size may change every call, down to 1 and 0: at stretch
// 1 the blocks still join up to the input from its first frame. An empty
// block takes its input in.
TEST (MonophonicEngineTest, BlockSizeChangesKeepTheStream)
{
    for (const int mode : kModes)
    {
        SCOPED_TRACE (mode);
        auto e = MakeMono (mode);
        const auto x = HarmonicTone (60000, 150.0, 44100.0, 8, 0.3);
        Audio in (1, e->GetMaxInputFramesNeeded());
        Audio out (1, 512);
        ASSERT_EQ (e->SetOutputBlockSize (0), 0);
        std::copy (x.begin(), x.begin() + 3000, in.data[0].begin());
        ASSERT_EQ (e->ProcessBlock (in.get(), 3000, out.get()), 0);
        int taken = 3000;
        std::vector<float> y;
        const int sizes[] = { 512, 256, 100, 1, 0, 333 };
        for (int b = 0; y.size() < 40000; ++b)
        {
            const int size = sizes[b % 6];
            const int need = e->SetOutputBlockSize (size);
            ASSERT_GE (need, 0);
            ASSERT_LE (taken + need, static_cast<int> (x.size()));
            std::copy (x.begin() + taken, x.begin() + taken + need, in.data[0].begin());
            ASSERT_EQ (e->ProcessBlock (in.get(), need, out.get()), 0);
            taken += need;
            y.insert (y.end(), out.data[0].begin(), out.data[0].begin() + size);
        }
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR (y[i], x[i], 1e-5) << i;
    }
}

// Reset keeps the factors: the second run matches a fresh engine's.
TEST (MonophonicEngineTest, ResetKeepsTheFactors)
{
    for (const int mode : kModes)
    {
        SCOPED_TRACE (mode);
        const auto x = HarmonicTone (44100, 150.0, 44100.0, 6, 0.3);
        auto run = [&x] (CmorvatineFEJOV3& e)
        {
            Audio in (1, e.GetMaxInputFramesNeeded());
            Audio out (1, 512);
            std::vector<float> y;
            int taken = 0;
            for (int b = 0; b < 40; ++b)
            {
                const int need = e.GetInputFramesNeeded();
                for (int i = 0; i < need; ++i)
                    in.data[0][static_cast<size_t> (i)] = taken + i < 44100 ? x[static_cast<size_t> (taken + i)] : 0.0f;
                EXPECT_EQ (e.ProcessBlock (in.get(), need, out.get()), 0);
                taken += need;
                y.insert (y.end(), out.data[0].begin(), out.data[0].end());
            }
            return y;
        };
        auto fresh = MakeMono (mode);
        auto used = MakeMono (mode);
        for (auto* e : { fresh.get(), used.get() })
        {
            float p = 1.3f;
            ASSERT_EQ (e->SetFactorsAdjustPitch (1.7f, &p, false), 0);
        }
        (void) run (*used);
        used->Reset();
        EXPECT_EQ (run (*used), run (*fresh));
    }
}

// A stream that has run for close to 2^31 frames (13.5 hours at 44100 Hz)
// goes on across that count exactly as a stream from frame 0 does: the same
// output to the bit and the same input position, moved by the frames skipped.
// The factors are binary fractions, so the positions add up exactly at any
// magnitude.
TEST (MonophonicEngineTest, StreamsRunOnPastTwoToTheThirtyFirstFrames)
{
    const int skipped = std::numeric_limits<int>::max() - (1 << 16);
    for (const int mode : kModes)
    {
        SCOPED_TRACE (mode);
        const auto x = HarmonicTone (1 << 18, 180.0, 44100.0, 6, 0.3);
        auto plain = MakeMono (mode);
        auto late = MakeMono (mode);
        late->SkipInputForTesting (skipped);
        for (auto* e : { plain.get(), late.get() })
        {
            float p = 1.5f;
            ASSERT_EQ (e->SetFactorsAdjustPitch (0.5f, &p, false), 0);
        }
        Audio in (1, plain->GetMaxInputFramesNeeded());
        Audio outPlain (1, 512);
        Audio outLate (1, 512);
        int taken = 0;
        int blocks = 0;
        while (late->GetInputPosition() < std::numeric_limits<int>::max() + 65536LL)
        {
            const int need = plain->GetInputFramesNeeded();
            ASSERT_EQ (late->GetInputFramesNeeded(), need) << "block " << blocks;
            ASSERT_LE (taken + need, static_cast<int> (x.size()));
            std::copy (x.begin() + taken, x.begin() + taken + need, in.data[0].begin());
            ASSERT_EQ (plain->ProcessBlock (in.get(), need, outPlain.get()), 0);
            ASSERT_EQ (late->ProcessBlock (in.get(), need, outLate.get()), 0) << "block " << blocks;
            taken += need;
            ASSERT_EQ (outLate.data[0], outPlain.data[0]) << "block " << blocks;
            ASSERT_EQ (late->GetInputPosition(), plain->GetInputPosition() + skipped) << "block " << blocks;
            ++blocks;
        }
        EXPECT_GT (Rms (outLate.data[0].data(), 512), 0.05);
    }
}

// At a huge stretch one mark is laid for as long as the stream runs: after
// 2^31 output frames on it (about 1e7 at 220 Hz and 44100 Hz) the input the
// grains still read must not be reckoned to wrap. An engine moved to just
// before that count, and one at the cap of the repeat count, go on exactly
// as an engine that has laid the mark only a few times: the same output to
// the bit and the same input position, through blocks and a flush.
TEST (MonophonicEngineTest, AMarkLaidForOverTwoToTheThirtyFirstOutputFramesRunsOn)
{
    using PSOLASynthForMorvatineProV3::CPSOLASynthesis;
    constexpr int kBlock = 1024;
    for (const int mode : kModes)
    {
        for (const bool nearCap : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << (nearCap ? ", at the repeat cap" : ", at 2^31 frames"));
            const auto x = Sine (50 * 4 * kBlock, 220.0, 44100.0, 0.5);
            auto plain = MakeMono (mode, 1, 44100.0f, kBlock);
            auto late = MakeMono (mode, 1, 44100.0f, kBlock);
            Audio in (1, plain->GetMaxInputFramesNeeded());
            Audio outPlain (1, kBlock);
            Audio outLate (1, kBlock);
            size_t taken = 0;
            for (int b = 0; b < 50; ++b)
            {
                const int need = plain->GetInputFramesNeeded();
                ASSERT_EQ (late->GetInputFramesNeeded(), need);
                ASSERT_LE (taken + static_cast<size_t> (need), x.size());
                std::copy (x.begin() + static_cast<long> (taken), x.begin() + static_cast<long> (taken) + need, in.data[0].begin());
                // The tracker may not place the first block's marks in time.
                const int status = plain->ProcessBlock (in.get(), need, outPlain.get());
                ASSERT_TRUE (status == 0 || (b == 0 && status == -1)) << status;
                ASSERT_EQ (late->ProcessBlock (in.get(), need, outLate.get()), status);
                taken += static_cast<size_t> (need);
            }
            for (auto* e : { plain.get(), late.get() })
            {
                float s = 1.0e9f;
                ASSERT_EQ (e->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
            }
            // Lay the grains of one block at the new stretch so that the
            // synthesis sits on one mark, then move the late engine on.
            ASSERT_EQ (plain->ProcessBlock (in.get(), 0, outPlain.get()), 0);
            ASSERT_EQ (late->ProcessBlock (in.get(), 0, outLate.get()), 0);
            CPSOLASynthesis* synthesis = late->GetSynthesis();
            const int period = late->GetMarks()->GetPeriod (synthesis->GetLastMarkIndex());
            ASSERT_GT (period, 100);
            const int repeats = nearCap ? CPSOLASynthesis::kMaxRepeatCount - 4 : static_cast<int> (((1LL << 31) - 8 * kBlock) / period);
            synthesis->SetRepeatCountForTesting (repeats);
            for (int b = 0; b < 120; ++b)
            {
                if (b < 40)
                {
                    ASSERT_EQ (plain->GetInputFramesNeeded(), late->GetInputFramesNeeded());
                    ASSERT_EQ (plain->ProcessBlock (in.get(), 0, outPlain.get()), 0);
                    ASSERT_EQ (late->ProcessBlock (in.get(), 0, outLate.get()), 0) << "block " << b;
                }
                else
                {
                    ASSERT_EQ (plain->FlushOutput (outPlain.get()), kBlock);
                    ASSERT_EQ (late->FlushOutput (outLate.get()), kBlock) << "block " << b;
                }
                ASSERT_EQ (outLate.data[0], outPlain.data[0]) << "block " << b;
                ASSERT_EQ (late->GetInputPosition(), plain->GetInputPosition()) << "block " << b;
            }
            // The count went past 2^31 output frames, or stayed at the cap.
            if (nearCap)
                EXPECT_EQ (synthesis->GetRepeatCount(), CPSOLASynthesis::kMaxRepeatCount);
            else
                EXPECT_GT (static_cast<long long> (synthesis->GetRepeatCount()) * period, (1LL << 31) + 100000);
            EXPECT_GT (Rms (outLate.data[0].data(), kBlock), 0.2);
        }
    }
}

// An allocation failing anywhere in Init gives 1000001 and leaks nothing.
TEST (MonophonicEngineTest, InitFailsCleanly)
{
    for (const int mode : kModes)
    {
        SCOPED_TRACE (mode);
        ScopedAllocHooks hooks;
        long count = 0;
        {
            MonoPtr e (new CmorvatineFEJOV3 (512, 2, 44100.0f, 0.1f, mode));
            hooks.Reset();
            ASSERT_EQ (e->Init(), kNoError);
            count = hooks.Allocations();
        }
        ASSERT_GT (count, 0);
        for (long k = 1; k <= count; ++k)
        {
            MonoPtr e (new CmorvatineFEJOV3 (512, 2, 44100.0f, 0.1f, mode));
            hooks.Reset();
            hooks.FailAt (k);
            EXPECT_EQ (e->Init(), kMemAllocError) << "allocation " << k;
            e.reset();
            EXPECT_EQ (hooks.LiveBlocks(), 0) << "allocation " << k;
        }
    }
}

// Modes 3 and 4 make the monophonic engine; its minimum factor is not tested
// against a hop, only against the largest input block it would need.
TEST (MonophonicEngineTest, CreateEngineMakesIt)
{
    const struct
    {
        MorvatineMode_t mode;
        float rate;
        float minFactor;
        TrvError_t expected;
    } cases[] = {
        { kModeFejolinMonophonic, 44100.0f, 0.1f, kNoError },
        { kModeFejolinAutoBlock, 48000.0f, 0.1f, kNoError },
        { kModeFejolinMonophonic, 44100.0f, 0.001f, kNoError },
        { kModeFejolinAutoBlock, 44100.0f, 1e-6f, kInvalidArgumentError },
        { kModeFejolinMonophonic, 384000.0f, 0.001f, kInvalidArgumentError },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << k.mode << ", " << k.rate << " Hz, factor " << k.minFactor);
        CMorvatineProV3If* engine = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&engine, 512, 2, k.rate, k.mode, k.minFactor), k.expected);
        EXPECT_EQ (engine == nullptr, k.expected != kNoError);
        if (engine != nullptr)
        {
            EXPECT_NE (dynamic_cast<CmorvatineFEJOV3*> (engine), nullptr);
            EXPECT_EQ (engine->GetBufferedOutputFrames(), 0);
            EXPECT_EQ (engine->GetInputPosition(), 0);
        }
        EXPECT_EQ (CMorvatineProV3If::DestroyEngine (engine), 0);
    }
}

#include "CMorvatineProV3If.h"
#include "FakeMorvatineCore.h"
#include "ScopedAllocHooks.h"
#include "api/CMorvatineProV3.h"
#include "frontend/CMorvatineV3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Drives one engine over the fake core with a ramp signal (sample n of every
// channel is n + 1, so each frame is recognisable and silence is not).
class RampHarness
{
public:
    RampHarness (int channelCount, int blockFrames, float minFactor = 0.1f)
        : channels (channelCount),
          block (blockFrames)
    {
        const TrvError_t status = CMorvatineProV3If::CreateEngine (&engine, blockFrames, channelCount, 44100.0f, kModeEfficient, minFactor);
        EXPECT_EQ (status, kNoError);
        core = ScopedFakeCoreFactory::lastCore;
        outData.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (block)));
        for (auto& ch : outData)
            outPtrs.push_back (ch.data());
    }

    ~RampHarness() { CMorvatineProV3If::DestroyEngine (engine); }

    // Fills per-channel input arrays with the next frames of the ramp.
    std::vector<float*> MakeInput (int frames)
    {
        inData.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames > 0 ? frames : 1)));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                inData[static_cast<size_t> (c)][static_cast<size_t> (i)] = static_cast<float> (fed + i + 1);
        std::vector<float*> ptrs;
        for (auto& ch : inData)
            ptrs.push_back (ch.data());
        return ptrs;
    }

    // Asks for the input one block needs, supplies that (plus extra frames)
    // and keeps the output of channel 0.
    int RunBlock (int extra = 0)
    {
        const int need = engine->GetInputFramesNeeded();
        maxNeed = need > maxNeed ? need : maxNeed;
        auto in = MakeInput (need + extra);
        const int result = engine->ProcessBlock (in.data(), need + extra, outPtrs.data());
        if (result == 0)
        {
            fed += need + extra;
            output.insert (output.end(), outData[0].begin(), outData[0].end());
        }
        return result;
    }

    int Flush()
    {
        const int n = engine->FlushOutput (outPtrs.data());
        if (n > 0)
            output.insert (output.end(), outData[0].begin(), outData[0].begin() + n);
        return n;
    }

    int channels;
    int block;
    long fed = 0;
    int maxNeed = 0;
    CMorvatineProV3If* engine = nullptr;
    FakeMorvatineCore* core = nullptr;
    std::vector<std::vector<float>> inData;
    std::vector<std::vector<float>> outData;
    std::vector<float*> outPtrs;
    std::vector<float> output;
};

class FrontEndTest : public ::testing::Test
{
protected:
    ScopedFakeCoreFactory factory;
};
} // namespace

TEST_F (FrontEndTest, PrimingRunsTheLatencyAsAnalysisOnlyHopsThenOneFullHop)
{
    RampHarness h (1, 512);
    float pitch = 1.0f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (1.0f, &pitch, false), 0);
    ASSERT_EQ (h.RunBlock(), 0);
    // 44100 Hz: FFT 4096, hop 512, latency 2048 = three analysis-only hops
    // and the first full hop, then as many full hops as the block needs.
    ASSERT_GE (h.core->log.size(), 4u);
    EXPECT_EQ (h.core->log.substr (0, 4), "AAAF");
    EXPECT_EQ (h.core->log.find ('A', 3), std::string::npos);
}

// A core whose hops all come out empty must not keep a block or a flush
// spinning through the whole hop budget: a few empty hops in a row give
// silence for the rest of the block.
TEST_F (FrontEndTest, EmptyHopsInARowGiveSilenceInsteadOfSpinning)
{
    RampHarness h (1, 512);
    float pitch = 1.0f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (1.0f, &pitch, false), 0);
    for (int b = 0; b < 8; ++b)
        ASSERT_EQ (h.RunBlock(), 0);
    h.core->yieldNothing = true;
    for (int b = 0; b < 3; ++b)
    {
        const size_t hopsBefore = h.core->log.size();
        ASSERT_EQ (h.RunBlock(), 0);
        EXPECT_LE (h.core->log.size() - hopsBefore, 32u) << "block " << b;
    }
    for (size_t i = h.output.size() - 512; i < h.output.size(); ++i)
        ASSERT_EQ (h.output[i], 0.0f) << "frame " << i;
    // The flush hands out what the last blocks made and could not deliver
    // (their hops waited for input the empty hops had used), then ends.
    const size_t hopsBefore = h.core->log.size();
    int flushes = 0;
    while (h.Flush() > 0 && flushes < 4)
        ++flushes;
    EXPECT_LT (flushes, 4);
    EXPECT_LE (h.core->log.size() - hopsBefore, 32u * static_cast<size_t> (flushes + 1));
}

// The fake core is a pure delay of exactly its reported latency at factor
// 1.0, so once the latency is dropped the output is the input, frame for
// frame, and the flush brings out the tail.
TEST_F (FrontEndTest, DropsTheLatencyAndFlushDeliversEveryInputFrame)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        RampHarness h (channels, 512);
        float stretch = 1.0f;
        ASSERT_EQ (h.engine->SetFactorsAdjustStretch (&stretch, 1.0f, false), 0);
        for (int b = 0; b < 20; ++b)
        {
            // The last block brings more than needed: it stays queued until
            // the flush.
            ASSERT_EQ (h.RunBlock (b == 19 ? 300 : 0), 0);
            // The next output frame is the input frame of the same index.
            EXPECT_EQ (h.engine->GetInputPosition(), static_cast<int64_t> (h.output.size()));
        }

        std::vector<int> flushed;
        for (int n = h.Flush(); n != -1; n = h.Flush())
        {
            flushed.push_back (n);
            ASSERT_LT (flushed.size(), 100u);
        }
        ASSERT_FALSE (flushed.empty());
        for (size_t i = 0; i + 1 < flushed.size(); ++i)
            EXPECT_EQ (flushed[i], 512);
        EXPECT_GT (flushed.back(), 0);
        EXPECT_LE (flushed.back(), 512);
        EXPECT_EQ (h.Flush(), -1);

        ASSERT_GE (static_cast<long> (h.output.size()), h.fed);
        // Stereo goes through the sum/difference coupling and back, which
        // rounds; mono is exact.
        const float tolerance = channels == 1 ? 0.0f : 2e-3f;
        for (long i = 0; i < h.fed; ++i)
            ASSERT_NEAR (h.output[static_cast<size_t> (i)], static_cast<float> (i + 1), tolerance * static_cast<float> (i + 1)) << "frame " << i;
    }
}

// The input position is a whole frame count however long the stream: far
// past 2^31 frames (13 hours at 44100 Hz) it still moves by exactly one
// block per block (through a float it came out in steps of 256 there).
TEST_F (FrontEndTest, TheInputPositionStaysExactFarIntoALongStream)
{
    RampHarness h (2, 500);
    auto* frontEnd = static_cast<CMorvatineProV3*> (h.engine)->GetFrontEnd();
    float stretch = 1.0f;
    ASSERT_EQ (h.engine->SetFactorsAdjustStretch (&stretch, 1.0f, false), 0);
    for (int b = 0; b < 10; ++b)
        ASSERT_EQ (h.RunBlock(), 0);
    int64_t skipped = 0;
    for (const int64_t skip : { (int64_t { 1 } << 31) + 3, (int64_t { 1 } << 40) + 7 })
    {
        h.core->SetPosition (h.core->GetPosition() + skip);
        frontEnd->CountInputTakenForTesting (skip);
        skipped += skip;
        // The fake core at factor 1 is a pure delay of its latency.
        const int64_t start = h.engine->GetInputPosition();
        EXPECT_EQ (start, static_cast<int64_t> (h.output.size()) + skipped);
        for (int b = 1; b <= 5; ++b)
        {
            ASSERT_EQ (h.RunBlock(), 0);
            EXPECT_EQ (h.engine->GetInputPosition(), start + 500 * b) << "block " << b << " after skipping " << skip;
        }
    }
}

// The first block asks the same input whether or not a factor setter armed
// the drop of the start-up latency: the latency that primes the core (2048)
// and the hops that make a block past the output latency (five of 512).
// Without the drop the start-up output is kept and the surplus stays queued
// for the next blocks, which ask that much less; the ramp comes out whole.
TEST_F (FrontEndTest, WithoutAFactorChangeTheStartUpOutputIsKept)
{
    RampHarness h (1, 512);
    RampHarness armed (1, 512);
    float pitch = 1.0f;
    ASSERT_EQ (armed.engine->SetFactorsAdjustPitch (1.0f, &pitch, false), 0);
    EXPECT_EQ (armed.engine->GetInputFramesNeeded(), 2048 + 5 * 512);
    EXPECT_EQ (h.engine->GetInputFramesNeeded(), 2048 + 5 * 512);
    EXPECT_EQ (h.engine->SetOutputBlockSize (512), 2048 + 5 * 512);
    ASSERT_EQ (h.RunBlock(), 0);
    // Nothing dropped: the first output frames are the core's start-up
    // (silence before the delayed input arrives).
    EXPECT_EQ (h.output[0], 0.0f);
    EXPECT_EQ (h.output[511], 0.0f);

    for (int b = 1; b < 20; ++b)
        ASSERT_EQ (h.RunBlock(), 0);
    // One block of input per block once the surplus is used up.
    EXPECT_EQ (h.fed, 2048 + 5 * 512 + 14 * 512);
    size_t first = 0;
    while (first < h.output.size() && h.output[first] == 0.0f)
        ++first;
    ASSERT_LT (first, h.output.size());
    EXPECT_EQ (h.output[first], 1.0f);
    for (size_t i = first; i < h.output.size(); ++i)
        ASSERT_EQ (h.output[i], static_cast<float> (i - first + 1)) << "frame " << i;
}

// The largest input one call can need is fixed when the engine is made.
// Worked out again from the running state it falls once the start-up
// latency has been taken (by 2048 frames here), and a Reset brings that
// latency back: a caller that sized its buffers by a later answer would then
// be asked for more than they hold.
TEST_F (FrontEndTest, MaximumInputHoldsForEveryLaterNeed)
{
    RampHarness h (1, 512);
    const int atCreation = h.engine->GetMaxInputFramesNeeded();
    EXPECT_EQ (atCreation, 2048 + 52 * 512);
    float pitch = 1.0f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (0.1f, &pitch, false), 0);
    for (int b = 0; b < 5; ++b)
        ASSERT_EQ (h.RunBlock(), 0);
    const int later = h.engine->GetMaxInputFramesNeeded();
    EXPECT_EQ (later, atCreation);

    h.engine->Reset();
    pitch = 1.0f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (0.1f, &pitch, false), 0);
    const int need = h.engine->GetInputFramesNeeded();
    EXPECT_GT (need, 2048 + 48 * 512);
    EXPECT_LE (need, later);
}

TEST_F (FrontEndTest, TakesExactlyThePredictedInputAndRefusesLessOrTooMuch)
{
    RampHarness h (2, 512);
    float pitch = 1.0f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (1.0f, &pitch, false), 0);
    for (int b = 0; b < 3; ++b)
    {
        const int need = h.engine->GetInputFramesNeeded();
        ASSERT_GT (need, 0);
        const int buffered = h.engine->GetBufferedOutputFrames();
        auto in = h.MakeInput (need + 1);
        EXPECT_EQ (h.engine->ProcessBlock (in.data(), need - 1, h.outPtrs.data()), kInvalidArgumentError);
        EXPECT_EQ (h.engine->GetBufferedOutputFrames(), buffered);
        EXPECT_EQ (h.engine->GetInputFramesNeeded(), need);
        ASSERT_EQ (h.RunBlock(), 0);
    }

    // More than the input ring can hold is refused whole.
    auto* front = static_cast<CMorvatineProV3*> (h.engine)->GetFrontEnd();
    const int tooMany = front->GetInputCapacity() + 1;
    const int before = h.engine->GetInputFramesNeeded();
    auto in = h.MakeInput (tooMany);
    EXPECT_EQ (h.engine->ProcessBlock (in.data(), tooMany, h.outPtrs.data()), kInvalidArgumentError);
    EXPECT_EQ (h.engine->GetInputFramesNeeded(), before);

    EXPECT_EQ (h.engine->ProcessBlock (nullptr, 10, h.outPtrs.data()), kInvalidArgumentError);
    EXPECT_EQ (h.engine->ProcessBlock (in.data(), 10, nullptr), kInvalidArgumentError);
}

// Whatever the factors, a caller that always supplies exactly the predicted
// input gets one full block per call, the input is never starved (the core
// sees the ramp without gaps), the prediction stays within the advertised
// maximum, and the input consumed follows the stretch.
TEST_F (FrontEndTest, PredictionHoldsOverASweepOfFactors)
{
    struct Case
    {
        float stretch;
        float pitch;
        int channels;
        int block;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 1, 512 },
        { 0.1f, 1.0f, 1, 512 },
        { 0.1f, 4.0f, 2, 1024 },
        { 0.4f, 0.25f, 1, 512 },
        { 2.5f, 1.0f, 2, 256 },
        { 1.0f, 0.5f, 1, 1024 },
        { 0.75f, 2.0f, 1, 100 },
        { 5.5f, 1.0f, 1, 512 },
        { 8.0f, 1.0f, 2, 512 },
        { 10.0f, 0.25f, 1, 512 },
        { 20.0f, 1.5f, 1, 1 },
        { 3.0f, 0.125f, 1, 1024 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "stretch " << k.stretch << " pitch " << k.pitch << " block " << k.block);
        RampHarness h (k.channels, k.block);
        float pitch = k.pitch;
        ASSERT_EQ (h.engine->SetFactorsAdjustPitch (k.stretch, &pitch, false), 0);
        const int maxInput = h.engine->GetMaxInputFramesNeeded();
        const int blocks = 40000 / k.block + 8;
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ (h.RunBlock(), 0) << "block " << b;
        EXPECT_LE (h.maxNeed, maxInput);
        const size_t outputBeforeFlush = h.output.size();
        EXPECT_EQ (h.output.size(), static_cast<size_t> (blocks) * static_cast<size_t> (k.block));

        const auto& got = h.core->received;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], static_cast<float> (i + 1)) << "input frame " << i << " never reached the core";

        // The flush ends, and every frame fed reaches the core before the
        // zero padding.
        const long fedBeforeFlush = h.fed;
        const double flushStart = static_cast<double> (h.output.size());
        int flushes = 0;
        while (h.Flush() != -1)
            ASSERT_LT (++flushes, 4000000 / k.block);
        ASSERT_GE (static_cast<long> (got.size()), fedBeforeFlush);
        for (long i = 0; i < fedBeforeFlush; ++i)
            ASSERT_EQ (got[static_cast<size_t> (i)], static_cast<float> (i + 1)) << "input frame " << i << " lost at the flush";
        EXPECT_GT (static_cast<double> (h.output.size()) - flushStart, 0.0);

        // Consumed input against output / stretch, allowing for the latency
        // (half a frame of input at the combined factor) and a few hops of queue.
        const double expected = static_cast<double> (outputBeforeFlush) / k.stretch;
        EXPECT_NEAR (static_cast<double> (h.fed), expected, 0.02 * expected + 2048.0 / (k.stretch * k.pitch) + 6000.0);
    }
}

// A caller that reuses a stale input count passes less than some blocks
// need: no hop runs on input that was not passed (neither on silence nor on
// the previous hop's output left in the work buffer); the hops wait for it,
// and every frame the core receives is the next frame of the input.
TEST_F (FrontEndTest, StarvedHopsWaitForTheirInput)
{
    RampHarness h (1, 512);
    float pitch = 1.0f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (0.75f, &pitch, false), 0);
    // Needs alternate between one and two hops of input; stop where the
    // engine last asked for the smaller one and keep supplying that.
    for (int b = 0; b < 4; ++b)
        ASSERT_EQ (h.RunBlock(), 0);
    while (h.engine->GetInputFramesNeeded() > 512)
        ASSERT_EQ (h.RunBlock(), 0);
    const int stale = h.engine->GetInputFramesNeeded();
    const long cutBefore = static_cast<CMorvatineProV3*> (h.engine)->GetFrontEnd()->GetBlocksCutShortForTesting();
    for (int b = 0; b < 30; ++b)
    {
        auto in = h.MakeInput (stale);
        ASSERT_EQ (h.engine->ProcessBlock (in.data(), stale, h.outPtrs.data()), 0);
        h.fed += stale;
    }
    // The stale count was short for some blocks (so the case is exercised).
    EXPECT_GT (static_cast<CMorvatineProV3*> (h.engine)->GetFrontEnd()->GetBlocksCutShortForTesting(), cutBefore);
    float last = 0.0f;
    for (const float v : h.core->received)
    {
        if (v == 0.0f && last == 0.0f)
            continue;
        ASSERT_EQ (v, last + 1.0f) << "a hop ran on something other than the input";
        last = v;
    }
}

TEST_F (FrontEndTest, NothingOnTheProcessingPathAllocates)
{
    RampHarness h (2, 512);
    auto in = h.MakeInput (40000);
    ScopedAllocHooks hooks;
    for (const float stretch : { 1.0f, 0.3f, 7.0f })
    {
        float pitch = 1.2f;
        ASSERT_EQ (h.engine->SetFactorsAdjustPitch (stretch, &pitch, false), 0);
        for (int b = 0; b < 20; ++b)
        {
            const int need = h.engine->GetInputFramesNeeded();
            ASSERT_EQ (h.engine->ProcessBlock (in.data(), need, h.outPtrs.data()), 0);
        }
    }
    while (h.engine->FlushOutput (h.outPtrs.data()) > 0)
    {
    }
    h.engine->Reset();
    EXPECT_EQ (hooks.Allocations(), 0);
}

// Factor changes while running, as a user moves the sliders, with and
// without keeping the output position: the prediction still never starves a
// hop nor asks for more than the advertised maximum.
TEST_F (FrontEndTest, PredictionHoldsWhileFactorsChange)
{
    const float stretches[] = { 1.0f, 0.4f, 2.7f, 9.0f, 0.12f, 1.6f, 5.0f };
    const float pitches[] = { 1.0f, 0.25f, 1.9f, 4.0f, 0.6f, 1.1f };
    for (const bool sync : { false, true })
    {
        SCOPED_TRACE (sync);
        RampHarness h (2, 512);
        const int maxInput = h.engine->GetMaxInputFramesNeeded();
        for (int change = 0; change < 40; ++change)
        {
            const float stretch = stretches[change % 7];
            float pitch = pitches[change % 6];
            if (stretch * pitch < 0.1f)
                pitch = 0.1f / stretch + 0.01f;
            ASSERT_EQ (h.engine->SetFactorsAdjustPitch (stretch, &pitch, sync), 0);
            for (int b = 0; b < 3; ++b)
                ASSERT_EQ (h.RunBlock(), 0);
        }
        EXPECT_LE (h.maxNeed, maxInput);
        const auto& got = h.core->received;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], static_cast<float> (i + 1)) << "input frame " << i;
    }
}

TEST_F (FrontEndTest, FactorSettersRefuseOutOfRangeFactorsAndChangeNothing)
{
    RampHarness h (1, 512, 0.1f);
    float pitch = 1.25f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (2.0f, &pitch, false), 0);
    const float pitchInUse = h.core->GetPitchFactor();
    const float factorInUse = h.core->GetCombinedFactor();
    const int needBefore = h.engine->GetInputFramesNeeded();

    const float nan = std::nanf ("");
    const float inf = INFINITY;
    const struct
    {
        float stretch;
        float pitch;
    } refused[] = {
        { 0.0f, 1.0f },
        { -1.0f, -1.0f },
        { nan, 1.0f },
        { inf, 1.0f },
        { 1.0f, 0.0f },
        { 1.0f, nan },
        { 1.0f, inf },
        // Stretch below the minimum: more input per block than the maximum
        // the caller sized for, although the product is fine.
        { 0.05f, 4.0f },
        // Product below the minimum.
        { 0.2f, 0.4f },
        // Pitch too low for the hop buffers; product far too high.
        { 8.0f, 0.1f },
        { 1.0e9f, 1.0f },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (testing::Message() << r.stretch << " x " << r.pitch);
        float s = r.stretch;
        float p = r.pitch;
        EXPECT_EQ (h.engine->SetFactorsAdjustStretch (&s, r.pitch, false), 2);
        EXPECT_EQ (h.engine->SetFactorsAdjustPitch (r.stretch, &p, true), 2);
        EXPECT_TRUE (s == r.stretch || (std::isnan (s) && std::isnan (r.stretch)));
        EXPECT_TRUE (p == r.pitch || (std::isnan (p) && std::isnan (r.pitch)));
    }
    EXPECT_EQ (h.core->GetPitchFactor(), pitchInUse);
    EXPECT_EQ (h.core->GetCombinedFactor(), factorInUse);
    EXPECT_EQ (h.engine->GetInputFramesNeeded(), needBefore);
}

TEST_F (FrontEndTest, OutputBlockSizeLimits)
{
    RampHarness h (1, 512);
    EXPECT_EQ (h.engine->SetOutputBlockSize (-1), -1);
    EXPECT_EQ (h.engine->SetOutputBlockSize (513), -1);
    EXPECT_GT (h.engine->GetInputFramesNeeded(), 0);

    EXPECT_GE (h.engine->SetOutputBlockSize (0), 0);
    const int need = h.engine->SetOutputBlockSize (256);
    EXPECT_EQ (need, h.engine->GetInputFramesNeeded());
    ASSERT_EQ (h.RunBlock(), 0);
    // The stored size is the one the refusals left: 256 frames per block.
    EXPECT_EQ (h.output.size(), 512u);
}

TEST_F (FrontEndTest, ResetReturnsToTheJustCreatedState)
{
    RampHarness h (2, 512);
    float pitch = 0.8f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (1.3f, &pitch, false), 0);
    for (int b = 0; b < 10; ++b)
        ASSERT_EQ (h.RunBlock(), 0);
    const std::vector<float> first = h.output;

    h.engine->Reset();
    EXPECT_EQ (h.engine->GetBufferedOutputFrames(), 0);
    EXPECT_EQ (h.core->GetCombinedFactor(), 1.0f);
    h.output.clear();
    h.fed = 0;
    h.core->received.clear();
    pitch = 0.8f;
    ASSERT_EQ (h.engine->SetFactorsAdjustPitch (1.3f, &pitch, false), 0);
    for (int b = 0; b < 10; ++b)
        ASSERT_EQ (h.RunBlock(), 0);
    EXPECT_EQ (h.output, first);
}

// The hop layer on its own, over the fake core.
class DirectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<FakeMorvatineCore> (1, 44100.0f, 0.1f);
        core = owned.get();
        direct = std::make_unique<CMorvatineV3Direct> (std::move (owned), 1);
        ASSERT_EQ (direct->Init(), 0);
        buffer.assign (static_cast<size_t> (direct->GetWorkFrames()), 0.0f);
        ptr = buffer.data();
    }

    FakeMorvatineCore* core = nullptr;
    std::unique_ptr<CMorvatineV3Direct> direct;
    std::vector<float> buffer;
    float* ptr = nullptr;
};

TEST_F (DirectTest, PendingLatencyAndPriming)
{
    EXPECT_EQ (direct->GetPendingInputLatency(), 2048);
    std::vector<float> in (2048, 0.5f);
    float* inPtr = in.data();
    EXPECT_EQ (direct->PrimeFirstHop (&inPtr, 2048, &ptr), 512);
    EXPECT_EQ (core->log, "AAAF");
    EXPECT_EQ (direct->GetPendingInputLatency(), 0);
    EXPECT_EQ (direct->PrimeFirstHop (&inPtr, 2048, &ptr), 0);
}

TEST_F (DirectTest, AStarvedHopRunsOnSilenceNotOnThePreviousOutput)
{
    std::vector<float> in (4096, 1.0f);
    float* inPtr = in.data();
    direct->PrimeFirstHop (&inPtr, 2048, nullptr);
    for (int i = 0; i < 4; ++i)
        direct->ProcessHop (&inPtr, 512, &ptr);
    core->received.clear();
    // No input for this hop: the work buffer still holds the last output.
    direct->ProcessHop (nullptr, 0, &ptr);
    ASSERT_EQ (core->received.size(), 512u);
    for (float v : core->received)
        ASSERT_EQ (v, 0.0f);
}

TEST_F (DirectTest, FlushRunsTheOwedHopsAndPadsAPartialLastHop)
{
    // Right after a reset nothing is queued: (2048 / 512 + 1) x 512 + 2048
    // frames are owed, tested before each hop is taken off: 10 hops.
    int hops = 0;
    while (direct->FlushHop (&ptr) >= 0)
        ASSERT_LT (++hops, 100);
    EXPECT_EQ (hops, 10);
    EXPECT_EQ (direct->FlushHop (&ptr), -1);

    direct->Reset();
    core->received.clear();
    std::vector<float> tail (200, 0.25f);
    float* tailPtr = tail.data();
    ASSERT_TRUE (direct->QueueInput (&tailPtr, 200));
    ASSERT_GE (direct->FlushHop (&ptr), 0);
    ASSERT_EQ (core->received.size(), 512u);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (core->received[static_cast<size_t> (i)], i < 200 ? 0.25f : 0.0f) << i;
}

// Random but legal call sequences through the public interface of every mode,
// with hostile input (full-scale noise, DC, denormals, NaN and Inf bursts,
// huge finite samples).
// Whatever the caller does, the output must stay finite and bounded, queries
// must stay consistent, flushes must end and a Reset must bring the engine
// back to what a fresh one does.

#include "CMorvatineProV3If.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kMaxBlock = 512;
constexpr float kMinFactor = 0.25f;
// Output beyond this is a blow-up, not a loud signal (the input is at most
// full scale).
constexpr float kBound = 8.0f;

struct EngineDeleter
{
    void operator() (CMorvatineProV3If* e) const { (void) CMorvatineProV3If::DestroyEngine (e); }
};
using EnginePtr = std::unique_ptr<CMorvatineProV3If, EngineDeleter>;

EnginePtr Make (MorvatineMode_t mode, int channels, float rate)
{
    CMorvatineProV3If* raw = nullptr;
    EXPECT_EQ (CMorvatineProV3If::CreateEngine (&raw, kMaxBlock, channels, rate, mode, kMinFactor), kNoError);
    return EnginePtr (raw);
}

struct Buffers
{
    Buffers (int channels, int frames)
        : in (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames), 0.0f)),
          out (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames), 0.0f))
    {
        for (int c = 0; c < channels; ++c)
        {
            inPtr.push_back (in[static_cast<size_t> (c)].data());
            outPtr.push_back (out[static_cast<size_t> (c)].data());
        }
    }
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<float*> inPtr;
    std::vector<float*> outPtr;
};

enum class Signal
{
    silence,
    noise,
    dcPlus,
    dcMinus,
    denormal,
    sine,
    poison,
    huge,
    count
};

class Fuzzer
{
public:
    Fuzzer (MorvatineMode_t m, int ch, float r, uint32_t seed)
        : mode (m), channels (ch), rate (r), rng (seed), engine (Make (m, ch, r))
    {
        if (engine == nullptr)
            return;
        // The largest need comes with the largest block.
        (void) engine->SetOutputBlockSize (kMaxBlock);
        maxNeeded = engine->GetMaxInputFramesNeeded();
        buffers = std::make_unique<Buffers> (channels, std::max (maxNeeded, kMaxBlock) + 1);
        blockSize = kMaxBlock;
    }

    int Uniform (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); }
    float UniformF (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }

    void Fill (int frames, Signal s)
    {
        for (int c = 0; c < channels; ++c)
        {
            float* x = buffers->inPtr[static_cast<size_t> (c)];
            for (int i = 0; i < frames; ++i)
            {
                switch (s)
                {
                    case Signal::silence:
                        x[i] = 0.0f;
                        break;
                    case Signal::noise:
                        x[i] = UniformF (-1.0f, 1.0f);
                        break;
                    case Signal::dcPlus:
                        x[i] = 1.0f;
                        break;
                    case Signal::dcMinus:
                        x[i] = -1.0f;
                        break;
                    case Signal::denormal:
                        x[i] = (i & 1) ? 1.0e-40f : -1.0e-41f;
                        break;
                    case Signal::sine:
                        x[i] = 0.5f * std::sin (0.05f * static_cast<float> (phase + i));
                        break;
                    case Signal::huge:
                        x[i] = (i & 1) ? 1.0e36f : -1.0e36f;
                        break;
                    case Signal::poison:
                    {
                        const int pick = Uniform (0, 5);
                        x[i] = pick == 0   ? std::numeric_limits<float>::quiet_NaN()
                               : pick == 1 ? std::numeric_limits<float>::infinity()
                               : pick == 2 ? -std::numeric_limits<float>::infinity()
                                           : UniformF (-1.0f, 1.0f);
                        break;
                    }
                    case Signal::count:
                        break;
                }
            }
        }
        phase += frames;
    }

    // Every delivered sample finite, and bounded unless huge input went in
    // since the last Reset (a freeze can hold it for good).
    void CheckOutput (int frames, const char* where)
    {
        const float bound = hugeSinceReset ? std::numeric_limits<float>::max() : kBound;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const float v = buffers->outPtr[static_cast<size_t> (c)][i];
                if (! (std::isfinite (v) && std::fabs (v) < bound))
                {
                    ADD_FAILURE() << where << ": sample " << v << " at frame " << i << " channel " << c << " after step " << step;
                    ++faults;
                    return;
                }
            }
    }

    int Need()
    {
        const int need = engine->GetInputFramesNeeded();
        const int maxNow = engine->GetMaxInputFramesNeeded();
        EXPECT_GE (need, 0) << "step " << step;
        EXPECT_LE (need, maxNow) << "step " << step;
        // Callers size their buffers once, by the figure at creation.
        EXPECT_LE (need, maxNeeded) << "step " << step;
        if (need > maxNeeded)
        {
            // Go on within the buffers sized by the maximum.
            ++faults;
            return maxNeeded;
        }
        return need;
    }

    bool Monophonic() const { return mode == kModeFejolinMonophonic || mode == kModeFejolinAutoBlock; }

    // The monophonic modes answer 0, or the frames written before their
    // marks ran out, or -1 when none were; the rest of the block is silence.
    bool Delivered (int status) const { return status == kNoError || (Monophonic() && (status == -1 || (status > 0 && status < blockSize))); }

    void Process (Signal s)
    {
        if (s == Signal::huge)
            hugeSinceReset = true;
        const int need = Need();
        const int how = Uniform (0, 9);
        if (how == 0 && need > 0)
        {
            Fill (need - 1, s);
            if (Monophonic())
            {
                // These ask two blocks ahead and take a short block as it is.
                const int status = engine->ProcessBlock (buffers->inPtr.data(), need - 1, buffers->outPtr.data());
                EXPECT_TRUE (Delivered (status)) << status;
                CheckOutput (blockSize, "ProcessBlock (short)");
                if (Delivered (status))
                    CheckAgainstInput (need - 1, blockSize, "ProcessBlock (short)");
                return;
            }
            // Short of the need: refused whole, nothing taken.
            const int64_t position = engine->GetInputPosition();
            const int buffered = engine->GetBufferedOutputFrames();
            EXPECT_EQ (engine->ProcessBlock (buffers->inPtr.data(), need - 1, buffers->outPtr.data()), kInvalidArgumentError) << "step " << step;
            EXPECT_EQ (engine->GetInputPosition(), position);
            EXPECT_EQ (engine->GetBufferedOutputFrames(), buffered);
            EXPECT_EQ (engine->GetInputFramesNeeded(), need);
            return;
        }
        int frames = need;
        if (how == 1)
            frames = Uniform (need, std::max (need, std::min (engine->GetMaxInputFramesNeeded(), maxNeeded)));
        Fill (frames, s);
        const int status = engine->ProcessBlock (buffers->inPtr.data(), frames, buffers->outPtr.data());
        if (frames == need)
            EXPECT_TRUE (Delivered (status)) << "status " << status << " step " << step;
        else
            EXPECT_TRUE (Delivered (status) || status == kInvalidArgumentError) << status;
        if (Delivered (status))
        {
            CheckOutput (blockSize, "ProcessBlock");
            excessFed += frames - need;
            CheckAgainstInput (frames, blockSize, "ProcessBlock");
        }
    }

    void Factors()
    {
        const bool adjustPitch = Uniform (0, 1) == 1;
        const bool sync = Uniform (0, 1) == 1;
        if (Uniform (0, 3) == 0)
        {
            // Illegal: refused with 2, nothing changes.
            // Past the hop grid for modes 0 to 2; the monophonic modes take
            // any stretch, so theirs is under the minimum again.
            const float beyond = Monophonic() ? 0.2f : 1.0e9f;
            const float bad[] = { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), beyond, 0.01f };
            const float b = bad[Uniform (0, 6)];
            const bool badStretch = Uniform (0, 1) == 1;
            const float stretch = badStretch ? b : 1.0f;
            const float pitch = badStretch ? 1.0f : b;
            const int need = engine->GetInputFramesNeeded();
            const int64_t position = engine->GetInputPosition();
            if (adjustPitch)
            {
                float p = pitch;
                EXPECT_EQ (engine->SetFactorsAdjustPitch (stretch, &p, sync), 2) << stretch << " " << pitch;
                EXPECT_TRUE (p == pitch || (std::isnan (p) && std::isnan (pitch)));
            }
            else
            {
                float st = stretch;
                EXPECT_EQ (engine->SetFactorsAdjustStretch (&st, pitch, sync), 2) << stretch << " " << pitch;
                EXPECT_TRUE (st == stretch || (std::isnan (st) && std::isnan (stretch)));
            }
            EXPECT_EQ (engine->GetInputFramesNeeded(), need);
            EXPECT_EQ (engine->GetInputPosition(), position);
            return;
        }
        // Legal: stretch and pitch over their whole range, the product at or
        // above the minimum. The monophonic modes keep the pitch at or above
        // the minimum too: their grains are read at the inverse pitch.
        const float stretch = std::exp (UniformF (std::log (kMinFactor), std::log (highestStretch)));
        const float lowestPitch = Monophonic() ? kMinFactor : 0.125f;
        float pitch = std::exp (UniformF (std::log (lowestPitch), std::log (highestPitch)));
        if (stretch * pitch < kMinFactor * 1.01f)
            pitch = kMinFactor * 1.01f / stretch;
        if (adjustPitch)
        {
            float p = pitch;
            const int status = engine->SetFactorsAdjustPitch (stretch, &p, sync);
            EXPECT_EQ (status, 0) << stretch << " " << pitch;
            EXPECT_TRUE (std::isfinite (p) && p > 0.0f);
            if (status == 0)
                stretchNow = stretch;
        }
        else
        {
            float st = stretch;
            const int status = engine->SetFactorsAdjustStretch (&st, pitch, sync);
            EXPECT_EQ (status, 0) << stretch << " " << pitch;
            EXPECT_TRUE (std::isfinite (st) && st > 0.0f);
            if (status == 0)
                stretchNow = st;
        }
    }

    void BlockSize()
    {
        const int pick = Uniform (0, 5);
        const int size = pick == 0 ? -1 : pick == 1 ? kMaxBlock + 1
                                      : pick == 2   ? 0
                                      : pick == 3   ? kMaxBlock
                                                    : Uniform (1, kMaxBlock);
        const int need = engine->GetInputFramesNeeded();
        const int result = engine->SetOutputBlockSize (size);
        if (size < 0 || size > kMaxBlock)
        {
            EXPECT_EQ (result, -1);
            EXPECT_EQ (engine->GetInputFramesNeeded(), need);
            return;
        }
        blockSize = size;
        EXPECT_EQ (result, engine->GetInputFramesNeeded());
    }

    void Flush()
    {
        // Frozen or not, the tail is at most the queued input and the latency
        // at the stretch in force. The queue is a few times the largest need,
        // plus what was given beyond the need (the monophonic modes keep all
        // of it).
        if (Uniform (0, 2) == 0)
        {
            const int status = engine->SetVocoderFlags (true, Uniform (0, 1) == 1);
            EXPECT_TRUE (status == 0 || status == kInvalidArgumentError) << status;
        }
        const double tailBound = (4.0 * maxNeeded + 16384.0 + static_cast<double> (excessFed)) * std::max (1.0f, stretchNow) + 4 * kMaxBlock;
        int calls = 0;
        long tail = 0;
        for (;;)
        {
            const int got = engine->FlushOutput (buffers->outPtr.data());
            if (got < 0)
                break;
            EXPECT_LE (got, blockSize);
            CheckOutput (got, "FlushOutput");
            CheckAgainstInput (0, got, "FlushOutput");
            tail += got;
            ASSERT_LE (tail, tailBound) << "flush tail at stretch " << stretchNow;
            // Blocks of 0 frames give nothing, and the flush must still end.
            ASSERT_LT (++calls, 100 + (16.0 * maxNeeded + tailBound) / std::max (1, blockSize)) << "flush does not end, block size " << blockSize;
        }
        // The stream has ended, whatever the block size the flush was called
        // at (blocks of 0 frames included): no input is asked for, an empty
        // block is still served, and input is refused until a Reset.
        const int size = Uniform (1, kMaxBlock);
        EXPECT_EQ (engine->SetOutputBlockSize (size), 0) << "after a flush at block size " << blockSize;
        blockSize = size;
        const int empty = engine->ProcessBlock (buffers->inPtr.data(), 0, buffers->outPtr.data());
        EXPECT_TRUE (Delivered (empty)) << "an empty block after the flush: " << empty;
        Fill (kMaxBlock, Signal::noise);
        EXPECT_EQ (engine->ProcessBlock (buffers->inPtr.data(), kMaxBlock, buffers->outPtr.data()), kCallOrderError);
        engine->Reset();
        stretchNow = Monophonic() ? stretchNow : 1.0f;
        hugeSinceReset = false;
        excessFed = 0;
        ForgetInput();
    }

    // From a fresh start: factors, blocks of 0 frames, then other factors
    // and blocks of a size again (the start-up latency is then still being
    // dropped when the factors change).
    void EmptyStart()
    {
        engine->Reset();
        if (! Monophonic())
            stretchNow = 1.0f;
        hugeSinceReset = false;
        excessFed = 0;
        ForgetInput();
        Factors();
        (void) engine->SetOutputBlockSize (0);
        blockSize = 0;
        for (int b = Uniform (1, 2); b > 0; --b)
            Process (Signal::noise);
        for (int f = Uniform (1, 2); f > 0; --f)
            Factors();
        const int size = Uniform (0, 1) == 0 ? kMaxBlock : Uniform (1, kMaxBlock);
        (void) engine->SetOutputBlockSize (size);
        blockSize = size;
    }

    void Run (int steps)
    {
        for (step = 0; step < steps && faults < 3; ++step)
        {
            const int op = Uniform (0, 19);
            if (op < 10)
                Process (Signal::noise);
            else if (op < 12)
                Process (static_cast<Signal> (Uniform (0, static_cast<int> (Signal::count) - 1)));
            else if (op == 12)
                Factors();
            else if (op == 13)
                BlockSize();
            else if (op == 14)
            {
                engine->Reset();
                if (! Monophonic())
                    stretchNow = 1.0f;
                hugeSinceReset = false;
                excessFed = 0;
                ForgetInput();
            }
            else if (op == 15)
                EXPECT_EQ (engine->SetIndependentChannels (Uniform (0, 1) == 1), 0);
            else if (op == 16)
            {
                // Often right after a factor change, the freeze's hardest case.
                if (Uniform (0, 1) == 1)
                    Factors();
                const int status = engine->SetVocoderFlags (Uniform (0, 1) == 1, Uniform (0, 1) == 1);
                EXPECT_TRUE (status == 0 || status == kInvalidArgumentError) << status;
            }
            else if (op == 17 && Uniform (0, 1) == 0)
            {
                // Whatever the envelope settings, legal or not, the output
                // stays finite.
                const float factors[] = { 0.5f, 1.0f, 2.0f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e9f, 0.01f, 0.1f, 0.25f, 4.0f };
                (void) engine->SetEnvelopeFactor (factors[Uniform (0, 10)]);
                const int orders[] = { 0, 1, 16, 64, -1, 1 << 20 };
                (void) engine->SetEnvelopeOrder (orders[Uniform (0, 5)]);
            }
            else if (op == 17)
            {
                // The input position may be negative while the latency runs.
                EXPECT_GE (engine->GetBufferedOutputFrames(), 0);
                (void) engine->GetInputPosition();
            }
            else if (op == 18 && Uniform (0, 3) == 0)
                Flush();
            else if (op == 18 && Uniform (0, 1) == 0)
                EmptyStart();
            else if (Uniform (0, 1) == 0)
            {
                // A burst of hostile input, then ordinary input: the output
                // must be finite throughout.
                Process (Signal::poison);
                for (int i = 0; i < 4; ++i)
                    Process (Signal::sine);
            }
            else
            {
                // Huge but finite samples: the output stays finite
                // throughout (they once left the mobile mode NaN for good).
                Process (Signal::huge);
                for (int i = 0; i < 8; ++i)
                    Process (Signal::sine);
            }
            if (HasFatalFailure())
                return;
        }
    }

    static bool HasFatalFailure() { return ::testing::Test::HasFatalFailure(); }

    // After a call that took frames of the filled input and delivered
    // outFrames: with level checks on, the output stays within a few times
    // the loudest input since the last Reset (a frozen or stretched sound
    // re-synthesises what went in, it does not amplify it), and the input
    // position never runs past the input taken.
    void CheckAgainstInput (int frames, int outFrames, const char* where)
    {
        taken += frames;
        // The engine hears non-finite samples as silence and limits huge
        // ones; the monophonic modes take huge ones as they are.
        const float limit = Monophonic() ? std::numeric_limits<float>::max() : kInputLimit;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const float v = std::fabs (buffers->inPtr[static_cast<size_t> (c)][i]);
                if (std::isfinite (v))
                    inputPeak = std::max (inputPeak, std::min (v, limit));
            }
        if (! checkLevels)
            return;
        const int64_t position = engine->GetInputPosition();
        if (position > taken)
        {
            ADD_FAILURE() << where << ": input position " << position << " past the " << taken << " frames taken, after step " << step;
            ++faults;
        }
        // While input is fed the position the caller sees never moves back.
        if (frames > 0)
        {
            if (position < lastPosition)
            {
                ADD_FAILURE() << where << ": input position " << position << " back from " << lastPosition << " after step " << step;
                ++faults;
            }
            lastPosition = position;
        }
        if (hugeSinceReset && Monophonic())
            return;
        const float bound = kLevelRatio * inputPeak + 1.0e-6f;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < outFrames; ++i)
            {
                const float v = std::fabs (buffers->outPtr[static_cast<size_t> (c)][i]);
                if (v > bound)
                {
                    ADD_FAILURE() << where << ": output " << v << " is " << v / inputPeak << " times the loudest input " << inputPeak
                                  << " (frame " << i << ", channel " << c << ") after step " << step << ", stretch " << stretchNow;
                    ++faults;
                    return;
                }
            }
    }

    void ForgetInput()
    {
        taken = 0;
        lastPosition = 0;
        inputPeak = 0.0f;
    }

    // The engine's limit on input samples in modes 0 to 2.
    static constexpr float kInputLimit = 1.0e6f;
    // Output over the loudest input that the level check allows. An onset's
    // phase reset may lift its region up to six times, making up for the
    // window's attenuation there, and the stereo decoding up to 1.25 times;
    // the faults random calls have turned up came out at 10 times and far
    // beyond.
    static constexpr float kLevelRatio = 8.0f;
    bool checkLevels = false;
    int64_t taken = 0;
    int64_t lastPosition = 0;
    float inputPeak = 0.0f;
    float highestStretch = 4.0f;
    float highestPitch = 4.0f;

    MorvatineMode_t mode;
    int channels;
    float rate;
    std::mt19937 rng;
    EnginePtr engine;
    std::unique_ptr<Buffers> buffers;
    int maxNeeded = 0;
    int blockSize = kMaxBlock;
    int step = 0;
    int faults = 0;
    long phase = 0;
    // The stretch last reported by a setter.
    float stretchNow = 1.0f;
    // Huge input went in since the last Reset: the output is only checked
    // for being finite.
    bool hugeSinceReset = false;
    // Input frames given beyond the need since the last Reset.
    long excessFed = 0;
};

struct Case
{
    MorvatineMode_t mode;
    int channels;
    float rate;
};

std::string Name (const ::testing::TestParamInfo<Case>& info)
{
    return "mode" + std::to_string (info.param.mode) + "_ch" + std::to_string (info.param.channels) + "_"
           + std::to_string (static_cast<int> (info.param.rate));
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (MorvatineMode_t mode = kModePro; mode <= kModeFejolinAutoBlock; ++mode)
        for (int channels = 1; channels <= 2; ++channels)
            for (float rate : { 44100.0f, 48000.0f, 96000.0f })
                cases.push_back ({ mode, channels, rate });
    return cases;
}

class EngineRobustness : public ::testing::TestWithParam<Case>
{
};

// Runs identical sine input through both engines and compares output and
// input positions. The monophonic modes keep their factors through a Reset,
// so both get factors of 1; the others must be back at a fresh engine's
// without any setter.
void ExpectSameAsFresh (CMorvatineProV3If& used, CMorvatineProV3If& fresh, int channels, bool monophonic)
{
    CMorvatineProV3If* engines[] = { &used, &fresh };
    for (CMorvatineProV3If* e : engines)
    {
        if (monophonic)
        {
            float p = 1.0f;
            ASSERT_EQ (e->SetFactorsAdjustPitch (1.0f, &p, false), 0);
        }
        (void) e->SetOutputBlockSize (kMaxBlock);
    }
    const int maxNeed = std::max (used.GetMaxInputFramesNeeded(), fresh.GetMaxInputFramesNeeded());
    Buffers a (channels, std::max (maxNeed, kMaxBlock));
    Buffers b (channels, std::max (maxNeed, kMaxBlock));
    long phaseA = 0;
    long phaseB = 0;
    auto feed = [channels] (Buffers& buf, int frames, long& phase)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buf.in[static_cast<size_t> (c)][static_cast<size_t> (i)] =
                    0.5f * std::sin (0.031f * static_cast<float> (phase + i) + static_cast<float> (c));
        phase += frames;
    };
    for (int block = 0; block < 8; ++block)
    {
        const int needA = used.GetInputFramesNeeded();
        const int needB = fresh.GetInputFramesNeeded();
        ASSERT_EQ (needA, needB) << "block " << block;
        feed (a, needA, phaseA);
        feed (b, needB, phaseB);
        ASSERT_EQ (used.ProcessBlock (a.inPtr.data(), needA, a.outPtr.data()), 0);
        ASSERT_EQ (fresh.ProcessBlock (b.inPtr.data(), needB, b.outPtr.data()), 0);
        ASSERT_EQ (used.GetInputPosition(), fresh.GetInputPosition()) << "block " << block;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kMaxBlock; ++i)
                ASSERT_NEAR (a.out[static_cast<size_t> (c)][static_cast<size_t> (i)], b.out[static_cast<size_t> (c)][static_cast<size_t> (i)], 1.0e-5f)
                    << "block " << block << " frame " << i << " channel " << c;
    }
}
} // namespace

TEST_P (EngineRobustness, RandomCallsKeepTheOutputFiniteAndResetRestoresIt)
{
    const Case param = GetParam();
    const uint32_t seed = static_cast<uint32_t> (1000 * param.mode + 10 * param.channels + static_cast<int> (param.rate / 1000.0f));
    Fuzzer fuzz (param.mode, param.channels, param.rate, seed);
    ASSERT_NE (fuzz.engine, nullptr);
    fuzz.Run (40);
    if (HasFatalFailure())
        return;

    // Whatever came before, a Reset gives what a fresh engine gives.
    fuzz.engine->Reset();
    EnginePtr fresh = Make (param.mode, param.channels, param.rate);
    ASSERT_NE (fresh, nullptr);
    const bool independent = fuzz.Uniform (0, 1) == 1;
    ASSERT_EQ (fuzz.engine->SetIndependentChannels (independent), 0);
    ASSERT_EQ (fresh->SetIndependentChannels (independent), 0);
    ExpectSameAsFresh (*fuzz.engine, *fresh, param.channels, fuzz.Monophonic());
}

INSTANTIATE_TEST_SUITE_P (AllModes, EngineRobustness, ::testing::ValuesIn (AllCases()), Name);

// The faults the random runs turned up, each on a fixed path so that it shows
// whatever the random draws: a NaN burst poisoning the output for good, the
// largest input need moving with the running state, a factor past the hop
// grid accepted,
// and a flush in blocks of 0 frames that never ends.
class EngineHostileInput : public ::testing::TestWithParam<MorvatineMode_t>
{
};

TEST_P (EngineHostileInput, BurstsFactorsAndEmptyFlushesAreSurvived)
{
    constexpr int channels = 2;
    Fuzzer f (GetParam(), channels, 48000.0f, 7u);
    ASSERT_NE (f.engine, nullptr);
    CMorvatineProV3If& e = *f.engine;
    const int maxAtCreation = e.GetMaxInputFramesNeeded();

    auto run = [&f] (Signal s, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const int need = f.Need();
            f.Fill (need, s);
            const int status = f.engine->ProcessBlock (f.buffers->inPtr.data(), need, f.buffers->outPtr.data());
            ASSERT_TRUE (f.Delivered (status)) << status;
            f.CheckOutput (f.blockSize, "after a burst");
        }
    };
    run (Signal::noise, 3);
    EXPECT_EQ (e.GetMaxInputFramesNeeded(), maxAtCreation) << "once the stream has started";
    (void) e.SetVocoderFlags (true, true);
    EXPECT_EQ (e.GetMaxInputFramesNeeded(), maxAtCreation) << "frozen";
    run (Signal::noise, 2);
    ASSERT_EQ (e.SetVocoderFlags (false, false), 0);

    run (Signal::poison, 1);
    run (Signal::sine, 10);
    EXPECT_EQ (f.faults, 0);

    // Past the hop grid of modes 0 to 2 a factor is refused; within it they
    // take even 300 x 300. The monophonic modes take any stretch, and mode 3
    // any pitch; mode 4 refuses a pitch past 65536, where its grain
    // resampling stops.
    const bool monophonic = GetParam() == kModeFejolinMonophonic || GetParam() == kModeFejolinAutoBlock;
    for (const auto& factors : { std::pair<float, float> { 1.0f, 1.0e9f }, { 1.0e9f, 1.0f }, { 300.0f, 300.0f } })
    {
        const bool huge = factors.first * factors.second > 1.0e8f;
        const int expected = monophonic ? ((GetParam() == kModeFejolinAutoBlock && factors.second > 65536.0f) ? 2 : 0) : (huge ? 2 : 0);
        float pitch = factors.second;
        EXPECT_EQ (e.SetFactorsAdjustPitch (factors.first, &pitch, false), expected) << factors.first << " x " << factors.second;
        float stretch = factors.first;
        EXPECT_EQ (e.SetFactorsAdjustStretch (&stretch, factors.second, false), expected) << factors.first << " x " << factors.second;
    }
    float unity = 1.0f;
    ASSERT_EQ (e.SetFactorsAdjustPitch (1.0f, &unity, false), 0);
    run (Signal::sine, 10);

    // Output blocks of 0 frames: the drain loop must still end.
    const int needAtZero = e.SetOutputBlockSize (0);
    ASSERT_EQ (needAtZero, e.GetInputFramesNeeded());
    f.blockSize = 0;
    int calls = 0;
    while (e.FlushOutput (f.buffers->outPtr.data()) >= 0)
        ASSERT_LT (++calls, 100);
}

INSTANTIATE_TEST_SUITE_P (AllModes,
                          EngineHostileInput,
                          ::testing::Values (kModePro, kModeEfficient, kModeMobile, kModeFejolinMonophonic, kModeFejolinAutoBlock));

// Null pointers and negative sizes get a status, never a crash, and leave the
// engine working.
TEST_P (EngineHostileInput, NullAndNegativeArgumentsAreRefused)
{
    Fuzzer f (GetParam(), 2, 44100.0f, 3u);
    ASSERT_NE (f.engine, nullptr);
    CMorvatineProV3If& e = *f.engine;
    float** in = f.buffers->inPtr.data();
    float** out = f.buffers->outPtr.data();
    const int need = f.Need();
    f.Fill (need, Signal::noise);

    EXPECT_EQ (e.ProcessBlock (nullptr, need, out), kInvalidArgumentError);
    EXPECT_EQ (e.ProcessBlock (in, -1, out), kInvalidArgumentError);
    EXPECT_EQ (e.ProcessBlock (in, need, nullptr), kInvalidArgumentError);
    EXPECT_EQ (e.FlushOutput (nullptr), -1);
    EXPECT_EQ (e.SetFactorsAdjustStretch (nullptr, 1.0f, false), 2);
    EXPECT_EQ (e.SetFactorsAdjustPitch (1.0f, nullptr, false), 2);
    EXPECT_EQ (e.GetInputFramesNeeded(), need);

    ASSERT_TRUE (f.Delivered (e.ProcessBlock (in, need, out)));
    f.CheckOutput (f.blockSize, "after refusals");
    EXPECT_EQ (f.faults, 0);
}

// Blocks of 0 frames leave the start-up latency undropped; factors changed
// after that must not make the engine ask for more input than the maximum the
// caller sized its buffers by, nor more than it then takes.
TEST_P (EngineHostileInput, EmptyBlocksThenNewFactorsKeepTheNeedWithinTheMaximum)
{
    Fuzzer f (GetParam(), 2, 96000.0f, 5u);
    ASSERT_NE (f.engine, nullptr);
    CMorvatineProV3If& e = *f.engine;
    (void) e.SetOutputBlockSize (0);
    f.blockSize = 0;
    const std::pair<float, float> factors[] = { { 2.55f, 0.26f }, { 0.348f, 2.09f }, { 0.25f, 4.0f }, { 4.0f, 0.25f } };
    for (const auto& sp : factors)
    {
        float pitch = sp.second;
        ASSERT_EQ (e.SetFactorsAdjustPitch (sp.first, &pitch, false), 0) << sp.first << " x " << sp.second;
        for (int b = 0; b < 3; ++b)
        {
            const int need = f.Need();
            if (f.faults > 0)
                return;
            f.Fill (need, Signal::noise);
            ASSERT_TRUE (f.Delivered (e.ProcessBlock (f.buffers->inPtr.data(), need, f.buffers->outPtr.data())))
                << "need " << need << " at " << sp.first << " x " << sp.second;
        }
    }
}

// A path the random runs found in the auto-block mode: huge input, flushes,
// Resets and changing block sizes, after which a flush brought huge samples of
// the stream before the Reset back.
TEST (EngineRobustnessFixedPath, MonophonicResetForgetsTheEarlierStream)
{
    Fuzzer fuzz (kModeFejolinAutoBlock, 1, 48000.0f, 59491u);
    ASSERT_NE (fuzz.engine, nullptr);
    fuzz.Run (120);
    EXPECT_EQ (fuzz.faults, 0);
}

// Random stretch changes, every block or every few blocks, at several rates:
// after every block the input position stays within a few hops of what the
// reported stretches ask for (the stretch changes once let it drift by tens
// of thousands of frames). Besides the hops still to be worked off, the
// position moves with the start-up latency the factors imply: half a frame
// at the combined factor, and the analysis hop chosen for it.
namespace
{
struct StretchCase
{
    MorvatineMode_t mode;
    float rate;
};

class PositionFollowsStretches : public ::testing::TestWithParam<StretchCase>
{
};

std::string StretchCaseName (const ::testing::TestParamInfo<StretchCase>& info)
{
    return "mode" + std::to_string (info.param.mode) + "_" + std::to_string (static_cast<int> (info.param.rate));
}

std::vector<StretchCase> StretchCases()
{
    std::vector<StretchCase> cases;
    for (MorvatineMode_t mode = kModePro; mode <= kModeMobile; ++mode)
        for (float rate : { 32000.0f, 44100.0f, 88200.0f, 96000.0f })
            cases.push_back ({ mode, rate });
    return cases;
}
} // namespace

TEST_P (PositionFollowsStretches, RandomStretchChangesKeepThePositionOnTheReportedStretches)
{
    const StretchCase param = GetParam();
    EnginePtr engine = Make (param.mode, 1, param.rate);
    ASSERT_NE (engine, nullptr);
    CMorvatineProV3If& e = *engine;
    Buffers buffers (1, std::max (e.GetMaxInputFramesNeeded(), kMaxBlock));
    std::mt19937 rng (static_cast<uint32_t> (param.mode * 1000 + static_cast<int> (param.rate / 100.0f)));
    std::uniform_real_distribution<float> stretches (0.5f, 4.0f);
    std::uniform_real_distribution<float> pitches (0.7f, 1.4f);
    const double frame = param.rate < 64000.0f ? 4096.0 : 8192.0;
    const double hop = frame / 4.0;

    long fed = 0;
    auto block = [&]
    {
        const int need = e.GetInputFramesNeeded();
        ASSERT_GE (need, 0);
        ASSERT_LE (need, static_cast<int> (buffers.in[0].size()));
        for (int i = 0; i < need; ++i)
            buffers.in[0][static_cast<size_t> (i)] = 0.5f * std::sin (0.05f * static_cast<float> (fed + i));
        ASSERT_EQ (e.ProcessBlock (buffers.inPtr.data(), need, buffers.outPtr.data()), 0);
        fed += need;
    };

    float stretch = 1.0f;
    float pitch = 1.0f;
    ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, pitch, false), 0);
    for (int b = 0; b < 20; ++b)
        block();
    const double startFactor = static_cast<double> (stretch) * pitch;
    const double positionAtStart = static_cast<double> (e.GetInputPosition());
    double expected = 0.0;
    int untilChange = 0;
    for (int b = 0; b < 3000 && ! HasFatalFailure(); ++b)
    {
        if (untilChange-- <= 0)
        {
            stretch = stretches (rng);
            // Mostly at pitch 1, as the drift was found; now and then at another.
            pitch = rng() % 4 == 0 ? pitches (rng) : 1.0f;
            ASSERT_EQ (e.SetFactorsAdjustStretch (&stretch, pitch, false), 0) << stretch << " x " << pitch;
            // Every block for a while, then every few blocks.
            untilChange = (b / 1000) % 2 == 0 ? 0 : static_cast<int> (rng() % 5);
        }
        block();
        expected += kMaxBlock / static_cast<double> (stretch);
        const double latency = 0.5 * frame * std::fabs (1.0 / (static_cast<double> (stretch) * pitch) - 1.0 / startFactor) + hop;
        const double moved = static_cast<double> (e.GetInputPosition()) - positionAtStart;
        ASSERT_LT (std::fabs (moved - expected), 2.0 * hop + latency)
            << "block " << b << ", stretch " << stretch << ", pitch " << pitch << ", moved " << moved << ", expected " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P (AllModes, PositionFollowsStretches, ::testing::ValuesIn (StretchCases()), StretchCaseName);

// Over every legal call, at the rates callers use (and the factors up to
// stretch 16 and pitch 64, blocks of 0 frames followed by factor changes
// among them): the output stays within a few times the loudest
// input since the last Reset, and the input position never runs past the
// input taken, after blocks and flushes alike.
namespace
{
struct LevelCase
{
    MorvatineMode_t mode;
    int channels;
    float rate;
    uint32_t seed;
};

// A few seeds in the default set; the opt-in long run (label long, the
// disabled instantiation below) takes many more.
constexpr uint32_t kLevelSeeds = 3;
constexpr uint32_t kManyLevelSeeds = 40;
std::vector<LevelCase> LevelCases (uint32_t firstSeed, uint32_t lastSeed)
{
    std::vector<LevelCase> cases;
    for (MorvatineMode_t mode = kModePro; mode <= kModeFejolinAutoBlock; ++mode)
        for (int channels = 1; channels <= 2; ++channels)
            for (float rate : { 32000.0f, 44100.0f, 96000.0f })
                for (uint32_t seed = firstSeed; seed <= lastSeed; ++seed)
                    cases.push_back ({ mode, channels, rate, seed });
    return cases;
}

std::string LevelCaseName (const ::testing::TestParamInfo<LevelCase>& info)
{
    return "mode" + std::to_string (info.param.mode) + "_ch" + std::to_string (info.param.channels) + "_"
           + std::to_string (static_cast<int> (info.param.rate)) + "_seed" + std::to_string (info.param.seed);
}

class EngineLevels : public ::testing::TestWithParam<LevelCase>
{
};
} // namespace

namespace
{
void RunLevelCase (const LevelCase& param)
{
    const uint32_t seed = param.seed * 7919u + static_cast<uint32_t> (100 * param.mode + 10 * param.channels) + static_cast<uint32_t> (param.rate);
    Fuzzer fuzz (param.mode, param.channels, param.rate, seed);
    ASSERT_NE (fuzz.engine, nullptr);
    fuzz.checkLevels = true;
    fuzz.highestStretch = 16.0f;
    fuzz.highestPitch = 64.0f;
    fuzz.Run (300);
    EXPECT_EQ (fuzz.faults, 0);
}
} // namespace

TEST_P (EngineLevels, RandomCallsKeepTheOutputAndPositionWithinTheInput) { RunLevelCase (GetParam()); }

INSTANTIATE_TEST_SUITE_P (AllModes, EngineLevels, ::testing::ValuesIn (LevelCases (1, kLevelSeeds)), LevelCaseName);

// The long run: every case again over many more seeds (run through ctest -L
// long, which enables it).
TEST (EngineLevelsLong, DISABLED_ManySeeds)
{
    for (const LevelCase& param : LevelCases (kLevelSeeds + 1, kManyLevelSeeds))
    {
        SCOPED_TRACE (LevelCaseName (::testing::TestParamInfo<LevelCase> (param, 0)));
        RunLevelCase (param);
    }
}

/*
 * Keeps an engine's frame accounts with plain arithmetic and fails on demand, as one process-wide
 * control object dictates. A caller gets an input count from GetInputFramesNeeded or
 * SetOutputBlockSize, then passes at least that many frames to ProcessBlock. The factory functions
 * record creation arguments in the control and publish the newest engine there.
 */
#include "FakeEngine.h"

#include <cmath>
#include <new>

FakeEngineControl& FakeEngineControl::get()
{
    static FakeEngineControl control;
    return control;
}

void FakeEngineControl::reset()
{
    // The live count is left alone, because engines that still exist will lower it when they are
    // destroyed.
    createStatus = 0;
    maxInputFrames = 5200;
    refuseProcessFrom = -1;
    throwOnProcessCall = -1;
    shortBlockCall = -1;
    shortBlockStatus = 0;
    checkPairs = false;
    onCreate = nullptr;
    created = 0;
    last = nullptr;
    lastMode = -1;
    lastSampleRate = 0.0f;
    lastMaxFrames = 0;
    lastChannels = 0;
    lastMinFactor = 0.0f;
}

FakeEngine::FakeEngine (int maxFrames, float rate, MorvatineMode_t m)
    : maxFramesPerCall (maxFrames), sampleRate (rate), mode (m), blockSize (maxFrames)
{
    ++FakeEngineControl::get().live;
}

FakeEngine::~FakeEngine()
{
    --FakeEngineControl::get().live;
}

int FakeEngine::GetInputFramesNeeded()
{
    // Asking does not change the carry; only ProcessBlock does. At stretch 1.25 a 512-frame block
    // wants 409.6 frames, so 409 are asked for; the carried 0.6 makes the next request 410.
    const double want = static_cast<double> (blockSize) / static_cast<double> (lastStretch.load()) + pendingInput;
    needed = static_cast<int> (std::floor (want));
    return needed;
}

int FakeEngine::SetOutputBlockSize (int outFrames)
{
    if (outFrames < 0 || outFrames > maxFramesPerCall)
        return -1;
    blockSize = outFrames;
    return GetInputFramesNeeded();
}

int FakeEngine::GetMaxInputFramesNeeded()
{
    return FakeEngineControl::get().maxInputFrames.load();
}

int FakeEngine::ProcessBlock (float**, int inFrames, float** out)
{
    auto& control = FakeEngineControl::get();
    // Indices start at 0, and a call that throws or is refused uses one up too.
    const int call = processCalls++;
    if (call == control.throwOnProcessCall.load())
        throw std::bad_alloc();
    if (control.refuseProcessFrom.load() >= 0 && call >= control.refuseProcessFrom.load())
        return 5000003;
    if (inFrames < needed)
        return 5000003;

    // Surplus input makes the carry negative, which lowers the next request.
    pendingInput = static_cast<double> (blockSize) / static_cast<double> (lastStretch.load()) + pendingInput - static_cast<double> (inFrames);
    inputTaken += inFrames;
    const bool shortBlock = call == control.shortBlockCall.load();
    const int status = shortBlock ? control.shortBlockStatus.load() : 0;
    // With a block of 512, status 100 writes 100 frames, while 0, a negative status or 512 writes
    // none. The input still counts as taken.
    const int frames = ! shortBlock ? blockSize : (status > 0 && status < blockSize ? status : 0);
    const int64_t first = outputMade.load();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = static_cast<float> (first + i) + 0.25f * static_cast<float> (c);
    outputMade += frames;
    return status;
}

int FakeEngine::SetFactorsAdjustStretch (float* stretch, float pitch, bool)
{
    lastStretch = *stretch;
    lastPitch = pitch;
    return 0;
}

int FakeEngine::SetFactorsAdjustPitch (float stretch, float* pitch, bool)
{
    if (processCallsBeforeFirstFactors.load() < 0)
        processCallsBeforeFirstFactors = processCalls.load();
    ++factorCalls;
    // Written as negated comparisons so that NaN is rejected too.
    if (! (stretch > 0.0f) || ! (*pitch > 0.0f))
        return 2;
    // Checked before the rounding below, which alone would break the tolerance: 1.5 times 0.667 is
    // 1.0005.
    if (FakeEngineControl::get().checkPairs.load() && std::fabs (stretch * *pitch - 1.0f) > 1e-5f)
        ++tornPairs;
    lastStretch = stretch;
    // Like the real engine, hand back the pitch actually used (here rounded).
    *pitch = std::round (*pitch * 1000.0f) / 1000.0f;
    lastPitch = *pitch;
    return 0;
}

void FakeEngine::Reset()
{
    ++resetCalls;
    pendingInput = 0.0;
}

namespace
{
TrvError_t fakeCreate (CMorvatineProV3If** out, int maxFramesPerCall, int channels, float sampleRate, MorvatineMode_t mode, float minCombinedFactor)
{
    *out = nullptr;
    auto& control = FakeEngineControl::get();
    // Runs before createStatus is read, so the hook can still decide whether this creation fails.
    if (control.onCreate)
        control.onCreate();
    control.lastMode = mode;
    control.lastSampleRate = sampleRate;
    control.lastMaxFrames = maxFramesPerCall;
    control.lastChannels = channels;
    control.lastMinFactor = minCombinedFactor;
    if (control.createStatus.load() != 0)
        return control.createStatus.load();
    auto* engine = new FakeEngine (maxFramesPerCall, sampleRate, mode);
    control.last = engine;
    ++control.created;
    *out = engine;
    return 0;
}

int fakeDestroy (CMorvatineProV3If* engine)
{
    auto& control = FakeEngineControl::get();
    auto* fake = dynamic_cast<FakeEngine*> (engine);
    FakeEngine* expected = fake;
    // Clears the pointer only if it still names this engine, so destroying an older one keeps a
    // newer one published.
    control.last.compare_exchange_strong (expected, nullptr);
    delete fake;
    return 0;
}
} // namespace

EngineFactory fakeEngineFactory()
{
    return { &fakeCreate, &fakeDestroy, &fakeEngineVersion };
}

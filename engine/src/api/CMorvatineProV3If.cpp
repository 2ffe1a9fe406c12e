#include "CMorvatineProV3If.h"

#include "api/CMorvatineProV3.h"
#include "core/CMorvatineCoreBase.h"
#include "core/CreateMorvatineCore.h"
#include "frontend/CMorvatineV3Direct.h"
#include "mono/CmorvatineFEJOV3.h"

#include <cmath>
#include <memory>
#include <new>

namespace
{
struct EngineDestroyer
{
    void operator() (CMorvatineProV3If* engine) const { (void) CMorvatineProV3If::DestroyEngine (engine); }
};
} // namespace

const char* CMorvatineProV3If::GetEngineVersion() { return "3.4.5+482c127"; }

int CMorvatineProV3If::DestroyEngine (CMorvatineProV3If* engine)
{
    // Owners release the parts their Init made in Deinit, so it runs before
    // the deleting destructor. Objects of other classes are not ours to free.
    if (auto* pro = dynamic_cast<CMorvatineProV3*> (engine))
    {
        pro->Deinit();
        delete pro;
    }
    else if (auto* mono = dynamic_cast<CmorvatineFEJOV3*> (engine))
    {
        mono->Deinit();
        delete mono;
    }
    return kNoError;
}

TrvError_t CMorvatineProV3If::CreateEngine (CMorvatineProV3If** out,
                                            int maxFramesPerCall,
                                            int channels,
                                            float sampleRate,
                                            MorvatineMode_t mode,
                                            float minCombinedFactor)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;

    if (maxFramesPerCall > 1024 || maxFramesPerCall < 0)
        return kInvalidArgumentError;
    // Written so that NaN fails it too.
    if (! (sampleRate >= 8000.0f && sampleRate <= 384000.0f))
        return kSampleRateError;
    if (channels < 1 || channels > 48)
        return kChannelCountError;
    // Any finite positive minimum; modes 0 to 2 refuse one past their hop
    // grid below.
    if (! (minCombinedFactor > 0.0f) || ! std::isfinite (minCombinedFactor))
        return kInvalidArgumentError;

    try
    {
        // The monophonic modes have no core and no hop grid: their limits on
        // the minimum factor are the size of their largest input block and,
        // in mode 4, the largest pitch (the pitch may not be below it).
        if (mode == kModeFejolinMonophonic || mode == kModeFejolinAutoBlock)
        {
            if (! CmorvatineFEJOV3::AcceptsMinimumFactor (sampleRate, minCombinedFactor, mode))
                return kInvalidArgumentError;
            std::unique_ptr<CMorvatineProV3If, EngineDestroyer> engine (
                new CmorvatineFEJOV3 (maxFramesPerCall, channels, sampleRate, minCombinedFactor, mode));
            if (static_cast<CmorvatineFEJOV3*> (engine.get())->Init() != kNoError)
                return kMemAllocError;
            *out = engine.release();
            return kNoError;
        }

        CMorvatineCoreBase* rawCore = nullptr;
        if (CreateMorvatineCore (&rawCore, mode, channels, sampleRate, minCombinedFactor) != kNoError || rawCore == nullptr)
            return kMemAllocError;
        std::unique_ptr<CMorvatineCoreBase> core (rawCore);

        // The synthesis hop at the smallest factor must be at least two
        // frames: the maximum-input computation advances by it less one.
        const float smallestHop = static_cast<float> (core->GetAnalysisHop()) * minCombinedFactor;
        if (! (smallestHop >= 2.0f))
            return kInvalidArgumentError;
        // Nor more than the hop grid can carry: past it every factor the
        // setters take would run at a smaller one than the minimum.
        if (minCombinedFactor > core->GetLargestCombinedFactor())
            return kInvalidArgumentError;

        std::unique_ptr<CMorvatineProV3If, EngineDestroyer> engine (
            new CMorvatineProV3 (std::move (core), maxFramesPerCall, channels));
        // A part that refuses a size worked out from the arguments (one its
        // frame counts cannot hold) refuses the arguments; anything else
        // that fails is out of memory.
        const int init = static_cast<CMorvatineProV3*> (engine.get())->Init();
        if (init == kInvalidArgumentError)
            return kInvalidArgumentError;
        if (init != kNoError)
            return kMemAllocError;
        *out = engine.release();
        return kNoError;
    }
    catch (const std::bad_alloc&)
    {
        *out = nullptr;
        return kMemAllocError;
    }
}

/*
 * Reduces the requested mode to one of three, constructs the matching core and hands ownership of
 * it to the caller through *out. An installed test factory replaces that whole choice, and its
 * status is returned as it is. No initialisation happens here, so the caller still has to run Init
 * on the core it receives.
 */
#include "core/CreateMorvatineCore.h"

#include "core/CMorvatineCoreBase.h"
#include "core/CMorvatineEffV3Core.h"
#include "core/CMorvatineEffV3mobileCore.h"
#include "core/CMorvatineProCore.h"

#include <memory>
#include <new>

namespace
{
MorvatineCoreFactory_t testFactory = nullptr;
} // namespace

void SetMorvatineCoreFactoryForTesting(MorvatineCoreFactory_t factory) { testFactory = factory; }

TrvError_t CreateMorvatineCore(CMorvatineCoreBase** out,
                               MorvatineMode_t mode,
                               int channels,
                               float sampleRate,
                               float minCombinedFactor)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;

    // Every value outside the known modes runs the lightest core.
    const MorvatineMode_t coreMode = (mode == kModePro || mode == kModeEfficient) ? mode : kModeMobile;

    std::unique_ptr<CMorvatineCoreBase> core;
    try
    {
        // Called inside the try block, so a factory that throws std::bad_alloc ends in
        // kMemAllocError like a failed built-in construction.
        if (testFactory != nullptr)
            return testFactory(out, coreMode, channels, sampleRate, minCombinedFactor);

        switch (coreMode)
        {
            // Each core is added here as it is built; a mode without one
            // fails creation cleanly.
            case kModePro:
                core.reset(new CMorvatineProCore(channels, sampleRate, minCombinedFactor));
                break;
            case kModeEfficient:
                core.reset(new CMorvatineEffV3Core(channels, sampleRate, minCombinedFactor));
                break;
            case kModeMobile:
                core.reset(new CMorvatineEffV3mobileCore(channels, sampleRate, minCombinedFactor));
                break;
            default:
                break;
        }
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }

    // Without a core, *out keeps the null written at the start; ownership passes to the caller
    // after this check.
    if (core == nullptr)
        return kMemAllocError;
    *out = core.release();
    return kNoError;
}

/*
 * Creates and destroys the float and 16-bit resamplers and supplies the window arithmetic they
 * share. CreateResampleByType constructs the object and runs Init, which calls the class's own
 * DesignFilter, and that fills its table from Sinc and KaiserWindow. The caller owns the result
 * until DestroyResampler. GetInputFramesNeeded only reads the stream state.
 */
#include "resample/CResampleBase.h"

#include "TrvfVectorOps.h"
#include "resample/CResampleFloat.h"
#include "resample/CResampleInt.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

int CResampleBase::GetInputFramesNeeded (int outFrames, float inRate, float outRate) const
{
    if (outFrames <= 0 || ! (inRate > 0.0f) || ! (outRate > 0.0f))
        return 0;

    const float r = inRate / outRate;
    double needed;

    if (firstCall)
    {
        // The first call holds back the filter's look-ahead, so it needs a wing more.
        const double wing = std::max ((double) halfLength, std::max (1.0, (double) r) * (quality + 1) + 1.0);
        // At quality 10 from 48000 to 24000, r is 2 and the wing is max (22, 2 * 11 + 1) = 23, so
        // 100 outputs need 223 frames, less those already queued.
        needed = std::ceil ((double) outFrames * r + wing - bufferedFrames);
    }
    else
    {
        needed = std::ceil ((float) outFrames * r - (float) bufferedFrames);
    }

    if (! (needed > 0.0))
        return 0;
    return needed > 1.0e9 ? 1000000000 : (int) needed;
}

float CResampleBase::Sinc (float x, float cutoff)
{
    if (x == 0.0f)
        return 1.0f;
    const float pi = 3.1415927f;
    return std::sin (pi * x * cutoff) / (pi * x);
}

// Sums ((x / 2)^k / k!)^2, making each term from the one before. For x = 9 the terms grow up to k
// = 4 and then shrink, so the loop ends by its stop test.
static float BesselI0 (float x)
{
    float sum = 1.0f;
    float term = 1.0f;
    const float half = x / 2.0f;

    for (int k = 1; k < 1000; ++k)
    {
        const float f = half / (float) k;
        term *= f * f;
        sum += term;
        if ((double) term < (double) sum * 1e-21)
            break;
    }
    return sum;
}

float CResampleBase::KaiserWindow (int i, int n, float beta)
{
    if (n <= 1)
        return 1.0f;
    // t runs from 0 at the centre to 1 at the last entry, so the window falls from 1 to 1 / I0
    // (beta).
    const float t = (float) i / (float) (n - 1);
    const float inside = 1.0f - t * t;
    return BesselI0 (beta * std::sqrt (std::max (0.0f, inside))) / BesselI0 (beta);
}

TrvError_t CreateResampleByType (CResampleBase** out, int type, int quality, int maxFrames, int channels)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;

    SetupVectorOps (-1);

    if (type != 0 && type != 1)
        return kInvalidArgumentError;
    if (quality < 1 || quality > 120 || maxFrames < 1 || maxFrames > (1 << 20) || channels < 1 || channels > 48)
        return kInvalidArgumentError;

    // The engine allocator throws std::bad_alloc when memory runs out; the
    // owning pointer deletes what was built and the exception goes on to the
    // caller, whose own factory turns it into a status.
    std::unique_ptr<CResampleBase> resampler;
    if (type == 0)
        resampler.reset (new CResampleFloat (quality, maxFrames, channels, false));
    else
        resampler.reset (new CResampleInt (quality, maxFrames, channels, false));
    if (resampler == nullptr)
        return kMemAllocError;
    // Whatever error Init returns, the caller gets kMemAllocError, and the owning pointer deletes
    // the object.
    if (resampler->Init() != kNoError)
        return kMemAllocError;
    *out = resampler.release();
    return kNoError;
}

// The two factories take type in different places and all these arguments are int, so the compiler
// will not catch a swapped order. The last flag is ignored.
TrvError_t CreateResampler (CResampleBase** out, int quality, int maxFrames, int channels, int type, bool)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;

    if (quality < 1 || quality > 120)
        return kInvalidArgumentError;

    return CreateResampleByType (out, type, quality, maxFrames, channels);
}

TrvError_t DeleteResampler (CResampleBase* p)
{
    delete p;
    return kNoError;
}

TrvError_t DestroyResampler (CResampleBase** p)
{
    if (p != nullptr && *p != nullptr)
    {
        (void) DeleteResampler (*p);
        *p = nullptr;
    }
    return kNoError;
}

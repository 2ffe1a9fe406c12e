/*
 * Correlates two short frames by copying them into owned work vectors and handing them to a
 * correlation object that writes into a cleared output centred on lag zero; Init has to succeed
 * once before Compute will run, and the destructor frees what a failed Init left behind.
 */
#include "psola/CKKF.h"

#include "CtrvfCcf_If.h"
#include "TrvfVectorOps.h"
#include "common/EngineRelease.h"

#include <cstring>
#include <memory>
#include <new>

namespace trvSPAdapter
{
CKKF::~CKKF()
{
    DestroyInstance (&ccf);
    if (TrvfVectorOps.FreeFloats != nullptr)
    {
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&x));
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&y));
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&out));
    }
}

TrvError_t CKKF::Init (int lengthIn)
{
    // A second Init is refused, as the vectors already held would be lost.
    if (lengthIn < 4 || ccf != nullptr)
        return kInvalidArgumentError;
    length = lengthIn;
    try
    {
        if (CreateCcf (&ccf, length / 2, false) != kNoError)
            return kMemAllocError;
        x = TrvfVectorOps.AllocFloats (length);
        y = TrvfVectorOps.AllocFloats (length);
        out = TrvfVectorOps.AllocFloats (length);
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    TrvfVectorOps.SetZero (out, length);
    return kNoError;
}

TrvError_t CKKF::Compute (const float* xIn, const float* yIn, int frames)
{
    const int h = length / 2;
    // The limit of half the length keeps the lags inside out: with length 1024, 256 frames fill
    // indexes 257 to 767 and 512 frames fill 1 to 1023.
    if (ccf == nullptr || xIn == nullptr || yIn == nullptr || frames < 1 || frames > h)
        return kInvalidArgumentError;
    std::memcpy (x, xIn, sizeof (float) * static_cast<size_t> (frames));
    std::memcpy (y, yIn, sizeof (float) * static_cast<size_t> (frames));
    TrvfVectorOps.SetZero (out, length);
    const int lengths[2] = { frames, frames };
    // Lags -(frames - 1) .. frames - 1 land at h - frames + 1 .. h + frames - 1.
    return ComputeCrossCorrelation (ccf, out + h - (frames - 1), x, y, lengths);
}
} // namespace trvSPAdapter

TrvError_t CreateKKF (trvSPAdapter::CKKF** out, int length)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    std::unique_ptr<trvSPAdapter::CKKF> made (new (std::nothrow) trvSPAdapter::CKKF());
    if (made == nullptr)
        return kMemAllocError;
    const TrvError_t status = made->Init (length);
    // The unique pointer deletes the half-made object here and *out stays null.
    if (status != kNoError)
        return status;
    *out = made.release();
    return kNoError;
}

#pragma once

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"

// Makes every FFT creation through the vector-operation table fail with
// kInvalidArgumentError for its lifetime, so a test can check that whatever
// needs a transform reports the failure instead of running silent. Restores
// the table's entry on destruction. Not thread-safe: the table is global.
class ScopedFftRefusal
{
public:
    ScopedFftRefusal()
    {
        SetupVectorOps (-1);
        saved = TrvfVectorOps.CreateFFT;
        TrvfVectorOps.CreateFFT = Refuse;
    }

    ~ScopedFftRefusal() { TrvfVectorOps.CreateFFT = saved; }

    ScopedFftRefusal (const ScopedFftRefusal&) = delete;
    ScopedFftRefusal& operator= (const ScopedFftRefusal&) = delete;

private:
    static TrvError_t Refuse (CtrvfFFT_If** out, int, int, int)
    {
        *out = nullptr;
        return kInvalidArgumentError;
    }

    decltype (TrvfVectorOps.CreateFFT) saved;
};

/*
 * Blends each sample with the one before it, weighted so that for |c| up to 1 the output stays
 * within the input's peak.
 */
#include "filter/CSimpleFIRFilter.h"

#include <cmath>
#include <new>

CSimpleFIRFilter::CSimpleFIRFilter (float c)
    : coefficient (c), gain (1.0f - std::fabs (c))
{
}

void CSimpleFIRFilter::Process (const float* in, float* out, int n)
{
    if (in == nullptr || out == nullptr)
        return;
    for (int i = 0; i < n; ++i)
    {
        // Saved first, since writing out[i] overwrites in[i] when both are the same array.
        const float x = in[i];
        out[i] = gain * x + coefficient * previousInput;
        previousInput = x;
    }
}

TrvError_t CreateSimpleFIRFilter (CSimpleFIRFilter** out, float c)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    try
    {
        *out = new CSimpleFIRFilter (c);
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

/*
 * Mixes each input with the previous output, the weights summing to 1 so that a steady input
 * settles at its own level for |c| below 1.
 */
#include "filter/CSimpleIIRFilter.h"

#include <new>

CSimpleIIRFilter::CSimpleIIRFilter (float c)
    : feedback (-c), gain (1.0f + c)
{
}

void CSimpleIIRFilter::Process (const float* in, float* out, int n)
{
    if (in == nullptr || out == nullptr)
        return;
    float y = previousOutput;
    for (int i = 0; i < n; ++i)
    {
        // With c = -0.5 and a previous output of 0, inputs 1, 1 give 0.5, 0.75; the tiny offset
        // keeps a decaying tail out of the denormal range.
        y = gain * in[i] + feedback * y + 1e-24f;
        out[i] = y;
    }
    previousOutput = y;
}

TrvError_t CreateSimpleIIRFilter (CSimpleIIRFilter** out, float c)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    try
    {
        *out = new CSimpleIIRFilter (c);
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

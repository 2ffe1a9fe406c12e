#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

// y[n] = (1 + c) x[n] - c y[n-1] (+ 1e-24, which keeps the decay out of
// denormals); with c = -0.9 a smoother y = 0.1 x + 0.9 y[n-1]. The previous
// output carries over from call to call. in and out may be the same array.
// No allocation after creation. Released through DeleteInstance.
class CSimpleIIRFilter
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    explicit CSimpleIIRFilter (float c);
    virtual ~CSimpleIIRFilter() = default;

    void Process (const float* in, float* out, int n);
    void Reset() { previousOutput = 0.0f; }

private:
    float feedback;
    float gain;
    float previousOutput = 0.0f;
};

// kInvalidArgumentError for a null out; kMemAllocError (*out null) when no
// object could be made.
[[nodiscard]] TrvError_t CreateSimpleIIRFilter (CSimpleIIRFilter** out, float c);

#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

// y[n] = (1 - |c|) x[n] + c x[n-1]; the previous input carries over from call
// to call (silence before the first). in and out may be the same array. No
// allocation after creation. Released through DeleteInstance.
class CSimpleFIRFilter
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    explicit CSimpleFIRFilter (float c);
    virtual ~CSimpleFIRFilter() = default;

    void Process (const float* in, float* out, int n);
    void Reset() { previousInput = 0.0f; }

private:
    float coefficient;
    float gain;
    float previousInput = 0.0f;
};

// kInvalidArgumentError for a null out; kMemAllocError (*out null) when no
// object could be made.
[[nodiscard]] TrvError_t CreateSimpleFIRFilter (CSimpleFIRFilter** out, float c);

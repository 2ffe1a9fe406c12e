#pragma once

#include "TrvError.h"

// The two release functions of the engine's parts. Both delete through the
// part's virtual destructor, so the part's own class-level operator delete
// returns the storage to the engine allocator.

// Deletes a non-null part and returns 0; the caller's pointer is left as it
// was (the caller clears it if it keeps the variable).
template <typename T>
int DeleteInstance (T* object)
{
    delete object;
    return kNoError;
}

// Deletes *object and clears it; 5000003 when object or *object is null.
template <typename T>
[[nodiscard]] TrvError_t DestroyInstance (T** object)
{
    if (object == nullptr || *object == nullptr)
        return kInvalidArgumentError;
    delete *object;
    *object = nullptr;
    return kNoError;
}

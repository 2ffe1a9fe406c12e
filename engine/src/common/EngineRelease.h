#pragma once

#include "TrvError.h"

// The two release functions of the engine's parts.
//
// DeleteInstance deletes a non-null part through its virtual destructor and
// returns 0; the caller's pointer is left as it was. DestroyInstance returns
// kInvalidArgumentError for a null part (or a null pointer to it), else
// deletes the part, clears the caller's pointer and returns 0.
template <typename T>
TrvError_t DeleteInstance (T* object)
{
    delete object;
    return kNoError;
}

template <typename T>
TrvError_t DestroyInstance (T** object)
{
    if (object == nullptr || *object == nullptr)
        return kInvalidArgumentError;

    delete *object;
    *object = nullptr;
    return kNoError;
}

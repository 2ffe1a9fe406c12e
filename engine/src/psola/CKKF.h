#pragma once

#include "TrvError.h"

class CtrvfCcf_If;

namespace trvSPAdapter
{
// Cross-correlation of two zero-padded frames of length L (a power of two)
// for the PSOLA analysis: the 2B - 1 lags of two B-sample frames, unscaled,
// with lag k at index L/2 + k of `out` and zeros elsewhere. Owns its
// correlation object and three work vectors of L floats, all made by Init.
// Compute allocates nothing and throws nothing. Global new and delete.
class CKKF
{
public:
    CKKF() = default;
    virtual ~CKKF();

    CKKF (const CKKF&) = delete;
    CKKF& operator= (const CKKF&) = delete;

    // 0 or kMemAllocError (kInvalidArgumentError for a length below 4).
    [[nodiscard]] virtual TrvError_t Init (int length);

    // Correlates the first `frames` samples of x and y (frames <= L/2) into
    // GetOutput(); kInvalidArgumentError for a frame count out of range.
    [[nodiscard]] TrvError_t Compute (const float* x, const float* y, int frames);

    int GetLength() const { return length; }
    const float* GetOutput() const { return out; }

private:
    int length = 0;
    CtrvfCcf_If* ccf = nullptr;
    float* x = nullptr;
    float* y = nullptr;
    float* out = nullptr;
};
} // namespace trvSPAdapter

// *out = null first; kMemAllocError when the adapter could not be made.
[[nodiscard]] TrvError_t CreateKKF (trvSPAdapter::CKKF** out, int length);

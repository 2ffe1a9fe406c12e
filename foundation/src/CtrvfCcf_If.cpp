#include "CtrvfCcf_If.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// 2 * maxLength must stay a power of two that an int holds.
constexpr int kMaxCcfLength = 1 << 29;
} // namespace

CtrvfCcf_If::CtrvfCcf_If (int maxLengthIn, bool normaliseIn)
    : fftLength (NextPowerOfTwo (2 * maxLengthIn)), normalise (normaliseIn ? 1 : 0), maxLength (maxLengthIn)
{
}

CtrvfCcf_If::~CtrvfCcf_If()
{
    // Should the table have been switched to another level since creation,
    // its destroyer refuses the object; it is then deleted directly.
    if (fft != nullptr && TrvfVectorOps.DestroyFFT (&fft) != kNoError)
        delete fft;
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&workX));
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&workY));
}

TrvError_t CreateCcf (CtrvfCcf_If** out, int maxLength, bool normalise)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    // Below 2 the FFT length would not be a multiple of 4 and the FFT factory
    // would refuse it, leaving an object without a transform.
    if (maxLength < 2 || maxLength > kMaxCcfLength)
        return kInvalidArgumentError;

    SetupVectorOps (-1);
    // A std::bad_alloc below releases the half-built object on its way out.
    std::unique_ptr<CtrvfCcf_If> ccf (new CtrvfCcf_If (maxLength, normalise));
    const TrvError_t status = TrvfVectorOps.CreateFFT (&ccf->fft, ccf->fftLength, 1, kWindowNone);
    if (status != kNoError)
        return status;
    ccf->workX = TrvfVectorOps.AllocFloats (ccf->fftLength);
    ccf->workY = TrvfVectorOps.AllocFloats (ccf->fftLength);
    *out = ccf.release();
    return kNoError;
}

TrvError_t ComputeCrossCorrelation (CtrvfCcf_If* ccf, float* out, const float* x, const float* y, const int lengths[2])
{
    if (ccf == nullptr || x == nullptr || y == nullptr || lengths == nullptr)
        return kInvalidArgumentError;
    const int lx = lengths[0];
    const int ly = lengths[1];
    // Longer sequences would wrap their lags into each other (and overrun the
    // work vectors); empty ones have no lag at all.
    if (lx < 1 || ly < 1 || lx > ccf->maxLength || ly > ccf->maxLength)
        return kInvalidArgumentError;

    const int n = ccf->fftLength;
    float* const wx = ccf->workX;
    float* const wy = ccf->workY;
    TrvfVectorOps.SetZero (wx, n);
    TrvfVectorOps.SetZero (wy, n);
    std::memcpy (wx, x, (size_t) lx * sizeof (float));
    std::memcpy (wy, y, (size_t) ly * sizeof (float));

    float sx = 0.0f;
    float sy = 0.0f;
    if (ccf->normalise == 1)
    {
        TrvfVectorOps.ComputeStdDev (wx, &sx, lx);
        TrvfVectorOps.ComputeStdDev (wy, &sy, ly);
    }

    ccf->fft->TransformForward (wx, wx);
    ccf->fft->TransformForward (wy, wy);
    TrvfVectorOps.ConjugateInPlace (wy, n);
    TrvfVectorOps.ComplexMulInPlace (wx, wy, n / 2);
    // The round trip through the unnormalised transforms multiplies by n.
    TrvfVectorOps.MulScalar (wx, 1.0f / (float) n, n);

    if (ccf->normalise == 1)
    {
        const int m = lx < ly ? lx : ly;
        const float scale = 1.0f / (((float) m * sx) * sy);
        if (std::isfinite (scale))
            TrvfVectorOps.MulScalar (wx, scale, n);
        else
            TrvfVectorOps.SetZero (wx, n);
    }

    ccf->fft->TransformInverse (wx, wx);

    if (out != nullptr)
    {
        // Negative lags sit at the end of the circular result: lag -(ly - 1)
        // at n - ly + 1 up to lag -1 at n - 1, then lags 0 .. lx - 1 from the start.
        // The negative lags are counted by y's length, not by the shorter
        // one: for a shorter x that would drop the lowest lags, which overlap,
        // and return lags past x's end, which are always zero.
        const int negative = ly - 1;
        std::memcpy (out, wx + (n - negative), (size_t) negative * sizeof (float));
        std::memcpy (out + negative, wx, (size_t) lx * sizeof (float));
    }
    return kNoError;
}

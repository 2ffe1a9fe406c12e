#include "formant/CFormantEnvelopeV3.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace
{
constexpr double kPi = 3.14159265358979323846;
}

CSpectralEnvelopeV3::CSpectralEnvelopeV3 (int fftSizeIn)
    : fftSize (fftSizeIn), order (fftSizeIn / 8), lifterLength (fftSizeIn / 4), level (GetVectorOpsLevel())
{
}

CSpectralEnvelopeV3::~CSpectralEnvelopeV3()
{
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&work));
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&cepstrum));
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&lifter));
    if (fft != nullptr)
        (void) TrvfVectorOps.DestroyFFT (&fft);
}

void CSpectralEnvelopeV3::Init()
{
    work = TrvfVectorOps.AllocFloats (fftSize);
    cepstrum = TrvfVectorOps.AllocFloats (fftSize);
    lifter = TrvfVectorOps.AllocFloats (fftSize);
    TrvfVectorOps.SetZero (work, fftSize);
    TrvfVectorOps.SetZero (cepstrum, fftSize);
    TrvfVectorOps.SetZero (lifter, fftSize);
    if (TrvfVectorOps.CreateFFT (&fft, fftSize, 1, kWindowNone) != kNoError || fft == nullptr)
        throw std::bad_alloc();
    // A usable lifter from the start, so a Compute before SetOrder still ends.
    SetOrder (order);
}

void CSpectralEnvelopeV3::SetOrder (int newOrder)
{
    order = std::max (1, std::min (newOrder, fftSize / 2));
    TrvfVectorOps.SetZero (lifter, fftSize);
    lifterLength = 2 * order;
    // Only the real parts of the kept coefficients: the log spectrum is even, so
    // its cepstrum is real, and the value at N/2 (index 1) is dropped.
    const double denominator = std::max (1, 2 * order - 1);
    for (int j = 0; j < order; ++j)
    {
        const double c = std::cos (j * kPi / denominator);
        lifter[2 * j] = static_cast<float> (c * c);
    }
}

void CSpectralEnvelopeV3::Compute (float* spectrum, float* envelope)
{
    const int n = fftSize;
    const int half = n / 2;
    float* a = spectrum;

    TrvfVectorOps.LogFloored (a, 1e-24f, 1e-24f, half);
    // The log magnitude of a real signal is even around bin 0.
    for (int k = 1; k < half; ++k)
        a[n - k] = a[k];
    a[half] = a[half - 1];

    TrvfVectorOps.SetZero (cepstrum, n);
    const float scale = 1.0f / static_cast<float> (n);
    float deviation = 1e24f;
    for (int pass = 0; pass < kMaxPasses && deviation > tolerance; ++pass)
    {
        fft->TransformForward (work, a);
        // X = c + lifter (X - c): the kept coefficients follow the new cepstrum,
        // the others keep what was accumulated.
        TrvfVectorOps.SubInPlace (work, cepstrum, n);
        TrvfVectorOps.MulInPlace (work, lifter, n);
        TrvfVectorOps.AddInPlace (work, cepstrum, n);
        std::copy (work, work + n, cepstrum);

        fft->TransformInverse (work, cepstrum);
        TrvfVectorOps.MulScalar (work, scale, n);
        TrvfVectorOps.MaxInPlace (a, work, n);

        // The deviation A - V goes through the envelope array as scratch.
        std::copy (a, a + n, envelope);
        TrvfVectorOps.SubInPlace (envelope, work, n);
        int index = 0;
        TrvfVectorOps.FindMax (envelope, &deviation, &index, n);
    }

    for (int k = 0; k < half; ++k)
        envelope[2 * k] = envelope[2 * k + 1] = work[k];
    TrvfVectorOps.ExpInPlace (envelope, n);
}

TrvError_t CreateSpectralEnvelopeV3 (CSpectralEnvelopeV3** out, int fftSize)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    if (fftSize < 4 || fftSize > (1 << 24) || (fftSize & (fftSize - 1)) != 0)
        return kInvalidArgumentError;
    SetupVectorOps (-1);
    try
    {
        std::unique_ptr<CSpectralEnvelopeV3> envelope (new CSpectralEnvelopeV3 (fftSize));
        envelope->Init();
        *out = envelope.release();
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

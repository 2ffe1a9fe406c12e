#pragma once

#include "CtrvfFFT_If.h"
#include "RealFft.h"
#include "TrvfVectorOps.h"

#include <cstring>
#include <memory>

// The body shared by the FFT objects of the SIMD levels (CtrvfFFTAVX,
// CtrvfFFTSSE4, CtrvfFFTSSE3, CtrvfFFTSSE2): the kernel library's real FFT in
// one instruction-set copy, run unscaled so that every level gives the same
// packed spectrum and round-trip factor N as the generic class. Contract as
// CtrvfFFT_If.
//
// Copy supplies the copy's four entry points (QuerySizes, InitPlan, Forward,
// Inverse) and kAlignment, the alignment of every buffer (32 for the AVX
// copy, 16 for the SSE copies). Init allocates the window, an aligned scratch
// frame of fftSize floats and the plan's three buffers, sized by the kernel's
// own query, and builds the plan; transforms allocate nothing. The input is
// copied into the scratch frame, so the caller's arrays may be unaligned and
// in and out may be the same array.
//
// Sizes the kernel refuses (an order above its largest) are refused by the
// factory before anything is allocated; a plan the kernel fails to build
// makes the factory fail with kMemAllocError, so a half-made object never
// reaches a caller.
template <class Copy>
class CtrvfFFTKernel : public CtrvfFFT_If
{
public:
    // The largest order the kernel plans.
    static constexpr int kMaxOrder = 29;

    CtrvfFFTKernel (int frameLengthIn, int fftSizeIn, int windowTypeIn)
        : CtrvfFFT_If (frameLengthIn, fftSizeIn), windowType (windowTypeIn)
    {
    }

    ~CtrvfFFTKernel() override
    {
        FreeMemory (scratch);
        FreePlan();
    }

    void TransformForward (float* outPacked, const float* in) override
    {
        if (outPacked == nullptr || in == nullptr)
            return;
        std::memmove (scratch, in, static_cast<size_t> (frameLength) * sizeof (float));
        if (fftSize > frameLength)
            std::memset (scratch + frameLength, 0, static_cast<size_t> (fftSize - frameLength) * sizeof (float));
        if (windowType != kWindowNone)
            TrvfVectorOps.MulInPlace (scratch, window, frameLength);
        if (plan == nullptr || Copy::Forward (scratch, outPacked, plan, workBuffer) != 0)
            std::memset (outPacked, 0, static_cast<size_t> (fftSize) * sizeof (float));
    }

    void TransformInverse (float* out, const float* inPacked) override
    {
        if (out == nullptr || inPacked == nullptr)
            return;
        if (plan == nullptr || Copy::Inverse (inPacked, scratch, plan, workBuffer) != 0)
            std::memset (scratch, 0, static_cast<size_t> (frameLength) * sizeof (float));
        std::memcpy (out, scratch, static_cast<size_t> (frameLength) * sizeof (float));
    }

    // Returns 0, or the kernel's status when it refuses the plan (no plan is
    // then kept).
    int CreatePlan() override
    {
        FreePlan();
        const int order = GetOrder (fftSize);
        int planBytes = 0, initBytes = 0, workBytes = 0;
        KernelStatus_t status = Copy::QuerySizes (order, kRealFftNoScaling, 1, &planBytes, &initBytes, &workBytes);
        if (status != 0)
            return status;
        workBuffer = AllocateMemory (static_cast<size_t> (workBytes), Copy::kAlignment);
        initBuffer = AllocateMemory (static_cast<size_t> (initBytes), Copy::kAlignment);
        planMemory = AllocateMemory (static_cast<size_t> (planBytes), Copy::kAlignment);
        RealFftPlan* built = nullptr;
        status = Copy::InitPlan (&built, order, kRealFftNoScaling, 1, planMemory, initBuffer);
        if (status != 0)
            return status;
        plan = built;
        return 0;
    }

    // Releases the plan's buffers; transforms then give zeros.
    void FreePlan() override
    {
        plan = nullptr;
        FreeMemory (workBuffer);
        FreeMemory (initBuffer);
        FreeMemory (planMemory);
        workBuffer = initBuffer = planMemory = nullptr;
    }

    void Init() override
    {
        window = static_cast<float*> (AllocateMemory (static_cast<size_t> (frameLength) * sizeof (float), Copy::kAlignment));
        scratch = static_cast<float*> (AllocateMemory (static_cast<size_t> (fftSize) * sizeof (float), Copy::kAlignment));
        MakeWindow (static_cast<TrvfWindowType_t> (windowType));
        std::memset (scratch, 0, static_cast<size_t> (fftSize) * sizeof (float));
        planStatus = CreatePlan();
    }

    // 0 once Init has built the plan.
    int GetPlanStatus() const { return planStatus; }

private:
    const RealFftPlan* plan = nullptr;
    void* workBuffer = nullptr;
    void* initBuffer = nullptr;
    void* planMemory = nullptr;
    // fftSize floats: the transforms' aligned input and output frame.
    float* scratch = nullptr;
    int32_t windowType;
    int planStatus = -1;
};

// The factory of every SIMD FFT class: the checks of CheckFFTArguments, an
// order the kernel plans, then construction and Init.
template <class Fft>
[[nodiscard]] TrvError_t CreateKernelFFT (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    if (CheckFFTArguments (frameLength, zeroPadFactor, windowType) != kNoError)
        return kInvalidArgumentError;
    const int fftSize = frameLength * zeroPadFactor;
    if (CtrvfFFT_If::GetOrder (fftSize) > Fft::kMaxOrder)
        return kInvalidArgumentError;

    SetupVectorOps (-1);
    // A std::bad_alloc from Init releases the half-built object on its way out.
    std::unique_ptr<Fft> fft (new Fft (frameLength, fftSize, windowType));
    fft->Init();
    if (fft->GetPlanStatus() != 0)
        return kMemAllocError;
    *out = fft.release();
    return kNoError;
}

// The destroyer of every SIMD FFT class: only an object of exactly that class.
template <class Fft>
[[nodiscard]] TrvError_t DestroyKernelFFT (CtrvfFFT_If** fft)
{
    if (fft == nullptr || dynamic_cast<Fft*> (*fft) == nullptr)
        return kInvalidArgumentError;
    delete *fft;
    *fft = nullptr;
    return kNoError;
}

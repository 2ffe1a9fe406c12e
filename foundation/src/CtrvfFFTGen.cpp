/*
 * Runs the portable real FFT behind the common FFT interface. The factory checks the sizes, sets
 * up the vector table and has Init build every buffer before the object is handed out. Forward
 * transforms work directly in the caller's output array, inverse ones in the object's own work
 * frame.
 */
#include "CtrvfFFTGen.h"

#include "TrvfRealFft.h"
#include "TrvfVectorOps.h"

#include <cmath>
#include <cstring>
#include <memory>

CtrvfFFTGen::CtrvfFFTGen (int frameLengthIn, int fftSizeIn, int windowTypeIn)
    : CtrvfFFT_If (frameLengthIn, fftSizeIn), windowType (windowTypeIn)
{
}

CtrvfFFTGen::~CtrvfFFTGen()
{
    // The base destructor runs next and passes window to FreeMemory, so the pointer must no longer
    // hold this block by then.
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&window));
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&work));
    FreeMemory (bitReverseWork);
    FreeMemory (twiddles);
}

void CtrvfFFTGen::Init()
{
    const size_t n = (size_t) fftSize;
    const size_t workInts = (size_t) std::sqrt ((double) n * 0.5) + 2;

    window = TrvfVectorOps.AllocFloats (frameLength);
    bitReverseWork = static_cast<int*> (AllocateMemory (workInts * sizeof (int), 8));
    // The leading ints record table sizes, so they must not start as leftover heap contents.
    std::memset (bitReverseWork, 0, workInts * sizeof (int));
    twiddles = static_cast<float*> (AllocateMemory ((5 * n / 4 + 1) * sizeof (float), 8));
    work = static_cast<float*> (AllocateMemory (n * sizeof (float), 8));
    MakeWindow (static_cast<TrvfWindowType_t> (windowType));

    // A transform of silence builds the tables now rather than on the first
    // call from the audio thread.
    TrvfVectorOps.SetZero (work, fftSize);
    ComputeRealFFT (fftSize, +1, work, bitReverseWork, twiddles);
}

int CtrvfFFTGen::CreatePlan()
{
    // Init has already built the tables, so there is nothing to plan or to fail.
    return 0;
}

void CtrvfFFTGen::FreePlan()
{
}

void CtrvfFFTGen::TransformForward (float* outPacked, const float* in)
{
    if (outPacked == nullptr || in == nullptr)
        return;
    if (outPacked != in)
        std::memmove (outPacked, in, (size_t) frameLength * sizeof (float));
    // With frameLength 4 and factor 2, floats 4 to 7 are cleared; outPacked must therefore hold
    // fftSize floats, not frameLength.
    if (fftSize > frameLength)
        TrvfVectorOps.SetZero (outPacked + frameLength, fftSize - frameLength);
    if (windowType != kWindowNone)
        TrvfVectorOps.MulInPlace (outPacked, window, frameLength);
    ComputeRealFFT (fftSize, +1, outPacked, bitReverseWork, twiddles);
}

void CtrvfFFTGen::TransformInverse (float* out, const float* inPacked)
{
    if (out == nullptr || inPacked == nullptr)
        return;
    // The real FFT overwrites its input, so the copy keeps inPacked intact. The shared work frame
    // means one object cannot run two inverses at once.
    std::memcpy (work, inPacked, (size_t) fftSize * sizeof (float));
    ComputeRealFFT (fftSize, -1, work, bitReverseWork, twiddles);
    std::memcpy (out, work, (size_t) frameLength * sizeof (float));
    // The real FFT's inverse yields half of the unnormalised inverse.
    TrvfVectorOps.MulScalar (out, 2.0f, frameLength);
}

TrvError_t CreateFFTGen (CtrvfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    if (CheckFFTArguments (frameLength, zeroPadFactor, windowType) != kNoError)
        return kInvalidArgumentError;

    // Must precede Init, which allocates and clears through the vector table.
    SetupVectorOps (-1);
    // A std::bad_alloc from Init releases the half-built object on its way out.
    std::unique_ptr<CtrvfFFTGen> fft (new CtrvfFFTGen (frameLength, frameLength * zeroPadFactor, windowType));
    fft->Init();
    *out = fft.release();
    return kNoError;
}

TrvError_t DestroyFFTGen (CtrvfFFT_If** fft)
{
    // A null object also fails the cast, so a second destroy through the same pointer is refused.
    if (fft == nullptr || dynamic_cast<CtrvfFFTGen*> (*fft) == nullptr)
        return kInvalidArgumentError;
    delete *fft;
    *fft = nullptr;
    return kNoError;
}

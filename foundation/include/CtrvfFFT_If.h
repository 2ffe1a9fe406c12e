#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

#include <cstdint>

// Analysis windows of the FFT objects; L is the frame length, i = 0 .. L-1.
enum TrvfWindowType_t : int
{
    kWindowNone = 0, // 1; the forward transform skips the multiplication
    kWindowSine = 1, // sin((i + 1) pi / (L + 1))
    kWindowHann = 2, // (1 - cos((i + 1) 2 pi / (L + 1))) / 2
    kWindowHamming = 3, // 0.54 - 0.46 cos(i 2 pi / (L - 1))
    kWindowBlackman = 4, // 0.42 - 0.5 cos(i 2 pi / (L - 1)) + 0.08 cos(2i 2 pi / (L - 1))
    kWindowTriangle = 5, // 0 at both ends, symmetric
    kWindowTriangleSquared = 6, // the square of kWindowTriangle
    kWindowZero = 7 // 0
};

// A real-input FFT object of power-of-two size.
//
// Forward: frameLength real samples, zero-padded to fftSize = frameLength x
// zeroPadFactor and multiplied by the analysis window (unless kWindowNone),
// become a packed spectrum of fftSize floats: X(0), X(N/2), then Re X(k),
// Im X(k) for k = 1 .. N/2-1, with X(k) = sum x(j) exp(-2 pi i jk/N).
// Inverse: a packed spectrum of fftSize floats becomes real samples, of which
// the first frameLength are written. Both directions are unnormalised, so a
// forward and an inverse transform multiply the signal by N on every
// processor level. Input and output may be the same array in both directions.
//
// Objects are made and released only through the vector table's CreateFFT and
// DestroyFFT entries (TrvfVectorOps.h), which give the class of the current
// processor level. A factory refuses (kInvalidArgumentError, *out null, nothing
// allocated) a null out, a frameLength or zeroPadFactor that is not a power of
// two, a frameLength below 4, an fftSize above 2^30 and a window type outside
// 0 .. 7; it throws std::bad_alloc when memory runs out, after releasing the
// half-built object. A destroyer refuses (kInvalidArgumentError) a null pointer
// and an object of another class.
//
// Threads: one object is used by one thread at a time; different objects are
// independent. Transforms allocate nothing, take no lock and throw nothing.
// Storage comes from the library's allocator (AllocateMemory).
class CtrvfFFT_If
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    // outPacked receives fftSize floats; in holds frameLength samples.
    virtual void TransformForward (float* outPacked, const float* in) = 0;
    // inPacked holds fftSize floats; out receives frameLength samples.
    virtual void TransformInverse (float* out, const float* inPacked) = 0;
    // Builds the level's transform plan (part of construction); returns 0.
    virtual int CreatePlan() = 0;
    // Releases the plan's buffers.
    virtual void FreePlan() = 0;
    // Allocates and prepares everything after construction; throws std::bad_alloc.
    virtual void Init() = 0;
    // Releases the window; derived classes release their own buffers.
    virtual ~CtrvfFFT_If();

    // Fills the window (frameLength floats) by type; a type outside 0 .. 7, or a
    // window not yet allocated, leaves it as it is.
    void MakeWindow (TrvfWindowType_t type);

    // The exponent of the smallest power of two not below n (0 for n <= 1).
    static int GetOrder (int n);

    int GetFftSize() const { return fftSize; }
    int GetFrameLength() const { return frameLength; }
    // frameLength floats, or null before Init.
    const float* GetWindow() const { return window; }

protected:
    CtrvfFFT_If (int frameLengthIn, int fftSizeIn)
        : fftSize (fftSizeIn), frameLength (frameLengthIn)
    {
    }

    CtrvfFFT_If (const CtrvfFFT_If&) = delete;
    CtrvfFFT_If& operator= (const CtrvfFFT_If&) = delete;

    int32_t fftSize;
    int32_t frameLength;
    // frameLength floats from the table's AllocFloats, owned.
    float* window = nullptr;
};

// The checks every FFT factory makes before it allocates: kNoError when the
// sizes and the window type are acceptable (see CtrvfFFT_If), else
// kInvalidArgumentError.
[[nodiscard]] TrvError_t CheckFFTArguments (int frameLength, int zeroPadFactor, int windowType);

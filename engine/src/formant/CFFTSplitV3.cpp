#include "formant/CFFTSplitV3.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"
#include "common/EngineRelease.h"
#include "common/PeakMagnitude.h"
#include "formant/CFormantEnvelopeV3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr double kPi = 3.14159265358979323846;

void FreeVector (float*& p)
{
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&p));
}
} // namespace

CFFTSplitV3::CFFTSplitV3 (int sampleRateIn, int channelsIn, float crossoverHzIn, int fftSizeIn, int maxFrames)
    : sampleRate (static_cast<float> (sampleRateIn)),
      crossoverHz (crossoverHzIn),
      channels (channelsIn),
      inputFill (fftSizeIn / 2),
      accumulatorLength (fftSizeIn / 2),
      // Room for one call's frames on top of the (less than N) frames a call
      // leaves behind, so an append never runs past the buffer.
      bufferLength ((maxFrames > 0 ? maxFrames : 32 * fftSizeIn) + fftSizeIn),
      fftSize (fftSizeIn),
      hop (fftSizeIn / 2),
      level (GetVectorOpsLevel())
{
    // In single precision, as the bin of a crossover right on a bin edge is
    // meant to come out.
    const float bin = std::floor (static_cast<float> (fftSize) * crossoverHz / sampleRate);
    // A crossover at or above half the sample rate leaves an empty band; a
    // negative or NaN one passes everything.
    crossoverBin = bin > 0.0f ? static_cast<int> (std::min (bin, static_cast<float> (hop))) : 0;
    for (int c = 0; c < kMaxChannels; ++c)
        channelCrossoverBin[c] = static_cast<float> (crossoverBin);
}

CFFTSplitV3::~CFFTSplitV3()
{
    for (int c = 0; c < kMaxChannels; ++c)
    {
        FreeVector (input[c]);
        FreeVector (fullAccumulator[c]);
        FreeVector (bandAccumulator[c]);
    }
    FreeVector (spectrum);
    FreeVector (magnitude);
    FreeVector (envelope);
    FreeVector (window);
    FreeVector (windowSquaredN);
    if (fft != nullptr)
        (void) TrvfVectorOps.DestroyFFT (&fft);
    if (spectralEnvelope != nullptr)
        (void) DestroyInstance (&spectralEnvelope);
}

TrvError_t CFFTSplitV3::Init()
{
    try
    {
        for (int c = 0; c < channels; ++c)
        {
            input[c] = TrvfVectorOps.AllocFloats (bufferLength);
            fullAccumulator[c] = TrvfVectorOps.AllocFloats (fftSize);
            bandAccumulator[c] = TrvfVectorOps.AllocFloats (fftSize);
        }
        spectrum = TrvfVectorOps.AllocFloats (fftSize);
        magnitude = TrvfVectorOps.AllocFloats (fftSize);
        envelope = TrvfVectorOps.AllocFloats (fftSize);
        window = TrvfVectorOps.AllocFloats (fftSize);
        windowSquaredN = TrvfVectorOps.AllocFloats (fftSize);
        if (TrvfVectorOps.CreateFFT (&fft, fftSize, 1, kWindowNone) != kNoError || fft == nullptr)
            return kMemAllocError;
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    if (CreateSpectralEnvelopeV3 (&spectralEnvelope, fftSize) != kNoError)
        return kMemAllocError;

    const double scale = std::sqrt (1.0 / fftSize);
    for (int j = 0; j < fftSize; ++j)
    {
        const double s = std::sin (j * kPi / fftSize);
        window[j] = static_cast<float> (scale * s);
        windowSquaredN[j] = static_cast<float> (s * s);
    }
    TrvfVectorOps.SetZero (magnitude, fftSize);
    TrvfVectorOps.SetZero (envelope, fftSize);

    const int order = std::max (1, std::min (static_cast<int> (sampleRate / 44100.0f * 128.0f), fftSize / 4));
    spectralEnvelope->SetOrder (order);
    unwarpedBins = fftSize / order;
    Reset();
    return kNoError;
}

void CFFTSplitV3::Reset()
{
    for (int c = 0; c < channels; ++c)
    {
        channelCrossoverBin[c] = static_cast<float> (crossoverBin);
        // Whole buffers, not only the first hop: what lies behind it would
        // otherwise come out as the overlap of a frame from before the reset.
        TrvfVectorOps.SetZero (input[c], bufferLength);
        TrvfVectorOps.SetZero (fullAccumulator[c], fftSize);
        TrvfVectorOps.SetZero (bandAccumulator[c], fftSize);
    }
    TrvfVectorOps.SetZero (spectrum, fftSize);
    std::fill (warpedInputPeak, warpedInputPeak + kMaxChannels, 0.0f);
    inputFill = hop;
    envelopeFactor = 1.0f;
}

void CFFTSplitV3::SetEnvelopeFactor (float factor)
{
    // The warp reads the envelope at bin k x factor: a factor that is not a
    // positive finite number would read outside it, so it is ignored.
    if (std::isfinite (factor) && factor > 0.0f)
        envelopeFactor = factor;
}

float CFFTSplitV3::GetEnvelopeFactor() const
{
    return envelopeFactor;
}

int CFFTSplitV3::GetHop() const
{
    return hop;
}

void CFFTSplitV3::SetEnvelopeOrder (int order)
{
    const float scaled = static_cast<float> (std::max (order, 16)) * sampleRate / 44100.0f;
    const int k = static_cast<int> (std::min (scaled, static_cast<float> (fftSize / 4)));
    spectralEnvelope->SetOrder (k);
    unwarpedBins = k >= 1 ? fftSize / k : 0;
}

int CFFTSplitV3::GetEnvelopeOrder() const
{
    return spectralEnvelope->GetOrder();
}

int CFFTSplitV3::Process (float** in, float** fullOut, float** bandOut, int frames, float offset)
{
    int written = 0;
    if (in == nullptr)
    {
        // The samples behind the fill are the zeros the last shift left.
        inputFill += hop;
        ProcessFrames (fullOut, bandOut, written);
        return written;
    }

    int done = 0;
    while (done < std::max (frames, 0))
    {
        const int chunk = std::min (frames - done, bufferLength - inputFill);
        for (int c = 0; c < channels; ++c)
        {
            float* dst = input[c] + inputFill;
            const float* src = in[c] + done;
            for (int i = 0; i < chunk; ++i)
                dst[i] = src[i] + offset;
        }
        inputFill += chunk;
        done += chunk;
        ProcessFrames (fullOut, bandOut, written);
    }
    return written;
}

void CFFTSplitV3::ProcessFrames (float** fullOut, float** bandOut, int& written)
{
    const int n = fftSize;
    while (inputFill >= n)
    {
        for (int c = 0; c < channels; ++c)
        {
            const float* frame = input[c];
            std::memcpy (spectrum, frame, sizeof (float) * static_cast<size_t> (n));
            TrvfVectorOps.MulInPlace (spectrum, window, n);
            fft->TransformForward (spectrum, spectrum);
            TrvfVectorOps.ComputeMagnitude (magnitude, spectrum, hop);

            if (envelopeFactor == 1.0f)
            {
                // The full band needs no transform: the input windowed twice
                // and scaled back by N, which overlap-adds to the input.
                std::memcpy (magnitude, frame, sizeof (float) * static_cast<size_t> (n));
                TrvfVectorOps.MulInPlace (magnitude, windowSquaredN, n);
                warpedInputPeak[c] = 0.0f;
            }
            else
            {
                spectralEnvelope->Compute (magnitude, envelope);
                TrvfVectorOps.DivInPlace (spectrum, envelope, n);
                ApplyWarpedEnvelope (envelope, spectrum, envelopeFactor);
                fft->TransformInverse (magnitude, spectrum);
                TrvfVectorOps.MulInPlace (magnitude, window, n);
                LimitLift (c, frame, magnitude, spectrum);
            }
            TrvfVectorOps.AddInPlace (fullAccumulator[c], magnitude, n);

            channelCrossoverBin[c] = static_cast<float> (crossoverBin);
            ClearBinsBelow (spectrum, 0, crossoverBin);
            fft->TransformInverse (spectrum, spectrum);
            TrvfVectorOps.MulInPlace (spectrum, window, n);
            TrvfVectorOps.AddInPlace (bandAccumulator[c], spectrum, n);
        }

        const int newFill = inputFill - hop;
        for (int c = 0; c < channels; ++c)
        {
            float* buffer = input[c];
            std::memmove (buffer, buffer + hop, sizeof (float) * static_cast<size_t> (newFill));
            TrvfVectorOps.SetZero (buffer + newFill, hop);

            std::memcpy (fullOut[c] + written, fullAccumulator[c], sizeof (float) * static_cast<size_t> (hop));
            std::memcpy (bandOut[c] + written, bandAccumulator[c], sizeof (float) * static_cast<size_t> (hop));
            std::memmove (fullAccumulator[c], fullAccumulator[c] + hop, sizeof (float) * static_cast<size_t> (hop));
            std::memmove (bandAccumulator[c], bandAccumulator[c] + hop, sizeof (float) * static_cast<size_t> (hop));
            TrvfVectorOps.SetZero (fullAccumulator[c] + hop, hop);
            TrvfVectorOps.SetZero (bandAccumulator[c] + hop, hop);
        }
        inputFill = newFill;
        written += hop;
    }
}

void CFFTSplitV3::LimitLift (int channel, const float* frame, float* frameOut, float* warped)
{
    // The frame's first half completes the output of the hop (with the tail
    // the frame before left in the accumulator), its second half waits for the
    // next frame. Each is held within kMaxEnvelopeLift times the input's peak
    // over the frames it overlaps; a tail within that leaves the next frame
    // room, as an unwarped tail (the input times cos^2) always does.
    const int n = fftSize;
    const float* tail = fullAccumulator[channel];
    const float inputPeak = PeakMagnitude (frame, n);
    const float hopLimit = kMaxEnvelopeLift * std::max (inputPeak, warpedInputPeak[channel]);
    const float tailLimit = kMaxEnvelopeLift * inputPeak;
    warpedInputPeak[channel] = inputPeak;

    // The hop as it would come out goes through the envelope array, which
    // the frame no longer needs.
    float* hopOut = envelope;
    std::memcpy (hopOut, tail, sizeof (float) * static_cast<size_t> (hop));
    TrvfVectorOps.AddInPlace (hopOut, frameOut, hop);
    if (! (PeakMagnitude (hopOut, hop) > hopLimit || PeakMagnitude (frameOut + hop, n - hop) > tailLimit))
        return;

    // The largest gain that keeps every sample within its limit (0 always
    // does, as the tail is within the hop's limit).
    float gain = 1.0f;
    for (int j = 0; j < hop; ++j)
    {
        const float v = frameOut[j];
        if (v > 0.0f)
            gain = std::min (gain, (hopLimit - tail[j]) / v);
        else if (v < 0.0f)
            gain = std::min (gain, (hopLimit + tail[j]) / -v);
    }
    for (int j = hop; j < n; ++j)
    {
        const float v = std::fabs (frameOut[j]);
        if (v > 0.0f)
            gain = std::min (gain, tailLimit / v);
    }
    gain = std::max (gain, 0.0f);
    TrvfVectorOps.MulScalar (frameOut, gain, n);
    TrvfVectorOps.MulScalar (warped, gain, n);
}

void CFFTSplitV3::ClearBinsBelow (float* s, int first, int crossover) const
{
    // An even ramp width of at least one bin, so the ramp works on whole bins.
    const int g = std::max (2, std::min (fftSize / 64, 16)) & ~1;
    const int start = 2 * first;
    const int rampStart = 2 * crossover - g;
    for (int i = start; i < rampStart; ++i)
        s[i] = 0.0f;
    for (int p = 0; p < g / 2; ++p)
    {
        const int i = rampStart + 2 * p;
        // A crossover within the ramp width of the first bin ramps only the
        // bins that exist.
        if (i < start)
            continue;
        const float gain = static_cast<float> (2 * p) / static_cast<float> (g);
        s[i] *= gain;
        s[i + 1] *= gain;
    }
}

void CFFTSplitV3::ApplyWarpedEnvelope (const float* e, float* s, float factor) const
{
    const int bins = hop;
    const int unwarped = std::min (unwarpedBins, bins);
    for (int k = 0; k < unwarped; ++k)
    {
        s[2 * k] *= e[2 * k];
        s[2 * k + 1] *= e[2 * k];
    }
    for (int k = unwarped; k < bins; ++k)
    {
        // k x factor rounded to float first, then to the nearest bin.
        const double m = std::floor (static_cast<double> (static_cast<float> (k) * factor) + 0.5);
        const float gain = 2.0 * m < fftSize ? e[2 * static_cast<int> (m)] : 0.0f;
        s[2 * k] *= gain;
        s[2 * k + 1] *= gain;
    }
}

TrvError_t CreateFFTSplitV3 (CFFTSplitV3** out, int sampleRate, int channels, float crossoverHz, int fftSize, int maxFrames)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    if (sampleRate < 8000)
        return kSampleRateError;
    if (channels <= 0 || channels > CFFTSplitV3::kMaxChannels)
        return kChannelCountError;
    if (fftSize < 16 || fftSize > (1 << 20) || (fftSize & (fftSize - 1)) != 0 || maxFrames < 0
        || maxFrames > (1 << 26))
        return kInvalidArgumentError;
    SetupVectorOps (-1);
    std::unique_ptr<CFFTSplitV3> splitter;
    try
    {
        splitter.reset (new CFFTSplitV3 (sampleRate, channels, crossoverHz, fftSize, maxFrames));
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    if (splitter->Init() != kNoError)
        return kMemAllocError;
    *out = splitter.release();
    return kNoError;
}

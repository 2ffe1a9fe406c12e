#include "filter/CPTPreProcess.h"

#include "filter/CEQ.h"
#include "resample/CResampleBase.h"

#include <algorithm>
#include <memory>
#include <new>

namespace
{
constexpr int kMaxFrames = 16384;
constexpr int kQuality = 3;
} // namespace

CPTPreProcess::~CPTPreProcess()
{
    (void) DestroyResampler (&resampler);
    tFEJOLIN::DestroyEQ (&lowPass);
    tFEJOLIN::DestroyEQ (&highPass);
}

TrvError_t CPTPreProcess::Process (float* buffer, BuffSrcRing* ring, int* frames)
{
    if (buffer == nullptr || ring == nullptr || frames == nullptr || *frames < 0 || *frames > kMaxFrames
        || ring->data == nullptr)
        return kInvalidArgumentError;

    const int n = *frames;
    if (channels > 1)
    {
        // Writing frame i never overtakes the reading of frame i (i <= i x channels).
        for (int i = 0; i < n; ++i)
        {
            const float* frame = buffer + (size_t) i * channels;
            float sum = frame[0];
            for (int c = 1; c < channels; ++c)
                sum += frame[c] + 1e-15f;
            buffer[i] = sum / (float) channels;
        }
    }

    const int produced = resampler->Resample (buffer, buffer, (float) inputRate, (float) outputRate, 1, n);
    lowPass->ProcessInterleaved (buffer, buffer, produced);
    highPass->ProcessInterleaved (buffer, buffer, produced);

    for (int i = 0; i < produced; ++i)
    {
        ring->data[ring->write] = buffer[i];
        ring->write = (ring->write + 1) & ring->mask;
        // A full ring drops its oldest sample rather than reading as empty.
        if (ring->write == ring->read)
            ring->read = (ring->read + 1) & ring->mask;
    }
    *frames = produced;
    return kNoError;
}

int CPTPreProcess::GetInputFramesNeeded (int outFrames) const
{
    return resampler->GetInputFramesNeeded (outFrames, (float) inputRate, (float) outputRate);
}

int CPTPreProcess::GetOutputCapacity (int frames) const
{
    const long resampled = (long) ((double) frames * outputRate / inputRate) + 64;
    return (int) std::max ((long) frames * channels, resampled);
}

void CPTPreProcess::Reset()
{
    // The resampler's own reset clears its history exactly as a new one would
    // start, without allocating on the caller's thread.
    (void) resampler->Reset();
    lowPass->Reset();
    highPass->Reset();
}

TrvError_t CreatePTPreProcess (CPTPreProcess** out, int sampleRate, int channels)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    if (sampleRate < 8000 || channels < 1)
        return kInvalidArgumentError;

    try
    {
        std::unique_ptr<CPTPreProcess> pre (new CPTPreProcess());
        pre->channels = channels;
        pre->inputRate = sampleRate;
        if (CreateResampler (&pre->resampler, kQuality, kMaxFrames, 1, 0, true) != kNoError)
            return kMemAllocError;
        if (tFEJOLIN::CreateEQ (&pre->lowPass, CPTPreProcess::kOutputRate, 1, 3) != kNoError
            || pre->lowPass->SetParameters (4000.0f, 0.0f, 1.0f) != kNoError)
            return kMemAllocError;
        // 30 Hz lies below the high-pass's working range, so it passes the
        // signal unchanged; kept so that the chain reads as designed.
        if (tFEJOLIN::CreateEQ (&pre->highPass, CPTPreProcess::kOutputRate, 1, 4) != kNoError
            || pre->highPass->SetParameters (30.0f, 0.0f, 1.0f) != kNoError)
            return kMemAllocError;
        *out = pre.release();
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

TrvError_t DestroyPTPreProcess (CPTPreProcess** p)
{
    if (p == nullptr || *p == nullptr)
        return kInvalidArgumentError;
    delete *p;
    *p = nullptr;
    return kNoError;
}

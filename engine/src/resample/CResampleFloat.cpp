#include "resample/CResampleFloat.h"

#include "TrvfVectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

CResampleFloat::CResampleFloat (int q, int maxFramesPerCall, int channelCount, bool)
    : tableLength (256 * q),
      readOffset (2 * q + 2),
      inputIndex (2 * q + 2),
      wingCrossings (q + 1),
      preRollFrames ((q + 1) * 1000 + 1),
      channels (channelCount),
      maxFrames (maxFramesPerCall),
      capacityFrames (maxFramesPerCall + 1002 * q + 1003),
      cutoff ((float) q * 0.025f * 0.03125f + 0.9f),
      position (2 * q + 2)
{
    quality = q;
    halfLength = 2 * q + 2;
    holdBack = halfLength;
}

CResampleFloat::~CResampleFloat()
{
    FreeBuffers();
}

void CResampleFloat::FreeBuffers()
{
    FreeMemory (table);
    FreeMemory (differences);
    FreeMemory (history);
    table = nullptr;
    differences = nullptr;
    history = nullptr;
    cursor = nullptr;
}

TrvError_t CResampleFloat::Init()
{
    FreeBuffers();
    const size_t historyFloats = (size_t) channels * ((size_t) preRollFrames + (size_t) capacityFrames);
    history = static_cast<float*> (AllocateMemory (historyFloats * sizeof (float), 32));
    table = static_cast<float*> (AllocateMemory ((size_t) tableLength * sizeof (float), 32));
    differences = static_cast<float*> (AllocateMemory ((size_t) tableLength * sizeof (float), 32));
    DesignFilter (tableLength);
    return Reset();
}

TrvError_t CResampleFloat::Reset()
{
    if (history == nullptr)
        return kCallOrderError;

    const size_t historyFloats = (size_t) channels * ((size_t) preRollFrames + (size_t) capacityFrames);
    std::memset (history, 0, historyFloats * sizeof (float));
    cursor = history + (size_t) channels * preRollFrames;
    historyOffset = 0;
    halfLength = 2 * quality + 2;
    readOffset = halfLength;
    inputIndex = halfLength;
    position = halfLength;
    positionCorrection = 0;
    bufferedFrames = 0;
    outputCount = 0;
    firstCall = true;
    holdBack = halfLength;
    return kNoError;
}

void CResampleFloat::DesignFilter (int n)
{
    table[0] = cutoff;
    for (int i = 1; i < n; ++i)
    {
        table[i] = Sinc ((float) i / (float) phasesPerCrossing, cutoff) * KaiserWindow (i, n, beta);
        differences[i - 1] = table[i] - table[i - 1];
    }
    differences[n - 1] = 0.0f;
}

void CResampleFloat::LoadInput (const float* in, int channelCount, int frames)
{
    if (in == nullptr || cursor == nullptr || channelCount != channels || frames < 0 || frames > maxFrames)
        return;
    std::memcpy (history, in, (size_t) frames * (size_t) channels * sizeof (float));
    bufferedFrames = frames;
}

// Outputs for n input frames: the positions 0, 1/ratio, 2/ratio, ... that lie
// within the n frames, counted in hundredths as the filter loop counts them.
static int CountOutputs (int n, float ratio)
{
    if (n <= 0)
        return 0;

    int count = 0;
    if (ratio >= 1.0f)
    {
        const long limit = std::lrint ((float) n * ratio * 100.0f);
        while (100L * count < limit)
            ++count;
    }
    else
    {
        count = 1;
        while (std::lrint ((float) count / ratio * 100.0f) < (long) n * 100L)
            ++count;
    }
    return count;
}

int CResampleFloat::GetOutputFramesFor (int frames, float ratio) const
{
    if (! (ratio > 0.0f) || ! std::isfinite (ratio))
        return 0;
    return CountOutputs (bufferedFrames + frames - holdBack, ratio);
}

int CResampleFloat::FilterChannel (const float* x, float* y, float ratio, double start, int n, float gain) const
{
    const int64_t s = (int64_t) ((std::min (256.0f, ratio * 256.0f)) * 128.0f + 0.5f);
    const int64_t end = (int64_t) tableLength * 128;
    const int count = CountOutputs (n, ratio);
    const double step = 1.0 / (double) ratio;
    double p = start;

    for (int k = 0; k < count; ++k)
    {
        const int64_t g = (int64_t) (p * 32768.0);
        const int64_t j = g >> 15;
        const int64_t f = g & 32767;
        float left = 0.0f;
        float right = 0.0f;

        int64_t frame = j;
        for (int64_t h = (s * f) >> 15; h < end; h += s, --frame)
        {
            const int64_t e = h >> 7;
            const float coef = table[e] + (float) (h & 127) / 128.0f * differences[e];
            left += coef * x[frame * channels];
        }

        frame = j + 1;
        int64_t h = (s * ((-g) & 32767)) >> 15;
        if (f == 0)
            h += s; // frame j sat at the centre of the left wing
        for (; h < end - 128; h += s, ++frame)
        {
            const int64_t e = h >> 7;
            const float coef = table[e] + (float) (h & 127) / 128.0f * differences[e];
            right += coef * x[frame * channels];
        }

        *y = (left + right) * gain;
        y += channels;
        p += step;
    }
    return count;
}

int CResampleFloat::Process (const float* in, float* out, float inRate, float outRate, int channelCount, int frames)
{
    if (in == nullptr || out == nullptr || cursor == nullptr || channelCount != channels || frames < 0 || frames > maxFrames)
        return 0;
    if (! (inRate > 0.0f) || ! (outRate > 0.0f) || ! std::isfinite (inRate) || ! std::isfinite (outRate))
        return 0;
    const float ratio = outRate / inRate;
    if (! (ratio > 0.0f) || ! std::isfinite (ratio))
        return 0;

    // Downsampling stretches the filter, so the wing must reach further.
    const double wantedWing = std::max (1.0, 1.0 / (double) ratio) * (double) (quality + 1) + 1.0;
    if (wantedWing > (double) (preRollFrames / 2))
        return 0;
    const int newHalf = std::max (halfLength, (int) wantedWing);
    const int grow = newHalf - halfLength;

    // The history must hold the frames back to -halfLength (and one more for a
    // position just below it) and the new input after what it holds already.
    if ((size_t) preRollFrames < (size_t) (historyOffset + grow + newHalf + 2))
        return 0;
    if ((int64_t) readOffset + bufferedFrames + frames + newHalf + 2 > (int64_t) capacityFrames + historyOffset)
        return 0;

    if (grow > 0)
    {
        cursor -= (size_t) grow * channels;
        historyOffset += grow;
        readOffset += grow;
        inputIndex += grow;
        position += grow;
        halfLength = newHalf;
        holdBack += grow;
    }
    const int X = halfLength;
    const float gain = ratio < 1.0f ? passBandGain * ratio : passBandGain;

    const int writeFrame = readOffset + bufferedFrames;
    std::memmove (cursor + (size_t) writeFrame * channels, in, (size_t) frames * channels * sizeof (float));
    const int dataEnd = writeFrame + frames;

    // The last outputs need a wing of input after them: the first call, and a
    // call that grew the wing, hold that many frames back.
    int n = bufferedFrames + frames - holdBack;
    if (n <= 0)
    {
        // Not yet enough input: keep it and wait for more.
        bufferedFrames += frames;
        outputCount = 0;
        return 0;
    }
    holdBack = 0;
    firstCall = false;

    int count = 0;
    for (int c = 0; c < channels; ++c)
        count = FilterChannel (cursor + c, out + c, ratio, position, n, gain);
    position += (double) count / (double) ratio;
    outputCount = count;

    position -= n;
    inputIndex += n;
    bufferedFrames = readOffset + bufferedFrames + frames - n - 2 * X;
    positionCorrection = (int) (position - X);
    if (positionCorrection != 0)
    {
        inputIndex += positionCorrection;
        position -= positionCorrection;
    }

    // Keep 2X frames before the position's frame and everything after it.
    const int from = inputIndex - 2 * X;
    const int keep = dataEnd - from;
    if (keep > 0)
        std::memmove (cursor - (size_t) X * channels, cursor + (ptrdiff_t) from * channels, (size_t) keep * channels * sizeof (float));
    readOffset = 3 * X - inputIndex + n;
    inputIndex = X;
    return count;
}

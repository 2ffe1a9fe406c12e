#include "resample/CResampleInt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{

// Float samples of full scale 1.0 to 16 bits, rounded to nearest; beyond full
// scale saturates and NaN gives silence rather than an undefined conversion.
inline int16_t ToSample16 (float v)
{
    const float scaled = v * 32768.0f;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    if (! (scaled == scaled))
        return 0;
    return (int16_t) std::lrint (scaled);
}

inline void CopyIn (const int16_t* in, int16_t* dst, size_t count)
{
    std::memmove (dst, in, count * sizeof (int16_t));
}

inline void CopyIn (const float* in, int16_t* dst, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        dst[i] = ToSample16 (in[i]);
}

inline void Store (int16_t* y, int32_t v) { *y = (int16_t) v; }
inline void Store (float* y, int32_t v) { *y = (float) v * (1.0f / 32768.0f); }

inline int32_t Saturate16 (int64_t v)
{
    return (int32_t) std::min<int64_t> (32767, std::max<int64_t> (-32768, v));
}

// Outputs for n input frames: the positions 0, 1/ratio, 2/ratio, ... that lie
// within the n frames, counted in hundredths as the filter loop counts them.
// The same rule as the float design, so both give the same output lengths.
int CountOutputs (int n, float ratio)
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

} // namespace

CResampleInt::CResampleInt (int q, int maxFramesPerCall, int channelCount, bool)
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

CResampleInt::~CResampleInt()
{
    FreeBuffers();
}

void CResampleInt::FreeBuffers()
{
    FreeMemory (table);
    FreeMemory (differences);
    FreeMemory (history);
    table = nullptr;
    differences = nullptr;
    history = nullptr;
    cursor = nullptr;
}

TrvError_t CResampleInt::Init()
{
    FreeBuffers();
    const size_t historySamples = (size_t) channels * ((size_t) preRollFrames + (size_t) capacityFrames);
    history = static_cast<int16_t*> (AllocateMemory (historySamples * sizeof (int16_t), 32));
    table = static_cast<int16_t*> (AllocateMemory ((size_t) tableLength * sizeof (int16_t), 32));
    differences = static_cast<int16_t*> (AllocateMemory ((size_t) tableLength * sizeof (int16_t), 32));
    DesignFilter (tableLength);
    return Reset();
}

TrvError_t CResampleInt::Reset()
{
    if (history == nullptr)
        return kCallOrderError;

    const size_t historySamples = (size_t) channels * ((size_t) preRollFrames + (size_t) capacityFrames);
    std::memset (history, 0, historySamples * sizeof (int16_t));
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

void CResampleInt::DesignFilter (int n)
{
    // The float design's window and sinc, rounded to Q15. The largest entry is
    // the cutoff (below 1), so every entry and every difference of neighbours
    // fits 16 bits.
    table[0] = (int16_t) std::lrint (cutoff * 32767.0f);
    for (int i = 1; i < n; ++i)
    {
        const float value = Sinc ((float) i / (float) phasesPerCrossing, cutoff) * KaiserWindow (i, n, beta);
        table[i] = (int16_t) std::lrint (value * 32767.0f);
        differences[i - 1] = (int16_t) (table[i] - table[i - 1]);
    }
    differences[n - 1] = 0;
}

void CResampleInt::LoadInput (const float* in, int channelCount, int frames)
{
    if (in == nullptr || cursor == nullptr || channelCount != channels || frames < 0 || frames > maxFrames)
        return;
    CopyIn (in, history, (size_t) frames * (size_t) channels);
    bufferedFrames = frames;
}

int CResampleInt::GetOutputFramesFor (int frames, float ratio) const
{
    if (! (ratio > 0.0f) || ! std::isfinite (ratio))
        return 0;
    return CountOutputs (bufferedFrames + frames - holdBack, ratio);
}

template <typename Sample>
int CResampleInt::FilterChannel (const int16_t* x, Sample* y, float ratio, double start, int n, int32_t gainQ15) const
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
        int64_t left = 0;
        int64_t right = 0;

        int64_t frame = j;
        for (int64_t h = (s * f) >> 15; h < end; h += s, --frame)
        {
            const int64_t e = h >> 7;
            const int32_t coef = table[e] + (((int32_t) (h & 127) * differences[e]) >> 7);
            left += (coef * (int32_t) x[frame * channels]) >> 8;
        }

        frame = j + 1;
        int64_t h = (s * ((-g) & 32767)) >> 15;
        if (f == 0)
            h += s; // frame j sat at the centre of the left wing
        for (; h < end - 128; h += s, ++frame)
        {
            const int64_t e = h >> 7;
            const int32_t coef = table[e] + (((int32_t) (h & 127) * differences[e]) >> 7);
            right += (coef * (int32_t) x[frame * channels]) >> 8;
        }

        const int64_t sum = (left + right) >> 7;
        Store (y, Saturate16 ((sum * gainQ15) >> 15));
        y += channels;
        p += step;
    }
    return count;
}

int CResampleInt::ProcessInt16 (const int16_t* in, int16_t* out, float inRate, float outRate, int channelCount, int frames)
{
    return Run (in, out, inRate, outRate, channelCount, frames);
}

int CResampleInt::Process (const float* in, float* out, float inRate, float outRate, int channelCount, int frames)
{
    return Run (in, out, inRate, outRate, channelCount, frames);
}

template <typename Sample>
int CResampleInt::Run (const Sample* in, Sample* out, float inRate, float outRate, int channelCount, int frames)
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
    const int32_t gainQ15 = (int32_t) std::lrint (gain * 32768.0f);

    // The input goes into the history before any output is written, so in and
    // out may share a buffer.
    const int writeFrame = readOffset + bufferedFrames;
    CopyIn (in, cursor + (size_t) writeFrame * channels, (size_t) frames * channels);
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
        count = FilterChannel (cursor + c, out + c, ratio, position, n, gainQ15);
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
        std::memmove (cursor - (size_t) X * channels, cursor + (ptrdiff_t) from * channels, (size_t) keep * channels * sizeof (int16_t));
    readOffset = 3 * X - inputIndex + n;
    inputIndex = X;
    return count;
}

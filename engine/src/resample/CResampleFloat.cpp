/*
 * Filters float audio by weighting the input frames on both sides of each output position with an
 * interpolated windowed sinc. Init has DesignFilter fill the table once; Process then hands Stream
 * a copy step and FilterChannel, which Stream runs once per channel after the whole input is in
 * the history. Most other methods pass straight to CResampleStream.
 */
#include "resample/CResampleFloat.h"

#include "TrvfVectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

CResampleFloat::CResampleFloat (int q, int maxFramesPerCall, int channelCount, bool)
    : CResampleStream<float> (q, maxFramesPerCall, channelCount)
{
}

TrvError_t CResampleFloat::Reset()
{
    return CResampleStream<float>::Reset();
}

int CResampleFloat::GetOutputFramesFor (int frames, float ratio) const
{
    return CResampleStream<float>::GetOutputFramesFor (frames, ratio);
}

TrvError_t CResampleFloat::Init()
{
    return CResampleStream<float>::Init();
}

void CResampleFloat::FreeBuffers()
{
    CResampleStream<float>::FreeBuffers();
}

void CResampleFloat::DesignFilter (int n)
{
    // Set directly to the limit of the sinc at 0, which is the cutoff; Sinc itself returns 1
    // there.
    table[0] = cutoff;
    for (int i = 1; i < n; ++i)
    {
        table[i] = Sinc ((float) i / (float) phasesPerCrossing, cutoff) * KaiserWindow (i, n, beta);
        differences[i - 1] = table[i] - table[i - 1];
    }
    // There is no next entry to slope towards, so the last one is held flat.
    differences[n - 1] = 0.0f;
}

void CResampleFloat::LoadInput (const float* in, int channelCount, int frames)
{
    const auto copyIn = [] (const float* src, float* dst, size_t count)
    { std::memmove (dst, src, count * sizeof (float)); };
    (void) Load (in, channelCount, frames, copyIn);
}

int CResampleFloat::FilterChannel (const float* x, float* y, float ratio, double& p, int n, float gain) const
{
    // Table distance per input frame, in 1/128 of an entry: 32768 at ratio 1 or above, 16384 at
    // 0.5, so the wing covers twice the frames. Stream's wing check keeps 1 / ratio below 500, so
    // s cannot reach 0 and stall the loops below.
    const int64_t s = (int64_t) ((std::min (256.0f, ratio * 256.0f)) * 128.0f + 0.5f);
    const int64_t end = (int64_t) tableLength * 128;
    const int count = CountOutputs (n, ratio);
    const double step = 1.0 / (double) ratio;

    for (int k = 0; k < count; ++k)
    {
        // Splits the position into frame j and a 15-bit fraction f. At ratio 1 and fraction 0.25,
        // frame j is read at entry 64 and frame j + 1 at entry 192.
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
        // p is the caller's variable, so the position after the last output goes back to Stream.
        p += step;
    }
    return count;
}

int CResampleFloat::Process (const float* in, float* out, float inRate, float outRate, int channelCount, int frames)
{
    const auto copyIn = [] (const float* src, float* dst, size_t count)
    { std::memmove (dst, src, count * sizeof (float)); };
    const auto filter = [this] (const float* x, float* y, float ratio, double& position, int n, float gain)
    { return FilterChannel (x, y, ratio, position, n, gain); };
    return Stream (in, out, inRate, outRate, channelCount, frames, copyIn, filter);
}

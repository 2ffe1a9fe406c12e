/*
 * Resamples in 16-bit fixed point, with a float entry and a native one that both go through Run.
 * Run picks the CopyIn and Store overloads by sample type, and Stream calls them around
 * FilterChannel. The history is 16-bit either way, so blocks from both entries can follow one
 * another in the same stream.
 */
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
    // Tested before rounding, so that lrint's result fits 16 bits: 1.0 scales to 32768 and gives
    // 32767, while 0.5 gives 16384.
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    // NaN fails both comparisons above and is the only value unequal to itself.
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
// v is already saturated, so the largest float output is 32767 / 32768, just under 1.0.
inline void Store (float* y, int32_t v) { *y = (float) v * (1.0f / 32768.0f); }

inline int32_t Saturate16 (int64_t v)
{
    return (int32_t) std::min<int64_t> (32767, std::max<int64_t> (-32768, v));
}

} // namespace

CResampleInt::CResampleInt (int q, int maxFramesPerCall, int channelCount, bool)
    : CResampleStream<int16_t> (q, maxFramesPerCall, channelCount)
{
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
        // Taken between the rounded entries, not the float values, so interpolation meets the next
        // entry exactly.
        differences[i - 1] = (int16_t) (table[i] - table[i - 1]);
    }
    differences[n - 1] = 0;
}

void CResampleInt::LoadInput (const float* in, int channelCount, int frames)
{
    const auto copyIn = [] (const float* src, int16_t* dst, size_t count)
    { CopyIn (src, dst, count); };
    (void) Load (in, channelCount, frames, copyIn);
}

// Follows the float filter's position and table stepping, so both classes read the same frames for
// the same ratio. With quality 10 and ratio 1, a lone sample of 16384 at the centre meets table[0]
// = 29746: the product shifted by 8 is 1903744, by 7 more 14873, and the gain of 32440 brings it
// to 14724.
template <typename Sample>
int CResampleInt::FilterChannel (const int16_t* x, Sample* y, float ratio, double& p, int n, int32_t gainQ15) const
{
    const int64_t s = (int64_t) ((std::min (256.0f, ratio * 256.0f)) * 128.0f + 0.5f);
    const int64_t end = (int64_t) tableLength * 128;
    const int count = CountOutputs (n, ratio);
    const double step = 1.0 / (double) ratio;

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
            // Coefficients stay below 32768 in size because the cutoff is below 1, so the product
            // fits 32 bits. Dropping only 8 bits here keeps 7 fractional bits in the sum until
            // both wings are added.
            left += (coef * (int32_t) x[frame * channels]) >> 8;
        }

        frame = j + 1;
        int64_t h = (s * ((-g) & 32767)) >> 15;
        // With f at 0 the masked distance is also 0, which would weight frame j + 1 as if it were
        // the centre.
        if (f == 0)
            h += s; // frame j sat at the centre of the left wing
        for (; h < end - 128; h += s, ++frame)
        {
            const int64_t e = h >> 7;
            const int32_t coef = table[e] + (((int32_t) (h & 127) * differences[e]) >> 7);
            right += (coef * (int32_t) x[frame * channels]) >> 8;
        }

        const int64_t sum = (left + right) >> 7;
        // Saturation comes after the gain, while the value is still 64-bit, so overshoot is
        // clamped before it is narrowed.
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
    const auto copyIn = [] (const Sample* src, int16_t* dst, size_t count)
    { CopyIn (src, dst, count); };
    // The gain is rounded to Q15 for each channel: 0.99 becomes 32440, and at ratio 0.5, where
    // Stream halves it, 16220.
    const auto filter = [this] (const int16_t* x, Sample* y, float ratio, double& position, int n, float gain)
    { return FilterChannel (x, y, ratio, position, n, (int32_t) std::lrint (gain * 32768.0f)); };
    return Stream (in, out, inRate, outRate, channelCount, frames, copyIn, filter);
}

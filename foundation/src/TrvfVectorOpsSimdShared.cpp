// Routines of this library's own that every SIMD level installs.

#include "TrvfMemory.h"
#include "TrvfVectorOpsLevels.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kMinusInvTwoPi = -0.159154943091895335769f;
constexpr float kBlockRuleLimit = 2147483648.0f; // 2^31

float* AllocFloatsAligned (int n, int alignment)
{
    const size_t count = n > 0 ? static_cast<size_t> (n) : 0;
    return static_cast<float*> (AllocateMemory (count * sizeof (float), alignment));
}

// The generic rule, element by element.
void WrapPhaseFloor (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float a = src[i] + kPi;
        const float k = std::floor (a * kMinusInvTwoPi);
        dst[i] = (k * kTwoPi + a) + kPi;
    }
}

// One block of four by the truncating rule; false (nothing written) when an
// element is outside the rule's range.
bool WrapPhaseTruncBlock4 (float* dst, const float* src)
{
#if defined(__SSE2__)
    const __m128 a = _mm_add_ps (_mm_loadu_ps (src), _mm_set1_ps (kPi));
    const __m128 b = _mm_mul_ps (a, _mm_set1_ps (kMinusInvTwoPi));
    const __m128 absB = _mm_andnot_ps (_mm_set1_ps (-0.0f), b);
    // Ordered compare: NaN fails it as well.
    if (_mm_movemask_ps (_mm_cmplt_ps (absB, _mm_set1_ps (kBlockRuleLimit))) != 0xF)
        return false;
    const __m128i truncated = _mm_cvttps_epi32 (b);
    // The compare mask is -1 in the lanes where b < 0: adding it subtracts one.
    const __m128i negative = _mm_castps_si128 (_mm_cmplt_ps (b, _mm_setzero_ps()));
    const __m128 k = _mm_cvtepi32_ps (_mm_add_epi32 (truncated, negative));
    const __m128 turns = _mm_mul_ps (k, _mm_set1_ps (-kTwoPi));
    _mm_storeu_ps (dst, _mm_add_ps (_mm_sub_ps (a, turns), _mm_set1_ps (kPi)));
    return true;
#else
    float out[4];
    for (int i = 0; i < 4; ++i)
    {
        const float a = src[i] + kPi;
        const float b = a * kMinusInvTwoPi;
        if (! (std::fabs (b) < kBlockRuleLimit))
            return false;
        const int k = static_cast<int> (b) - (b < 0.0f ? 1 : 0);
        out[i] = (a - static_cast<float> (k) * -kTwoPi) + kPi;
    }
    for (int i = 0; i < 4; ++i)
        dst[i] = out[i];
    return true;
#endif
}

void WrapPhaseBlocks (float* dst, const float* src, int n, int blockSize)
{
    if (n <= 0)
        return;
    const int whole = n - n % blockSize;
    // A block of eight runs as two of four: the rule is per element, so only
    // where the blocks end matters.
    for (int i = 0; i < whole; i += 4)
        if (! WrapPhaseTruncBlock4 (dst + i, src + i))
            WrapPhaseFloor (dst + i, src + i, 4);
    WrapPhaseFloor (dst + whole, src + whole, n - whole);
}
} // namespace

float* AllocFloatsAligned32 (int n)
{
    return AllocFloatsAligned (n, 32);
}

float* AllocFloatsAligned16 (int n)
{
    return AllocFloatsAligned (n, 16);
}

void WrapPhaseBlocksOf8 (float* dst, const float* src, int n)
{
    WrapPhaseBlocks (dst, src, n, 8);
}

void WrapPhaseBlocksOf4 (float* dst, const float* src, int n)
{
    WrapPhaseBlocks (dst, src, n, 4);
}

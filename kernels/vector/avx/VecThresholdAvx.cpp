/*
 * Replaces array elements that lie beyond a level with a fixed value, either below it or above it.
 * The below direction hands the work to a shared routine, while the above direction has its own
 * aligned AVX loop with element-by-element ends. The in-place entry points check the array first
 * and write nothing if that fails.
 */
#include "VecBasic.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kernels::avx
{
#include "shared/threshold-inl.h"
} // namespace kernels::avx

using namespace kernels::avx;

void VecReplaceBelowKernel_Avx (const float* src, float* dst, int len, const float* level, const float* value)
{
    ReplaceSse (src, dst, len, level, value, false);
    _mm256_zeroupper();
}

KernelStatus_t VecReplaceBelow_Avx (float* srcDst, int len, float level, float value)
{
    // The kernel takes separate source and destination, so passing srcDst for both makes the
    // operation in place.
    const KernelStatus_t status = CheckArray (srcDst, len);
    if (status == kKernelOk)
        VecReplaceBelowKernel_Avx (srcDst, srcDst, len, &level, &value);
    return status;
}

KernelStatus_t VecReplaceAbove_Avx (float* srcDst, int len, float level, float value)
{
    const KernelStatus_t status = CheckArray (srcDst, len);
    if (status != kKernelOk)
        return status;
    const int64_t n = len;
    const uintptr_t start = reinterpret_cast<uintptr_t> (srcDst);
    // Elements to step over to reach a 32-byte boundary: an address 20 past one gives (32 - 20) /
    // 4 = 3. With n = 40 the vector part then ends at 3 + 37 / 16 * 16 = 35, leaving 5 for the
    // last loop.
    const int64_t head = (start & 31) != 0 ? static_cast<int64_t> ((32 - (start & 31)) / 4) : 0;
    int64_t i = 0;
    // Misaligned elements or too short for one pass after the head: the whole
    // array element by element.
    const int64_t vectorEnd = ((start & 3) != 0 || n < head + 16) ? 0 : head + (n - head) / 16 * 16;
    if (vectorEnd > 0)
    {
        for (; i < head; ++i)
            if (level < srcDst[i])
                srcDst[i] = value;
        // Masked stores write value into exactly the lanes above the level and
        // leave the others untouched.
        const __m256 L = _mm256_set1_ps (level), V = _mm256_set1_ps (value);
        for (; i < vectorEnd; i += 16)
        {
            const __m256 a = _mm256_load_ps (srcDst + i), b = _mm256_load_ps (srcDst + i + 8);
            // The ordered comparison is false for NaN, as is the scalar test, so NaN elements stay
            // as they are on either path.
            _mm256_maskstore_ps (srcDst + i, _mm256_castps_si256 (_mm256_cmp_ps (L, a, _CMP_LT_OQ)), V);
            _mm256_maskstore_ps (srcDst + i + 8, _mm256_castps_si256 (_mm256_cmp_ps (L, b, _CMP_LT_OQ)), V);
        }
    }
    for (; i < n; ++i)
    {
        const float x = LoadFloat (srcDst + i);
        if (level < x)
            StoreFloat (srcDst + i, value);
    }
    _mm256_zeroupper();
    return kKernelOk;
}

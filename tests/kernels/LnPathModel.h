#pragma once

#include "KernelCopyTest.h"

#include <cstdint>
#include <vector>

// The single-precision logarithm of a positive normal float by each of the
// two ways the kernels form the reduced argument s, every step rounded to
// float in the kernels' order, and the path each element of a call takes.
// The two ways differ in the last bits for about 40% of the inputs near 1
// (where the exponent term is 0 and nothing hides the rounding of s), so a
// comparison bit for bit tells which path an element took.
namespace kerneltest
{
// x = f * 2^e with f in [0.7071, 1.4142).
inline void LnModelSplit (float x, int32_t& e, float& f)
{
    const uint32_t b = Bits (x);
    const uint32_t m = b & 0x007FFFFFu;
    e = static_cast<int32_t> (b >> 23) - 126;
    if (m < 0x003504F2u)
    {
        e -= 1;
        f = FromBits (m | 0x3F800000u);
    }
    else
        f = FromBits (m | 0x3F000000u);
}

inline float LnModelSeries (float s, int32_t e)
{
    const float z = s * s;
    float q = FromBits (0x3E7353DAu);
    q = q * z;
    q = q + FromBits (0x3E920CCAu);
    q = q * z;
    q = q + FromBits (0x3ECCCD95u);
    q = q * z;
    q = q + FromBits (0x3F2AAAAAu);
    q = q * z;
    q = q + 2.0f;
    const float series = q * s;
    const float exponent = static_cast<float> (e) * FromBits (0x3F317218u);
    return series + exponent;
}

// Four-wide path: s by its own division.
inline float LnModelGroup (float x)
{
    int32_t e;
    float f;
    LnModelSplit (x, e, f);
    return LnModelSeries ((f - 1.0f) / (f + 1.0f), e);
}

// Eight-wide path: element j of a block of eight shares one division with
// element j + 4.
inline void LnModelBlock (const float* in, float* out)
{
    for (int j = 0; j < 4; ++j)
    {
        int32_t e1, e2;
        float f1, f2;
        LnModelSplit (in[j], e1, f1);
        LnModelSplit (in[j + 4], e2, f2);
        const float a1 = f1 + 1.0f, a2 = f2 + 1.0f;
        const float v = 1.0f / (a1 * a2);
        out[j] = LnModelSeries (((f1 - 1.0f) * a2) * v, e1);
        out[j + 4] = LnModelSeries (((f2 - 1.0f) * a1) * v, e2);
    }
}

// One call of a chunk kernel on count elements read at srcAddr and written
// at dstAddr: the eight-wide path needs at least 32 elements, dst on a float
// boundary and src at the same offset within 16 bytes; it takes the elements
// up to dst's next 16-byte boundary four-wide, then the largest multiple of
// eight, then the rest four-wide. Anything else runs four-wide throughout.
inline void LnModelChunk (const float* in, float* out, int64_t count, uintptr_t srcAddr, uintptr_t dstAddr)
{
    int64_t head = count, body = 0;
    if (count >= 32 && (dstAddr & 3u) == 0 && ((srcAddr ^ dstAddr) & 15u) == 0)
    {
        const auto a = static_cast<int64_t> (dstAddr & 15u);
        head = a != 0 ? (16 - a) / 4 : 0;
        body = (count - head) & ~int64_t { 7 };
    }
    for (int64_t i = 0; i < count; ++i)
        out[i] = LnModelGroup (in[i]);
    for (int64_t i = head; i < head + body; i += 8)
        LnModelBlock (in + i, out + i);
}

// The in-place entry point on len elements at address addr: consecutive
// chunks of 256, each a call of the chunk kernel.
inline std::vector<float> LnModelEntry (const std::vector<float>& in, uintptr_t addr)
{
    std::vector<float> out (in.size());
    for (size_t c = 0; c < in.size(); c += 256)
    {
        const int64_t n = static_cast<int64_t> (in.size() - c < 256 ? in.size() - c : 256);
        LnModelChunk (in.data() + c, out.data() + c, n, addr + 4 * c, addr + 4 * c);
    }
    return out;
}

// Inputs in [0.75, 1.35) (exponent term 0), where the two paths disagree
// most often.
inline std::vector<float> LnPathProbe (size_t n, uint32_t salt)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t h = (static_cast<uint32_t> (i) * 2654435761u) ^ (salt * 2246822519u);
        v[i] = 0.75f + 0.6f * static_cast<float> (h % 8388593u) / 8388608.0f;
    }
    return v;
}
} // namespace kerneltest

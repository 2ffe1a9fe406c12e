// The logarithm family beside the float entry points: the float kernel out of
// place, doubles with double or float results, and scaled integers, in every
// copy that holds them and the processor can run.
//
// References and tolerances: the out-of-place float kernel must give the bits
// of the in-place chunk kernel of its copy wherever both take the same path
// (the same offset within 16 bytes), and stays within the float logarithm's
// 3 ulps of std::log elsewhere. The double logarithm (table of 65 points,
// reduced argument |r| <= 1/128, a polynomial fitted there to well under an
// ulp, high parts added last) leaves only the roundings of its last additions:
// 1 ulp of the logarithm in 64-bit precision (also the worst seen over 20
// million inputs); it uses no estimate instruction, so that holds on every
// processor. Its float results: 1 ulp of the correctly rounded float. The scaled
// integer logarithms round the float logarithm (3 ulps, about 2^-22 relative)
// times 2^-sf: within 1 + 2^-20 of the magnitude of the exact result.
#include "VecLnVariants.h"
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "LnPathModel.h"
#include "VecArith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace kerneltest;

constexpr int64_t kLnUlps = 3;
constexpr int64_t kLnDoubleUlps = 1;

uint32_t Hash (int i, int salt)
{
    return (static_cast<uint32_t> (i) * 2654435761u) ^ (static_cast<uint32_t> (salt) * 2246822519u);
}

uint64_t BitsD (double x)
{
    uint64_t b;
    std::memcpy (&b, &x, 8);
    return b;
}

double FromBitsD (uint64_t b)
{
    double x;
    std::memcpy (&x, &b, 8);
    return x;
}

int64_t UlpsD (double got, long double want)
{
    const double w = static_cast<double> (want);
    if (BitsD (got) == BitsD (w))
        return 0;
    if (std::signbit (got) != std::signbit (w) || ! std::isfinite (got) || ! std::isfinite (w))
        return std::numeric_limits<int64_t>::max();
    return std::llabs (static_cast<int64_t> (BitsD (got) & ~(1ull << 63)) - static_cast<int64_t> (BitsD (w) & ~(1ull << 63)));
}

// ------------------------------------------------------- float, out of place

struct OutOfPlace
{
    const char* name;
    const char* feature;
    int (*outOfPlace) (const float*, float*, int64_t, void*);
    int (*inPlace) (float*, int64_t, void*);
};

int LnOutOfPlaceSse41 (const float* src, float* dst, int64_t n, void* work) { return LnOutOfPlaceKernel_Sse41 (src, dst, static_cast<int> (n), work); }
int LnChunkSse41 (float* p, int64_t n, void* work) { return VecLnChunkKernel_Sse41 (p, static_cast<int> (n), work); }

const OutOfPlace kOutOfPlace[] = {
    { "sse41", "sse4.1", LnOutOfPlaceSse41, LnChunkSse41 },
    // The SSE3 copy's logarithms need only SSE2 (so they run on processors without SSE3).
    { "sse3", "sse2", VecLnKernel_Sse3, VecLnInPlaceKernel_Sse3 },
};

class VecLnOutOfPlaceTest : public CopyTest<OutOfPlace>
{
};

// Lengths 1 to 40 and the lengths of the blocked path, at byte offsets of src
// and dst alike and apart; statuses with a zero or negative among them.
TEST_P (VecLnOutOfPlaceTest, MatchesTheInPlaceKernelAtEveryOffset)
{
    const OutOfPlace& k = GetParam();
    alignas (16) unsigned char work[8 * 300];
    std::vector<int> lens;
    for (int len = 1; len <= 40; ++len)
        lens.push_back (len);
    for (int len : { 63, 64, 65, 256, 257 })
        lens.push_back (len);
    for (int len : lens)
        for (size_t srcOff : { 0, 1, 4, 8, 12 })
            for (size_t dstOff : { srcOff, size_t { 2 }, size_t { 4 } })
                for (int special : { -1, 0, 1, 2 })
                {
                    SCOPED_TRACE (::testing::Message() << "len " << len << " src +" << srcOff << " dst +" << dstOff << " special " << special);
                    using F = GuardedBuffer<float>;
                    F src (len, 0.0f, F::ByteOffset { srcOff }), dst (len, 0.0f, F::ByteOffset { dstOff }), same (len, 0.0f, F::ByteOffset { dstOff });
                    std::vector<float> in (len);
                    for (int i = 0; i < len; ++i)
                    {
                        const uint32_t h = Hash (i, len);
                        in[i] = std::ldexp (1.0f + static_cast<float> (h % 8388593u) / 8388608.0f, static_cast<int> ((h >> 7) % 200u) - 100);
                    }
                    // A zero (status 2) or a negative (4) at the middle, then
                    // the other kind; or a signalling NaN there (no status).
                    int wantStatus = 0;
                    if (special == 2)
                        in[len / 2] = FromBits (0x7F812345u);
                    else if (special >= 0)
                    {
                        in[len / 2] = special == 0 ? 0.0f : -1.0f;
                        if (len - 1 > len / 2)
                            in[len - 1] = special == 0 ? -1.0f : 0.0f;
                        wantStatus = special == 0 ? 2 : 4;
                    }
                    for (int i = 0; i < len; ++i)
                        src.Set (i, in[i]), same.Set (i, in[i]);
                    EXPECT_EQ (k.outOfPlace (src.data(), dst.data(), len, work), wantStatus);
                    EXPECT_EQ (k.inPlace (same.data(), len, work), wantStatus);
                    for (int i = 0; i < len; ++i)
                    {
                        ASSERT_EQ (Bits (src.Get (i)), Bits (in[i])) << "source changed at " << i;
                        if (std::isnan (in[i]))
                            ASSERT_EQ (Bits (dst.Get (i)), 0x7FC12345u) << "the NaN quieted, its payload kept, at " << i;
                        else if (in[i] == 0.0f)
                            ASSERT_EQ (Bits (dst.Get (i)), 0xFF800000u) << i;
                        else if (in[i] < 0.0f)
                            ASSERT_EQ (Bits (dst.Get (i)), 0xFFC00000u) << i;
                        else
                            ASSERT_LE (Ulps (dst.Get (i), std::log (static_cast<double> (in[i]))), kLnUlps) << i;
                        if (srcOff == dstOff)
                        {
                            ASSERT_EQ (Bits (dst.Get (i)), Bits (same.Get (i))) << "paths differ at " << i;
                        }
                    }
                    ASSERT_TRUE (dst.GuardsIntact());
                }
}

// Which path each element takes, pinned by its bits (LnPathModel.h): the
// eight-wide path from 32 elements on, and only with dst on a float boundary
// and src at the same offset within 16 bytes; the head follows dst.
TEST_P (VecLnOutOfPlaceTest, PathFollowsLengthAndOffsetsBitForBit)
{
    const OutOfPlace& k = GetParam();
    alignas (16) unsigned char work[8 * 300];
    for (int len : { 8, 31, 32, 33, 35, 36, 39, 40, 41, 63, 64, 65, 256 })
        for (size_t srcOff : { 0, 1, 2, 4, 8, 12 })
            for (size_t dstOff : { 0, 1, 2, 4, 8, 12 })
            {
                SCOPED_TRACE (::testing::Message() << "len " << len << " src +" << srcOff << " dst +" << dstOff);
                using F = GuardedBuffer<float>;
                F src (static_cast<size_t> (len), 0.0f, F::ByteOffset { srcOff }), dst (static_cast<size_t> (len), 0.0f, F::ByteOffset { dstOff });
                const std::vector<float> in = LnPathProbe (static_cast<size_t> (len), static_cast<uint32_t> (len * 64 + static_cast<int> (srcOff * 16 + dstOff)));
                for (int i = 0; i < len; ++i)
                    src.Set (static_cast<size_t> (i), in[static_cast<size_t> (i)]);
                std::vector<float> want (in.size());
                LnModelChunk (in.data(), want.data(), len, reinterpret_cast<uintptr_t> (src.data()), reinterpret_cast<uintptr_t> (dst.data()));
                std::vector<float> allFourWide (in.size());
                for (size_t i = 0; i < in.size(); ++i)
                    allFourWide[i] = LnModelGroup (in[i]);
                const bool eightWide = len >= 32 && dstOff % 4 == 0 && srcOff == dstOff;
                ASSERT_EQ (want != allFourWide, eightWide) << "the probe values do not separate the paths";

                ASSERT_EQ (k.outOfPlace (src.data(), dst.data(), len, work), 0);
                for (int i = 0; i < len; ++i)
                    ASSERT_EQ (Bits (dst.Get (static_cast<size_t> (i))), Bits (want[static_cast<size_t> (i)])) << "element " << i;
                ASSERT_TRUE (dst.GuardsIntact());
            }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecLnOutOfPlaceTest, ::testing::ValuesIn (kOutOfPlace), [] (const auto& info)
                          { return std::string (info.param.name); });

// ------------------------------------------------------------------ doubles

struct DoubleLn
{
    const char* name;
    const char* feature;
    int (*toDouble) (const double*, double*, int64_t);
    int (*toFloat) (const double*, float*, int64_t);
};

template <int (*F) (const double*, double*, int)>
int Narrow (const double* s, double* d, int64_t n)
{
    return F (s, d, static_cast<int> (n));
}
template <int (*F) (const double*, float*, int)>
int NarrowF (const double* s, float* d, int64_t n)
{
    return F (s, d, static_cast<int> (n));
}

const DoubleLn kDoubleLn[] = {
    { "avx", "avx", Narrow<LnDoubleKernel_Avx>, NarrowF<LnDoubleToFloatKernel_Avx> },
    { "sse41", "sse4.1", Narrow<LnDoubleKernel_Sse41>, NarrowF<LnDoubleToFloatKernel_Sse41> },
    { "sse3", "sse2", VecLnDoubleKernel_Sse3, VecLnDoubleToFloatKernel_Sse3 },
};

class VecLnDoubleTest : public CopyTest<DoubleLn>
{
};

TEST_P (VecLnDoubleTest, SpecialValuesAndStatuses)
{
    const DoubleLn& k = GetParam();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        std::vector<double> in;
        int status;
    };
    const Case cases[] = {
        { { 1.0, 2.0, 0.0, -1.0 }, 2 },
        { { 1.0, -1.0, 0.0 }, 4 },
        { { -0.0 }, 4 },
        { { 3.0, -inf, 0.0 }, 4 },
        { { FromBitsD (0xFFF8000000000000ull), 0.0 }, 4 },
        { { inf, std::numeric_limits<double>::quiet_NaN(), FromBitsD (0x7FF0000000000001ull), 4.9e-324, 1e-310, std::numeric_limits<double>::min() }, 0 },
    };
    for (const Case& c : cases)
    {
        const int n = static_cast<int> (c.in.size());
        std::vector<double> d (n);
        std::vector<float> f (n);
        EXPECT_EQ (k.toDouble (c.in.data(), d.data(), n), c.status);
        EXPECT_EQ (k.toFloat (c.in.data(), f.data(), n), c.status);
        for (int i = 0; i < n; ++i)
        {
            const uint64_t b = BitsD (c.in[i]);
            SCOPED_TRACE (::testing::Message() << std::hex << "input bits " << b);
            if (b == 0)
            {
                EXPECT_EQ (d[i], -inf);
                EXPECT_EQ (f[i], -std::numeric_limits<float>::infinity());
            }
            else if ((b >> 63) != 0)
            {
                EXPECT_EQ (BitsD (d[i]), 0xFFF8000000000000ull);
                EXPECT_EQ (Bits (f[i]), 0xFFC00000u);
            }
            else if (std::isnan (c.in[i]))
            {
                EXPECT_TRUE (std::isnan (d[i]) && std::isnan (f[i])) << "a positive NaN stays NaN";
            }
            else if (std::isinf (c.in[i]))
            {
                EXPECT_EQ (d[i], inf);
                EXPECT_EQ (f[i], std::numeric_limits<float>::infinity());
            }
            else
            {
                // Denormals and the smallest normal: their true logarithm.
                EXPECT_LE (UlpsD (d[i], std::log (static_cast<long double> (c.in[i]))), kLnDoubleUlps);
                EXPECT_LE (Ulps (f[i], std::log (c.in[i])), 1);
            }
        }
    }
    double one = 1.0, out = -1.0;
    EXPECT_EQ (k.toDouble (&one, &out, 1), 0);
    EXPECT_EQ (BitsD (out), 0u) << "ln 1 is exactly +0.0";
}

// Values over the whole range, those next to 1 (where ln x is small) and to
// every table point among them, at lengths 1 to 40 and byte offsets.
TEST_P (VecLnDoubleTest, WithinTolerance)
{
    const DoubleLn& k = GetParam();
    for (int len = 1; len <= 40; ++len)
        for (size_t off : { 0, 1, 3, 4, 8, 13 })
        {
            SCOPED_TRACE (::testing::Message() << "len " << len << " offset " << off);
            using D = GuardedBuffer<double>;
            using F = GuardedBuffer<float>;
            D src (len, 0.0, D::ByteOffset { off }), dst (len, 0.0, D::ByteOffset { 15 - off });
            F fdst (len, 0.0f, F::ByteOffset { off % 4 });
            for (int i = 0; i < len; ++i)
            {
                const uint32_t h = Hash (i, len), g = Hash (i, len + 7);
                double x;
                if (h % 3u == 0)
                    x = 1.0 + (static_cast<double> (g) - 2147483648.0) * 0x1p-40; // near 1
                else if (h % 3u == 1)
                    x = (1.0 + (h >> 10) % 65u / 64.0) * (1.0 + (static_cast<double> (g) - 2147483648.0) * 0x1p-50); // near c
                else
                    x = std::ldexp (1.0 + static_cast<double> (g) * 0x1p-32, static_cast<int> (h % 2000u) - 1000);
                src.Set (i, x);
            }
            EXPECT_EQ (k.toDouble (src.data(), dst.data(), len), 0);
            EXPECT_EQ (k.toFloat (src.data(), fdst.data(), len), 0);
            for (int i = 0; i < len; ++i)
            {
                const double x = src.Get (i);
                ASSERT_LE (UlpsD (dst.Get (i), std::log (static_cast<long double> (x))), kLnDoubleUlps) << x;
                ASSERT_LE (Ulps (fdst.Get (i), std::log (x)), 1) << x;
            }
            ASSERT_TRUE (dst.GuardsIntact() && fdst.GuardsIntact());
        }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecLnDoubleTest, ::testing::ValuesIn (kDoubleLn), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---------------------------------------------------------- scaled integers

// One row per copy; the SSE3 copy's kernels take a scratch area and, for
// 32-bit results, the factor itself.
struct FixedLn
{
    const char* name;
    const char* feature;
    int (*int32) (const int32_t*, int32_t*, int, int);
    int (*int32InPlace) (int32_t*, int, int);
    int (*int16) (const int16_t*, int16_t*, int, int);
    int (*int16InPlace) (int16_t*, int, int);
    int (*int32ToInt16) (const int32_t*, int16_t*, int, int); // SSE3 copy only
    void (*multiplier) (int, float*);
};

alignas (16) unsigned char gScratch[64];

int Sse3Int32 (const int32_t* s, int32_t* d, int n, int sf)
{
    float m;
    ScaleFactorMultiplier_Sse3 (sf, &m);
    return VecLnInt32ScaledKernel_Sse3 (s, d, n, &m, gScratch);
}
int Sse3Int32InPlace (int32_t* p, int n, int sf)
{
    float m;
    ScaleFactorMultiplier_Sse3 (sf, &m);
    return VecLnInt32ScaledInPlaceKernel_Sse3 (p, n, &m, gScratch);
}
int Sse3Int16 (const int16_t* s, int16_t* d, int n, int sf) { return VecLnInt16ScaledKernel_Sse3 (s, d, n, sf, gScratch); }
int Sse3Int16InPlace (int16_t* p, int n, int sf) { return VecLnInt16ScaledInPlaceKernel_Sse3 (p, n, sf, gScratch); }
int Sse3Int32ToInt16 (const int32_t* s, int16_t* d, int n, int sf) { return VecLnInt32ToInt16ScaledKernel_Sse3 (s, d, n, sf, gScratch); }

const FixedLn kFixedLn[] = {
    { "avx", "avx", LnInt32ScaledKernel_Avx, LnInt32ScaledInPlaceKernel_Avx, LnInt16ScaledKernel_Avx, LnInt16ScaledInPlaceKernel_Avx, nullptr, ScaleFactorMultiplier_Avx },
    { "sse41", "sse4.1", LnInt32ScaledKernel_Sse41, LnInt32ScaledInPlaceKernel_Sse41, LnInt16ScaledKernel_Sse41, LnInt16ScaledInPlaceKernel_Sse41, nullptr, ScaleFactorMultiplier_Sse41 },
    { "sse3", "sse2", Sse3Int32, Sse3Int32InPlace, Sse3Int16, Sse3Int16InPlace, Sse3Int32ToInt16, ScaleFactorMultiplier_Sse3 },
};

class VecLnFixedTest : public CopyTest<FixedLn>
{
};

// ln x 2^-sf rounded, limited to +-2147483520, saturated for 16-bit results;
// the exact value lies within 1 + 2^-20 of its magnitude of the result. A
// value beyond a limit by more than that must give the limit itself.
bool FixedClose (int64_t got, int64_t x, int sf, int64_t lo, int64_t hi)
{
    const long double exact = std::ldexp (std::log (static_cast<long double> (x)), -sf);
    const long double want = exact > hi ? hi : (exact < lo ? lo : exact);
    const long double tol = 1.0L + std::fabs (want) * 0x1p-20L;
    if (exact - hi > tol)
        return got == hi;
    if (lo - exact > tol)
        return got == lo;
    return std::fabs (static_cast<long double> (got) - want) <= tol;
}

TEST_P (VecLnFixedTest, ScaleFactorMultiplier)
{
    const FixedLn& k = GetParam();
    for (int sf = -127; sf <= 126; ++sf)
    {
        float m = 0.0f;
        k.multiplier (sf, &m);
        ASSERT_EQ (m, std::ldexp (1.0f, -sf)) << sf;
    }
    float m = 0.0f;
    k.multiplier (1000, &m);
    EXPECT_EQ (m, std::ldexp (1.0f, -126)) << "held to the normal range";
    k.multiplier (-1000, &m);
    EXPECT_EQ (m, std::ldexp (1.0f, 127));
}

// Zero and negative elements, the first deciding the status; ln 1 = 0 for any
// scale; the limits and the 16-bit saturation.
TEST_P (VecLnFixedTest, StatusesLimitsAndSaturation)
{
    const FixedLn& k = GetParam();
    struct Case
    {
        std::vector<int32_t> in;
        int sf;
        int status;
    };
    const Case cases[] = {
        { { 1, 2, 0, -3, 5 }, 0, 2 },
        { { 1, -2, 0, 5 }, 0, 4 },
        { { INT32_MIN }, 0, 4 },
        { { 1, 1, 1, 1, 1 }, -127, 0 },
        { { 1, 2, 3, 1000, 32767, INT32_MAX }, -31, 0 }, // 32-bit: at the limit from 3 on
        { { 1, 2, 3, 1000, 32767, INT32_MAX }, -10, 0 }, // 16-bit: saturated from 1000 on
        { { 1, 2, 3, 1000, 32767, INT32_MAX }, 3, 0 },
        { { 1, 2, 3, 1000, 32767, INT32_MAX }, 200, 0 },
    };
    for (const Case& c : cases)
    {
        const int n = static_cast<int> (c.in.size());
        SCOPED_TRACE (::testing::Message() << "sf " << c.sf << " first " << c.in[0]);
        std::vector<int32_t> out32 (n), inPlace32 = c.in;
        std::vector<int16_t> in16 (n), out16 (n), inPlace16 (n), from32 (n);
        for (int i = 0; i < n; ++i)
            in16[i] = inPlace16[i] = static_cast<int16_t> (c.in[i] > 32767 ? 32767 : (c.in[i] < -32768 ? -32768 : c.in[i]));
        EXPECT_EQ (k.int32 (c.in.data(), out32.data(), n, c.sf), c.status);
        EXPECT_EQ (k.int32InPlace (inPlace32.data(), n, c.sf), c.status);
        EXPECT_EQ (k.int16 (in16.data(), out16.data(), n, c.sf), c.status);
        EXPECT_EQ (k.int16InPlace (inPlace16.data(), n, c.sf), c.status);
        if (k.int32ToInt16 != nullptr)
        {
            EXPECT_EQ (k.int32ToInt16 (c.in.data(), from32.data(), n, c.sf), c.status);
        }
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (inPlace32[i], out32[i]);
            EXPECT_EQ (inPlace16[i], out16[i]);
            if (c.in[i] <= 0)
            {
                EXPECT_EQ (out32[i], INT32_MIN);
                EXPECT_EQ (out16[i], -32768);
                if (k.int32ToInt16 != nullptr)
                {
                    EXPECT_EQ (from32[i], -32768);
                }
                continue;
            }
            EXPECT_TRUE (FixedClose (out32[i], c.in[i], c.sf, -2147483520, 2147483520)) << c.in[i] << " gave " << out32[i];
            EXPECT_TRUE (FixedClose (out16[i], in16[i], c.sf, -32768, 32767)) << in16[i] << " gave " << out16[i];
            if (k.int32ToInt16 != nullptr)
            {
                EXPECT_TRUE (FixedClose (from32[i], c.in[i], c.sf, -32768, 32767)) << c.in[i] << " gave " << from32[i];
            }
            if (c.in[i] == 1)
            {
                EXPECT_EQ (out32[i], 0);
            }
        }
    }
}

// Every scale factor from -32 to 40, lengths 1 to 40 at byte offsets.
TEST_P (VecLnFixedTest, EveryScaleFactorLengthAndOffset)
{
    const FixedLn& k = GetParam();
    for (int sf = -32; sf <= 40; ++sf)
        for (int len = 1; len <= 40; ++len)
        {
            const size_t off = static_cast<size_t> ((len + sf + 64) % 4);
            using I32 = GuardedBuffer<int32_t>;
            using I16 = GuardedBuffer<int16_t>;
            I32 src (len, 0, I32::ByteOffset { off }), dst (len, 0, I32::ByteOffset { 3 - off });
            I16 src16 (len, 0, I16::ByteOffset { off }), dst16 (len, 0, I16::ByteOffset { 3 - off });
            for (int i = 0; i < len; ++i)
            {
                const uint32_t h = Hash (i, len + 100 * sf);
                src.Set (i, static_cast<int32_t> ((h >> 1) >> (h % 31u)) | 1);
                src16.Set (i, static_cast<int16_t> (((h >> 1) >> (h % 15u)) & 0x7FFF) | 1);
            }
            ASSERT_EQ (k.int32 (src.data(), dst.data(), len, sf), 0);
            ASSERT_EQ (k.int16 (src16.data(), dst16.data(), len, sf), 0);
            for (int i = 0; i < len; ++i)
            {
                ASSERT_TRUE (FixedClose (dst.Get (i), src.Get (i), sf, -2147483520, 2147483520)) << "sf " << sf << ": " << src.Get (i) << " gave " << dst.Get (i);
                ASSERT_TRUE (FixedClose (dst16.Get (i), src16.Get (i), sf, -32768, 32767)) << "sf " << sf << ": " << src16.Get (i) << " gave " << dst16.Get (i);
            }
            ASSERT_TRUE (dst.GuardsIntact() && dst16.GuardsIntact());
        }
}

INSTANTIATE_TEST_SUITE_P (Copies, VecLnFixedTest, ::testing::ValuesIn (kFixedLn), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace

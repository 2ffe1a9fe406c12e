// The medium-order complex transforms called directly, at the sizes each copy
// serves beyond its real FFT's medium orders (SSE copies: 8, 16 and 32 points;
// AVX: 64), at the first sizes of the range and, in the AVX copy, around the
// first sizes whose early passes run in 2048-point chunks (4096 and 8192): the reference DFT, in place and
// out of place into aligned and misaligned destinations, nothing written
// outside dst, and the work area untouched when dst can stand in for it.
#include "RealFft.h"

#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "ReferenceDft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using cd = std::complex<double>;
using MediumFn = void (*) (const float*, float*, int64_t, const float*, const int32_t*, float*);
using SineBuilder = float* (*) (int32_t, float*);
using RadixBuilder = float* (*) (int32_t, const float*, int32_t, float*);

struct MediumCase
{
    const char* feature;
    int k;
    MediumFn fn[2];
    RadixBuilder radix;
    SineBuilder sine;
    size_t vectorAlign; // dst of this alignment, distinct from src, serves as the work area
    const char* copy; // the copy's suffix
};

#define TRV_MEDIUM(feature, S, k, align) \
    MediumCase { feature, k, { CplxFftForwardMedium##S, CplxFftInverseMedium##S }, FftBuildRadixTwiddles##S, FftBuildSineTable##S, align, #S }

const MediumCase kCases[] = {
    TRV_MEDIUM ("sse4.1", _Sse41, 3, 16),
    TRV_MEDIUM ("sse4.1", _Sse41, 4, 16),
    TRV_MEDIUM ("sse4.1", _Sse41, 5, 16),
    TRV_MEDIUM ("sse4.1", _Sse41, 6, 16),
    TRV_MEDIUM ("avx", _Avx, 6, 32),
    TRV_MEDIUM ("avx", _Avx, 7, 32),
    TRV_MEDIUM ("avx", _Avx, 11, 32),
    TRV_MEDIUM ("avx", _Avx, 12, 32),
    TRV_MEDIUM ("avx", _Avx, 13, 32),
    TRV_MEDIUM ("sse2", _Sse3, 6, 16), // SSE2 code: runs without SSE3
};

// "_Sse41" -> "sse41": the copy in a test's name.
std::string CopyName (const char* suffix)
{
    std::string name (suffix + 1);
    for (char& ch : name)
        ch = static_cast<char> (std::tolower (static_cast<unsigned char> (ch)));
    return name;
}

class MediumSizes : public kerneltest::CopyTest<MediumCase>
{
};

std::string CaseName (const ::testing::TestParamInfo<MediumCase>& info)
{
    return CopyName (info.param.copy) + "_" + std::to_string (1 << info.param.k);
}

TEST_P (MediumSizes, MatchTheReferenceInPlaceAndOutOfPlace)
{
    const MediumCase& c = GetParam();
    const int64_t n = int64_t (1) << c.k;
    std::vector<int32_t> bitReverse (static_cast<size_t> (n) + 64);
    GuardedBuffer<float> radix (static_cast<size_t> (2 * n) + 64); // the table is read with aligned loads
    if (c.k >= 2)
        FftBuildBitReverseTable (c.k, bitReverse.data());
    // Sub-orders above 10 take a sine table of their own period.
    std::vector<float> sine (static_cast<size_t> (n) + 64);
    if (c.k > 10)
        c.sine (c.k, sine.data());
    c.radix (c.k, c.k > 10 ? sine.data() : SineTable1024, c.k > 10 ? c.k : 10, radix.data());

    std::mt19937 rng (unsigned (c.k));
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (2 * n));
    for (float& v : x)
        v = u (rng);
    for (int inv = 0; inv < 2; ++inv)
    {
        std::vector<cd> want (static_cast<size_t> (n));
        for (int64_t i = 0; i < n; ++i)
            want[size_t (i)] = cd (x[size_t (2 * i)], x[size_t (2 * i + 1)]);
        trvtest::ReferenceComplexDft (want, inv ? 1 : -1);
        double scaleRef = 0.0;
        for (const cd& v : want)
            scaleRef = std::max (scaleRef, std::abs (v));

        // misalign in floats: 0 keeps dst at the vector boundary (dst serves as
        // the work area), 2 puts it 8 bytes past; the last run is in place.
        std::vector<float> results[3];
        for (int run = 0; run < 3; ++run)
        {
            const bool inPlace = run == 2;
            GuardedBuffer<float> src (static_cast<size_t> (2 * n), 0.0f, 0), dst (static_cast<size_t> (2 * n), 0.0f, run == 1 ? 2 : 0);
            GuardedBuffer<float> work (static_cast<size_t> (2 * n), -7.0f);
            std::memcpy (src.data(), x.data(), size_t (8 * n));
            float* out = inPlace ? src.data() : dst.data();
            ASSERT_EQ (reinterpret_cast<uintptr_t> (dst.data()) % c.vectorAlign, run == 1 ? 8u : 0u);
            c.fn[inv](src.data(), out, n, radix.data(), bitReverse.data(), work.data());
            EXPECT_TRUE (src.GuardsIntact() && dst.GuardsIntact() && work.GuardsIntact()) << "run " << run;
            if (run == 0 || c.k == 3)
            {
                for (size_t i = 0; i < work.size(); ++i)
                    ASSERT_EQ (work[i], -7.0f) << "work written, run " << run;
            }
            if (! inPlace)
            {
                EXPECT_EQ (0, std::memcmp (src.data(), x.data(), size_t (8 * n))) << "source written";
            }
            results[run].assign (out, out + 2 * n);
            double maxErr = 0.0;
            for (int64_t i = 0; i < n; ++i)
                maxErr = std::max (maxErr, std::abs (cd (out[2 * i], out[2 * i + 1]) - want[size_t (i)]));
            // A few rounding steps per stage of the largest output.
            EXPECT_LT (maxErr, 4.0 * FLT_EPSILON * c.k * scaleRef) << "inverse " << inv << " run " << run;
        }
        EXPECT_EQ (results[0], results[1]) << "misaligned dst";
        EXPECT_EQ (results[0], results[2]) << "in place";
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, MediumSizes, ::testing::ValuesIn (kCases), CaseName);

// The first stage walks the bit-reversal table at its step's stride: every
// 16th entry in the AVX copy (64 points per step), every 8th in the SSE4.1
// copy for a 16-byte aligned source of 1024 points or more (32 points),
// every 4th otherwise (16 points). With every other entry cleared, the
// transform gives the bits of the whole table; the source 8 bytes past a
// 16-byte boundary takes the 16-point steps and still the same bits.
struct GatherCase
{
    const char* feature;
    int k;
    MediumFn fn[2];
    RadixBuilder radix;
    SineBuilder sine;
    size_t srcMisalign; // floats
    int stride; // table entries per step
    const char* copy; // the copy's suffix
};

#define TRV_GATHER(feature, S, k, misalign, stride) \
    GatherCase { feature, k, { CplxFftForwardMedium##S, CplxFftInverseMedium##S }, FftBuildRadixTwiddles##S, FftBuildSineTable##S, misalign, stride, #S }

const GatherCase kGatherCases[] = {
    TRV_GATHER ("avx", _Avx, 7, 0, 16),
    TRV_GATHER ("avx", _Avx, 12, 2, 16),
    TRV_GATHER ("sse4.1", _Sse41, 10, 0, 8),
    TRV_GATHER ("sse4.1", _Sse41, 12, 0, 8),
    TRV_GATHER ("sse4.1", _Sse41, 10, 2, 4),
    TRV_GATHER ("sse4.1", _Sse41, 9, 0, 4),
    TRV_GATHER ("sse2", _Sse3, 10, 0, 4),
};

class GatherSteps : public kerneltest::CopyTest<GatherCase>
{
};

TEST_P (GatherSteps, ReadOnlyTheEntriesOfTheirSteps)
{
    const GatherCase& c = GetParam();
    const int64_t n = int64_t (1) << c.k;
    std::vector<int32_t> table (static_cast<size_t> (n / 4) + 64), sparse;
    FftBuildBitReverseTable (c.k, table.data());
    sparse = table;
    for (size_t i = 0; i < static_cast<size_t> (n / 4); ++i)
        if (i % static_cast<size_t> (c.stride) != 0)
            sparse[i] = 0;
    GuardedBuffer<float> radix (static_cast<size_t> (2 * n) + 64);
    std::vector<float> sine (static_cast<size_t> (n) + 64);
    if (c.k > 10)
        c.sine (c.k, sine.data());
    c.radix (c.k, c.k > 10 ? sine.data() : SineTable1024, c.k > 10 ? c.k : 10, radix.data());

    std::mt19937 rng (unsigned (c.k) + 17u);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    GuardedBuffer<float> src (static_cast<size_t> (2 * n), 0.0f, c.srcMisalign), aligned (static_cast<size_t> (2 * n));
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = u (rng);
    std::memcpy (aligned.data(), src.data(), size_t (8 * n));
    for (int inv = 0; inv < 2; ++inv)
    {
        GuardedBuffer<float> whole (static_cast<size_t> (2 * n)), stepped (static_cast<size_t> (2 * n)), work (static_cast<size_t> (2 * n));
        c.fn[inv](aligned.data(), whole.data(), n, radix.data(), table.data(), work.data());
        c.fn[inv](src.data(), stepped.data(), n, radix.data(), sparse.data(), work.data());
        EXPECT_EQ (0, std::memcmp (whole.data(), stepped.data(), size_t (8 * n))) << "inverse " << inv;
        EXPECT_TRUE (whole.GuardsIntact() && stepped.GuardsIntact() && work.GuardsIntact());
    }
}

std::string GatherName (const ::testing::TestParamInfo<GatherCase>& info)
{
    return CopyName (info.param.copy) + "_" + std::to_string (1 << info.param.k) + (info.param.srcMisalign ? "_misaligned" : "");
}

INSTANTIATE_TEST_SUITE_P (Steps, GatherSteps, ::testing::ValuesIn (kGatherCases), GatherName);
} // namespace

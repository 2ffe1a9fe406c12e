// The real FFT's entry points in each copy the processor can run: sizes,
// statuses, accuracy against a double-precision DFT, scaling, and the use of
// caller memory (plan, init and work buffers used only within their reported
// sizes and from their first 32-byte boundary, src never written).

#include "RealFft.h"
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "ReferenceDft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
struct RealFftCopy
{
    const char* name;
    const char* feature;
    int maxOrder; // highest order served without the large-order path
    KernelStatus_t (*query) (int, int, int, int*, int*, int*);
    KernelStatus_t (*init) (RealFftPlan**, int, int, int, void*, void*);
    KernelStatus_t (*forward) (const float*, float*, const RealFftPlan*, void*);
    KernelStatus_t (*inverse) (const float*, float*, const RealFftPlan*, void*);
};

const RealFftCopy kCopies[] = {
    { "Avx", "avx", 19, RealFftQuerySizes_Avx, RealFftInitPlan_Avx, RealFftForwardToPacked_Avx, RealFftInverseFromPacked_Avx },
    { "Sse41", "sse4.1", 18, RealFftQuerySizes_Sse41, RealFftInitPlan_Sse41, RealFftForwardToPacked_Sse41, RealFftInverseFromPacked_Sse41 },
    { "Sse3", "sse2", 17, RealFftQuerySizes_Sse3, RealFftInitPlan_Sse3, RealFftForwardToPacked_Sse3, RealFftInverseFromPacked_Sse3 },
};

std::vector<float> Noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// ||y - ref|| / ||ref||.
double RelativeRmsError (const float* y, const std::vector<double>& ref)
{
    double err = 0.0, norm = 0.0;
    for (size_t i = 0; i < ref.size(); ++i)
    {
        const double d = (double) y[i] - ref[i];
        err += d * d;
        norm += ref[i] * ref[i];
    }
    return norm > 0.0 ? std::sqrt (err / norm) : std::sqrt (err);
}

// Tolerance of one transform of random data. Every output is a sum reached
// through log2(N) butterfly stages, each adding at most about one rounding
// (2^-24 relative, FLT_EPSILON / 2) to the value; the twiddles are the nearest
// floats of the exact factors. Rounding errors of random data add up as a
// random walk, so the measured RMS error stays near 0.3 sqrt(log2 N) of
// FLT_EPSILON; the bound allows for the worst stage-by-stage growth,
// 0.5 log2(N) FLT_EPSILON, with a floor of one FLT_EPSILON for the tiny sizes.
double Tolerance (int order) { return std::max (1.0, 0.5 * order) * FLT_EPSILON; }

// A plan built in guarded memory of exactly the reported sizes, each block
// misaligned by one byte so that the 32 bytes of slack are all needed.
struct PlanRig
{
    PlanRig (const RealFftCopy& c, int order, int flag)
    {
        int planBytes = -1, initBytes = -1, workBytes = -1;
        status = c.query (order, flag, 1, &planBytes, &initBytes, &workBytes);
        if (status != kKernelOk)
            return;
        planMemory = std::make_unique<GuardedBuffer<unsigned char>> ((size_t) planBytes, 0, 1);
        if (initBytes > 0)
            initMemory = std::make_unique<GuardedBuffer<unsigned char>> ((size_t) initBytes, 0, 1);
        if (workBytes > 0)
            workMemory = std::make_unique<GuardedBuffer<unsigned char>> ((size_t) workBytes, 0, 1);
        status = c.init (&plan, order, flag, 1, planMemory->data(), initMemory ? initMemory->data() : nullptr);
    }

    void* Work() { return workMemory ? workMemory->data() : nullptr; }

    bool GuardsIntact() const
    {
        return planMemory->GuardsIntact() && (! initMemory || initMemory->GuardsIntact()) && (! workMemory || workMemory->GuardsIntact());
    }

    KernelStatus_t status = kKernelOk;
    RealFftPlan* plan = nullptr;
    std::unique_ptr<GuardedBuffer<unsigned char>> planMemory, initMemory, workMemory;
};

class KernelRealFft : public kerneltest::CopyTest<RealFftCopy>
{
};

std::string CopyName (const ::testing::TestParamInfo<RealFftCopy>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P (Copies, KernelRealFft, ::testing::ValuesIn (kCopies), CopyName);

// The sizes callers allocate, exactly as the interface promises them.
TEST_P (KernelRealFft, QuerySizesMatchTheTable)
{
    struct Row
    {
        int order;
        int plan[3], init[3], work[3]; // Avx, Sse41, Sse3
    };
    const Row rows[] = {
        { 0, { 168, 168, 168 }, { 0, 0, 0 }, { 0, 0, 0 } },
        { 4, { 168, 168, 168 }, { 0, 0, 0 }, { 0, 0, 0 } },
        { 5, { 320, 320, 320 }, { 0, 0, 0 }, { 0, 0, 0 } },
        { 6, { 448, 448, 448 }, { 0, 0, 0 }, { 0, 0, 0 } },
        { 7, { 704, 1344, 1344 }, { 0, 0, 0 }, { 0, 544, 544 } },
        { 8, { 2432, 2432, 2432 }, { 0, 0, 0 }, { 1056, 1056, 1056 } },
        { 10, { 8960, 8960, 8960 }, { 0, 0, 0 }, { 4128, 4128, 4128 } },
        { 11, { 17664, 17664, 17664 }, { 2112, 2112, 2112 }, { 8224, 8224, 8224 } },
        { 12, { 35072, 35072, 35072 }, { 4160, 4160, 4160 }, { 16416, 16416, 16416 } },
        { 16, { 557312, 557312, 557312 }, { 65600, 65600, 65600 }, { 262176, 262176, 262176 } },
        { 17, { 1114368, 1114368, 1114368 }, { 131136, 131136, 131136 }, { 524320, 524320, 524320 } },
        { 18, { 2228480, 2228480, 0 }, { 262208, 262208, 0 }, { 1048608, 1048608, 0 } },
        { 19, { 2377984, 0, 0 }, { 524352, 0, 0 }, { 2097184, 0, 0 } },
    };
    const int index = std::strcmp (GetParam().name, "Avx") == 0 ? 0 : (std::strcmp (GetParam().name, "Sse41") == 0 ? 1 : 2);
    for (const Row& row : rows)
    {
        if (row.order > GetParam().maxOrder)
            continue;
        for (int flag : { 1, 2, 4, 8 })
        {
            int plan = -1, init = -1, work = -1;
            ASSERT_EQ (GetParam().query (row.order, flag, 1, &plan, &init, &work), kKernelOk) << row.order;
            EXPECT_EQ (plan, row.plan[index]) << "order " << row.order;
            EXPECT_EQ (init, row.init[index]) << "order " << row.order;
            EXPECT_EQ (work, row.work[index]) << "order " << row.order;
        }
    }
}

TEST_P (KernelRealFft, QueryStatusesInTheirOrder)
{
    const RealFftCopy& c = GetParam();
    int a = 7, b = 7, w = 7;
    EXPECT_EQ (c.query (31, 8, 1, nullptr, nullptr, nullptr), kKernelBadFftOrder);
    EXPECT_EQ (c.query (-1, 8, 1, &a, &b, &w), kKernelBadFftOrder);
    EXPECT_EQ (c.query (10, 8, 1, &a, nullptr, &w), kKernelNullPointer);
    EXPECT_EQ (c.query (30, 3, 1, &a, &b, &w), kKernelBadFftFlag);
    EXPECT_EQ (c.query (30, 8, 1, &a, &b, &w), kKernelBadFftOrder);
    EXPECT_EQ (c.query (10, 0, 1, &a, &b, &w), kKernelBadFftFlag);
    EXPECT_EQ (a, 7); // nothing written on refusal
}

TEST_P (KernelRealFft, InitPlanStatuses)
{
    const RealFftCopy& c = GetParam();
    std::vector<unsigned char> memory (20000);
    RealFftPlan* plan = nullptr;
    EXPECT_EQ (c.init (nullptr, 5, 8, 1, memory.data(), nullptr), kKernelNullPointer);
    EXPECT_EQ (c.init (&plan, 30, 8, 1, memory.data(), nullptr), kKernelBadFftOrder);
    EXPECT_EQ (c.init (&plan, -1, 8, 1, memory.data(), nullptr), kKernelBadFftOrder);
    EXPECT_EQ (c.init (&plan, 5, 8, 1, nullptr, nullptr), kKernelNullPointer);
    EXPECT_EQ (c.init (&plan, c.maxOrder + 1, 8, 1, memory.data(), nullptr), kKernelNullPointer); // needs the init buffer
    EXPECT_EQ (plan, nullptr);

    // A bad flag leaves a refused header behind.
    void* aligned = (void*) (((uintptr_t) memory.data() + 31) & ~(uintptr_t) 31);
    EXPECT_EQ (c.init (&plan, 6, 3, 1, memory.data(), nullptr), kKernelBadFftFlag);
    EXPECT_EQ (plan, nullptr);
    EXPECT_EQ (static_cast<RealFftPlan*> (aligned)->kindTag, 0);
    std::vector<float> x (64, 1.0f), y (64);
    EXPECT_EQ (c.forward (x.data(), y.data(), static_cast<RealFftPlan*> (aligned), nullptr), kKernelWrongPlan);

    // Order 11 needs the init buffer; the header left without tables must be
    // refused by the transforms rather than read.
    std::vector<unsigned char> big (20000);
    EXPECT_EQ (c.init (&plan, 11, 8, 1, big.data(), nullptr), kKernelNullPointer);
    EXPECT_EQ (plan, nullptr);
    void* bigAligned = (void*) (((uintptr_t) big.data() + 31) & ~(uintptr_t) 31);
    std::vector<float> x2 (2048, 1.0f), y2 (2048);
    std::vector<unsigned char> work (10000);
    EXPECT_EQ (c.forward (x2.data(), y2.data(), static_cast<RealFftPlan*> (bigAligned), work.data()), kKernelWrongPlan);
    EXPECT_EQ (c.inverse (x2.data(), y2.data(), static_cast<RealFftPlan*> (bigAligned), work.data()), kKernelWrongPlan);
}

TEST_P (KernelRealFft, TransformStatusesInTheirOrder)
{
    const RealFftCopy& c = GetParam();
    PlanRig rig (c, 8, 8);
    ASSERT_EQ (rig.status, kKernelOk);
    std::vector<float> x (256, 0.5f), y (256);
    for (auto transform : { c.forward, c.inverse })
    {
        EXPECT_EQ (transform (x.data(), y.data(), nullptr, rig.Work()), kKernelNullPointer);
        EXPECT_EQ (transform (nullptr, y.data(), rig.plan, rig.Work()), kKernelNullPointer);
        EXPECT_EQ (transform (x.data(), nullptr, rig.plan, rig.Work()), kKernelNullPointer);
        // The plan is checked before the arrays.
        RealFftPlan wrong = *rig.plan;
        wrong.kindTag = 5;
        EXPECT_EQ (transform (nullptr, y.data(), &wrong, rig.Work()), kKernelWrongPlan);
    }
}

// The copies build different tables (an AVX plan of order 18 is a medium
// plan, which the SSE3 copy would run on its large-order path and its level
// twiddles, absent there): a plan serves only the copy that built it, and a
// transform refuses another copy's plan before it writes anything.
TEST (KernelRealFftPlans, EachCopyRefusesTheOtherCopiesPlans)
{
    for (const RealFftCopy& maker : kCopies)
        for (const RealFftCopy& user : kCopies)
        {
            if (&maker == &user || ! kerneltest::CpuRuns (maker.feature) || ! kerneltest::CpuRuns (user.feature))
                continue;
            for (int order : { 3, 8, 18 })
            {
                PlanRig rig (maker, order, 8);
                ASSERT_EQ (rig.status, kKernelOk) << maker.name << " order " << order;
                const size_t n = (size_t) 1 << order;
                const std::vector<float> x = Noise ((int) n, 5u);
                std::vector<float> y (n, 7.0f);
                EXPECT_EQ (user.forward (x.data(), y.data(), rig.plan, rig.Work()), kKernelWrongPlan)
                    << maker.name << " plan of order " << order << " in " << user.name;
                EXPECT_EQ (user.inverse (x.data(), y.data(), rig.plan, rig.Work()), kKernelWrongPlan)
                    << maker.name << " plan of order " << order << " in " << user.name;
                EXPECT_TRUE (std::all_of (y.begin(), y.end(), [] (float v)
                                          { return v == 7.0f; }));
                // Its own copy still runs it.
                EXPECT_EQ (maker.forward (x.data(), y.data(), rig.plan, rig.Work()), kKernelOk);
            }
        }
}

// Direct double-precision sums at chosen bins (forward) or samples (inverse)
// of a packed transform: O(N) each, for the orders where a whole reference
// transform would dominate the test's run time.
struct SampledReference
{
    explicit SampledReference (int size) : n (size), cosTable ((size_t) size), sinTable ((size_t) size)
    {
        for (int i = 0; i < n; ++i)
        {
            cosTable[(size_t) i] = std::cos (2.0 * M_PI * i / n);
            sinTable[(size_t) i] = std::sin (2.0 * M_PI * i / n);
        }
        picks = { 0, 1, 2, 3, n / 4 - 1, n / 4, n / 2 - 1, n - 1 };
        std::mt19937 rng ((unsigned) n);
        for (int i = 0; i < 56; ++i)
            picks.push_back ((int) (rng() % (unsigned) n));
    }

    // Re or Im of X(j) at packed index p of the forward transform of x.
    double Forward (const float* x, int p) const
    {
        const int64_t bin = p == 1 ? n / 2 : p / 2;
        const bool imag = p >= 2 && (p & 1) != 0;
        double sum = 0.0;
        for (int64_t j = 0; j < n; ++j)
        {
            const size_t at = (size_t) ((bin * j) & (n - 1));
            sum += x[j] * (imag ? -sinTable[at] : cosTable[at]);
        }
        return sum;
    }

    // Sample m of the unnormalised inverse of a packed spectrum.
    double Inverse (const float* packed, int m) const
    {
        double sum = (double) packed[0] + ((m & 1) ? -(double) packed[1] : (double) packed[1]);
        for (int64_t k = 1; k < n / 2; ++k)
        {
            const size_t at = (size_t) ((k * m) & (n - 1));
            sum += 2.0 * (packed[2 * k] * cosTable[at] - packed[2 * k + 1] * sinTable[at]);
        }
        return sum;
    }

    int n;
    std::vector<double> cosTable, sinTable;
    std::vector<int> picks;
};

// Forward and inverse of every order the copy serves against the
// double-precision DFT, in memory of exactly the reported sizes: plan, init
// and work buffers misaligned by one byte, guards around everything, src
// checked unchanged. Above order 16 (beyond the engine's sizes) the reference
// is sampled at 64 bins and samples; the whole outputs are still checked by
// the round trip.
TEST_P (KernelRealFft, EveryOrderMatchesTheReferenceDft)
{
    const RealFftCopy& c = GetParam();
    for (int order = 0; order <= c.maxOrder; ++order)
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const int n = 1 << order;
        const bool sampled = order > 16;
        PlanRig rig (c, order, 8);
        ASSERT_EQ (rig.status, kKernelOk);
        ASSERT_NE (rig.plan, nullptr);
        EXPECT_EQ ((uintptr_t) rig.plan % 32, 0u);

        const std::vector<float> signal = Noise (n, 100u + (unsigned) order);
        GuardedBuffer<float> x ((size_t) n, 0.0f, 1);
        std::memcpy (x.data(), signal.data(), sizeof (float) * (size_t) n);
        GuardedBuffer<float> spectrum ((size_t) n, 0.0f);
        ASSERT_EQ (c.forward (x.data(), spectrum.data(), rig.plan, rig.Work()), kKernelOk);
        EXPECT_EQ (std::memcmp (x.data(), signal.data(), sizeof (float) * (size_t) n), 0);

        std::vector<double> ref;
        std::unique_ptr<SampledReference> sampler;
        if (n == 1)
            ref = { signal[0] };
        else if (! sampled)
            ref = trvtest::ReferenceRealForward (signal.data(), n);
        if (! sampled)
            EXPECT_LT (RelativeRmsError (spectrum.data(), ref), Tolerance (order));
        else
        {
            // Every bin of random data has about the same size, sqrt(N/3).
            const double typical = std::sqrt (n / 3.0);
            sampler = std::make_unique<SampledReference> (n);
            double err = 0.0;
            for (int p : sampler->picks)
            {
                const double d = spectrum[(size_t) p] - sampler->Forward (signal.data(), p);
                err += d * d;
            }
            EXPECT_LT (std::sqrt (err / 64.0) / typical, 2.0 * Tolerance (order));
        }

        // Inverse of a spectrum given exactly: the reference rounded to float
        // (above order 16, the spectrum just computed).
        std::vector<float> given = sampled ? std::vector<float> (spectrum.data(), spectrum.data() + n) : std::vector<float> (ref.begin(), ref.end());
        GuardedBuffer<float> back ((size_t) n, 0.0f, 3);
        std::vector<float> givenCopy = given;
        ASSERT_EQ (c.inverse (given.data(), back.data(), rig.plan, rig.Work()), kKernelOk);
        EXPECT_EQ (given, givenCopy);
        if (! sampled)
        {
            std::vector<double> refBack;
            if (n == 1)
                refBack = { given[0] };
            else
                refBack = trvtest::ReferenceRealInverse (given.data(), n);
            EXPECT_LT (RelativeRmsError (back.data(), refBack), Tolerance (order));
        }
        else
        {
            const double typical = n / std::sqrt (3.0); // N times a sample of the signal
            double err = 0.0;
            for (int m : sampler->picks)
            {
                const double d = back[(size_t) m] - sampler->Inverse (given.data(), m);
                err += d * d;
            }
            EXPECT_LT (std::sqrt (err / 64.0) / typical, 2.0 * Tolerance (order));
        }

        // Round trip: N times the input.
        ASSERT_EQ (c.inverse (spectrum.data(), back.data(), rig.plan, rig.Work()), kKernelOk);
        std::vector<double> scaled (signal.begin(), signal.end());
        for (double& v : scaled)
            v *= n;
        EXPECT_LT (RelativeRmsError (back.data(), scaled), 2.0 * Tolerance (order));

        EXPECT_TRUE (x.GuardsIntact());
        EXPECT_TRUE (spectrum.GuardsIntact());
        EXPECT_TRUE (back.GuardsIntact());
        EXPECT_TRUE (rig.GuardsIntact());
    }
}

// Small spectra worth knowing by heart.
TEST_P (KernelRealFft, OrdersZeroAndOneAreExact)
{
    const RealFftCopy& c = GetParam();
    PlanRig one (c, 0, 8);
    const float x0[1] = { -3.5f };
    float y0[1] = { 0.0f };
    ASSERT_EQ (c.forward (x0, y0, one.plan, nullptr), kKernelOk);
    EXPECT_EQ (y0[0], -3.5f);
    ASSERT_EQ (c.inverse (x0, y0, one.plan, nullptr), kKernelOk);
    EXPECT_EQ (y0[0], -3.5f);

    PlanRig two (c, 1, 8);
    const float x1[2] = { 1.5f, -0.25f };
    float y1[2];
    ASSERT_EQ (c.forward (x1, y1, two.plan, nullptr), kKernelOk);
    EXPECT_EQ (y1[0], 1.25f);
    EXPECT_EQ (y1[1], 1.75f);
    ASSERT_EQ (c.inverse (x1, y1, two.plan, nullptr), kKernelOk);
    EXPECT_EQ (y1[0], 1.25f);
    EXPECT_EQ (y1[1], 1.75f);
}

// The other scaling flags, on one order of each path.
TEST_P (KernelRealFft, ScalingFlags)
{
    const RealFftCopy& c = GetParam();
    for (int order : { 3, 6, 7, 10, 12 })
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const int n = 1 << order;
        const std::vector<float> signal = Noise (n, 7u);
        std::vector<float> spectrum ((size_t) n), back ((size_t) n);
        for (int flag : { 1, 2, 4 })
        {
            SCOPED_TRACE ("flag " + std::to_string (flag));
            PlanRig rig (c, order, flag);
            ASSERT_EQ (rig.status, kKernelOk);
            ASSERT_EQ (c.forward (signal.data(), spectrum.data(), rig.plan, rig.Work()), kKernelOk);
            ASSERT_EQ (c.inverse (spectrum.data(), back.data(), rig.plan, rig.Work()), kKernelOk);
            // Every flag scales the round trip by 1/N in all.
            EXPECT_LT (RelativeRmsError (back.data(), std::vector<double> (signal.begin(), signal.end())), 2.0 * Tolerance (order));
            std::vector<double> ref = trvtest::ReferenceRealForward (signal.data(), n);
            const double factor = flag == 1 ? 1.0 / n : (flag == 2 ? 1.0 : 1.0 / std::sqrt ((double) n));
            for (double& v : ref)
                v *= factor;
            // The symmetric factor comes from the processor's reciprocal
            // square-root estimate and one Newton step: about 1e-7 off.
            EXPECT_LT (RelativeRmsError (spectrum.data(), ref), Tolerance (order) + (flag == 4 ? 1e-6 : 0.0));
        }
        // With the forward scaled, a constant 1 has X(0) = 1.
        PlanRig forwardScaled (c, order, 1);
        std::vector<float> ones ((size_t) n, 1.0f);
        ASSERT_EQ (c.forward (ones.data(), spectrum.data(), forwardScaled.plan, forwardScaled.Work()), kKernelOk);
        EXPECT_NEAR (spectrum[0], 1.0f, 1e-6f);
        EXPECT_NEAR (spectrum[1], 0.0f, 1e-6f);
    }
}

// Without a work buffer a transform allocates one for the call and gives the
// same bits; in place and on misaligned arrays it gives the same bits too.
TEST_P (KernelRealFft, WorkBufferInPlaceAndAlignmentDoNotChangeResults)
{
    const RealFftCopy& c = GetParam();
    for (int order : { 2, 5, 6, 7, 8, 11, 13, 17 })
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const int n = 1 << order;
        PlanRig rig (c, order, 8);
        ASSERT_EQ (rig.status, kKernelOk);
        const std::vector<float> signal = Noise (n, 3u);
        std::vector<float> expected ((size_t) n), expectedBack ((size_t) n);
        ASSERT_EQ (c.forward (signal.data(), expected.data(), rig.plan, rig.Work()), kKernelOk);
        ASSERT_EQ (c.inverse (expected.data(), expectedBack.data(), rig.plan, rig.Work()), kKernelOk);

        std::vector<float> y ((size_t) n);
        ASSERT_EQ (c.forward (signal.data(), y.data(), rig.plan, nullptr), kKernelOk);
        EXPECT_EQ (y, expected);
        ASSERT_EQ (c.inverse (expected.data(), y.data(), rig.plan, nullptr), kKernelOk);
        EXPECT_EQ (y, expectedBack);

        std::vector<float> inPlace = signal;
        ASSERT_EQ (c.forward (inPlace.data(), inPlace.data(), rig.plan, rig.Work()), kKernelOk);
        EXPECT_EQ (inPlace, expected);
        ASSERT_EQ (c.inverse (inPlace.data(), inPlace.data(), rig.plan, rig.Work()), kKernelOk);
        EXPECT_EQ (inPlace, expectedBack);

        for (size_t offset : { 1u, 2u, 3u })
        {
            GuardedBuffer<float> src ((size_t) n, 0.0f, offset), dst ((size_t) n, 0.0f, 4 - offset);
            std::memcpy (src.data(), signal.data(), sizeof (float) * (size_t) n);
            ASSERT_EQ (c.forward (src.data(), dst.data(), rig.plan, rig.Work()), kKernelOk);
            EXPECT_EQ (std::memcmp (dst.data(), expected.data(), sizeof (float) * (size_t) n), 0) << "offset " << offset;
            std::memcpy (src.data(), expected.data(), sizeof (float) * (size_t) n);
            ASSERT_EQ (c.inverse (src.data(), dst.data(), rig.plan, rig.Work()), kKernelOk);
            EXPECT_EQ (std::memcmp (dst.data(), expectedBack.data(), sizeof (float) * (size_t) n), 0) << "offset " << offset;
            EXPECT_TRUE (src.GuardsIntact() && dst.GuardsIntact());
        }
    }
}

// One plan, many threads: the transforms only read it.
TEST_P (KernelRealFft, PlanIsOnlyRead)
{
    const RealFftCopy& c = GetParam();
    PlanRig rig (c, 10, 8);
    ASSERT_EQ (rig.status, kKernelOk);
    const std::vector<unsigned char> before (rig.planMemory->data(), rig.planMemory->data() + rig.planMemory->size());
    const std::vector<float> signal = Noise (1024, 9u);
    std::vector<float> y (1024), z (1024);
    ASSERT_EQ (c.forward (signal.data(), y.data(), rig.plan, rig.Work()), kKernelOk);
    ASSERT_EQ (c.inverse (y.data(), z.data(), rig.plan, rig.Work()), kKernelOk);
    const std::vector<unsigned char> after (rig.planMemory->data(), rig.planMemory->data() + rig.planMemory->size());
    EXPECT_EQ (before, after);
}
} // namespace

/*
 * Runs one set of checks over the FFT classes of four SIMD levels, each reached through its own
 * factory and destroyer rather than through the shared routine table. A parametrised fixture skips
 * a class the processor cannot execute, and its helpers create and release the object under test.
 * The checks compare spectra with a reference transform or the generic class, then look at
 * refusals, ownership, allocation failures and use after the plan is freed. A last test goes
 * through the table itself, changing its global level and installing the best level again at the
 * end.
 */
#include "CtrvfFFTAVX.h"
#include "CtrvfFFTGen.h"
#include "CtrvfFFTSSE2.h"
#include "CtrvfFFTSSE3.h"
#include "CtrvfFFTSSE4.h"
#include "FftRoundTrip.h"
#include "GuardedBuffer.h"
#include "ReferenceDft.h"
#include "ScopedAllocHooks.h"
#include "TrvfVectorOps.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// One FFT class of a SIMD level, reached through its own factory and
// destroyer, whatever level the table is at.
struct SimdFftClass
{
    const char* name;
    const char* cpuFeature; // what the class's kernel copy executes
    TrvError_t (*create) (CtrvfFFT_If**, int, int, int);
    TrvError_t (*destroy) (CtrvfFFT_If**);
};

// The name becomes the suffix of the test names, so it has to be unique. The destroy pointer also
// serves as the identity of a class when one destroyer is tried on another's object.
const SimdFftClass kClasses[] = {
    { "AVX", "avx", CreateFFTAVX, DestroyFFTAVX },
    { "SSE4", "sse4.1", CreateFFTSSE4, DestroyFFTSSE4 },
    { "SSE3", "sse3", CreateFFTSSE3, DestroyFFTSSE3 },
    { "SSE2", "sse2", CreateFFTSSE2, DestroyFFTSSE2 },
};

// The builtin takes a string literal, not a runtime string, so each feature name needs its own
// branch. A name without a branch gets the answer for SSE2, so a new entry in kClasses may need
// one here.
bool Supported (const char* feature)
{
    const std::string f (feature);
    if (f == "avx")
        return __builtin_cpu_supports ("avx");
    if (f == "sse4.1")
        return __builtin_cpu_supports ("sse4.1");
    if (f == "sse3")
        return __builtin_cpu_supports ("sse3");
    return __builtin_cpu_supports ("sse2");
}

using ffttest::Bound;
using ffttest::RandomSignal;
using ffttest::RelativeError;

class SimdFft : public ::testing::TestWithParam<SimdFftClass>
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, so no kernel executes an
        // instruction the processor lacks.
        if (! Supported (GetParam().cpuFeature))
            GTEST_SKIP() << "processor lacks " << GetParam().cpuFeature;
        SetupVectorOps (-1);
    }

    // Made through the class's own factory; released by the test body.
    CtrvfFFT_If* Make (int frameLength, int zeroPadFactor, int windowType)
    {
        CtrvfFFT_If* fft = nullptr;
        // A fatal assertion cannot be used in a function that returns a value. A failure is only
        // recorded here, so test bodies that use the pointer themselves check it for null first.
        EXPECT_EQ (GetParam().create (&fft, frameLength, zeroPadFactor, windowType), kNoError);
        return fft;
    }
    void Release (CtrvfFFT_If*& fft) { EXPECT_EQ (GetParam().destroy (&fft), kNoError); }
};
} // namespace

// Up to 2^17 so that the kernel's large-order path runs as well.
TEST_P (SimdFft, EverySizeMatchesTheReferenceAndRoundTripsToNTimesTheInput)
{
    ffttest::ExpectEverySizeMatchesTheReferenceAndRoundTrips (
        1 << 17, [this] (int n) { return Make (n, 1, kWindowNone); }, [this] (CtrvfFFT_If*& fft) { Release (fft); });
}

TEST_P (SimdFft, ImpulseGivesAFlatSpectrum)
{
    const int n = 64;
    CtrvfFFT_If* fft = Make (n, 1, kWindowNone);
    ASSERT_NE (fft, nullptr);
    // The spectrum starts at -5 so that a value the transform leaves unwritten fails the checks.
    std::vector<float> impulse (n, 0.0f), spectrum (n, -5.0f);
    impulse[0] = 1.0f;
    fft->TransformForward (spectrum.data(), impulse.data());
    EXPECT_EQ (spectrum[0], 1.0f);
    // Slot 1 holds the real value at n/2, here bin 32, and not an imaginary part of bin 0. That is
    // why the loop below starts at bin 1.
    EXPECT_EQ (spectrum[1], 1.0f);
    for (int k = 1; k < n / 2; ++k)
    {
        EXPECT_NEAR (spectrum[(size_t) (2 * k)], 1.0f, 1e-6) << k;
        EXPECT_NEAR (spectrum[(size_t) (2 * k + 1)], 0.0f, 1e-6) << k;
    }
    Release (fft);
}

TEST_P (SimdFft, ZeroPaddingAndWindowLikeTheGenericClass)
{
    // 512 samples padded to 1024, with and without a window: the generic
    // class is the reference, within rounding.
    const int frame = 512, n = 1024;
    for (int window : { (int) kWindowNone, (int) kWindowHann })
    {
        SCOPED_TRACE (window);
        CtrvfFFT_If* fft = Make (frame, 2, window);
        CtrvfFFT_If* gen = nullptr;
        ASSERT_EQ (CreateFFTGen (&gen, frame, 2, window), kNoError);
        ASSERT_NE (fft, nullptr);
        EXPECT_EQ (fft->GetFftSize(), n);

        // A heap vector of exactly one frame: AddressSanitizer sees a read past it.
        const std::vector<float> x = RandomSignal (frame, 7);
        GuardedBuffer<float> spectrum (n, 123.0f), expected (n);
        fft->TransformForward (spectrum.data(), x.data());
        gen->TransformForward (expected.data(), x.data());
        std::vector<double> want (expected.data(), expected.data() + n);
        // The generic result is itself rounded to single precision, so the errors of both sides
        // add up and the bound is doubled.
        EXPECT_LT (RelativeError (spectrum.data(), want, n), 2 * Bound (n));

        GuardedBuffer<float> back (frame, 0.0f), genBack (frame, 0.0f);
        // Both inverses get the same spectrum, so an error of the forward transform cannot hide or
        // cause a difference here. They write one frame of 512 samples, not all 1024, which the
        // guards of back confirm.
        fft->TransformInverse (back.data(), spectrum.data());
        gen->TransformInverse (genBack.data(), spectrum.data());
        std::vector<double> wantBack (genBack.data(), genBack.data() + frame);
        EXPECT_LT (RelativeError (back.data(), wantBack, frame), 2 * Bound (n));
        EXPECT_TRUE (back.GuardsIntact());
        EXPECT_TRUE (spectrum.GuardsIntact());
        Release (fft);
        EXPECT_EQ (DestroyFFTGen (&gen), kNoError);
    }
}

TEST_P (SimdFft, FactoryRefusesWhatTheKernelCannotPlanBeforeAllocating)
{
    ScopedAllocHooks hooks;
    const struct
    {
        // Of the rows below, 6 and 4 x 3 = 12 points are no powers of two, and a factor of 0
        // leaves no points at all.
        int frameLength, zeroPadFactor, windowType;
    } bad[] = {
        { 2, 1, 0 },
        { 6, 1, 0 },
        { 0, 1, 0 },
        { 4, 0, 0 },
        { 4, 3, 0 },
        { 64, 1, 8 },
        // 2^30 points pass the interface's checks but exceed the kernel's plans.
        { 1 << 29, 2, 0 },
        { 1 << 30, 1, 0 },
    };
    for (const auto& c : bad)
    {
        // Starting from a non-null value shows that the factory itself clears the pointer when it
        // refuses.
        CtrvfFFT_If* p = reinterpret_cast<CtrvfFFT_If*> (&hooks);
        EXPECT_EQ (GetParam().create (&p, c.frameLength, c.zeroPadFactor, c.windowType), kInvalidArgumentError)
            << c.frameLength << " x " << c.zeroPadFactor;
        EXPECT_EQ (p, nullptr);
    }
    EXPECT_EQ (GetParam().create (nullptr, 4, 1, 0), kInvalidArgumentError);
    EXPECT_EQ (hooks.Allocations(), 0);
}

TEST_P (SimdFft, DestroyerDeletesOnlyItsOwnClassOnce)
{
    ScopedAllocHooks hooks;
    CtrvfFFT_If* own = Make (64, 1, kWindowNone);
    ASSERT_NE (own, nullptr);
    // Every other class, the generic one included, is refused and kept.
    for (const SimdFftClass& other : kClasses)
    {
        if (other.destroy == GetParam().destroy)
            continue;
        // The destroyer gets a copy, so own still holds the object even if a wrong destroyer were
        // to clear its argument.
        CtrvfFFT_If* p = own;
        EXPECT_EQ (other.destroy (&p), kInvalidArgumentError) << other.name;
        EXPECT_EQ (p, own);
    }
    CtrvfFFT_If* p = own;
    EXPECT_EQ (DestroyFFTGen (&p), kInvalidArgumentError);
    EXPECT_EQ (GetParam().destroy (&own), kNoError);
    EXPECT_EQ (own, nullptr);
    EXPECT_EQ (GetParam().destroy (&own), kInvalidArgumentError);
    EXPECT_EQ (GetParam().destroy (nullptr), kInvalidArgumentError);
    EXPECT_EQ (hooks.LiveBlocks(), 0);
}

TEST_P (SimdFft, EveryAllocationFailureThrowsAndLeaksNothingAndTransformsNeverAllocate)
{
    ScopedAllocHooks hooks;
    long total = 0;
    // Padding doubles the sizes to 512 and 131072 points. The larger one is 2^17 and so reaches
    // the kernel's large-order path.
    for (int frame : { 256, 1 << 16 })
    {
        SCOPED_TRACE (frame);
        hooks.Reset();
        CtrvfFFT_If* fft = Make (frame, 2, kWindowHann);
        ASSERT_NE (fft, nullptr);
        // The count is taken for 256 because the failure loop below creates an object with the
        // same arguments.
        if (frame == 256)
            total = hooks.Allocations();

        hooks.Reset();
        // In place, the forward transform reads frame samples and writes 2 * frame floats, so the
        // buffer has the padded size. It is made after the reset, so the zero count below also
        // relies on the hooks not counting vector storage.
        std::vector<float> buffer ((size_t) (2 * frame), 0.25f);
        fft->TransformForward (buffer.data(), buffer.data());
        fft->TransformInverse (buffer.data(), buffer.data());
        EXPECT_EQ (hooks.Allocations(), 0);
        Release (fft);
        EXPECT_EQ (hooks.LiveBlocks(), 0);
    }
    ASSERT_GT (total, 1);

    // Each round makes a different allocation fail, from the first to the last that a successful
    // creation needs, so every partly built state is unwound once.
    for (long k = 1; k <= total; ++k)
    {
        SCOPED_TRACE (k);
        hooks.Reset();
        hooks.FailAt (k);
        CtrvfFFT_If* p = reinterpret_cast<CtrvfFFT_If*> (&hooks);
        EXPECT_THROW ((void) GetParam().create (&p, 256, 2, kWindowHann), std::bad_alloc);
        EXPECT_EQ (p, nullptr);
        EXPECT_EQ (hooks.LiveBlocks(), 0);
    }
}

TEST_P (SimdFft, AfterFreePlanTransformsGiveSilenceAndDestructionFreesOnce)
{
    ScopedAllocHooks hooks;
    CtrvfFFT_If* fft = Make (64, 1, kWindowNone);
    ASSERT_NE (fft, nullptr);
    fft->FreePlan();
    // The second call must find nothing left to free.
    fft->FreePlan();
    std::vector<float> x = RandomSignal (64, 3), out (64, 7.0f);
    fft->TransformForward (out.data(), x.data());
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
    out.assign (64, 7.0f);
    fft->TransformInverse (out.data(), x.data());
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
    // The plan can be built again.
    EXPECT_EQ (fft->CreatePlan(), 0);
    fft->TransformForward (out.data(), x.data());
    EXPECT_LT (RelativeError (out.data(), trvtest::ReferenceRealForward (x.data(), 64), 64), Bound (64));
    Release (fft);
    EXPECT_EQ (hooks.LiveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P (Classes, SimdFft, ::testing::ValuesIn (kClasses), [] (const ::testing::TestParamInfo<SimdFftClass>& info)
                          { return std::string (info.param.name); });

TEST (SimdFftLevels, TheTableMakesTheClassOfItsLevel)
{
    const struct
    {
        int level;
        TrvError_t (*destroy) (CtrvfFFT_If**);
    } levels[] = {
        { kCpuLevelAVX, DestroyFFTAVX },
        { kCpuLevelSSE42, DestroyFFTSSE4 },
        { kCpuLevelSSE3, DestroyFFTSSE3 },
        { kCpuLevelSSE2, DestroyFFTSSE2 },
        { kCpuLevelGeneric, DestroyFFTGen },
    };
    for (const auto& l : levels)
    {
        // A lower cap stays in force until a negative cap other than -1 is given, so each round
        // first goes back to the best level. A level the processor lacks then shows as a mismatch
        // and is passed over.
        SetupVectorOps (-2);
        SetupVectorOps (l.level);
        if (GetVectorOpsLevel() != l.level)
            continue;
        CtrvfFFT_If* fft = nullptr;
        ASSERT_EQ (TrvfVectorOps.CreateFFT (&fft, 256, 1, kWindowNone), kNoError);
        // A destroyer refuses objects of other classes, so its success tells which class the table
        // made.
        EXPECT_EQ (l.destroy (&fft), kNoError) << "level " << l.level;
        EXPECT_EQ (fft, nullptr);
    }
    SetupVectorOps (-2);
}

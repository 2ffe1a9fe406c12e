/*
 * Runs the same FFT tests on each available vector-table level, mostly through the table's
 * CreateFFT and DestroyFFT entries. SetupVectorOps has to fill the table before those entries are
 * used; FftHandle does so itself, and tests that call the table directly do it first. The size
 * sweep passes creation and destruction as callbacks to the shared round-trip check, while the
 * other transform tests compare with the reference DFT themselves. The transforms are unscaled: a
 * forward and an inverse together multiply the input by N.
 */
#include "CtrvfFFTGen.h"
#include "CtrvfFFT_If.h"
#include "FftRoundTrip.h"
#include "GuardedBuffer.h"
#include "ReferenceDft.h"
#include "ScopedAllocHooks.h"
#include "TrvfVectorOps.h"
#include "VectorOpsLevels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
const double kPi = 3.14159265358979323846;

// Owns an FFT object made through the vector table, as every caller does.
struct FftHandle
{
    // The status is stored for the test to assert on, because fatal gtest assertions cannot be
    // used in a constructor. If CreateFFT throws, the destructor does not run, so releasing
    // partial work is up to the factory.
    FftHandle (int frameLength, int zeroPadFactor, int windowType)
    {
        SetupVectorOps (-1);
        status = TrvfVectorOps.CreateFFT (&fft, frameLength, zeroPadFactor, windowType);
    }
    ~FftHandle()
    {
        // A failed creation leaves nothing to destroy, and passing a null object to the destroyer
        // would itself be reported as an error.
        if (fft != nullptr)
        {
            EXPECT_EQ (TrvfVectorOps.DestroyFFT (&fft), kNoError);
        }
    }
    CtrvfFFT_If* operator->() const { return fft; }

    CtrvfFFT_If* fft = nullptr;
    TrvError_t status;
};

using ffttest::Bound;
using ffttest::RandomSignal;
using ffttest::RelativeError;

// Another level's object, to check that a destroyer refuses what it did not make.
class ForeignFft : public CtrvfFFT_If
{
public:
    // The empty overrides only make the class concrete; the test that creates it never runs a
    // transform.
    ForeignFft() : CtrvfFFT_If (4, 4) {}
    void TransformForward (float*, const float*) override {}
    void TransformInverse (float*, const float*) override {}
    int CreatePlan() override { return 0; }
    void FreePlan() override {}
    void Init() override {}
};
} // namespace

// Every test runs on each vector-table level the processor has, so that the
// table's FFT class of every level (the generic one included) is the object
// under test.
class Fft : public VectorOpsLevelTest
{
};

TEST_P (Fft, FactoryRefusesBadArgumentsAndLeavesThePointerNull)
{
    struct Case
    {
        int frameLength, zeroPadFactor, windowType;
    };
    // Covers frames below 4 or not a power of two, factors that are not a positive power of two,
    // and window types just outside 0 to 7. The last case asks for 2^20 * 2^11 = 2^31 points,
    // which would also overflow a 32-bit int.
    const Case refused[] = {
        { 2, 1, 0 }, { 6, 1, 0 }, { 12, 1, 0 }, { 0, 1, 0 }, { -4, 1, 0 }, { 1, 1, 0 }, { 4, 0, 0 }, { 4, 3, 0 }, { 4, -2, 0 }, { 4, 1, -1 }, { 4, 1, 8 }, { 1 << 20, 1 << 11, 0 }, // window type; N above 2^30
    };
    SetupVectorOps (-1);
    ScopedAllocHooks hooks;
    for (const Case& c : refused)
    {
        SCOPED_TRACE (testing::Message() << c.frameLength << " x " << c.zeroPadFactor << " window " << c.windowType);
        auto* p = reinterpret_cast<CtrvfFFT_If*> (&hooks); // any non-null value
        EXPECT_EQ (TrvfVectorOps.CreateFFT (&p, c.frameLength, c.zeroPadFactor, c.windowType), kInvalidArgumentError);
        EXPECT_EQ (p, nullptr);
    }
    EXPECT_EQ (TrvfVectorOps.CreateFFT (nullptr, 4, 1, 0), kInvalidArgumentError);
    // Refusal must come before any allocation, so the arguments have to be checked first.
    EXPECT_EQ (hooks.Allocations(), 0);

    // The smallest accepted size marks the other side of the limit tested above.
    FftHandle smallest (4, 1, kWindowNone);
    EXPECT_EQ (smallest.status, kNoError);
    ASSERT_NE (smallest.fft, nullptr);
    EXPECT_EQ (smallest->GetFftSize(), 4);
    EXPECT_EQ (smallest->GetFrameLength(), 4);
}

TEST_P (Fft, EverySizeMatchesTheReferenceAndRoundTripsToNTimesTheInput)
{
    SetupVectorOps (-1);
    ffttest::ExpectEverySizeMatchesTheReferenceAndRoundTrips (
        32768, [] (int n)
        {
            // Starts as null so that a failed creation returns null, which the shared check turns
            // into a fatal failure for that size.
            CtrvfFFT_If* fft = nullptr;
            EXPECT_EQ (TrvfVectorOps.CreateFFT (&fft, n, 1, kWindowNone), kNoError);
            return fft;
        },
        [] (CtrvfFFT_If*& fft) { EXPECT_EQ (TrvfVectorOps.DestroyFFT (&fft), kNoError); });
}

TEST_P (Fft, ZeroPaddingReadsOneFrameAndTheInverseWritesOneFrame)
{
    const int frame = 512, n = 1024;
    FftHandle fft (frame, 2, kWindowNone);
    ASSERT_EQ (fft.status, kNoError);
    EXPECT_EQ (fft->GetFftSize(), n);

    // A heap vector of exactly one frame: AddressSanitizer reports any read past it.
    const std::vector<float> x = RandomSignal (frame, 7);
    // The reference gets the padding spelled out as 512 samples followed by 512 zeros, while the
    // transform under test sees only the first 512.
    std::vector<float> padded (x);
    padded.resize (n, 0.0f);

    // The fill value 123 makes a spectrum slot that was never written stand out in the error.
    GuardedBuffer<float> spectrum (n, 123.0f);
    fft->TransformForward (spectrum.data(), x.data());
    EXPECT_LT (RelativeError (spectrum.data(), trvtest::ReferenceRealForward (padded.data(), n), n), Bound (n));

    // Only 512 slots lie between the guards although N is 1024, so an inverse that also wrote the
    // padded half would be caught.
    GuardedBuffer<float> back (frame, 0.0f);
    fft->TransformInverse (back.data(), spectrum.data());
    EXPECT_TRUE (back.GuardsIntact());
    // The gain is the transform size 1024, not the frame length 512.
    std::vector<double> want (x.begin(), x.end());
    for (auto& v : want)
        v *= n;
    EXPECT_LT (RelativeError (back.data(), want, frame), 2 * Bound (n));
}

TEST_P (Fft, WindowsOfFourPoints)
{
    // The triangle is 1 - |2i/3 - 1|, so i = 1 gives 1 - 1/3 = 2/3 and both ends are 0.
    const double t = 2.0 / 3.0;
    struct Case
    {
        TrvfWindowType_t type;
        double want[4];
    };
    // Hann, like the sine window, divides by N + 1 = 5 and counts from i + 1, so its ends stay
    // above zero: hann (0) is about 0.345. Hamming and Blackman divide by N - 1 = 3 and start
    // exactly at i = 0, with 0.08 and 0.
    auto hann = [] (int i)
    { return 0.5 * (1 - std::cos ((i + 1) * 2 * kPi / 5)); };
    auto hamming = [] (int i)
    { return 0.54 - 0.46 * std::cos (i * 2 * kPi / 3); };
    auto blackman = [] (int i)
    { return 0.42 - 0.5 * std::cos (i * 2 * kPi / 3) + 0.08 * std::cos (2 * i * 2 * kPi / 3); };
    const Case cases[] = {
        { kWindowNone, { 1, 1, 1, 1 } },
        { kWindowSine, { std::sin (kPi / 5), std::sin (2 * kPi / 5), std::sin (3 * kPi / 5), std::sin (4 * kPi / 5) } },
        { kWindowHann, { hann (0), hann (1), hann (2), hann (3) } },
        { kWindowHamming, { hamming (0), hamming (1), hamming (2), hamming (3) } },
        { kWindowBlackman, { blackman (0), blackman (1), blackman (2), blackman (3) } },
        { kWindowTriangle, { 0, t, t, 0 } },
        { kWindowTriangleSquared, { 0, t * t, t * t, 0 } },
        { kWindowZero, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.type);
        FftHandle fft (4, 1, c.type);
        ASSERT_EQ (fft.status, kNoError);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (fft->GetWindow()[i], c.want[i], 1e-6) << "i = " << i;
    }
}

TEST_P (Fft, ForwardMultipliesByTheWindowBeforeTransforming)
{
    const int n = 256;
    const std::vector<float> x = RandomSignal (n, 11);
    for (TrvfWindowType_t type : { kWindowNone, kWindowHann, kWindowBlackman, kWindowZero })
    {
        SCOPED_TRACE (type);
        FftHandle fft (n, 1, type);
        ASSERT_EQ (fft.status, kNoError);
        // Uses the object's own window values, so this test covers how the window is applied; the
        // values themselves are checked in WindowsOfFourPoints.
        std::vector<float> windowed (x);
        for (int i = 0; i < n; ++i)
            windowed[(std::size_t) i] *= fft->GetWindow()[i];

        std::vector<float> spectrum ((std::size_t) n);
        fft->TransformForward (spectrum.data(), x.data());
        const std::vector<double> want = trvtest::ReferenceRealForward (windowed.data(), n);
        // An absolute tolerance is needed because kWindowZero makes the whole reference zero, and
        // a relative error would divide by zero.
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR (spectrum[(std::size_t) k], want[(std::size_t) k], 1e-5) << "slot " << k;
        // The caller's frame is only read.
        EXPECT_EQ (x, RandomSignal (n, 11));
    }
}

TEST_P (Fft, DestroyerDeletesOnlyItsOwnClassOnce)
{
    SetupVectorOps (-1);
    ScopedAllocHooks hooks;
    CtrvfFFT_If* p = nullptr;
    // Calls the generic factory directly, so the class is known whatever level the test runs on.
    ASSERT_EQ (CreateFFTGen (&p, 64, 1, kWindowNone), kNoError);
    EXPECT_EQ (DestroyFFTGen (&p), kNoError);
    EXPECT_EQ (p, nullptr);
    // The first destruction set p to null, which is why a second one is refused instead of freeing
    // the object twice.
    EXPECT_EQ (DestroyFFTGen (&p), kInvalidArgumentError);
    EXPECT_EQ (DestroyFFTGen (nullptr), kInvalidArgumentError);
    EXPECT_EQ (hooks.LiveBlocks(), 0);

    // The hooks count this object too, so one live block after the refusal shows that it was not
    // freed. Ownership stays with the test, which deletes it at the end.
    CtrvfFFT_If* foreign = new ForeignFft;
    CtrvfFFT_If* const kept = foreign;
    EXPECT_EQ (DestroyFFTGen (&foreign), kInvalidArgumentError);
    EXPECT_EQ (foreign, kept);
    EXPECT_EQ (hooks.LiveBlocks(), 1);
    delete foreign;
}

TEST_P (Fft, EveryAllocationFailureThrowsAndLeaksNothingAndTransformsNeverAllocate)
{
    SetupVectorOps (-1);
    ScopedAllocHooks hooks;
    long total = 0;
    {
        FftHandle fft (256, 2, kWindowHann);
        ASSERT_EQ (fft.status, kNoError);
        total = hooks.Allocations();

        hooks.Reset();
        // Sized for N = 256 * 2 = 512, since the forward transform reads 256 samples but fills all
        // 512 slots in place.
        std::vector<float> buffer (512, 0.25f);
        fft->TransformForward (buffer.data(), buffer.data());
        fft->TransformInverse (buffer.data(), buffer.data());
        EXPECT_EQ (hooks.Allocations(), 0);
    }
    EXPECT_EQ (hooks.LiveBlocks(), 0);
    ASSERT_GT (total, 1);

    // Makes each allocation of the counted creation fail in turn. The factory is called without
    // FftHandle so that p can start non-null and be inspected after the throw.
    for (long k = 1; k <= total; ++k)
    {
        SCOPED_TRACE (k);
        hooks.Reset();
        hooks.FailAt (k);
        CtrvfFFT_If* p = reinterpret_cast<CtrvfFFT_If*> (&hooks);
        EXPECT_THROW ((void) TrvfVectorOps.CreateFFT (&p, 256, 2, kWindowHann), std::bad_alloc);
        EXPECT_EQ (p, nullptr);
        EXPECT_EQ (hooks.LiveBlocks(), 0);
    }
}

TEST_P (Fft, GetOrder)
{
    // The order is log2 rounded up: 4 gives 2, while 5 already needs 3.
    const int cases[][2] = { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 2 }, { 5, 3 }, { 1024, 10 }, { 1025, 11 }, { 1 << 30, 30 } };
    for (const auto& c : cases)
        EXPECT_EQ (CtrvfFFT_If::GetOrder (c[0]), c[1]) << "n = " << c[0];
}

// TEST_P only defines the tests; this line creates one run of each per available level and names
// it after the level.
INSTANTIATE_TEST_SUITE_P (Levels, Fft, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);

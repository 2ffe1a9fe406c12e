#include "common/EngineRelease.h"
#include "formant/CFormantEnvelopeV3.h"

#include "VectorOpsLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kN = 512;

struct Envelope
{
    explicit Envelope (int order)
    {
        EXPECT_EQ (CreateSpectralEnvelopeV3 (&object, kN), kNoError);
        object->SetOrder (order);
    }
    ~Envelope() { EXPECT_EQ (DestroyInstance (&object), kNoError); }
    std::vector<float> Compute (std::vector<float> magnitudes)
    {
        magnitudes.resize (kN, 0.0f);
        std::vector<float> envelope (kN, -1.0f);
        object->Compute (magnitudes.data(), envelope.data());
        return envelope;
    }
    CSpectralEnvelopeV3* object = nullptr;
};

class FormantEnvelopeTest : public VectorOpsLevelTest
{
};
} // namespace

TEST_P (FormantEnvelopeTest, FlatAndSilentSpectraGiveFlatEnvelopes)
{
    // A flat log spectrum is its own smoothed curve; zeros count as 1e-24.
    for (float value : { 0.25f, 3.0f, 0.0f })
    {
        Envelope e (32);
        const auto envelope = e.Compute (std::vector<float> (kN / 2, value));
        const float expected = value > 0.0f ? value : 1e-24f;
        for (int i = 0; i < kN; ++i)
            ASSERT_NEAR (envelope[static_cast<size_t> (i)], expected, expected * 1e-4f) << value << " at " << i;
    }
}

TEST_P (FormantEnvelopeTest, EnvelopeRidesThePeaksOfAHarmonicSpectrum)
{
    // Harmonics every 16 bins whose heights follow a smooth formant curve over
    // valleys 60 dB down: the envelope lies within e of every peak (the
    // iteration's tolerance of 1.0 in log units), far above the valleys, and
    // follows the formant's shape.
    std::vector<float> magnitudes (kN / 2, 1e-3f);
    std::vector<float> formant (kN / 2);
    for (int k = 0; k < kN / 2; ++k)
        formant[static_cast<size_t> (k)] = static_cast<float> (1.0 + 9.0 * std::exp (-std::pow ((k - 80) / 30.0, 2.0)));
    for (int k = 16; k < kN / 2; k += 16)
        magnitudes[static_cast<size_t> (k)] = formant[static_cast<size_t> (k)];

    Envelope e (24);
    const auto envelope = e.Compute (magnitudes);
    for (int k = 16; k < kN / 2 - 16; k += 16)
    {
        const float env = envelope[static_cast<size_t> (2 * k)];
        EXPECT_EQ (env, envelope[static_cast<size_t> (2 * k + 1)]);
        EXPECT_GE (env, formant[static_cast<size_t> (k)] / std::exp (1.0f) * 0.999f) << k;
        EXPECT_LE (env, formant[static_cast<size_t> (k)] * 3.0f) << k;
        // Between two harmonics the curve stays near the peaks, not the valleys.
        EXPECT_GT (envelope[static_cast<size_t> (2 * (k + 8))], 0.1f) << k;
    }
    EXPECT_GT (envelope[2 * 80], 3.0f * envelope[2 * 208]);
}

TEST_P (FormantEnvelopeTest, OrderOneGivesALevelWithinOneOfTheLargestLogMagnitude)
{
    std::vector<float> magnitudes (kN / 2);
    for (int k = 0; k < kN / 2; ++k)
        magnitudes[static_cast<size_t> (k)] = static_cast<float> (1.0 + 2.0 * (k % 3));
    Envelope e (1);
    EXPECT_EQ (e.object->GetOrder(), 1);
    const auto envelope = e.Compute (magnitudes);
    for (int i = 1; i < kN; ++i)
        ASSERT_NEAR (envelope[static_cast<size_t> (i)], envelope[0], envelope[0] * 1e-3f);
    EXPECT_LE (std::log (5.0f) - std::log (envelope[0]), 1.0f + 1e-4f);
    EXPECT_LE (envelope[0], 5.0f);
}

INSTANTIATE_TEST_SUITE_P (Levels, FormantEnvelopeTest, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);

TEST (SpectralEnvelopeCreateTest, OrderIsClampedAndBadSizesAreRefused)
{
    CSpectralEnvelopeV3* e = reinterpret_cast<CSpectralEnvelopeV3*> (1);
    for (int size : { 0, 3, 6, 1000, -8 })
    {
        EXPECT_EQ (CreateSpectralEnvelopeV3 (&e, size), kInvalidArgumentError) << size;
        EXPECT_EQ (e, nullptr);
    }
    EXPECT_EQ (CreateSpectralEnvelopeV3 (nullptr, 64), kInvalidArgumentError);
    EXPECT_EQ (DestroyInstance (&e), kInvalidArgumentError);

    ASSERT_EQ (CreateSpectralEnvelopeV3 (&e, 64), kNoError);
    EXPECT_EQ (e->GetOrder(), 8);
    // Usable before any SetOrder: the curve rises to within 1.0 (natural log)
    // of the peaks, and the estimate ends.
    std::vector<float> spectrum (64, 0.0f), envelope (64, -1.0f);
    for (int k = 0; k < 32; ++k)
        spectrum[(size_t) k] = k % 4 == 0 ? 10.0f : 0.01f;
    e->Compute (spectrum.data(), envelope.data());
    for (int k = 0; k < 32; k += 4)
        EXPECT_GE (envelope[(size_t) (2 * k)], 10.0f * std::exp (-1.0f) * 0.999f) << k;
    e->SetOrder (1000);
    EXPECT_EQ (e->GetOrder(), 32);
    // No order at all would never let the curve rise; the least is one.
    e->SetOrder (0);
    EXPECT_EQ (e->GetOrder(), 1);
    EXPECT_EQ (DestroyInstance (&e), kNoError);
    EXPECT_EQ (e, nullptr);
}

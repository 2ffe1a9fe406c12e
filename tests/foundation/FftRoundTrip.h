#pragma once

#include "CtrvfFFT_If.h"
#include "GuardedBuffer.h"
#include "ReferenceDft.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

// What every FFT class of the foundation is held to, whichever factory made it.
namespace ffttest
{
inline std::vector<float> RandomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

inline double RelativeError (const float* got, const std::vector<double>& want, std::size_t n)
{
    double err = 0.0, ref = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        err += (got[i] - want[i]) * (got[i] - want[i]);
        ref += want[i] * want[i];
    }
    return std::sqrt (err / ref);
}

// Single-precision FFTs reach a relative RMS error near 0.1 * log2(N) *
// FLT_EPSILON; misplaced points or wrong twiddles give errors of order one.
inline double Bound (int n)
{
    return 0.5 * std::log2 ((double) n) * FLT_EPSILON;
}

// Every power-of-two size from 4 to maxSize: the forward transform and the
// inverse of its output against the double-precision reference, the round
// trip back to N times the input, caller arrays off the float alignment the
// classes use (the input only read), nothing written outside the outputs, and
// the same bits in place in both directions. `make` returns an object of N
// points without a window (null fails the size), `release` destroys it.
inline void ExpectEverySizeMatchesTheReferenceAndRoundTrips (int maxSize, const std::function<CtrvfFFT_If*(int)>& make, const std::function<void (CtrvfFFT_If*&)>& release)
{
    for (int n = 4; n <= maxSize; n *= 2)
    {
        SCOPED_TRACE (n);
        CtrvfFFT_If* fft = make (n);
        ASSERT_NE (fft, nullptr);
        const std::vector<float> x = RandomSignal (n, (unsigned) n);
        const std::size_t bytes = (std::size_t) n * sizeof (float);

        GuardedBuffer<float> in ((std::size_t) n, 0.0f, 1), spectrum ((std::size_t) n, 0.0f, 1), back ((std::size_t) n, 0.0f, 3);
        std::memcpy (in.data(), x.data(), bytes);
        fft->TransformForward (spectrum.data(), in.data());
        EXPECT_LT (RelativeError (spectrum.data(), trvtest::ReferenceRealForward (x.data(), n), (std::size_t) n), Bound (n));

        fft->TransformInverse (back.data(), spectrum.data());
        EXPECT_LT (RelativeError (back.data(), trvtest::ReferenceRealInverse (spectrum.data(), n), (std::size_t) n), Bound (n));
        std::vector<double> scaled (x.begin(), x.end());
        for (auto& v : scaled)
            v *= n;
        EXPECT_LT (RelativeError (back.data(), scaled, (std::size_t) n), 2 * Bound (n));
        EXPECT_TRUE (in.GuardsIntact());
        EXPECT_TRUE (spectrum.GuardsIntact());
        EXPECT_TRUE (back.GuardsIntact());
        EXPECT_EQ (0, std::memcmp (in.data(), x.data(), bytes)) << "input changed";

        // In place in both directions gives the same results.
        std::vector<float> inPlace = x;
        fft->TransformForward (inPlace.data(), inPlace.data());
        EXPECT_EQ (0, std::memcmp (inPlace.data(), spectrum.data(), bytes));
        fft->TransformInverse (inPlace.data(), inPlace.data());
        EXPECT_EQ (0, std::memcmp (inPlace.data(), back.data(), bytes));
        release (fft);
    }
}
} // namespace ffttest

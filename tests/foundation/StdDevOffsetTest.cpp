// The table's standard deviation on data that rides on an offset, at every
// level: the normalised cross-correlation divides by it, so a deviation that
// cancels to nothing would make pitch marks depend on the processor.
#include "TrvfVectorOps.h"
#include "VectorOpsLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
class StdDevOnOffset : public VectorOpsLevelTest
{
};

double Reference (const std::vector<float>& v)
{
    long double mean = 0, ss = 0;
    for (float x : v)
        mean += x;
    mean /= static_cast<long double> (v.size());
    for (float x : v)
        ss += (x - mean) * (x - mean);
    return static_cast<double> (std::sqrt (ss / static_cast<long double> (v.size() - 1)));
}

// Relative tolerance: single-precision partial sums (the levels' fast path,
// and the generic level's float loop) of up to a few thousand squares.
TEST_P (StdDevOnOffset, MatchesDoubleReference)
{
    std::vector<std::vector<float>> cases;
    std::vector<float> hum (2048);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] = static_cast<float> (0.5 + 1e-4 * std::sin (0.1 * static_cast<double> (i)));
    cases.push_back (hum);
    cases.push_back ({ 2.079463f, 2.081322f });
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> far (1500);
    for (auto& x : far)
        x = 1000.0f + dist (rng);
    cases.push_back (far);
    for (const auto& v : cases)
    {
        // Each start within a 16-byte boundary.
        std::vector<float> store (v.size() + 4);
        for (size_t start = 0; start < 4; ++start)
        {
            std::copy (v.begin(), v.end(), store.begin() + static_cast<std::ptrdiff_t> (start));
            SCOPED_TRACE (testing::Message() << "len " << v.size() << " start " << start);
            const double ref = Reference (v);
            float sd = -1.0f;
            TrvfVectorOps.ComputeStdDev (store.data() + start, &sd, static_cast<int> (v.size()));
            EXPECT_NEAR (sd, ref, ref * 1e-4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, StdDevOnOffset, ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);
} // namespace

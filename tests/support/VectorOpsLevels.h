#pragma once

#include "TrvfVectorOps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The vector-table levels this processor can run: the generic level and every
// SIMD level up to the best one installed without a cap. Leaves the table at
// its uncapped level.
inline std::vector<int> AvailableVectorOpsLevels()
{
    // -2 (a negative cap other than -1) always installs again, uncapped.
    SetupVectorOps (-2);
    const int top = GetVectorOpsLevel();
    std::vector<int> levels;
    for (int level : { kCpuLevelGeneric, kCpuLevelSSE2, kCpuLevelSSE3, kCpuLevelSSE42, kCpuLevelAVX })
    {
        if (level > top)
            break;
        // A cap only lowers the level: start from the uncapped table each time.
        SetupVectorOps (-2);
        SetupVectorOps (level);
        if (GetVectorOpsLevel() == level)
            levels.push_back (level);
    }
    SetupVectorOps (-2);
    return levels;
}

// A test parameterised over the available levels: the table is capped at the
// parameter for the test and installed uncapped again afterwards.
//     TEST_P (VectorOpsLevelTest, ...) { ... }
//     INSTANTIATE_TEST_SUITE_P (Levels, VectorOpsLevelTest,
//         ::testing::ValuesIn (AvailableVectorOpsLevels()), VectorOpsLevelName);
class VectorOpsLevelTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        SetupVectorOps (-2);
        SetupVectorOps (GetParam());
        ASSERT_EQ (GetVectorOpsLevel(), GetParam());
    }
    void TearDown() override { SetupVectorOps (-2); }
};

inline std::string VectorOpsLevelName (const ::testing::TestParamInfo<int>& info)
{
    switch (info.param)
    {
        case kCpuLevelGeneric: return "Generic";
        case kCpuLevelSSE2: return "SSE2";
        case kCpuLevelSSE3: return "SSE3";
        case kCpuLevelSSE42: return "SSE42";
        case kCpuLevelAVX: return "AVX";
        default: return "Level" + std::to_string (info.param);
    }
}

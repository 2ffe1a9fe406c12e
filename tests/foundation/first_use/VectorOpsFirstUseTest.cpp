#include "TrvfVectorOps.h"

#include <gtest/gtest.h>

// A program of its own: nothing else in it sets the vector table up, so the
// level before the first set-up is the one a fresh process sees.
TEST (VectorOpsFirstUse, LevelIsUnsetUntilTheFirstSetUp)
{
    EXPECT_EQ (GetVectorOpsLevel(), kCpuLevelUnset);
    EXPECT_EQ (static_cast<int> (kCpuLevelUnset), -1);
    SetupVectorOps (-1);
    const int level = GetVectorOpsLevel();
    EXPECT_GE (level, kCpuLevelGeneric);
    EXPECT_LE (level, kCpuLevelAVX);
    // Later calls return at once: the level stays.
    SetupVectorOps (-1);
    EXPECT_EQ (GetVectorOpsLevel(), level);
}

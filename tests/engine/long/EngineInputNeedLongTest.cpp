// The random call sequences behind InputNeed.RandomCallSequences (label
// long): 600 runs of 150 blocks, each fed exactly what it asks for against
// a twin fed more, in modes 0 to 2 at random rates, channel counts, block
// sizes and minimum factors up to 24.

#include "../InputNeedRig.h"

#include <gtest/gtest.h>

TEST (InputNeedLong, RandomCallSequences)
{
    int failed = 0;
    for (uint32_t seed = 0; seed < 600; ++seed)
    {
        const inputneed::RandomRun run = inputneed::RunRandomSequence (seed, 150);
        const bool ok = run.created && run.refused == 0 && run.mismatchedResults == 0 && run.largestDifference == 0.0 && run.needsAtMaximum == 0;
        if (! ok && ++failed <= 20)
            ADD_FAILURE() << run.config << ": difference " << run.largestDifference << ", " << run.needsAtMaximum << " needs at the maximum, "
                          << run.refused << " refused";
    }
    EXPECT_EQ (failed, 0);
}

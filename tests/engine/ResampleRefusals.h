#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// One call of a resampler's entry for its sample type: (input, output, input
// rate, output rate, channels, frames) -> frames written.
template <typename Sample>
using ResampleCall = std::function<int (const Sample*, Sample*, float, float, int, int)>;

// Calls a resampler built for one channel and 1024 frames must refuse (null
// arrays, another channel count, more frames than it was built for or fewer
// than none, a rate of zero or not a number, a wing too long for its
// history) return 0 and write nothing; the stream afterwards, in blocks of
// 1000 frames, is what a resampler built alike (`fresh`) gives.
template <typename Sample>
void ExpectRefusedCallsReturnZeroAndLeaveTheStreamIntact (const ResampleCall<Sample>& call, const ResampleCall<Sample>& fresh, const std::vector<Sample>& in)
{
    std::vector<Sample> out (4096, Sample (7));
    EXPECT_EQ (call (nullptr, out.data(), 44100.0f, 11025.0f, 1, 100), 0);
    EXPECT_EQ (call (in.data(), nullptr, 44100.0f, 11025.0f, 1, 100), 0);
    EXPECT_EQ (call (in.data(), out.data(), 44100.0f, 11025.0f, 2, 100), 0);
    EXPECT_EQ (call (in.data(), out.data(), 44100.0f, 11025.0f, 1, 1025), 0);
    EXPECT_EQ (call (in.data(), out.data(), 44100.0f, 11025.0f, 1, -1), 0);
    EXPECT_EQ (call (in.data(), out.data(), 0.0f, 11025.0f, 1, 100), 0);
    EXPECT_EQ (call (in.data(), out.data(), 44100.0f, NAN, 1, 100), 0);
    // A wing this long would not fit the history.
    EXPECT_EQ (call (in.data(), out.data(), 384000.0f, 100.0f, 1, 100), 0);
    for (const Sample v : out)
        ASSERT_EQ (v, Sample (7));

    const auto stream = [&] (const ResampleCall<Sample>& c)
    {
        std::vector<Sample> all, buffer (20000);
        const int frames = static_cast<int> (in.size());
        for (int pos = 0; pos < frames; pos += 1000)
        {
            const int got = c (in.data() + pos, buffer.data(), 44100.0f, 11025.0f, 1, std::min (1000, frames - pos));
            all.insert (all.end(), buffer.begin(), buffer.begin() + got);
        }
        return all;
    };
    const std::vector<Sample> a = stream (call);
    EXPECT_FALSE (a.empty());
    EXPECT_EQ (a, stream (fresh));
}

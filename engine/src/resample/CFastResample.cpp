/*
 * Resamples blocks by stepping a fractional read position through a per-channel history and
 * evaluating a cubic over four neighbouring samples at each step. Init allocates the history and
 * must succeed before Process yields output. Process copies the block in behind the last three
 * samples of the previous one, interpolates until the position passes the block, then saves the
 * new tail and the leftover position. Reset clears both, so the next block starts from silence.
 */
#include "resample/CFastResample.h"

#include "TrvError.h"
#include "TrvfVectorOps.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Samples kept before the current input: indices -3 to -1 hold the end of the
// previous call, one more slot keeps the allocation a multiple of 16 bytes.
constexpr int kHistoryLead = 4;
} // namespace

CFastResample::CFastResample (int channelCount, int historyLength, int kind)
    : channels (channelCount),
      length (historyLength),
      hermite (kind == 1)
{
    SetupVectorOps (-1);
}

CFastResample::~CFastResample() { FreeHistory(); }

void CFastResample::FreeHistory()
{
    if (history != nullptr)
    {
        // The stored pointers are kHistoryLead floats into their blocks, so the offset is taken
        // off before freeing. Entries can be null when Init failed partway.
        for (int c = 0; c < channels; ++c)
            if (history[c] != nullptr)
                FreeMemory (history[c] - kHistoryLead);
        FreeMemory (history);
        history = nullptr;
    }
}

int CFastResample::Init (int newLength)
{
    // Runs before the arguments are checked, so a refused Init also drops the old history and
    // Process returns 0 until a later Init succeeds.
    FreeHistory();
    if (newLength < 0 || channels < 1)
        return kInvalidArgumentError;
    length = newLength;

    try
    {
        history = static_cast<float**> (AllocateMemory (sizeof (float*) * static_cast<size_t> (channels), 8));
        // Cleared first so that FreeHistory can tell allocated channels from the rest if a later
        // allocation throws.
        for (int c = 0; c < channels; ++c)
            history[c] = nullptr;
        const size_t bytes = sizeof (float) * (static_cast<size_t> (length) + kHistoryLead);
        for (int c = 0; c < channels; ++c)
        {
            auto* block = static_cast<float*> (AllocateMemory (bytes, 16));
            std::memset (block, 0, bytes);
            history[c] = block + kHistoryLead;
        }
    }
    catch (const std::bad_alloc&)
    {
        FreeHistory();
        return kMemAllocError;
    }

    Reset();
    return kNoError;
}

void CFastResample::Reset()
{
    position = 0.0;
    index = 0;
    fraction = 0.0f;
    fractionSquared = 0.0f;
    fractionCubed = 0.0f;
    for (float& c : coefficients)
        c = 0.0f;
    tangents[0] = tangents[1] = 0.0f;
    if (history != nullptr)
        for (int c = 0; c < channels; ++c)
            for (int i = -3; i <= 0; ++i)
                history[c][i] = 0.0f;
}

int CFastResample::Process (float** in, int frames, float** out, float rate)
{
    // A rate of 0 or below (or NaN) would never move the read position on;
    // a block longer than the history would be copied past its end.
    if (history == nullptr || in == nullptr || out == nullptr || frames < 0 || frames > length
        || ! (rate > 0.0f) || ! (rate <= static_cast<float> (length > 1 ? length : 1)))
        return 0;

    // The whole block of every channel is copied before any output is written, which is what lets
    // in and out be the same arrays.
    for (int c = 0; c < channels; ++c)
        std::memmove (history[c], in[c], sizeof (float) * static_cast<size_t> (frames));

    int n = 0;
    while (index < frames)
    {
        const float t = fraction;
        const float t2 = t * t;
        fractionSquared = t2;
        if (hermite)
        {
            const float t3 = t2 * t;
            fractionCubed = t3;
            // Weights of the two middle samples and their tangents. At t = 0 only x[-2] counts; at
            // t = 0.5 the weights are 0.5, 0.125, -0.125 and 0.5.
            coefficients[0] = 2.0f * t3 - 3.0f * t2 + 1.0f;
            coefficients[1] = t3 - 2.0f * t2 + t;
            coefficients[2] = t3 - t2;
            coefficients[3] = 3.0f * t2 - 2.0f * t3;
            for (int c = 0; c < channels; ++c)
            {
                const float* x = history[c] + index;
                tangents[0] = (x[-1] - x[-3]) * 0.5f;
                tangents[1] = (x[0] - x[-2]) * 0.5f;
                out[c][n] = x[-2] * coefficients[0] + tangents[0] * coefficients[1] + tangents[1] * coefficients[2]
                            + x[-1] * coefficients[3];
            }
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                const float* x = history[c] + index;
                // This cubic also gives x[-2] at t = 0 and reaches x[-1] at t = 1, but its slope
                // at t = 0 is x[-1] - x[-3], twice the Hermite tangent.
                const float a0 = x[0] - x[-1] - x[-3] + x[-2];
                const float a1 = x[-3] - x[-2] - a0;
                const float a2 = x[-1] - x[-3];
                const float a3 = x[-2];
                out[c][n] = a0 * t * t2 + a1 * t2 + a2 * t + a3;
            }
        }

        ++n;
        // With rate 1.5 and 4 frames, outputs fall at 0, 1.5 and 3, and the loop ends at 4.5.
        position += static_cast<double> (rate);
        index = static_cast<int> (position);
        fraction = static_cast<float> (position - static_cast<double> (index));
    }

    // Carries the overshoot into the next call: 4.5 becomes 0.5 after 4 frames. The fraction stays
    // valid because a whole number is subtracted. If the position still lies beyond the next
    // block, that call writes nothing and only moves it closer.
    position -= static_cast<double> (frames);
    for (int c = 0; c < channels; ++c)
        for (int i = -3; i < 0; ++i)
            history[c][i] = history[c][frames + i]; // ascending: a short block shifts the old tail
    index = static_cast<int> (position);
    return n;
}

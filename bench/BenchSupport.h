#pragma once

#include "TrvfMemory.h"

#include <cmath>
#include <cstddef>
#include <vector>

// What the benchmarks need besides the libraries they measure, so that they
// build without the test suites: a test tone and a count of the bytes the
// engine allocator is asked for.
namespace benchsupport
{
// Harmonics 1 .. count of f0, amplitude amp / k, in cosine phase.
inline std::vector<float> HarmonicTone (int frames, double f0, double sampleRate, int count, double amp)
{
    const double pi = 3.14159265358979323846;
    std::vector<float> out (static_cast<size_t> (frames), 0.0f);
    for (int i = 0; i < frames; ++i)
    {
        double v = 0.0;
        for (int k = 1; k <= count; ++k)
            v += std::cos (2.0 * pi * f0 * k * i / sampleRate) / k;
        out[static_cast<size_t> (i)] = static_cast<float> (amp * v);
    }
    return out;
}

// Counts the bytes asked of the engine allocator while it lives (one at a
// time, one thread); the previous hooks serve every request and come back
// at the end.
class ScopedByteCounter
{
public:
    ScopedByteCounter() : previous (TrvfMemoryHooks)
    {
        Saved() = previous;
        Bytes() = 0;
        TrvfMemoryHooks.allocateHook = [] (size_t size, int alignment)
        {
            Bytes() += size;
            return Saved().allocateHook (size, alignment);
        };
        TrvfMemoryHooks.reallocateHook = [] (void* p, size_t size, int alignment)
        {
            Bytes() += size;
            return Saved().reallocateHook (p, size, alignment);
        };
    }
    ~ScopedByteCounter() { TrvfMemoryHooks = previous; }
    ScopedByteCounter (const ScopedByteCounter&) = delete;
    ScopedByteCounter& operator= (const ScopedByteCounter&) = delete;

    size_t BytesRequested() const { return Bytes(); }

private:
    static TrvfMemoryHooks_t& Saved()
    {
        static TrvfMemoryHooks_t saved {};
        return saved;
    }
    static size_t& Bytes()
    {
        static size_t bytes = 0;
        return bytes;
    }
    TrvfMemoryHooks_t previous;
};
} // namespace benchsupport

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

// What the tests of the kernel copies share: whether this processor runs a
// copy, a fixture that skips the copies it cannot run, and float bit patterns
// with distances in units in the last place.
namespace kerneltest
{
// feature: "avx", "sse4.1", "sse3" or "sse2", as __builtin_cpu_supports spells it.
inline bool CpuRuns (const char* feature)
{
    __builtin_cpu_init();
    if (std::strcmp (feature, "avx") == 0)
        return __builtin_cpu_supports ("avx") != 0;
    if (std::strcmp (feature, "sse4.1") == 0)
        return __builtin_cpu_supports ("sse4.1") != 0;
    if (std::strcmp (feature, "sse2") == 0)
        return __builtin_cpu_supports ("sse2") != 0;
    return __builtin_cpu_supports ("sse3") != 0;
}

// A test over a table of copies, each row with a `feature` member; the rows
// this processor cannot run are skipped.
template <typename Copy>
class CopyTest : public ::testing::TestWithParam<Copy>
{
protected:
    void SetUp() override
    {
        if (! CpuRuns (this->GetParam().feature))
            GTEST_SKIP() << "processor lacks " << this->GetParam().feature;
    }
};

inline uint32_t Bits (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, 4);
    return b;
}

inline float FromBits (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, 4);
    return x;
}

// Distance in units in the last place between got and the correctly rounded
// float of want (both finite, same sign; otherwise the largest distance).
inline int64_t Ulps (float got, double want)
{
    const float w = static_cast<float> (want);
    if (Bits (got) == Bits (w))
        return 0;
    if (std::signbit (got) != std::signbit (w) || ! std::isfinite (got) || ! std::isfinite (w))
        return std::numeric_limits<int64_t>::max();
    return std::llabs (static_cast<int64_t> (Bits (got) & 0x7FFFFFFFu) - static_cast<int64_t> (Bits (w) & 0x7FFFFFFFu));
}
} // namespace kerneltest

// The fixed-point complex magnitudes of the SSE3 copy over every length to 40
// and start addresses at any byte offset (head, eight-pair steps, four-pair
// step and single pairs), exact against a long double reference, with
// sentinel bytes around the output. SSE2 code: it runs on every x86-64
// processor, with SSE3 or without.
#include "KernelCopyTest.h"
#include "VecStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace
{
// Bytes with sentinels, the data `offset` bytes past a 64-byte boundary.
class Bytes
{
public:
    // At least 64 sentinel bytes lie on each side of the data, and the total is a multiple of 64,
    // as aligned_alloc wants: n 4 at offset 3 gives start 67 and total 192, so 121 bytes follow
    // the data.
    Bytes (size_t n, size_t offset) : size (n), start (64 + offset), total ((start + n + 64 + 63) / 64 * 64)
    {
        storage = static_cast<unsigned char*> (std::aligned_alloc (64, total));
        if (storage == nullptr)
            throw std::bad_alloc();
        // The data area is filled too, so an int16 result that was not written reads as -23131,
        // which no magnitude equals.
        std::memset (storage, 0xA5, total);
    }
    ~Bytes() { std::free (storage); }
    // The destructor frees the storage, so a copy would free it twice.
    Bytes (const Bytes&) = delete;
    Bytes& operator= (const Bytes&) = delete;
    template <typename T>
    T* as()
    {
        // The address may be odd, so this pointer is for the kernels; the tests reach elements
        // through get and put, whose memcpy works at any alignment.
        return reinterpret_cast<T*> (storage + start);
    }
    template <typename T>
    T get (size_t i) const
    {
        T v;
        std::memcpy (&v, storage + start + i * sizeof (T), sizeof v);
        return v;
    }
    template <typename T>
    void put (size_t i, T v)
    {
        std::memcpy (storage + start + i * sizeof (T), &v, sizeof v);
    }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < total; ++i)
            if ((i < start || i >= start + size) && storage[i] != 0xA5)
                return false;
        return true;
    }

private:
    // Members are initialized in this order, and total is computed from start, so start must stay
    // ahead of it.
    size_t size, start, total;
    unsigned char* storage = nullptr;
};

// sqrt(re^2 + im^2) x 2^-sf rounded half to even, at most `limit`.
long long Magnitude (long long re, long long im, int sf, long long limit)
{
    // The sum is exact in long long: two int16 values of -32768 already give 2^31, one more than
    // an int holds.
    const long double v = std::ldexp (std::sqrt (static_cast<long double> (re * re + im * im)), -sf);
    long double f = std::floor (v);
    const long double frac = v - f;
    // A tie goes up only from an odd floor: 3 and 4 with sf 1 give 2.5, which stays 2, while 3.5
    // becomes 4.
    if (frac > 0.5L || (frac == 0.5L && std::fmod (f, 2.0L) != 0))
        f += 1;
    return f > limit ? limit : static_cast<long long> (f);
}

TEST (VecFixedMagnitudeLoopTest, Int16AtEveryLengthAndByteOffset)
{
    std::mt19937 rng (17);
    std::uniform_int_distribution<int> dist (-32768, 32767);
    for (int sf : { -2, 0, 1, 4 })
        for (int len = 1; len <= 40; ++len)
            for (size_t off = 0; off < 16; off += (off < 4 ? 1 : 4))
            {
                SCOPED_TRACE (::testing::Message() << "sf " << sf << " len " << len << " offset " << off);
                const size_t n = static_cast<size_t> (len);
                // The shifts differ so that the buffers rarely share an alignment: at offset 0, re
                // starts at 6, im at 3, dst at 10 and dstSplit at 5.
                Bytes src (4 * n, off), re (2 * n, (off + 6) % 16), im (2 * n, (off + 3) % 16);
                Bytes dst (2 * n, (off + 10) % 16), dstSplit (2 * n, (off + 5) % 16);
                std::vector<int16_t> r (n), i (n);
                for (size_t k = 0; k < n; ++k)
                {
                    // The shifts have different periods, 13 and 7, so large and small parts meet
                    // in changing combinations.
                    r[k] = static_cast<int16_t> (dist (rng) >> (k % 13));
                    i[k] = static_cast<int16_t> (dist (rng) >> (k % 7));
                }
                // The largest possible magnitude, about 46340.95, is held to 32767 at sf 0 and
                // gives 23170 at sf 1.
                if (len > 5)
                    r[5] = i[5] = -32768;
                for (size_t k = 0; k < n; ++k)
                {
                    src.put<int16_t> (2 * k, r[k]);
                    src.put<int16_t> (2 * k + 1, i[k]);
                    re.put<int16_t> (k, r[k]);
                    im.put<int16_t> (k, i[k]);
                }
                VecComplexMagnitudeInt16ScaledKernel_Sse3 (src.as<int16_t>(), dst.as<int16_t>(), len, sf);
                VecComplexMagnitudeSplitInt16ScaledKernel_Sse3 (re.as<int16_t>(), im.as<int16_t>(), dstSplit.as<int16_t>(), len, sf);
                for (size_t k = 0; k < n; ++k)
                {
                    // Both layouts hold the same numbers, so one reference serves both kernels.
                    const long long want = Magnitude (r[k], i[k], sf, 32767);
                    ASSERT_EQ (dst.get<int16_t> (k), want) << k;
                    ASSERT_EQ (dstSplit.get<int16_t> (k), want) << k;
                }
                ASSERT_TRUE (dst.GuardsIntact() && dstSplit.GuardsIntact());
            }
}

TEST (VecFixedMagnitudeLoopTest, Int32AtEveryLengthAndByteOffset)
{
    std::mt19937 rng (19);
    // Magnitudes stay below 2828428, so even doubled by sf -1 they do not reach the limit.
    std::uniform_int_distribution<int32_t> dist (-2000000, 2000000);
    for (int sf : { -1, 0, 3 })
        for (int len = 1; len <= 9; ++len)
            for (size_t off : { size_t (0), size_t (1), size_t (4), size_t (8), size_t (14) })
            {
                SCOPED_TRACE (::testing::Message() << "sf " << sf << " len " << len << " offset " << off);
                const size_t n = static_cast<size_t> (len);
                // The output is 4-byte aligned only at offset 1, where the source is not.
                Bytes src (8 * n, off), dst (4 * n, (off + 3) % 16);
                std::vector<int32_t> v (2 * n);
                for (size_t k = 0; k < 2 * n; ++k)
                    src.put<int32_t> (k, v[k] = dist (rng));
                VecComplexMagnitudeInt32ScaledKernel_Sse3 (src.as<int32_t>(), dst.as<int32_t>(), len, sf);
                for (size_t k = 0; k < n; ++k)
                    ASSERT_EQ (dst.get<int32_t> (k), Magnitude (v[2 * k], v[2 * k + 1], sf, 2147483647)) << k;
                ASSERT_TRUE (dst.GuardsIntact());
            }
}
} // namespace

// Threshold kernels for other element types and layouts, and the absolute
// value of doubles and integers, in every copy the processor can run. Each
// family runs against its rule computed one element at a time (in double or
// exact integer arithmetic), over special values, lengths 1 to 40 and every
// byte offset of source and destination within 32 bytes, with guard bytes
// around both arrays. The SSE3 copy's threshold variants are SSE2 code (their
// rows ask for SSE2 only), so they also run on processors without SSE3; the
// absolute values of that copy use SSE3.
#include "VecThresholdVariants.h"
#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "VecArith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using namespace kerneltest;

// Two values with no padding between them, so an array of pairs has the interleaved layout the
// complex kernels read, and a pair can be compared byte by byte.
template <typename T>
struct Pair
{
    T re, im;
};

// The NaNs serve both as elements and as levels. An ordered comparison with a NaN is false, and
// that decides which branch of a rule is taken.
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kNanD = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfD = std::numeric_limits<double>::infinity();

// The interleaved parts of complex arrays (the arrays may start at any byte,
// so no member of a pair is accessed through them).
template <typename T>
const T* Parts (const Pair<T>* p)
{
    // Kernels receive the pairs as a flat array but count in pairs: n = 3 covers six values, with
    // re at the even indices and im at the odd ones.
    return reinterpret_cast<const T*> (p);
}
template <typename T>
T* Parts (Pair<T>* p)
{
    return reinterpret_cast<T*> (p);
}

template <typename U>
bool SameBits (const U& a, const U& b)
{
    // Unlike ==, this tells -0.0 from 0.0 and accepts a NaN only with the same sign and payload,
    // so a rule checked with it must predict the exact bits.
    return std::memcmp (&a, &b, sizeof (U)) == 0;
}

template <typename U>
std::string Show (const U& u)
{
    std::string s;
    const auto* p = reinterpret_cast<const unsigned char*> (&u);
    static const char* hex = "0123456789abcdef";
    // Starts at the highest address, so on little-endian x86 the most significant digit comes
    // first: 0.5f prints 3f000000. A Pair shows im before re, the 16-bit {3, 4} giving 00040003.
    // Testing before decrementing ends the unsigned loop at zero.
    for (size_t i = sizeof (U); i-- > 0;)
        s += hex[p[i] >> 4], s += hex[p[i] & 15];
    return s;
}

// The common shape of a kernel call once its levels and mode are bound. Calls to in-place kernels
// ignore src and work on dst.
template <typename U>
using Run = std::function<void (const U* src, U* dst, int len)>;

// The kernel against `rule` for every length 1 to 40 and every byte offset
// 0 to 31 of the destination (the source at another offset, or the same array
// for in-place kernels and once more for out-of-place ones): every element
// as the rule says, nothing outside the destination written, the source
// untouched. Elements are drawn from `pool` so that each position meets the
// special values at some length.
template <typename U>
void ExpectFollowsRule (const std::vector<U>& pool, const Run<U>& run, const std::function<U (U)>& rule, bool inPlace, const std::function<bool (const U&, const U&)>& same = SameBits<U>)
{
    const size_t unit = sizeof (U);
    // Forty floats are five 32-byte vectors and forty 16-bit integers two and a half, so the range
    // contains whole vectors and every remainder for the element sizes used here. Length 0 is
    // never passed.
    for (int len = 1; len <= 40; ++len)
        for (size_t off = 0; off < 32; ++off)
            for (bool aliased : { true, false })
            {
                // An in-place kernel has no source pointer, so only the aliased pass applies to
                // it. For out-of-place kernels that pass is also the one where input and output
                // share an alignment.
                if (inPlace && ! aliased)
                    continue;
                SCOPED_TRACE (::testing::Message() << "len " << len << " offset " << off << (aliased ? " in place" : ""));
                // Before the wrap at 32 the source offset differs from off by 4 * off + 3, an odd
                // number, so the two arrays never sit at the same offset. Multiplying by 5 still
                // visits all 32 offsets: off 0, 1 and 7 give 3, 8 and 6.
                GuardedBuffer<unsigned char> src (len * unit, 0, (off * 5 + 3) % 32), dst (len * unit, 0xEE, off);
                // Keeps the input apart from both buffers, because the aliased pass overwrites it
                // before the rule is applied.
                std::vector<U> in (len);
                for (int i = 0; i < len; ++i)
                {
                    // Step 7 shares no factor with the pool sizes used here (15, 16, 17, 27, 82
                    // and 96), so a run repeats no entry until the pool is exhausted, while len +
                    // off shifts the start. With 16 entries, len 3 and off 2 pick entries 5, 12
                    // and 3. A pool whose size is a multiple of 7 would lose this spread.
                    in[i] = pool[(static_cast<size_t> (i) * 7 + static_cast<size_t> (len) + off) % pool.size()];
                    std::memcpy ((aliased ? dst : src).data() + i * unit, &in[i], unit);
                }
                unsigned char* s = (aliased ? dst : src).data();
                // The cast pointers may be misaligned for U. They are only handed on; this
                // function moves elements with memcpy.
                run (reinterpret_cast<const U*> (s), reinterpret_cast<U*> (dst.data()), len);
                for (int i = 0; i < len; ++i)
                {
                    U got, x;
                    std::memcpy (&got, dst.data() + i * unit, unit);
                    // Meaningful only for separate arrays: the aliased pass never fills src, so x
                    // is compared under ! aliased alone.
                    std::memcpy (&x, src.data() + i * unit, unit);
                    // Computed from the saved input rather than from the buffer, which may already
                    // hold the output.
                    const U want = rule (in[i]);
                    // A failing ASSERT returns from this helper only, so the calling test carries
                    // on with its next check.
                    ASSERT_TRUE (same (got, want)) << "element " << i << " of " << Show (in[i]) << ": got " << Show (got) << " want " << Show (want);
                    if (! aliased)
                    {
                        ASSERT_TRUE (SameBits (x, in[i])) << "source element " << i << " changed";
                    }
                }
                ASSERT_TRUE (dst.GuardsIntact());
                ASSERT_TRUE (src.GuardsIntact());
            }
}

// In-place kernels through the out-of-place signature of the check.
template <typename U, typename... Params, typename... Args>
Run<U> InPlace (void (*f) (U*, int, Params...), Args... args)
{
    // Everything is bound by copy. For an argument such as &level the copy is the pointer, so the
    // variable must outlive the Run; the tests use each Run within the statement that creates it.
    // A null f is not caught here, so callers test optional kernels first.
    return [=] (const U*, U* d, int n)
    { f (d, n, args...); };
}

// Fits kernels that take source, destination and length first; those with a leading level are
// wrapped in lambdas by their tests. Params is deduced from the kernel's type and Args from the
// call, and both are empty for the absolute-value kernels, which take no level.
template <typename U, typename... Params, typename... Args>
Run<U> OutOfPlace (void (*f) (const U*, U*, int, Params...), Args... args)
{
    return [=] (const U* s, U* d, int n)
    { f (s, d, n, args...); };
}

// Special values around level 0.5 (and 0, and the extremes).
std::vector<float> FloatPool()
{
    // 0.50000006f is the next float above 0.5 and -0.49999997f the nearest one inside -0.5, so a
    // comparison that is off by one step is caught. 1e-40f is subnormal, and -3e38f is finite but
    // overflows when squared for a magnitude.
    return { -1.0f, 0.5f, 0.25f, 2.0f, -0.0f, 0.0f, kNanF, kInfF, -kInfF, 0.50000006f, -0.5f, -3e38f, 1e-40f, -0.49999997f, 7.0f, -0.25f };
}
std::vector<double> DoublePool()
{
    // Mirrors FloatPool entry by entry: 0.5000000000000001 and -0.49999999999999994 are the
    // neighbours of the levels in double, 1e-310 is subnormal and the square of -1e300 overflows.
    return { -1.0, 0.5, 0.25, 2.0, -0.0, 0.0, kNanD, kInfD, -kInfD, 0.5000000000000001, -0.5, -1e300, 1e-310, -0.49999999999999994, 7.0, -0.25 };
}
std::vector<int16_t> Int16Pool()
{
    // Holds 99, 100 and 101 with both signs, to straddle the level 100 used by the tests, plus
    // both ends of the range. -32768 matters most, since it has no positive counterpart in 16
    // bits.
    return { -32768, 32767, 0, 1, -1, 100, -100, 99, 101, -101, -99, 12345, -12345, 32766, -32767 };
}
std::vector<uint16_t> Uint16Pool()
{
    // Chosen around the bounds of the unsigned clamp: 65436 is 65536 - 100 and 65437 lies one
    // above it, 32767 to 32769 surround the level where both bounds meet, and 25536 is 65536 -
    // 40000.
    return { 0, 1, 65535, 65534, 100, 99, 101, 32767, 32768, 32769, 65436, 65437, 25536, 40000, 12345 };
}
std::vector<int32_t> Int32Pool()
{
    // Straddles 1000 and -1000 by one on each side, and holds both range ends with their inner
    // neighbours.
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return { lo, hi, 0, 1, -1, 1000, -1000, 999, 1001, -1001, -999, 123456789, -123456789, hi - 1, lo + 1 };
}
template <typename T>
std::vector<Pair<T>> ComplexPool (const std::vector<T>& parts)
{
    // Pairs each value with itself (j = 0) and with every third value after it, wrapping round.
    // Sixteen parts give 16 * 6 = 96 pairs, and fifteen give 15 * 5 = 75. Special values therefore
    // appear in re and in im.
    std::vector<Pair<T>> pool;
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = 0; j < parts.size(); j += 3)
            pool.push_back ({ parts[i], parts[(i + j) % parts.size()] });
    return pool;
}
std::vector<Pair<int16_t>> ComplexInt16Pool()
{
    // The pair (-32768, -32768) has the squared magnitude 2^30 + 2^30 = 2147483648, one more than
    // a signed 32-bit integer holds. The exact pairs, such as 9 + 16 = 25 for level 5, decide
    // whether a comparison is strict.
    std::vector<Pair<int16_t>> pool = ComplexPool (Int16Pool());
    // Magnitude exactly 5 and exactly 100, and the largest magnitude.
    for (Pair<int16_t> p : { Pair<int16_t> { 3, 4 }, { -4, 3 }, { 0, -5 }, { 60, 80 }, { -80, -60 }, { -32768, -32768 }, { 0, 0 } })
        pool.push_back (p);
    return pool;
}

// Ordered comparisons as the kernels make them (false with a NaN).
template <typename T>
T MinRule (T x, T level)
{
    // Returns level whenever the comparison fails, so also for a NaN on either side and for equal
    // zeros: x = 0.0 with level -0.0 gives -0.0. Swapping the operands would change those results,
    // as it does for the SSE minimum instruction.
    return x < level ? x : level;
}
template <typename T>
T MaxRule (T x, T level)
{
    // Has the same tie and NaN behaviour as MinRule: the second operand wins unless x is strictly
    // greater.
    return x > level ? x : level;
}

// Integer negation wrapping to the element width, as a vector lane does.
template <typename I>
I Wrap (int64_t v)
{
    // Callers negate in 64 bits first, where the most negative level still fits. For a 16-bit
    // level of -32768, v is 32768, its low 16 bits are 0x8000, and the result is -32768 again.
    return static_cast<I> (static_cast<std::make_unsigned_t<I>> (static_cast<uint64_t> (v)));
}

// ---- one-sided clamp ----

using ClampFloatFn = void (*) (const float*, const float*, float*, int, int);
using ClampFloatInPlaceFn = void (*) (const float*, float*, int, int);
using ClampDoubleFn = void (*) (const double*, const double*, double*, int, int);
using ClampDoubleInPlaceFn = void (*) (const double*, double*, int, int);
using ClampInt16Fn = void (*) (int16_t, const int16_t*, int16_t*, int, int);
using Int32LevelFn = void (*) (const int32_t*, int32_t*, int, int32_t);
using Int32LevelInPlaceFn = void (*) (int32_t*, int, int32_t);

struct ClampCopy
{
    const char* name;
    // The instruction set the row's kernels need, which is not always the one in name: the sse3
    // row asks for sse2.
    const char* feature;
    // The test checks floats alone before calling this kernel and floatsInPlace, so a row must set
    // both or leave both null.
    ClampFloatFn floats;
    ClampFloatInPlaceFn floatsInPlace;
    ClampDoubleFn doubles;
    ClampDoubleInPlaceFn doublesInPlace;
    // Takes the level first and by value, whereas the floating-point kernels take a pointer to it.
    ClampInt16Fn int16s;
    // The 32-bit kernels have no mode argument; the side is chosen by which function is called.
    Int32LevelFn raiseInt32s, lowerInt32s;
    Int32LevelInPlaceFn raiseInt32sInPlace, lowerInt32sInPlace;
};

// Filled by position. Kernels named Below go into the raise slots, since limiting from below lifts
// small values, and those named Above into the lower slots. Entries of one type can be swapped
// without a compile error.
const ClampCopy kClampCopies[] = {
    { "avx", "avx", nullptr, nullptr, VecClampDoubleKernel_Avx, VecClampDoubleInPlaceKernel_Avx, VecClampInt16Kernel_Avx, VecClampBelowInt32Kernel_Avx, VecClampAboveInt32Kernel_Avx, VecClampBelowInt32InPlaceKernel_Avx, VecClampAboveInt32InPlaceKernel_Avx },
    { "sse41", "sse4.1", VecClampKernel_Sse41, VecClampInPlaceKernel_Sse41, VecClampDoubleKernel_Sse41, VecClampDoubleInPlaceKernel_Sse41, VecClampInt16Kernel_Sse41, VecClampBelowInt32Kernel_Sse41, VecClampAboveInt32Kernel_Sse41, VecClampBelowInt32InPlaceKernel_Sse41, VecClampAboveInt32InPlaceKernel_Sse41 },
    { "sse3", "sse2", VecClampToLevelKernel_Sse3, VecClampToLevelInPlaceKernel_Sse3, VecClampToLevelDoubleKernel_Sse3, VecClampToLevelDoubleInPlaceKernel_Sse3, VecClampToLevelInt16Kernel_Sse3, VecRaiseToLevelInt32Kernel_Sse3, VecLowerToLevelInt32Kernel_Sse3, VecRaiseToLevelInt32InPlaceKernel_Sse3, VecLowerToLevelInt32InPlaceKernel_Sse3 },
};

class ClampVariants : public CopyTest<ClampCopy>
{
};

// Modes: float takes only 1 as the above side, the other types any nonzero
// mode. A NaN element gives the level; a NaN level gives NaN everywhere.
TEST_P (ClampVariants, ClampToTheLevelOnTheSideTheModeSelects)
{
    const ClampCopy& c = GetParam();
    // Modes 2 and -1 separate the two conventions: for floats they select the below side, for
    // doubles and 16-bit integers the above side.
    for (int mode : { 0, 1, 2, -1 })
    {
        SCOPED_TRACE (::testing::Message() << "mode " << mode);
        // With level -0.0 the sign of a zero result shows which operand the kernel returns on a
        // tie.
        for (float level : { 0.5f, -0.0f, kNanF })
        {
            const bool above = mode == 1;
            const auto rule = [=] (float x)
            { return above ? MinRule (x, level) : MaxRule (x, level); };
            if (c.floats != nullptr)
            {
                // The lambda passes the address of the loop's level, because this signature puts
                // the level pointer before the source.
                ExpectFollowsRule<float> (
                    FloatPool(), [&] (const float* s, float* d, int n)
                    { c.floats (&level, s, d, n, mode); },
                    rule,
                    false);
                ExpectFollowsRule<float> (
                    FloatPool(), [&] (const float*, float* d, int n)
                    { c.floatsInPlace (&level, d, n, mode); },
                    rule,
                    true);
            }
        }
        for (double level : { 0.5, -0.0, kNanD })
        {
            const bool above = mode != 0;
            const auto rule = [=] (double x)
            { return above ? MinRule (x, level) : MaxRule (x, level); };
            ExpectFollowsRule<double> (
                DoublePool(), [&] (const double* s, double* d, int n)
                { c.doubles (&level, s, d, n, mode); },
                rule,
                false);
            ExpectFollowsRule<double> (
                DoublePool(), [&] (const double*, double* d, int n)
                { c.doublesInPlace (&level, d, n, mode); },
                rule,
                true);
        }
        // The extreme levels make one side do nothing and the other flatten the array: with -32768
        // the above side turns each element into -32768, while the below side changes none. 32767
        // does the reverse.
        for (int16_t level : { int16_t (100), int16_t (-32768), int16_t (32767) })
        {
            const bool above = mode != 0;
            ExpectFollowsRule<int16_t> (
                Int16Pool(), [&] (const int16_t* s, int16_t* d, int n)
                { c.int16s (level, s, d, n, mode); },
                [=] (int16_t x)
                { return above ? MinRule (x, level) : MaxRule (x, level); },
                false);
        }
    }
    // Stands outside the mode loop, as these kernels have no mode and would only repeat the same
    // checks.
    for (int32_t level : { 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() })
    {
        const auto raise = [=] (int32_t x)
        { return MaxRule (x, level); };
        const auto lower = [=] (int32_t x)
        { return MinRule (x, level); };
        ExpectFollowsRule<int32_t> (Int32Pool(), OutOfPlace (c.raiseInt32s, level), raise, false);
        ExpectFollowsRule<int32_t> (Int32Pool(), InPlace (c.raiseInt32sInPlace, level), raise, true);
        ExpectFollowsRule<int32_t> (Int32Pool(), OutOfPlace (c.lowerInt32s, level), lower, false);
        ExpectFollowsRule<int32_t> (Int32Pool(), InPlace (c.lowerInt32sInPlace, level), lower, true);
    }
}

// The generator puts the row name into the test name, where a dot is not allowed; hence "sse41" in
// name beside "sse4.1" in feature.
INSTANTIATE_TEST_SUITE_P (Copies, ClampVariants, ::testing::ValuesIn (kClampCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---- replace below / above a level: doubles and 16-bit integers ----

using ReplaceDoubleFn = void (*) (const double*, double*, int, const double*, const double*);
using ReplaceDoubleInPlaceFn = void (*) (double*, int, const double*, const double*);
using ReplaceInt16Fn = void (*) (const int16_t*, int16_t*, int, int16_t, int16_t);

struct ReplaceCopy
{
    const char* name;
    const char* feature;
    // Both signatures take the level first and the replacement value second. The two have the same
    // type, so the compiler does not notice when they are exchanged.
    ReplaceDoubleFn belowDoubles, aboveDoubles;
    ReplaceDoubleInPlaceFn belowDoublesInPlace, aboveDoublesInPlace;
    ReplaceInt16Fn belowInt16s, aboveInt16s;
};

const ReplaceCopy kReplaceCopies[] = {
    { "avx", "avx", VecReplaceBelowDoubleKernel_Avx, VecReplaceAboveDoubleKernel_Avx, VecReplaceBelowDoubleInPlaceKernel_Avx, VecReplaceAboveDoubleInPlaceKernel_Avx, VecReplaceBelowInt16Kernel_Avx, VecReplaceAboveInt16Kernel_Avx },
    { "sse41", "sse4.1", VecReplaceBelowDoubleKernel_Sse41, VecReplaceAboveDoubleKernel_Sse41, VecReplaceBelowDoubleInPlaceKernel_Sse41, VecReplaceAboveDoubleInPlaceKernel_Sse41, VecReplaceBelowInt16Kernel_Sse41, VecReplaceAboveInt16Kernel_Sse41 },
    { "sse3", "sse2", VecReplaceBelowDoubleKernel_Sse3, VecReplaceAboveDoubleKernel_Sse3, VecReplaceBelowDoubleInPlaceKernel_Sse3, VecReplaceAboveDoubleInPlaceKernel_Sse3, VecReplaceBelowInt16Kernel_Sse3, VecReplaceAboveInt16Kernel_Sse3 },
};

class ReplaceVariants : public CopyTest<ReplaceCopy>
{
};

// Below: value unless level <= x (NaN elements and a NaN level give value;
// -0.0 against a level of +0.0 stays). Above: value only where level < x.
TEST_P (ReplaceVariants, ReplaceOnOneSideOfTheLevel)
{
    const ReplaceCopy& c = GetParam();
    // Level 0.0 meets the -0.0 in the pool: 0.0 <= -0.0 holds, so the element keeps its sign bit
    // instead of being replaced.
    for (double level : { 0.5, 0.0, kNanD })
    {
        // Absent from the pool and exact in binary, so a replaced element cannot be mistaken for
        // one that was left alone.
        const double value = -123.25;
        const auto below = [=] (double x)
        { return level <= x ? x : value; };
        // Not the mirror image of below where a NaN is involved: the failed comparison keeps x
        // here, so a NaN level replaces nothing on this side.
        const auto above = [=] (double x)
        { return level < x ? value : x; };
        ExpectFollowsRule<double> (DoublePool(), OutOfPlace (c.belowDoubles, &level, &value), below, false);
        ExpectFollowsRule<double> (DoublePool(), OutOfPlace (c.aboveDoubles, &level, &value), above, false);
        ExpectFollowsRule<double> (DoublePool(), InPlace (c.belowDoublesInPlace, &level, &value), below, true);
        ExpectFollowsRule<double> (DoublePool(), InPlace (c.aboveDoublesInPlace, &level, &value), above, true);
    }
    // At -32768 nothing lies below the level and at 32767 nothing lies above it, so these two also
    // check that a kernel can leave the whole array as it was.
    for (int16_t level : { int16_t (100), int16_t (-32768), int16_t (32767) })
    {
        const int16_t value = -7;
        ExpectFollowsRule<int16_t> (
            Int16Pool(), OutOfPlace (c.belowInt16s, level, value), [=] (int16_t x)
            { return x < level ? value : x; },
            false);
        ExpectFollowsRule<int16_t> (
            Int16Pool(), OutOfPlace (c.aboveInt16s, level, value), [=] (int16_t x)
            { return x > level ? value : x; },
            false);
    }
}

INSTANTIATE_TEST_SUITE_P (Copies, ReplaceVariants, ::testing::ValuesIn (kReplaceCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---- complex pairs replaced by their magnitude ----

using ReplaceComplexFn = void (*) (const float*, float*, int, const float*, const float*);
using ReplaceComplexInt16Fn = void (*) (const int16_t*, int16_t*, int, int16_t, const int16_t*);

struct ReplaceMagnitudeCopy
{
    const char* name;
    const char* feature;
    // These kernels work on interleaved parts with a length in pairs. Level is a single number,
    // while the replacement is a pointer to two consecutive values, re then im.
    ReplaceComplexFn below, above;
    ReplaceDoubleFn belowDoubles, aboveDoubles;
    ReplaceDoubleInPlaceFn belowDoublesInPlace, aboveDoublesInPlace;
    // Mixes both conventions: the level comes by value, the replacement pair still by pointer.
    ReplaceComplexInt16Fn belowInt16s, aboveInt16s;
};

const ReplaceMagnitudeCopy kReplaceMagnitudeCopies[] = {
    { "avx", "avx", VecReplaceBelowMagnitudeKernel_Avx, VecReplaceAboveMagnitudeKernel_Avx, VecReplaceBelowMagnitudeDoubleKernel_Avx, VecReplaceAboveMagnitudeDoubleKernel_Avx, VecReplaceBelowMagnitudeDoubleInPlaceKernel_Avx, VecReplaceAboveMagnitudeDoubleInPlaceKernel_Avx, VecReplaceBelowMagnitudeInt16Kernel_Avx, VecReplaceAboveMagnitudeInt16Kernel_Avx },
    { "sse41", "sse4.1", VecReplaceBelowMagnitudeKernel_Sse41, VecReplaceAboveMagnitudeKernel_Sse41, VecReplaceBelowMagnitudeDoubleKernel_Sse41, VecReplaceAboveMagnitudeDoubleKernel_Sse41, VecReplaceBelowMagnitudeDoubleInPlaceKernel_Sse41, VecReplaceAboveMagnitudeDoubleInPlaceKernel_Sse41, VecReplaceBelowMagnitudeInt16Kernel_Sse41, VecReplaceAboveMagnitudeInt16Kernel_Sse41 },
    { "sse3", "sse2", VecReplaceBelowComplexKernel_Sse3, VecReplaceAboveComplexKernel_Sse3, VecReplaceBelowComplexDoubleKernel_Sse3, VecReplaceAboveComplexDoubleKernel_Sse3, VecReplaceBelowComplexDoubleInPlaceKernel_Sse3, VecReplaceAboveComplexDoubleInPlaceKernel_Sse3, VecReplaceBelowComplexInt16Kernel_Sse3, VecReplaceAboveComplexInt16Kernel_Sse3 },
};

class ReplaceMagnitudeVariants : public CopyTest<ReplaceMagnitudeCopy>
{
};

// The squared magnitude against the squared level in the element type: a
// pair on the level stays, a NaN pair is replaced below and kept above; the
// 16-bit pair (-32768, -32768) is the largest magnitude.
TEST_P (ReplaceMagnitudeVariants, ReplacePairsOnOneSideOfTheLevel)
{
    const ReplaceMagnitudeCopy& c = GetParam();
    using CF = Pair<float>;
    using CD = Pair<double>;
    using CI = Pair<int16_t>;
    // Squaring keeps the NaN, so for that level every pair is replaced on the below side and none
    // on the above side.
    for (float level : { 0.5f, 2.0f, kNanF })
    {
        // Passed on as &value.re; the im part is expected right behind it, which the layout of
        // Pair provides.
        const CF value { -3.5f, 0.125f };
        const float l2 = level * level;
        // Works in float on purpose, so that overflow matches the kernel: a part of -3e38 squares
        // to infinity and counts as above. For level 0.5 the pool pair (0.5, -0.0) gives 0.25 <=
        // 0.25 and stays.
        const auto below = [=] (CF z)
        { return l2 <= z.re * z.re + z.im * z.im ? z : value; };
        const auto above = [=] (CF z)
        { return l2 < z.re * z.re + z.im * z.im ? value : z; };
        ExpectFollowsRule<CF> (
            ComplexPool (FloatPool()), [&] (const CF* s, CF* d, int n)
            { c.below (Parts (s), Parts (d), n, &level, &value.re); },
            below,
            false);
        ExpectFollowsRule<CF> (
            ComplexPool (FloatPool()), [&] (const CF* s, CF* d, int n)
            { c.above (Parts (s), Parts (d), n, &level, &value.re); },
            above,
            false);
    }
    for (double level : { 0.5, 2.0, kNanD })
    {
        const CD value { -3.5, 0.125 };
        // Squared in double like the pairs, so here it is the parts of -1e300 that become infinite
        // and those of 1e-310 that become 0.
        const double l2 = level * level;
        const auto below = [=] (CD z)
        { return l2 <= z.re * z.re + z.im * z.im ? z : value; };
        const auto above = [=] (CD z)
        { return l2 < z.re * z.re + z.im * z.im ? value : z; };
        ExpectFollowsRule<CD> (
            ComplexPool (DoublePool()), [&] (const CD* s, CD* d, int n)
            { c.belowDoubles (Parts (s), Parts (d), n, &level, &value.re); },
            below,
            false);
        ExpectFollowsRule<CD> (
            ComplexPool (DoublePool()), [&] (const CD* s, CD* d, int n)
            { c.aboveDoubles (Parts (s), Parts (d), n, &level, &value.re); },
            above,
            false);
        ExpectFollowsRule<CD> (
            ComplexPool (DoublePool()), [&] (const CD*, CD* d, int n)
            { c.belowDoublesInPlace (Parts (d), n, &level, &value.re); },
            below,
            true);
        ExpectFollowsRule<CD> (
            ComplexPool (DoublePool()), [&] (const CD*, CD* d, int n)
            { c.aboveDoublesInPlace (Parts (d), n, &level, &value.re); },
            above,
            true);
    }
    // Level 5 meets (3, 4) and level 100 meets (60, 80) exactly. The level enters only through its
    // square, so -32768 acts as a magnitude of 32768. Level 0 replaces nothing below, and above it
    // replaces everything except (0, 0).
    for (int16_t level : { int16_t (5), int16_t (100), int16_t (-32768), int16_t (0) })
    {
        const CI value { -7, 9 };
        const int64_t l2 = int64_t (level) * level;
        // Needs 64 bits, because the largest sum, 2^31, does not fit in int32_t.
        const auto m2 = [] (CI z)
        { return int64_t (z.re) * z.re + int64_t (z.im) * z.im; };
        ExpectFollowsRule<CI> (
            ComplexInt16Pool(), [&] (const CI* s, CI* d, int n)
            { c.belowInt16s (Parts (s), Parts (d), n, level, &value.re); },
            [=] (CI z)
            { return m2 (z) < l2 ? value : z; },
            false);
        ExpectFollowsRule<CI> (
            ComplexInt16Pool(), [&] (const CI* s, CI* d, int n)
            { c.aboveInt16s (Parts (s), Parts (d), n, level, &value.re); },
            [=] (CI z)
            { return m2 (z) > l2 ? value : z; },
            false);
    }
}

INSTANTIATE_TEST_SUITE_P (Copies, ReplaceMagnitudeVariants, ::testing::ValuesIn (kReplaceMagnitudeCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---- replace below and above at once ----

using OutsideFloatFn = void (*) (const float*, float*, int, const float*, const float*, const float*, const float*);
using OutsideFloatInPlaceFn = void (*) (float*, int, const float*, const float*, const float*, const float*);
using OutsideDoubleFn = void (*) (const double*, double*, int, const double*, const double*, const double*, const double*);
using OutsideDoubleInPlaceFn = void (*) (double*, int, const double*, const double*, const double*, const double*);
using OutsideInt16Fn = void (*) (const int16_t*, int16_t*, int, int16_t, int16_t, int16_t, int16_t);
using OutsideInt16InPlaceFn = void (*) (int16_t*, int, int16_t, int16_t, int16_t, int16_t);
using OutsideInt32Fn = void (*) (const int32_t*, int32_t*, int, int32_t, int32_t, int32_t, int32_t);
using OutsideInt32InPlaceFn = void (*) (int32_t*, int, int32_t, int32_t, int32_t, int32_t);

struct OutsideCopy
{
    const char* name;
    const char* feature;
    // The four trailing arguments are low level, low value, high level, high value. They share one
    // type, so their order is held only by convention here and at the calls.
    OutsideFloatFn floats;
    OutsideFloatInPlaceFn floatsInPlace;
    OutsideDoubleFn doubles;
    OutsideDoubleInPlaceFn doublesInPlace;
    OutsideInt16Fn int16s;
    OutsideInt16InPlaceFn int16sInPlace;
    OutsideInt32Fn int32s;
    OutsideInt32InPlaceFn int32sInPlace;
};

const OutsideCopy kOutsideCopies[] = {
    { "avx", "avx", VecReplaceOutsideKernel_Avx, VecReplaceOutsideInPlaceKernel_Avx, VecReplaceOutsideDoubleKernel_Avx, VecReplaceOutsideDoubleInPlaceKernel_Avx, VecReplaceOutsideInt16Kernel_Avx, VecReplaceOutsideInt16InPlaceKernel_Avx, VecReplaceOutsideInt32Kernel_Avx, VecReplaceOutsideInt32InPlaceKernel_Avx },
    { "sse41", "sse4.1", VecReplaceOutsideKernel_Sse41, VecReplaceOutsideInPlaceKernel_Sse41, VecReplaceOutsideDoubleKernel_Sse41, VecReplaceOutsideDoubleInPlaceKernel_Sse41, VecReplaceOutsideInt16Kernel_Sse41, VecReplaceOutsideInt16InPlaceKernel_Sse41, VecReplaceOutsideInt32Kernel_Sse41, VecReplaceOutsideInt32InPlaceKernel_Sse41 },
    { "sse3", "sse2", VecReplaceBelowAboveKernel_Sse3, VecReplaceBelowAboveInPlaceKernel_Sse3, VecReplaceBelowAboveDoubleKernel_Sse3, VecReplaceBelowAboveDoubleInPlaceKernel_Sse3, VecReplaceBelowAboveInt16Kernel_Sse3, VecReplaceBelowAboveInt16InPlaceKernel_Sse3, VecReplaceBelowAboveInt32Kernel_Sse3, VecReplaceBelowAboveInt32InPlaceKernel_Sse3 },
};

class OutsideVariants : public CopyTest<OutsideCopy>
{
};

// Below the low level (a NaN element included) the low value; above the high
// level the high value; the levels themselves stay.
TEST_P (OutsideVariants, ReplaceBelowTheLowAndAboveTheHighLevel)
{
    const OutsideCopy& c = GetParam();
    {
        const float lo = -0.5f, loValue = -9.0f, hi = 0.5f, hiValue = 9.0f;
        // Asks about the low level first, which sends a NaN to loValue. With these levels -0.5 and
        // 0.5 stay, -1 becomes -9 and 0.50000006 becomes 9.
        const auto rule = [=] (float x)
        { return lo <= x ? (hi < x ? hiValue : x) : loValue; };
        ExpectFollowsRule<float> (FloatPool(), OutOfPlace (c.floats, &lo, &loValue, &hi, &hiValue), rule, false);
        ExpectFollowsRule<float> (FloatPool(), InPlace (c.floatsInPlace, &lo, &loValue, &hi, &hiValue), rule, true);
    }
    {
        const double lo = -0.5, loValue = -9.0, hi = 0.5, hiValue = 9.0;
        const auto rule = [=] (double x)
        { return lo <= x ? (hi < x ? hiValue : x) : loValue; };
        ExpectFollowsRule<double> (DoublePool(), OutOfPlace (c.doubles, &lo, &loValue, &hi, &hiValue), rule, false);
        ExpectFollowsRule<double> (DoublePool(), InPlace (c.doublesInPlace, &lo, &loValue, &hi, &hiValue), rule, true);
    }
    // With lo = 100 both levels coincide, so only 100 survives: 99 becomes -9 and 101 becomes 9.
    // That 9 is itself below lo, so both comparisons must look at the original element; testing
    // the low side on an already replaced value would turn it into -9. With lo = -32768 the low
    // side replaces nothing.
    for (int16_t lo : { int16_t (-100), int16_t (-32768), int16_t (100) })
    {
        const int16_t hi = 100;
        // The branches mix int and int16_t and so promote to int; the cast restores the element
        // type the check expects.
        const auto rule = [=] (int16_t x)
        { return static_cast<int16_t> (x < lo ? -9 : (x > hi ? 9 : x)); };
        ExpectFollowsRule<int16_t> (Int16Pool(), OutOfPlace (c.int16s, lo, int16_t (-9), hi, int16_t (9)), rule, false);
        ExpectFollowsRule<int16_t> (Int16Pool(), InPlace (c.int16sInPlace, lo, int16_t (-9), hi, int16_t (9)), rule, true);
    }
    // Repeats the 16-bit pattern at this width: an ordinary low level, one that nothing can lie
    // below, and one equal to hi.
    for (int32_t lo : { -1000, std::numeric_limits<int32_t>::min(), 1000 })
    {
        const int32_t hi = 1000;
        const auto rule = [=] (int32_t x)
        { return x < lo ? -9 : (x > hi ? 9 : x); };
        ExpectFollowsRule<int32_t> (Int32Pool(), OutOfPlace (c.int32s, lo, -9, hi, 9), rule, false);
        ExpectFollowsRule<int32_t> (Int32Pool(), InPlace (c.int32sInPlace, lo, -9, hi, 9), rule, true);
    }
}

INSTANTIATE_TEST_SUITE_P (Copies, OutsideVariants, ::testing::ValuesIn (kOutsideCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---- magnitudes raised to a floor, sign kept ----

using LevelFloatFn = void (*) (const float*, float*, int, const float*);
using LevelDoubleFn = void (*) (const double*, double*, int, const double*);
using LevelInt16Fn = void (*) (const int16_t*, int16_t*, int, int16_t);

struct MagnitudeFloorCopy
{
    const char* name;
    const char* feature;
    LevelFloatFn floats;
    LevelDoubleFn doubles;
    LevelInt16Fn int16s; // the SSE3 copy only
    Int32LevelFn int32s;
};

const MagnitudeFloorCopy kMagnitudeFloorCopies[] = {
    { "avx", "avx", VecMagnitudeFloorKernel_Avx, VecMagnitudeFloorDoubleKernel_Avx, nullptr, VecMagnitudeFloorInt32Kernel_Avx },
    { "sse41", "sse4.1", VecMagnitudeFloorKernel_Sse41, VecMagnitudeFloorDoubleKernel_Sse41, nullptr, VecMagnitudeFloorInt32Kernel_Sse41 },
    { "sse3", "sse2", VecRaiseMagnitudeKernel_Sse3, VecRaiseMagnitudeDoubleKernel_Sse3, VecRaiseMagnitudeInt16Kernel_Sse3, VecRaiseMagnitudeInt32Kernel_Sse3 },
};

class MagnitudeFloorVariants : public CopyTest<MagnitudeFloorCopy>
{
};

// -level < x < level becomes the level with the sign of x: -0.0 gives -level,
// an integer 0 gives +level; NaN stays; the most negative integer level
// raises nothing.
TEST_P (MagnitudeFloorVariants, RaiseSmallMagnitudesKeepingTheSign)
{
    const MagnitudeFloorCopy& c = GetParam();
    // For level 0.5, -0.25 becomes -0.5 while 0.50000006 stays. Level 0.0 changes nothing because
    // no magnitude is less than zero, so -0.0 keeps its sign; a NaN level fails the comparison and
    // also leaves the array alone.
    for (float level : { 0.5f, 0.0f, kNanF })
        ExpectFollowsRule<float> (
            FloatPool(), OutOfPlace (c.floats, &level), [=] (float x)
            { return std::fabs (x) < level ? std::copysign (level, x) : x; },
            false);
    for (double level : { 0.5, 0.0, kNanD })
        ExpectFollowsRule<double> (
            DoublePool(), OutOfPlace (c.doubles, &level), [=] (double x)
            { return std::fabs (x) < level ? std::copysign (level, x) : x; },
            false);
    // For level 100, -99 becomes -100, 0 becomes 100, and -100 itself stays. The negation is done
    // in int32_t: for -32768 the lower bound is then 32768, above any element, so the interval is
    // empty. Level 32767 raises all but -32767, 32767 and -32768, and these stay as they are.
    if (c.int16s != nullptr)
        for (int16_t level : { int16_t (100), int16_t (-32768), int16_t (32767) })
            ExpectFollowsRule<int16_t> (
                Int16Pool(), OutOfPlace (c.int16s, level), [=] (int16_t x)
                { return -int32_t (level) < x && x < level ? static_cast<int16_t> (x < 0 ? -level : level) : x; },
                false);
    // The bound is negated in 64 bits, since the minimum has no 32-bit negative. For that level
    // the interval is empty and the Wrap branch is not taken; for the maximum, Wrap yields
    // -2147483647 unchanged.
    for (int32_t level : { 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() })
        ExpectFollowsRule<int32_t> (
            Int32Pool(), OutOfPlace (c.int32s, level), [=] (int32_t x)
            { return -int64_t (level) < x && x < level ? (x < 0 ? Wrap<int32_t> (-int64_t (level)) : level) : x; },
            false);
}

INSTANTIATE_TEST_SUITE_P (Copies, MagnitudeFloorVariants, ::testing::ValuesIn (kMagnitudeFloorCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---- clamp to [-level, level] ----

struct ClampSymmetricCopy
{
    const char* name;
    const char* feature;
    LevelFloatFn floats; // not in the AVX copy
    LevelDoubleFn doubles; // not in the AVX copy
    LevelInt16Fn int16s;
    Int32LevelFn int32s;
};

const ClampSymmetricCopy kClampSymmetricCopies[] = {
    { "avx", "avx", nullptr, nullptr, VecClampSymmetricInt16Kernel_Avx, VecClampSymmetricInt32Kernel_Avx },
    { "sse41", "sse4.1", VecClampSymmetricKernel_Sse41, VecClampSymmetricDoubleKernel_Sse41, VecClampSymmetricInt16Kernel_Sse41, VecClampSymmetricInt32Kernel_Sse41 },
    { "sse3", "sse2", VecClampSymmetricKernel_Sse3, VecClampSymmetricDoubleKernel_Sse3, VecClampSymmetricInt16Kernel_Sse3, VecClampSymmetricInt32Kernel_Sse3 },
};

class ClampSymmetricVariants : public CopyTest<ClampSymmetricCopy>
{
};

// A NaN element gives -level; for the most negative integer level, -level
// wraps to the level itself.
TEST_P (ClampSymmetricVariants, ClampToPlusMinusTheLevel)
{
    const ClampSymmetricCopy& c = GetParam();
    // An infinite level leaves each element alone except the NaN, which becomes minus infinity. At
    // level 0 each result is +0.0, even for -0.0 and the NaN, because the closing MinRule returns
    // level when the two zeros compare equal.
    if (c.floats != nullptr)
        for (float level : { 0.5f, 0.0f, kInfF })
            ExpectFollowsRule<float> (
                FloatPool(), OutOfPlace (c.floats, &level), [=] (float x)
                { return MinRule (MaxRule (x, -level), level); },
                false);
    if (c.doubles != nullptr)
        for (double level : { 0.5, 0.0, kInfD })
            ExpectFollowsRule<double> (
                DoublePool(), OutOfPlace (c.doubles, &level), [=] (double x)
                { return MinRule (MaxRule (x, -level), level); },
                false);
    // Level 32767 changes only -32768, to -32767. For level -32768 both bounds are -32768, so the
    // final minimum turns each element into -32768.
    for (int16_t level : { int16_t (100), int16_t (0), int16_t (32767), int16_t (-32768) })
        ExpectFollowsRule<int16_t> (
            Int16Pool(), OutOfPlace (c.int16s, level), [=] (int16_t x)
            { return MinRule (MaxRule (x, Wrap<int16_t> (-int64_t (level))), level); },
            false);
    // Uses the same four kinds of level as the 16-bit check, so the wrapped bound is tested at
    // this width too.
    for (int32_t level : { 1000, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() })
        ExpectFollowsRule<int32_t> (
            Int32Pool(), OutOfPlace (c.int32s, level), [=] (int32_t x)
            { return MinRule (MaxRule (x, Wrap<int32_t> (-int64_t (level))), level); },
            false);
}

INSTANTIATE_TEST_SUITE_P (Copies, ClampSymmetricVariants, ::testing::ValuesIn (kClampSymmetricCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---- unsigned 16-bit clamp to [level, 65536 - level] ----

struct ClampUnsigned16Copy
{
    const char* name;
    const char* feature;
    void (*clamp) (const uint16_t*, uint16_t*, int, uint16_t);
};

// The table holds an AVX and an SSE4.1 row only, so this suite has two instances.
const ClampUnsigned16Copy kClampUnsigned16Copies[] = {
    { "avx", "avx", VecClampUnsigned16Kernel_Avx },
    { "sse41", "sse4.1", VecClampUnsigned16Kernel_Sse41 },
};

class ClampUnsigned16Variants : public CopyTest<ClampUnsigned16Copy>
{
};

// The upper bound saturates to 65535 for level 0; above level 32768 the
// bounds cross and every element becomes 65536 - level.
TEST_P (ClampUnsigned16Variants, ClampToTheLevelAndItsMirror)
{
    for (uint16_t level : { uint16_t (0), uint16_t (1), uint16_t (100), uint16_t (32768), uint16_t (40000) })
    {
        // Level 100 gives the range 100 to 65436, so 99 becomes 100 and 65437 becomes 65436. Level
        // 0 needs its own case because 65536 does not fit in 16 bits. At 32768 both bounds are
        // 32768, and at 40000 the upper one is 25536.
        const int64_t high = level == 0 ? 65535 : 65536 - int64_t (level);
        // Raising to the level must come before limiting to high. With crossed bounds the last
        // step wins: for level 40000 the result is 25536, while the opposite order would give
        // 40000.
        ExpectFollowsRule<uint16_t> (
            Uint16Pool(), OutOfPlace (GetParam().clamp, level), [=] (uint16_t x)
            { return static_cast<uint16_t> (std::min<int64_t> (std::max<int64_t> (x, level), high)); },
            false);
    }
}

INSTANTIATE_TEST_SUITE_P (Copies, ClampUnsigned16Variants, ::testing::ValuesIn (kClampUnsigned16Copies), [] (const auto& info)
                          { return std::string (info.param.name); });

// ---- complex magnitude clamped to a level, phase kept ----

struct ClampMagnitudeCopy
{
    const char* name;
    const char* feature;
    // Reuses the signatures of the plain clamp, but the pointers are to interleaved parts and the
    // length counts pairs.
    ClampFloatFn floats;
    ClampFloatInPlaceFn floatsInPlace;
    ClampDoubleFn doubles;
    ClampInt16Fn int16s;
};

const ClampMagnitudeCopy kClampMagnitudeCopies[] = {
    { "avx", "avx", VecClampMagnitudeKernel_Avx, VecClampMagnitudeInPlaceKernel_Avx, VecClampMagnitudeDoubleKernel_Avx, VecClampMagnitudeInt16Kernel_Avx },
    { "sse41", "sse4.1", VecClampMagnitudeKernel_Sse41, VecClampMagnitudeInPlaceKernel_Sse41, VecClampMagnitudeDoubleKernel_Sse41, VecClampMagnitudeInt16Kernel_Sse41 },
    { "sse3", "sse2", VecClampComplexMagnitudeKernel_Sse3, VecClampComplexMagnitudeInPlaceKernel_Sse3, VecClampComplexMagnitudeDoubleKernel_Sse3, VecClampComplexMagnitudeInt16Kernel_Sse3 },
};

class ClampMagnitudeVariants : public CopyTest<ClampMagnitudeCopy>
{
};

// Finite complex pairs of mixed magnitudes, zeros and a NaN pair.
template <typename T>
std::vector<Pair<T>> MagnitudePool()
{
    std::vector<Pair<T>> pool;
    for (int i = 0; i < 23; ++i)
    {
        // Scales run from 2^-4 to 2^4 and the parts from -1 to 1 times the scale, so both test
        // levels have pairs on either side. The first pair is (-0.0625, -0.0625).
        const T scale = static_cast<T> (std::ldexp (1.0, i % 9 - 4));
        pool.push_back ({ static_cast<T> ((i * 37 % 17) - 8) * scale / 8, static_cast<T> ((i * 11 % 13) - 6) * scale / 6 });
    }
    pool.push_back ({ 0, 0 });
    pool.push_back ({ static_cast<T> (-0.0), 0 });
    pool.push_back ({ 3, 4 });
    pool.push_back ({ std::numeric_limits<T>::quiet_NaN(), 1 });
    return pool;
}

// The rule in double: pairs beyond the level (above side: |z| > level; below
// side: |z| < level) scaled by sqrt(level^2 / |z|^2); a zero pair on the
// below side becomes (level, 0).
template <typename T>
Pair<T> ClampMagnitudeRule (Pair<T> z, T level, bool above)
{
    const T m = z.re * z.re + z.im * z.im;
    const T l2 = level * level;
    // Written as negated comparisons so that a NaN magnitude counts as not beyond the level and
    // the pair comes back untouched on both sides.
    if (above ? ! (l2 < m) : ! (m < l2))
        return z;
    // Reached only on the below side, since a zero magnitude never exceeds the squared level.
    // Without this case l2 / m would be infinite, and 0 times infinity a NaN.
    if (m == 0)
        return { level, 0 };
    // Pair (3, 4) with level 2 has m = 25 and l2 = 4, so f = 0.4 and the result is (1.2, 1.6). The
    // plain squares suit the moderate values of MagnitudePool; extreme scales are checked against
    // fixed results in a separate test.
    const T f = static_cast<T> (std::sqrt (l2 / m));
    return { z.re * f, z.im * f };
}

// The float kernel's factor comes from the reciprocal-square-root estimate
// (about 12 bits) refined by one Newton step: within 2^-20 of the exact
// magnitude, relative to the level.
bool CloseFloatPair (const Pair<float>& got, const Pair<float>& want)
{
    // Settles the pairs that must come through unchanged, the NaN pair among them, which the
    // tolerance below would reject because a comparison with a NaN is false.
    if (SameBits (got, want))
        return true;
    // The allowance is absolute near zero and grows with the expected part: about 9.5e-7 at 0 and
    // 2.9e-6 at 2.
    const auto near = [] (float a, float b)
    { return std::fabs (double (a) - double (b)) <= std::ldexp (1.0, -20) * (1.0 + std::fabs (double (b))); };
    return near (got.re, want.re) && near (got.im, want.im);
}

TEST_P (ClampMagnitudeVariants, ScaleMagnitudesBeyondTheLevelKeepingThePhase)
{
    const ClampMagnitudeCopy& c = GetParam();
    using CF = Pair<float>;
    using CD = Pair<double>;
    using CI = Pair<int16_t>;
    // Mode 2 tells the conventions apart: the float kernels treat it as the below side, the double
    // and 16-bit ones as the above side.
    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (::testing::Message() << "mode " << mode);
        for (float level : { 0.75f, 2.0f })
        {
            const auto rule = [=] (CF z)
            { return ClampMagnitudeRule (z, level, mode == 1); };
            ExpectFollowsRule<CF> (
                MagnitudePool<float>(), [&] (const CF* s, CF* d, int n)
                { c.floats (&level, Parts (s), Parts (d), n, mode); },
                rule,
                false,
                CloseFloatPair);
            ExpectFollowsRule<CF> (
                MagnitudePool<float>(), [&] (const CF*, CF* d, int n)
                { c.floatsInPlace (&level, Parts (d), n, mode); },
                rule,
                true,
                CloseFloatPair);
        }
        // No tolerance is passed, so doubles are compared bit for bit. The kernel therefore has to
        // reach its factor with the same rounding as sqrt(l2 / m) followed by one multiplication
        // per part.
        for (double level : { 0.75, 2.0 })
            ExpectFollowsRule<CD> (
                MagnitudePool<double>(), [&] (const CD* s, CD* d, int n)
                { c.doubles (&level, Parts (s), Parts (d), n, mode); },
                [=] (CD z)
                { return ClampMagnitudeRule (z, level, mode != 0); },
                false);
        for (int16_t level : { int16_t (5), int16_t (1000), int16_t (32767) })
        {
            const bool above = mode != 0;
            const auto rule = [=] (CI z)
            {
                // Squares and sum of 16-bit parts are at most 2^31 and so exact in double; a pair
                // exactly on the level is recognised as such and stays.
                const double m = double (z.re) * z.re + double (z.im) * z.im, l2 = double (level) * level;
                if (above ? ! (l2 < m) : ! (m < l2))
                    return z;
                if (m == 0)
                    return CI { level, 0 };
                // The bias sets the direction of rounding before the truncation. Above the level
                // it is tiny, so parts round down: (100, 100) with level 5 scales to 3.54 and
                // gives (3, 3). Below the level it is almost one, so parts round up: (1, 1) with
                // level 1000 scales to 707.1 and gives (708, 708). Products that miss a whole
                // number by a hair still reach it.
                const double f = std::sqrt (l2 / m), bias = above ? 1.25e-11 : 0.9999999999582077;
                const auto part = [=] (int16_t p)
                {
                    // Works on the magnitude and restores the sign afterwards, so negative and
                    // positive parts round alike. Taking fabs in double also handles -32768, which
                    // has no positive 16-bit counterpart.
                    const double t = std::trunc (std::fabs (double (p)) * f + bias);
                    // Keeps the cast in range should rounding carry a part past 32767, the largest
                    // level tested.
                    const auto s = static_cast<int16_t> (std::min (t, 32767.0));
                    return static_cast<int16_t> (p < 0 ? -s : s);
                };
                return CI { part (z.re), part (z.im) };
            };
            ExpectFollowsRule<CI> (
                ComplexInt16Pool(), [&] (const CI* s, CI* d, int n)
                { c.int16s (level, Parts (s), Parts (d), n, mode); },
                rule,
                false);
        }
    }
}

// A clamped pair lands on the level in the direction it had, also where its
// squared magnitude overflows or falls below the normal range (the plain
// factor would give 0, NaN or infinity there).
TEST_P (ClampMagnitudeVariants, ClampedPairsLandOnTheLevelAtAnyScale)
{
    const ClampMagnitudeCopy& c = GetParam();
    // One input pair, the mode, and the pair expected for a level of 3. Both tables use it, with
    // the float one narrowing the input at the call.
    struct Case
    {
        double re, im;
        int mode;
        double wantRe, wantIm;
    };
    // Each part of a pair with magnitude 3 lying on a diagonal, about 2.1213; expected where the
    // input parts are equal in size.
    const double h = 3.0 / std::sqrt (2.0);
    // (30, -40) has magnitude 50, so the factor 3 / 50 = 0.06 gives (1.8, -2.4). Squaring 3e20
    // gives 9e40, beyond the float range; 1e-30 squares to 0 and 1e-22 to a subnormal. A kernel
    // must rescale such pairs rather than take the tiny ones for a true zero, which has no
    // direction and becomes (3, 0).
    const Case floatCases[] = {
        { 30, -40, 1, 1.8, -2.4 },
        { 0.3, 0.4, 1, 0.3, 0.4 },
        { 30, -40, 0, 30, -40 },
        { 0.3, 0.4, 0, 1.8, 2.4 },
        { 3e20, 4e20, 1, 1.8, 2.4 },
        { -3e30, 0, 1, -3, 0 },
        { 1e-30, -1e-30, 0, h, -h },
        { 1e-22, 0, 0, 3, 0 },
        { 0, 0, 0, 3, 0 },
        { -0.0, 0, 1, -0.0, 0 },
    };
    for (const Case& k : floatCases)
    {
        SCOPED_TRACE (::testing::Message() << "float (" << k.re << ", " << k.im << ") mode " << k.mode);
        const float level = 3.0f, in[2] = { float (k.re), float (k.im) };
        float out[2];
        c.floats (&level, in, out, 1, k.mode);
        // The tolerance is close to what CloseFloatPair allows at 3, 2^-20 * 4 or about 3.8e-6.
        // EXPECT_NEAR does not tell -0.0 from 0.0, so the last case checks the value but not the
        // sign.
        EXPECT_NEAR (out[0], k.wantRe, 4e-6);
        EXPECT_NEAR (out[1], k.wantIm, 4e-6);
    }
    // The same idea at the limits of double: 3e200 squares past the range and 1e-200 squares to 0.
    // The result must land within 1e-14, since this kernel is held to full precision.
    const Case doubleCases[] = {
        { 30, -40, 1, 1.8, -2.4 },
        { 3e200, 4e200, 1, 1.8, 2.4 },
        { 1e-200, -1e-200, 0, h, -h },
        { 0, 0, 0, 3, 0 },
        { 0.3, 0.4, 0, 1.8, 2.4 },
    };
    for (const Case& k : doubleCases)
    {
        SCOPED_TRACE (::testing::Message() << "double (" << k.re << ", " << k.im << ") mode " << k.mode);
        const double level = 3.0, in[2] = { k.re, k.im };
        double out[2];
        c.doubles (&level, in, out, 1, k.mode);
        EXPECT_NEAR (out[0], k.wantRe, 1e-14);
        EXPECT_NEAR (out[1], k.wantIm, 1e-14);
    }
}

INSTANTIATE_TEST_SUITE_P (Copies, ClampMagnitudeVariants, ::testing::ValuesIn (kClampMagnitudeCopies), [] (const auto& info)
                          { return std::string (info.param.name); });

// The complex-float clamp is the one kernel that rests on an estimate; the
// copies still run the same code, so on one processor they agree bit for bit.
TEST (ClampMagnitudeCopies, FloatCopiesAgreeBitForBit)
{
    std::vector<Pair<float>> pool = MagnitudePool<float>();
    const int n = static_cast<int> (pool.size());
    for (int mode : { 0, 1 })
    {
        const float level = 0.75f;
        std::vector<Pair<float>> want (pool.size());
        // The expected values are computed on the spot, because the bits of a
        // reciprocal-square-root estimate can differ between processor models and no stored table
        // would fit them all.
        VecClampComplexMagnitudeKernel_Sse3 (&level, Parts (pool.data()), Parts (want.data()), n, mode);
        for (const ClampMagnitudeCopy& c : kClampMagnitudeCopies)
        {
            // This is a plain TEST that loops over the rows itself, so it has to ask for each
            // row's instruction set before calling its kernel.
            if (! CpuRuns (c.feature))
                continue;
            std::vector<Pair<float>> got (pool.size());
            c.floats (&level, Parts (pool.data()), Parts (got.data()), n, mode);
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE (SameBits (got[i], want[i])) << c.name << " mode " << mode << " pair " << i;
        }
    }
}

// ---- absolute value of doubles and integers ----

struct AbsCopy
{
    const char* name;
    const char* feature;
    // The three kernels take no level or mode, only source, destination and length.
    void (*doubles) (const double*, double*, int);
    void (*int16s) (const int16_t*, int16_t*, int);
    void (*int32s) (const int32_t*, int32_t*, int);
};

// Here the sse3 row asks for sse3 itself, unlike the rows of that name in the other tables. There
// is no AVX row.
const AbsCopy kAbsCopies[] = {
    { "sse41", "sse4.1", VecAbsDoubleKernel_Sse41, VecAbsInt16Kernel_Sse41, VecAbsInt32Kernel_Sse41 },
    { "sse3", "sse3", VecAbsDoubleKernel_Sse3, VecAbsInt16Kernel_Sse3, VecAbsInt32Kernel_Sse3 },
};

class AbsVariants : public CopyTest<AbsCopy>
{
};

// Doubles lose the sign bit only (NaN payloads stay); integers saturate, the
// most negative value giving the most positive one.
TEST_P (AbsVariants, AbsoluteValueOfOtherTypes)
{
    const AbsCopy& c = GetParam();
    std::vector<double> doubles = DoublePool();
    // Adds a NaN with the sign bit set, so the pool has one of each sign and clearing the bit on a
    // NaN is really exercised.
    doubles.push_back (-std::numeric_limits<double>::quiet_NaN());
    ExpectFollowsRule<double> (
        doubles, OutOfPlace (c.doubles), [] (double x)
        {
                                   // The rule edits the bits instead of calling a maths function,
                                   // since the result is compared bit for bit: clearing bit 63
                                   // turns -1.0 (0xBFF0000000000000) into 0x3FF0000000000000 and
                                   // leaves a NaN's payload alone.
                                   uint64_t b;
                                   std::memcpy (&b, &x, 8);
                                   b &= ~(uint64_t (1) << 63);
                                   std::memcpy (&x, &b, 8);
                                   return x; },
        false);
    // Widened before abs, so -32768 becomes 32768 and is then capped at 32767; -32767 gives 32767
    // without the cap.
    ExpectFollowsRule<int16_t> (
        Int16Pool(), OutOfPlace (c.int16s), [] (int16_t x)
        { return static_cast<int16_t> (std::min (std::abs (int32_t (x)), 32767)); },
        false);
    // Uses 64 bits for the same reason: the absolute value of -2147483648 is 2147483648, which the
    // cap brings down to 2147483647.
    ExpectFollowsRule<int32_t> (
        Int32Pool(), OutOfPlace (c.int32s), [] (int32_t x)
        { return static_cast<int32_t> (std::min<int64_t> (std::llabs (int64_t (x)), 2147483647)); },
        false);
}

INSTANTIATE_TEST_SUITE_P (Copies, AbsVariants, ::testing::ValuesIn (kAbsCopies), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace

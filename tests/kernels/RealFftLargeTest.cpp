// Large-order complex FFT path of the kernel library, every copy the processor
// runs: tile passes, bit-reversal tables and permutations, block transforms,
// byte copies, plan table sizes and the whole transform against a
// double-precision DFT.
#include "RealFftLarge.h"
#include "RealFft.h"

#include "GuardedBuffer.h"
#include "KernelCopyTest.h"
#include "ReferenceDft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using cd = std::complex<double>;
const double kTwoPi = 6.283185307179586476925286766559;

// Reverses the low bits of v and drops the higher ones: Rev (1, 3) is 4, Rev (3, 3) is 6. With
// zero bits the result is 0. Applying it twice gives v back when v fits in bits, so the tests use
// it both for where a value goes and for where it comes from.
int Rev (int64_t v, int bits)
{
    int64_t r = 0;
    for (int i = 0; i < bits; ++i)
        r = (r << 1) | ((v >> i) & 1);
    return int (r);
}

// Each copy's pass schedule of the block transform (radix at position off of
// a 2^m-point transform), as its radix twiddle table is laid out.
int AvxRadix (int m, int off)
{
    // r counts the index bits still to transform. Exactly three left are finished by one radix-8
    // pass, so a 2^5-point transform has a single pass at position 2.
    const int r = m - off;
    if (r == 3)
        return 8;
    // Traced schedules: m = 10 runs radix 4, 8, 8 from positions 2, 4, 7; m = 11 runs 4, 8, 4, 4;
    // m = 12 stays with radix 4 throughout. Above 11 an odd m takes its one radix-8 pass at
    // position 4, which leaves an even number of bits: m = 13 goes 2, 4, 7, 9, 11.
    if (r <= 4 || off <= 2 || m > 11)
        return (off == 4 && (m & 1) != 0) ? 8 : 4;
    return 8;
}
// Radix 4 runs until the bits left are a multiple of three, then radix 8 to the end. From position
// 2 that takes at most two radix-4 passes: m = 12 leaves 10, 8, then 6 bits, so the passes are 4,
// 4, 8, 8.
int Sse41Radix (int m, int off) { return (m - off) % 3 == 0 ? 8 : 4; }
int Sse3Radix (int m, int off)
{
    // A radix-8 pass past position 2 needs either exactly three bits left or at least five, so
    // that two or more remain for another pass; four bits left become two radix-4 passes.
    const int r = m - off;
    if (r == 3 || (r >= 5 && off >= 3))
        return 8;
    // The mask has bits 7, 10, 11, 13 and 14 set: those sizes open with radix 8 at position 2. For
    // m = 10 the positions are 2, 5 and 8 with radices 8, 8, 4, while m = 12 opens with radix 4
    // and goes 2, 4, 7, 10.
    return (off == 2 && ((0x6C80 >> m) & 1) != 0) ? 8 : 4;
}

// Radix twiddle table of a 2^m-point block transform: per pass, groups in
// blocks of `lanes` (4 in the AVX pass at position 2), for each power p the
// block's real parts then imaginary parts of exp(-2 pi i p g / c).
float* BuildRadixTable (int m, float* dst, int lanes, int (*radix) (int, int))
{
    // The table starts at position 2, so the first two index bits have no factors in it. A pass
    // writes R - 1 factors for each of its 2^off groups, which is R * 2^off - 2^off pairs; summed
    // over the passes this telescopes to 2^m - 4 pairs, whatever the schedule. The TwoStage test
    // relies on that count to find the last pass.
    for (int off = 2; off < m;)
    {
        const int R = radix (m, off);
        const int64_t groups = int64_t (1) << off;
        const double c = double (R * groups);
        // Position 2 has four groups, fewer than the eight lanes of AVX, so that pass is written
        // in blocks of four; a block of eight would run past the last group.
        const int b = (lanes == 8 && off == 2) ? 4 : lanes;
        for (int64_t g0 = 0; g0 < groups; g0 += b)
            for (int p = 1; p < R; ++p)
            {
                // Within a block the powers p follow each other and the lanes are innermost: for b
                // = 4 the first 8 floats are the four cosines and the four negated sines of p = 1.
                for (int l = 0; l < b; ++l)
                    *dst++ = float (std::cos (kTwoPi * p * (g0 + l) / c));
                for (int l = 0; l < b; ++l)
                    *dst++ = float (-std::sin (kTwoPi * p * (g0 + l) / c));
            }
        off += R == 8 ? 3 : 2;
    }
    return dst;
}

float* AvxRadixTable (int32_t k, const float*, int32_t, float* dst)
{
    BuildRadixTable (k, dst, 8, AvxRadix);
    // The returned end counts two floats for each of the 2^k values, 8 more than the floats
    // written, so it does not depend on the schedule. The sine table arguments are ignored because
    // the factors come from cos and sin directly.
    return dst + 2 * (int64_t (1) << k);
}
float* Sse41RadixTable (int32_t k, const float*, int32_t, float* dst)
{
    BuildRadixTable (k, dst, 4, Sse41Radix);
    return dst + 2 * (int64_t (1) << k);
}
float* Sse3RadixTable (int32_t k, const float*, int32_t, float* dst)
{
    BuildRadixTable (k, dst, 4, Sse3Radix);
    return dst + 2 * (int64_t (1) << k);
}

// The medium path's plain bit-reversal table: entry i = 2 rev(k-2, i), then 0.
int32_t* PlainBitReverseTable (int32_t k, int32_t* dst)
{
    // A quarter of the values, as entry indices have k - 2 bits; for k = 5 the eight entries are
    // 0, 8, 4, 12, 2, 10, 6, 14. A k below 2 would make the shift negative, so callers pass at
    // least 2.
    const int64_t n = int64_t (1) << (k - 2);
    for (int64_t i = 0; i < n; ++i)
        dst[i] = 2 * Rev (i, k - 2);
    dst[n] = 0;
    const uintptr_t end = (reinterpret_cast<uintptr_t> (dst + n + 1) + 31) & ~uintptr_t (31);
    return reinterpret_cast<int32_t*> (end);
}

// Quarter-wave sine table of period 2^order.
std::vector<float> SineTable (int order)
{
    const int64_t n = int64_t (1) << order;
    std::vector<float> t (static_cast<size_t> (n / 4 + 1));
    // Up to an eighth of the period the sine is taken directly, above it as the cosine of the
    // complement, so the argument never exceeds pi/4. The last entry is cos (0), exactly 1.
    for (int64_t i = 0; i <= n / 4; ++i)
        t[size_t (i)] = i <= n / 8 ? float (std::sin (kTwoPi * double (i) / double (n)))
                                   : float (std::cos (kTwoPi * double (n / 4 - i) / double (n)));
    return t;
}

// One row of the library's entry points for one instruction set. Pairs indexed [2] hold the
// forward function first and the inverse second, so a test's inv counter selects directly.
struct Copy
{
    const char* name;
    const char* feature;
    // Floats in one vector, and so the length of a split block: this many real parts followed by
    // the same number of imaginary parts.
    int lanes;
    void (*gather) (const float*, float*, int32_t, int32_t, int32_t);
    void (*scatter) (float*, const float*, int32_t, int32_t, int32_t, int32_t);
    void (*radix8[2]) (float*, float*, int32_t, int32_t, const float*);
    void (*radix4[2]) (float*, float*, int32_t, int32_t, const float*);
    void (*permuteTile) (float*, int64_t, const int32_t*);
    void (*bitrevInPlace) (float*, int64_t, const int32_t*);
    void (*bitrevCopy) (const float*, float*, int64_t, const int32_t*);
    KernelStatus_t (*copyBytes) (const void*, void*, int32_t);
    const LargeOrderLayout* (*layout)();
    KernelStatus_t (*sizes) (int32_t, const LargeOrderLayout*, int32_t*, int32_t*, int32_t*);
    KernelStatus_t (*build) (LargeFftTables*, int32_t, const float*, int32_t, void*, const LargeFftBuilders*, const LargeOrderLayout*, void**);
    KernelStatus_t (*run) (const LargeFftTables*, const float*, float*, int32_t, float*, int32_t, const LargeOrderLayout*);
    void (*block) (float*, int64_t, const float*, float*, int32_t, int32_t);
    float* (*radixTable) (int32_t, const float*, int32_t, float*);
};

// The block transforms count their values in 64 bits, as the medium drivers do.
using BlockFn = void (*) (float*, int64_t, const float*, float*, int32_t);
static_assert (std::is_same_v<decltype (&CplxFftForwardBlock_Avx), BlockFn> && std::is_same_v<decltype (&CplxFftInverseBlock_Avx), BlockFn>);
static_assert (std::is_same_v<decltype (&CplxFftForwardBlock_Sse41), BlockFn> && std::is_same_v<decltype (&CplxFftInverseBlock_Sse41), BlockFn>);
static_assert (std::is_same_v<decltype (&CplxFftForwardBlock_Sse3), BlockFn> && std::is_same_v<decltype (&CplxFftInverseBlock_Sse3), BlockFn>);

// The three adapters below fold the forward and inverse block functions into one signature with a
// trailing direction flag, nonzero for inverse, so one member of Copy serves both.
void AvxBlock (float* d, int64_t n, const float* tw, float* w, int32_t form, int32_t inv)
{
    (inv ? CplxFftInverseBlock_Avx : CplxFftForwardBlock_Avx) (d, n, tw, w, form);
}
void Sse41Block (float* d, int64_t n, const float* tw, float* w, int32_t form, int32_t inv)
{
    (inv ? CplxFftInverseBlock_Sse41 : CplxFftForwardBlock_Sse41) (d, n, tw, w, form);
}
void Sse3Block (float* d, int64_t n, const float* tw, float* w, int32_t form, int32_t inv)
{
    (inv ? CplxFftInverseBlock_Sse3 : CplxFftForwardBlock_Sse3) (d, n, tw, w, form);
}

// The initialisers are positional and must follow the member order of Copy. #S turns the suffix
// into the name, while ##S pastes it onto the base names of the functions.
#define TRV_COPY(S, feature, lanes, block, table)                                                                                                                                                                                                                                                                                                                                \
    Copy                                                                                                                                                                                                                                                                                                                                                                         \
    {                                                                                                                                                                                                                                                                                                                                                                            \
#S, feature, lanes, FftGatherTile##S, FftScatterTile##S, { FftForwardRadix8Pass##S, FftInverseRadix8Pass##S }, { FftForwardRadix4Pass##S, FftInverseRadix4Pass##S }, FftPermuteTileBySwapList##S, FftBitReversePermuteInPlace##S, FftBitReversePermuteCopy##S, CopyBytes##S, LargeOrderLayout##S, LargeFftSizes##S, LargeFftBuildTables##S, LargeFftRun##S, block, table \
    }

// The order AVX, SSE4.1, SSE3 is shared: the test parameter is an index into this array, and the
// parallel tables of entry points, expected sizes and siblings below are read with the same index.
// A row added or moved here has to be matched in them.
const Copy kCopies[] = {
    TRV_COPY (_Avx, "avx", 8, AvxBlock, AvxRadixTable),
    TRV_COPY (_Sse41, "sse4.1", 4, Sse41Block, Sse41RadixTable),
    TRV_COPY (_Sse3, "sse2", 4, Sse3Block, Sse3RadixTable), // SSE2 code: runs without SSE3
};

bool Runs (const Copy& c) { return kerneltest::CpuRuns (c.feature); }

// The parameter is an index into kCopies. Tests skip in SetUp, before any kernel code runs,
// because an unsupported instruction would end the whole process.
class EachCopy : public ::testing::TestWithParam<int>
{
protected:
    const Copy& copy = kCopies[GetParam()];
    void SetUp() override
    {
        if (! Runs (copy))
            GTEST_SKIP() << copy.name << " not supported by this processor";
    }
};

std::string CopyName (const ::testing::TestParamInfo<int>& info) { return kCopies[info.param].name + 1; }

// The parts are drawn as floats and kept in doubles, so converting them back to float for a kernel
// is exact and the double-precision reference sees the same input. The fixed seed makes a failure
// repeatable.
std::vector<cd> RandomComplex (int64_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<cd> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = cd (u (rng), u (rng));
    return x;
}

// Split blocks of `lanes` values back to interleaved pairs.
std::vector<float> Unsplit (const float* data, int64_t n, int lanes)
{
    std::vector<float> out (static_cast<size_t> (2 * n));
    // n must be a multiple of lanes, as whole blocks are read. With four lanes value 5 is lane 1
    // of the block at 4: its real part is float 9 and its imaginary part float 13.
    for (int64_t b = 0; b < n; b += lanes)
        for (int l = 0; l < lanes; ++l)
        {
            out[size_t (2 * (b + l))] = data[2 * b + l];
            out[size_t (2 * (b + l) + 1)] = data[2 * b + lanes + l];
        }
    return out;
}

// The inverse of Unsplit, used to feed interleaved test data to passes that work on split blocks;
// the same multiple-of-lanes rule holds.
std::vector<float> Split (const float* interleaved, int64_t n, int lanes)
{
    std::vector<float> out (static_cast<size_t> (2 * n));
    for (int64_t b = 0; b < n; b += lanes)
        for (int l = 0; l < lanes; ++l)
        {
            out[size_t (2 * b + l)] = interleaved[2 * (b + l)];
            out[size_t (2 * b + lanes + l)] = interleaved[2 * (b + l) + 1];
        }
    return out;
}

// Relative RMS error of interleaved floats against a reference.
double RelativeError (const float* got, const std::vector<cd>& want)
{
    // Both sums run over the whole transform, so one wrong value weighs against the energy of all.
    // A NaN in got makes the result NaN, which fails the EXPECT_LT of the callers; want must not
    // be all zero, as it is the divisor.
    double err = 0.0, ref = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        err += std::norm (cd (got[2 * i], got[2 * i + 1]) - want[i]);
        ref += std::norm (want[i]);
    }
    return std::sqrt (err / ref);
}

// Single-precision FFTs of 2^m points keep the relative RMS error near
// eps * sqrt(m); a factor of 2 eps per stage bounds it safely while still
// catching one wrong twiddle (which costs orders of magnitude more).
double Tolerance (int m) { return 2.0 * FLT_EPSILON * m; }

INSTANTIATE_TEST_SUITE_P (Copies, EachCopy, ::testing::Range (0, 3), CopyName);

// ---------------------------------------------------------------------------

TEST (LargeFftTables, BlockedBitReverseTablesAndSwapList)
{
    // 256 entries of the block table, 1025 of the swap list and slack for rounding the end up to
    // 32 bytes.
    std::vector<int32_t> mem (256 + 1025 + 64, -1);
    int32_t* dst = mem.data();
    const int32_t* end = FftBuildBlockedBitReverseTables (20, 6, dst);
    // 20 - 2 * 6 = 8 bits remain for the first table, hence 256 entries, each a reversed index
    // times 64.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (dst[i], 64 * Rev (i, 8)) << i;
    const int32_t* list = dst + 256;
    int pairs = 0;
    // Index 0 is its own reverse and never appears in a pair, so a zero in the first place can end
    // the list.
    while (list[2 * pairs] != 0)
    {
        // Entries are stored times 4. Each pair is listed once with the smaller index first;
        // listing both orders would swap the values back.
        const int j = list[2 * pairs] / 4, f = list[2 * pairs + 1] / 4;
        EXPECT_LT (j, f);
        EXPECT_EQ (f, Rev (j, 10));
        ++pairs;
    }
    // Of the 1024 ten-bit indices 32 read the same in both directions, since five bits determine
    // them; the other 992 form 496 pairs.
    EXPECT_EQ (pairs, 496);
    EXPECT_EQ (list[2 * pairs + 1], 4 * 1023); // fixed points, largest first
    // After the pairs and a zero come the 32 fixed points. The smallest nonzero one is 48, binary
    // 0000110000, and index 0 closes the list: 992 + 1 + 32 = 1025 entries.
    EXPECT_EQ (list[2 * pairs + 31], 4 * 48);
    EXPECT_EQ (list[2 * pairs + 32], 0);
    EXPECT_EQ (list + 2 * pairs + 33, dst + 256 + 1025);
    const uintptr_t want = (reinterpret_cast<uintptr_t> (dst + 256 + 1025) + 31) & ~uintptr_t (31);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (end), want);
    EXPECT_EQ (FftBuildBitReverseSwapList (1, dst), dst);
}

TEST_P (EachCopy, TilePermutationReversesTwelveBitsAtAnyAlignment)
{
    std::vector<int32_t> list (1100);
    FftBuildBitReverseSwapList (12, list.data());
    for (size_t misalign : { 0, 1 })
    {
        GuardedBuffer<float> tile (2 * 4096, 0.0f, misalign);
        for (int i = 0; i < 4096; ++i)
        {
            // The real part is the index and the imaginary part its negative, so a swapped pair
            // and a misplaced value both show. Values below 2^24 are exact in float.
            tile[size_t (2 * i)] = float (i);
            tile[size_t (2 * i + 1)] = float (-i);
        }
        copy.permuteTile (tile.data(), 4096, list.data());
        for (int i = 0; i < 4096; ++i)
        {
            ASSERT_EQ (tile[size_t (2 * Rev (i, 12))], float (i)) << misalign;
            ASSERT_EQ (tile[size_t (2 * Rev (i, 12) + 1)], float (-i));
        }
        EXPECT_TRUE (tile.GuardsIntact());
    }
}

// Also on both sides of the copying permutation's traversal switch (sequential
// reads up to 65536 values, sequential writes above).
TEST_P (EachCopy, PlainBitReversalInPlaceAndCopying)
{
    // Orders 16 and 17 hold 65536 and 131072 values, one on each side of the traversal switch.
    for (int k : { 3, 4, 5, 10, 16, 17 })
    {
        const int64_t n = int64_t (1) << k;
        std::vector<int32_t> table (static_cast<size_t> (n) + 16);
        PlainBitReverseTable (k < 2 ? 2 : k, table.data());
        GuardedBuffer<float> a (static_cast<size_t> (2 * n), 0.0f, 1), b (static_cast<size_t> (2 * n));
        for (int64_t i = 0; i < 2 * n; ++i)
            a[size_t (i)] = float (i);
        // The copying form runs first because it needs a in its original order. Afterwards a is
        // permuted in place and checked against the index rule, and b has to equal it byte for
        // byte, which checks both forms with one loop. a starts 4 bytes past the boundary and b on
        // it.
        copy.bitrevCopy (a.data(), b.data(), n, table.data());
        copy.bitrevInPlace (a.data(), n, table.data());
        for (int64_t i = 0; i < n; ++i)
        {
            ASSERT_EQ (a[size_t (2 * Rev (i, k))], float (2 * i)) << k;
            ASSERT_EQ (a[size_t (2 * Rev (i, k) + 1)], float (2 * i + 1));
        }
        EXPECT_EQ (0, std::memcmp (a.data(), b.data(), size_t (8 * n)));
        EXPECT_TRUE (a.GuardsIntact() && b.GuardsIntact());
    }
}

TEST_P (EachCopy, GatherAndScatterMoveRowsOnly)
{
    // Counts in complex values: a row is 96 floats, of which the first 64 belong to the tile and
    // the remaining 32 are padding the kernels must not move.
    const int rows = 5, cols = 32, stride = 48;
    for (size_t misalign : { 0, 2 })
    {
        GuardedBuffer<float> src (2 * rows * stride, 0.0f, misalign), back (2 * rows * stride, -1.0f, misalign);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = float (i) * 0.5f;
        GuardedBuffer<float> tile (2 * rows * cols);
        copy.gather (src.data(), tile.data(), stride, rows, cols);
        copy.scatter (back.data(), tile.data(), stride, rows, cols, 0);
        for (int r = 0; r < rows; ++r)
            for (int f = 0; f < 2 * stride; ++f)
                ASSERT_EQ (back[size_t (2 * r * stride + f)], f < 2 * cols ? src[size_t (2 * r * stride + f)] : -1.0f);

        // With interleave 1 the tile's split blocks come out as pairs.
        copy.scatter (back.data(), tile.data(), stride, rows, cols, 1);
        for (int r = 0; r < rows; ++r)
        {
            // gather moves the floats as they are, so the tile's rows are read as split blocks of
            // the copy's width whatever they held; the expected row is the source row put through
            // Unsplit.
            const std::vector<float> want = Unsplit (src.data() + 2 * r * stride, cols, copy.lanes);
            ASSERT_EQ (0, std::memcmp (back.data() + 2 * r * stride, want.data(), 8 * cols));
        }
        EXPECT_TRUE (back.GuardsIntact() && tile.GuardsIntact() && src.GuardsIntact());
    }
}

// One column pass on a tile of g groups: the outputs are the radix-point DFTs
// of the twiddled legs; the last radix-4 pass (g = 1) with its halved table
// gives the values of the full form. Every copy gives, bit for bit, the pass
// modelled below one float operation at a time, and so the same bits as the
// others.
struct PassCase
{
    // radix legs of h positions each, repeated over g groups: radix * h * g values in all. h is a
    // multiple of eight in every case used, so whole vectors fit in all copies.
    int radix, h, g;
};

// A complex float and the pass's operations on it: each product rounded
// before its sum; the quarter turn (-i forward, +i inverse) exact.
struct Cf
{
    float re, im;
};
Cf operator+ (Cf a, Cf b) { return { a.re + b.re, a.im + b.im }; }
Cf operator- (Cf a, Cf b) { return { a.re - b.re, a.im - b.im }; }
Cf MulBy (Cf x, Cf w, bool inv)
{
    // The inverse multiplies by the conjugate of w, so one table of forward factors serves both
    // directions.
    if (inv)
        return { x.re * w.re + x.im * w.im, x.im * w.re - x.re * w.im };
    return { x.re * w.re - x.im * w.im, x.im * w.re + x.re * w.im };
}
// Multiplying by -i maps (re, im) to (im, -re), by +i to (-im, re). Swaps and sign changes do not
// round, so a turn adds no error.
Cf QuarterTurn (Cf a, bool inv) { return inv ? Cf { -a.im, a.re } : Cf { a.im, -a.re }; }

// The tile pass in interleaved pairs, from the pass's own description: the
// 45-degree constant is c = 0x3F3504F3, sqrt(1/2) rounded down; `twiddle`
// gives T_j(p) as stored in the table (U1 = T_1, U2 = T_2 of the first half
// for the last radix-4 pass).
std::vector<float> TilePassModel (const std::vector<float>& in, const PassCase& pc, bool inv, const std::function<Cf (int, int64_t)>& twiddle)
{
    std::vector<float> out (in);
    const float c = kerneltest::FromBits (0x3F3504F3u);
    // Float index of the real part; the imaginary part follows it. With radix 8 and h = 16, group
    // 1, leg 2, position 3 is 2 * (128 + 32 + 3) = 326.
    auto at = [&] (int64_t grp, int leg, int64_t p) { return 2 * (grp * pc.radix * pc.h + leg * pc.h + p); };
    auto load = [&] (int64_t i) { return Cf { in[size_t (i)], in[size_t (i + 1)] }; };
    auto store = [&] (int64_t i, Cf v) { out[size_t (i)] = v.re, out[size_t (i + 1)] = v.im; };
    auto rot = [&] (Cf a) { return QuarterTurn (a, inv); };
    for (int64_t grp = 0; grp < pc.g; ++grp)
        for (int64_t p = 0; p < pc.h; ++p)
        {
            if (pc.radix == 8)
            {
                Cf y[8];
                y[0] = load (at (grp, 0, p));
                // The legs arrive in bit-reversed order: leg m holds input index Rev (m, 3), so
                // leg 1 takes T_4 and leg 3 takes T_6. Leg 0 has the factor 1 and is not
                // multiplied.
                for (int m = 1; m < 8; ++m)
                    y[m] = MulBy (load (at (grp, m, p)), twiddle (Rev (m, 3), p), inv);
                // Legs 0 to 3 hold the even indices 0, 4, 2, 6. Two rounds of sums and differences
                // turn them into their four-point transform: c0, c3, c2, c1 are its outputs 0, 1,
                // 2, 3.
                const Cf a0 = y[0] + y[1], a1 = y[0] - y[1], b0 = y[2] + y[3], b1 = y[2] - y[3];
                const Cf c0 = a0 + b0, c2 = a0 - b0, c3 = a1 + rot (b1), c1 = a1 - rot (b1);
                // The odd indices 1, 5, 3, 7 go the same way, giving f0, ga, f2, gb as outputs 0
                // to 3.
                const Cf d0 = y[4] + y[5], d1 = y[4] - y[5], e0 = y[6] + y[7], e1 = y[6] - y[7];
                const Cf f0 = d0 + e0, f2 = d0 - e0, ga = d1 + rot (e1), gb = d1 - rot (e1);
                // Output 1 of the odd half needs the eighth root (1 - i) / sqrt (2), conjugated
                // for the inverse. The sum is formed first and multiplied by c once; multiplying
                // each term separately would round differently and break the comparison bit for
                // bit.
                const Cf gaR = inv ? Cf { (ga.re - ga.im) * c, (ga.im + ga.re) * c } : Cf { (ga.re + ga.im) * c, (ga.im - ga.re) * c };
                // Output 3 needs the cube of that root, (-1 - i) / sqrt (2) forward. The sign sits
                // in the constant -c.
                const Cf gbR = inv ? Cf { (gb.re + gb.im) * -c, (gb.im - gb.re) * -c } : Cf { (gb.re - gb.im) * -c, (gb.im + gb.re) * -c };
                store (at (grp, 0, p), c0 + f0);
                store (at (grp, 4, p), c0 - f0);
                store (at (grp, 2, p), c2 + rot (f2));
                store (at (grp, 6, p), c2 - rot (f2));
                store (at (grp, 1, p), c3 + gaR);
                store (at (grp, 5, p), c3 - gaR);
                store (at (grp, 3, p), c1 + gbR);
                store (at (grp, 7, p), c1 - gbR);
            }
            else if (pc.g > 1)
            {
                // Two-bit reversal puts index 2 in leg 1 and index 1 in leg 2, so leg 1 takes T_2
                // and leg 2 takes T_1.
                const Cf x0 = load (at (grp, 0, p));
                const Cf y2 = MulBy (load (at (grp, 2, p)), twiddle (1, p), inv);
                const Cf y3 = MulBy (load (at (grp, 3, p)), twiddle (3, p), inv);
                const Cf y1 = MulBy (load (at (grp, 1, p)), twiddle (2, p), inv);
                const Cf b0 = y2 + y3, b1 = y2 - y3, a0 = x0 + y1, a1 = x0 - y1;
                store (at (grp, 0, p), a0 + b0);
                store (at (grp, 1, p), a1 + rot (b1));
                store (at (grp, 2, p), a0 - b0);
                store (at (grp, 3, p), a1 - rot (b1));
            }
            else
            {
                // The last pass stores factors for the first half of the positions and derives the
                // rest. Moving on by h/2 adds an eighth turn to T_1 and a quarter turn to T_2,
                // because p is divided by 4h. For h = 64, position 40 reads entry 8.
                const bool second = p >= pc.h / 2;
                const int64_t stored = second ? p - pc.h / 2 : p;
                Cf u1 = twiddle (1, stored);
                const Cf u2 = twiddle (2, stored);
                // Multiplies by (1 - i) * c. The forward factor is formed here in both directions;
                // MulBy conjugates it for the inverse.
                if (second)
                    u1 = { (u1.re + u1.im) * c, (u1.im - u1.re) * c };
                // Legs 3 and 1 both take T_2 here, and leg 3 gets its missing T_1 together with
                // leg 2 below, since T_3 = T_1 * T_2. That is why two stored factors replace
                // three.
                Cf a = MulBy (load (at (0, 3, p)), u2, inv), b = MulBy (load (at (0, 1, p)), u2, inv);
                if (second)
                    a = rot (a), b = rot (b);
                const Cf x0 = load (at (0, 0, p)), x2 = load (at (0, 2, p));
                // The pair x2 + a and x2 - a, times T_1, is the odd part of the butterfly: the sum
                // goes into outputs 0 and 2, the difference into 1 and 3.
                const Cf pp = MulBy (x2 + a, u1, inv), qq = MulBy (x2 - a, u1, inv);
                const Cf sum = x0 + b, diff = x0 - b;
                store (at (0, 0, p), sum + pp);
                store (at (0, 1, p), diff + rot (qq));
                store (at (0, 2, p), sum - pp);
                store (at (0, 3, p), diff - rot (qq));
            }
        }
    return out;
}

class ColumnPass : public ::testing::TestWithParam<PassCase>
{
};

TEST_P (ColumnPass, MatchesDirectSumAndAgreesAcrossCopies)
{
    const PassCase pc = GetParam();
    const int64_t n = int64_t (pc.radix) * pc.h * pc.g;
    // A last radix-4 pass is the one case with the shortened table: two factors per position for
    // half the positions, against three for all of them.
    const bool halved = pc.radix == 4 && pc.g == 1;
    const std::vector<cd> x = RandomComplex (n, 7);
    std::vector<float> inter (static_cast<size_t> (2 * n));
    for (int64_t i = 0; i < n; ++i)
    {
        inter[size_t (2 * i)] = float (x[size_t (i)].real());
        inter[size_t (2 * i + 1)] = float (x[size_t (i)].imag());
    }
    // T_j(p) = exp(-2 pi i j p / (radix h)).
    auto factor = [&] (int j, int64_t p)
    { return std::polar (1.0, -kTwoPi * j * p / double (pc.radix * pc.h)); };

    for (int inv = 0; inv < 2; ++inv)
    {
        // The factors are computed in double and rounded to float exactly as they are pushed into
        // tw below, so model and kernels start from the same bits.
        const std::vector<float> model = TilePassModel (inter, pc, inv != 0, [&] (int j, int64_t p)
                                                        { return Cf { float (factor (j, p).real()), float (factor (j, p).imag()) }; });
        std::vector<float> first;
        for (const Copy& c : kCopies)
        {
            if (! Runs (c))
                continue;
            const int L = c.lanes;
            std::vector<float> tw;
            const int slots = halved ? 2 : pc.radix - 1;
            const int64_t positions = halved ? pc.h / 2 : pc.h;
            // Table layout: blocks of L positions, within a block one slot per power, each slot L
            // real parts then L imaginary parts.
            for (int64_t p0 = 0; p0 < positions; p0 += L)
                for (int j = 1; j <= slots; ++j)
                {
                    for (int l = 0; l < L; ++l)
                        tw.push_back (float (factor (j, p0 + l).real()));
                    for (int l = 0; l < L; ++l)
                        tw.push_back (float (factor (j, p0 + l).imag()));
                }
            std::vector<float> data = Split (inter.data(), n, L);
            auto pass = pc.radix == 8 ? c.radix8[inv] : c.radix4[inv];
            pass (data.data(), data.data(), pc.h, pc.g, tw.data());
            const std::vector<float> out = Unsplit (data.data(), n, L);
            size_t differ = 0, firstDiffer = 0;
            // Walks down from the end so that firstDiffer finishes on the lowest differing float.
            // The comparison of bits also tells -0 from 0 and accepts equal NaNs, unlike ==.
            for (size_t i = out.size(); i-- > 0;)
                if (kerneltest::Bits (out[i]) != kerneltest::Bits (model[i]))
                    ++differ, firstDiffer = i;
            EXPECT_EQ (differ, 0u) << c.name << " inverse " << inv << ", first at float " << firstDiffer << ": " << out[firstDiffer] << " against " << model[firstDiffer];
            if (first.empty())
                first = out;
            else
                EXPECT_EQ (0, std::memcmp (first.data(), out.data(), out.size() * 4)) << c.name << " inverse " << inv;
        }
        // The SSE3 copy is SSE2 code and runs everywhere; should none have
        // run, there is nothing to hold against the direct sum.
        ASSERT_FALSE (first.empty()) << "no copy ran on this processor";
        std::vector<cd> want (static_cast<size_t> (n));
        const double sign = inv ? 1.0 : -1.0;
        for (int64_t grp = 0; grp < pc.g; ++grp)
            for (int64_t p = 0; p < pc.h; ++p)
                for (int k = 0; k < pc.radix; ++k)
                {
                    cd sum = 0.0;
                    for (int leg = 0; leg < pc.radix; ++leg)
                    {
                        const int j = Rev (leg, pc.radix == 8 ? 3 : 2);
                        const cd t = j == 0 ? cd (1.0) : (inv ? std::conj (factor (j, p)) : factor (j, p));
                        sum += x[size_t (grp * pc.radix * pc.h + leg * pc.h + p)] * t * std::polar (1.0, sign * kTwoPi * j * k / pc.radix);
                    }
                    want[size_t (grp * pc.radix * pc.h + k * pc.h + p)] = sum;
                }
        // One pass rounds each value a few times, so the bound is a fixed 4 * FLT_EPSILON, about
        // 4.8e-7, instead of growing with the size.
        EXPECT_LT (RelativeError (first.data(), want), 4.0 * FLT_EPSILON) << "inverse " << inv;
    }
}

// The first case has three groups, so the group count need not be a power of two. The two with
// radix 4 and g = 1 use the shortened table, with 32 and 16 stored positions.
INSTANTIATE_TEST_SUITE_P (Passes, ColumnPass, ::testing::Values (PassCase { 8, 16, 3 }, PassCase { 8, 32, 1 }, PassCase { 4, 16, 4 }, PassCase { 4, 64, 1 }, PassCase { 4, 32, 1 }));

// ---------------------------------------------------------------------------

struct Block
{
    std::vector<float> twiddles;
    explicit Block (const Copy& c, int m) : twiddles (static_cast<size_t> (2 << m) + 64) { c.radixTable (m, nullptr, 0, twiddles.data()); }
};

// The block transform of bit-reversed data against the reference DFT, in both
// output forms (form 1 interleaved, any other form split blocks) and both
// directions; aligned and misaligned data give the same
// bits, and nothing outside the block is written.
TEST_P (EachCopy, BlockTransformMatchesReference)
{
    for (int m : { 4, 5, 6, 7, 8, 10, 12, 13, 15 })
    {
        const int64_t n = int64_t (1) << m;
        const Block blk (copy, m);
        const std::vector<cd> x = RandomComplex (n, unsigned (m));
        for (int inv = 0; inv < 2; ++inv)
        {
            std::vector<cd> want = x;
            trvtest::ReferenceComplexDft (want, inv ? 1 : -1);
            for (int form : { 0, 1, 2 })
            {
                std::vector<float> results[2];
                for (size_t misalign : { 0, 1 })
                {
                    GuardedBuffer<float> data (static_cast<size_t> (2 * n), 0.0f, misalign);
                    for (int64_t i = 0; i < n; ++i)
                    {
                        // The block expects its input already in bit-reversed order: position 1 of
                        // a 16-point block receives x[8].
                        const cd v = x[size_t (Rev (i, m))];
                        data[size_t (2 * i)] = float (v.real());
                        data[size_t (2 * i + 1)] = float (v.imag());
                    }
                    GuardedBuffer<float> work (static_cast<size_t> (2 * n));
                    copy.block (data.data(), n, blk.twiddles.data(), work.data(), form, inv);
                    EXPECT_TRUE (data.GuardsIntact() && work.GuardsIntact());
                    // Forms 0 and 2 both come back as split blocks and are brought to pairs, so
                    // one comparison serves all forms.
                    results[misalign] = form == 1 ? std::vector<float> (data.data(), data.data() + 2 * n)
                                                  : Unsplit (data.data(), n, copy.lanes);
                }
                // The reference check uses the aligned run; the misaligned one has to repeat it
                // bit for bit, which carries the bound over to it.
                EXPECT_LT (RelativeError (results[0].data(), want), Tolerance (m)) << "m " << m << " inverse " << inv << " form " << form;
                EXPECT_EQ (0, std::memcmp (results[0].data(), results[1].data(), size_t (8 * n))) << "m " << m;
            }
        }
    }
}

// ---------------------------------------------------------------------------

// A plan's tables in guarded memory of exactly the reported size, placed as
// the plan lays them out (8 bytes past a 32-byte boundary, right after the
// header), and a guarded work buffer of workBytes.
struct LargePlan
{
    LargeFftTables tables;
    std::vector<float> sine;
    GuardedBuffer<unsigned char> mem;
    std::unique_ptr<GuardedBuffer<float>> work;
    int32_t planBytes = 0, initBytes = 0, workBytes = 0;

    // Static and separate because mem is sized in the initialiser list, before the body sets
    // planBytes. It uses EXPECT, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    static int32_t PlanBytes (const Copy& c, int k, const LargeOrderLayout* lay)
    {
        int32_t p = 0, i = 0, w = 0;
        EXPECT_EQ (c.sizes (k, lay, &p, &i, &w), kKernelOk) << "k " << k;
        return p;
    }

    // The sine table has twice the period of the complex transform, as k + 1 is the order of the
    // real transform it belongs to; build is told that order beside the pointer.
    LargePlan (const Copy& c, int k, const LargeOrderLayout* lay)
        : sine (SineTable (k + 1)), mem (static_cast<size_t> (PlanBytes (c, k, lay)), 0, 8)
    {
        EXPECT_EQ (c.sizes (k, lay, &planBytes, &initBytes, &workBytes), kKernelOk);
        const LargeFftBuilders builders { c.radixTable, PlainBitReverseTable };
        void* end = nullptr;
        EXPECT_EQ (c.build (&tables, k, sine.data(), k + 1, mem.data(), &builders, lay, &end), kKernelOk);
        EXPECT_NE (end, nullptr);
        EXPECT_LE (static_cast<unsigned char*> (end), mem.data() + planBytes);
        EXPECT_TRUE (mem.GuardsIntact());
        EXPECT_EQ (tables.workBytes, workBytes);
        work = std::make_unique<GuardedBuffer<float>> (static_cast<size_t> (workBytes / 4), 0.0f, 0);
    }
};

struct RunResult
{
    std::vector<float> out;
    double error = 0.0;
};

// Runs the transform of x (k bits) and compares it with the reference.
RunResult RunAndCheck (const Copy& c, LargePlan& plan, int k, const std::vector<cd>& x, const std::vector<cd>& want, int inv, bool inPlace, size_t misalign)
{
    const int64_t n = int64_t (1) << k;
    GuardedBuffer<float> src (static_cast<size_t> (2 * n), 0.0f, misalign), dst (static_cast<size_t> (2 * n), 0.0f, misalign);
    for (int64_t i = 0; i < n; ++i)
    {
        src[size_t (2 * i)] = float (x[size_t (i)].real());
        src[size_t (2 * i + 1)] = float (x[size_t (i)].imag());
    }
    const std::vector<float> original (src.data(), src.data() + 2 * n);
    float* out = inPlace ? src.data() : dst.data();
    // The null layout stands for the copy's own one, with which the plan must have been built too.
    EXPECT_EQ (c.run (&plan.tables, src.data(), out, k, plan.work->data(), inv, nullptr), kKernelOk);
    RunResult r;
    r.out.assign (out, out + 2 * n);
    EXPECT_TRUE (src.GuardsIntact() && dst.GuardsIntact() && plan.work->GuardsIntact() && plan.mem.GuardsIntact());
    if (! inPlace)
    {
        EXPECT_EQ (0, std::memcmp (original.data(), src.data(), size_t (8 * n))) << "source written";
    }
    r.error = RelativeError (r.out.data(), want);
    return r;
}

// Takes x by value and transforms the copy. No 1/n is applied in either direction unless the
// caller passes it as scale.
std::vector<cd> Reference (std::vector<cd> x, int inv, double scale = 1.0)
{
    trvtest::ReferenceComplexDft (x, inv ? 1 : -1);
    for (auto& v : x)
        v *= scale;
    return x;
}

TEST_P (EachCopy, LargeTransformAtItsFirstSubOrders)
{
    const LargeOrderLayout* lay = copy.layout();
    int first = 0;
    // A zero split means the copy does not use this path for that sub-order; the first nonzero one
    // is where it starts.
    while (lay->split[first] == 0)
        ++first;
    // The first sub-orders take the plain and the tiled bit reversals, the
    // copying permutation and the copy-then-permute route.
    for (int k = first; k <= 19; ++k)
    {
        LargePlan plan (copy, k, nullptr);
        const std::vector<cd> x = RandomComplex (int64_t (1) << k, unsigned (k));
        for (int inv = 0; inv < 2; ++inv)
        {
            const std::vector<cd> want = Reference (x, inv);
            const RunResult outOfPlace = RunAndCheck (copy, plan, k, x, want, inv, false, 0);
            EXPECT_LT (outOfPlace.error, Tolerance (k)) << "k " << k << " inverse " << inv;
            // Runs in place 4 bytes past the boundary and has to give the same floats as the
            // aligned out-of-place run, so the reference is needed once.
            const RunResult inPlace = RunAndCheck (copy, plan, k, x, want, inv, true, 1);
            EXPECT_EQ (outOfPlace.out, inPlace.out) << "k " << k << " in place, misaligned";
        }
    }
}

// Smaller layouts reach what the real orders only reach at gigabyte sizes:
// nested levels, splits of 6 and 8 bits, and the tiled bit reversal.
struct LayoutCase
{
    // k is the sub-order, s the index bits split off by the level and t the log2 of the values in
    // a tile; innerS and innerT describe the block of k - s bits that remains.
    int k, s, t, innerS, innerT, leafLimit, tiledFrom;
};

class SmallLayout : public ::testing::TestWithParam<std::tuple<int, LayoutCase>>
{
};

TEST_P (SmallLayout, MatchesReference)
{
    const Copy& c = kCopies[std::get<0> (GetParam())];
    if (! Runs (c))
        GTEST_SKIP();
    const LayoutCase lc = std::get<1> (GetParam());
    LargeOrderLayout lay {};
    // Layout entries are indexed by sub-order, so the inner level sits at k - s. For a split of 0
    // both writes hit the same entry, and the case then gives zeros for both.
    lay.split[lc.k] = int8_t (lc.s);
    lay.tile[lc.k] = int8_t (lc.t);
    lay.split[lc.k - lc.s] = int8_t (lc.innerS);
    lay.tile[lc.k - lc.s] = int8_t (lc.innerT);
    lay.leafLimit = lc.leafLimit;
    lay.tiledFrom = lc.tiledFrom;
    lay.tiledCopyUpTo = lc.k - 1;
    lay.plainCopyUpTo = lc.k;
    lay.chunkValues = 1 << 10;

    LargePlan plan (c, lc.k, &lay);
    // One level entry per level, the deepest level's table first in memory.
    const bool nested = lc.s != 0 && lc.k - lc.s > lc.leafLimit;
    // With a split, the block of k - s bits becomes a second level when it exceeds leafLimit: 17 -
    // 4 = 13 is above 10, so there are two levels, while 16 - 4 = 12 is not above 12 and is a
    // leaf. A level has a table even when its split is 0, as the 14-bit case shows.
    EXPECT_NE (plan.tables.levelTwiddles[0], nullptr);
    EXPECT_EQ (plan.tables.levelTwiddles[1] != nullptr, nested);
    EXPECT_EQ (plan.tables.levelTwiddles[2], nullptr);
    if (nested)
    {
        EXPECT_LT (plan.tables.levelTwiddles[1], plan.tables.levelTwiddles[0]);
    }
    const std::vector<cd> x = RandomComplex (int64_t (1) << lc.k, 3);
    for (int inv = 0; inv < 2; ++inv)
    {
        const int64_t n = int64_t (1) << lc.k;
        std::vector<float> src (static_cast<size_t> (2 * n)), dst (static_cast<size_t> (2 * n));
        for (int64_t i = 0; i < n; ++i)
        {
            src[size_t (2 * i)] = float (x[size_t (i)].real());
            src[size_t (2 * i + 1)] = float (x[size_t (i)].imag());
        }
        ASSERT_EQ (c.run (&plan.tables, src.data(), dst.data(), lc.k, plan.work->data(), inv, &lay), kKernelOk);
        std::vector<cd> want = x;
        trvtest::ReferenceComplexDft (want, inv ? 1 : -1);
        EXPECT_LT (RelativeError (dst.data(), want), Tolerance (lc.k)) << "inverse " << inv;
        ASSERT_EQ (c.run (&plan.tables, src.data(), src.data(), lc.k, plan.work->data(), inv, &lay), kKernelOk);
        EXPECT_EQ (src, dst) << "in place";
    }
    EXPECT_TRUE (plan.work->GuardsIntact() && plan.mem.GuardsIntact());
}

// Three copies times seven layouts. Each comment at the right names the route the case takes; the
// index in the test's name counts all 21 combinations.
INSTANTIATE_TEST_SUITE_P (Layouts, SmallLayout, ::testing::Combine (::testing::Range (0, 3), ::testing::Values (LayoutCase { 16, 4, 10, 0, 0, 12, 14 }, // one level, tiled
                                                                                                                LayoutCase { 16, 6, 11, 0, 0, 10, 17 }, // split 6, plain
                                                                                                                LayoutCase { 16, 8, 12, 0, 0, 8, 14 }, // split 8, tiled
                                                                                                                LayoutCase { 17, 4, 9, 4, 9, 10, 14 }, // nested: 17 = 4 + (4 + 9)
                                                                                                                LayoutCase { 18, 8, 12, 4, 10, 9, 19 }, // nested, plain
                                                                                                                LayoutCase { 14, 0, 0, 0, 0, 10, 12 }, // split 0: radix-2 passes, tiled
                                                                                                                LayoutCase { 15, 4, 10, 0, 0, 8, 16 })), // split 0 inside a level
                          [] (const auto& info)
                          { return std::string (kCopies[std::get<0> (info.param)].name + 1) + "_" + std::to_string (info.index); });

// Every layout of a 2^12-point transform with one or two levels: whatever the
// entries accept runs inside the sizes they report (plan tables and work
// buffer of exactly those sizes, guarded) and matches the reference, forward
// out of place and inverse in place; the rest is refused with -15. A split
// of 2 only runs with tiles as wide as the block (its one pass derives the
// factors of its second half, which needs partner columns half a block
// apart), and a split of 3 fills more than half the block's values with
// factors.
TEST_P (EachCopy, EveryLayoutTheEntriesAcceptRunsInsideItsSizes)
{
    // Small enough to try every combination, and 2^12 is also the smallest size the tiled bit
    // reversal accepts.
    const int k = 12;
    const int64_t n = int64_t (1) << k;
    const std::vector<float> sine = SineTable (k);
    const std::vector<cd> x = RandomComplex (n, 12);
    const std::vector<cd> want[2] = { Reference (x, 0), Reference (x, 1) };
    const LargeFftBuilders builders { copy.radixTable, PlainBitReverseTable };

    // Returns whether the layout was accepted. Whatever sizes decides, build has to agree: a
    // refused layout must be refused there too, with the guards around its memory intact.
    auto runs = [&] (const LargeOrderLayout& lay, const std::string& what) -> bool
    {
        int32_t planBytes = -1, initBytes = -1, workBytes = -1;
        const KernelStatus_t status = copy.sizes (k, &lay, &planBytes, &initBytes, &workBytes);
        if (status != kKernelOk)
        {
            EXPECT_EQ (status, kKernelBadFftOrder) << what;
            LargeFftTables t;
            GuardedBuffer<unsigned char> mem (64);
            EXPECT_EQ (copy.build (&t, k, sine.data(), k, mem.data(), &builders, &lay, nullptr), kKernelBadFftOrder) << what;
            EXPECT_TRUE (mem.GuardsIntact()) << what;
            return false;
        }
        GuardedBuffer<unsigned char> mem (static_cast<size_t> (planBytes), 0, 8);
        GuardedBuffer<float> work (static_cast<size_t> (workBytes / 4));
        LargeFftTables t;
        void* end = nullptr;
        EXPECT_EQ (copy.build (&t, k, sine.data(), k, mem.data(), &builders, &lay, &end), kKernelOk) << what;
        EXPECT_LE (static_cast<unsigned char*> (end), mem.data() + planBytes) << what;
        EXPECT_EQ (t.workBytes, workBytes) << what;
        EXPECT_TRUE (mem.GuardsIntact()) << what << ": tables past the reported plan size";

        GuardedBuffer<float> src (static_cast<size_t> (2 * n)), dst (static_cast<size_t> (2 * n), 0.0f, 1);
        for (int64_t i = 0; i < n; ++i)
        {
            src[size_t (2 * i)] = float (x[size_t (i)].real());
            src[size_t (2 * i + 1)] = float (x[size_t (i)].imag());
        }
        EXPECT_EQ (copy.run (&t, src.data(), dst.data(), k, work.data(), 0, &lay), kKernelOk) << what;
        EXPECT_LT (RelativeError (dst.data(), want[0]), Tolerance (k)) << what << " forward";
        // The inverse takes the forward result as input, in place. Its reference is the
        // double-precision inverse of want[0], about 4096 times x, so the bound covers the
        // rounding of both runs.
        EXPECT_EQ (copy.run (&t, dst.data(), dst.data(), k, work.data(), 1, &lay), kKernelOk) << what;
        std::vector<cd> back = want[0];
        trvtest::ReferenceComplexDft (back, 1);
        EXPECT_LT (RelativeError (dst.data(), back), Tolerance (k)) << what << " inverse in place";
        EXPECT_TRUE (src.GuardsIntact() && dst.GuardsIntact() && work.GuardsIntact() && mem.GuardsIntact()) << what;
        return true;
    };

    auto layout = [] (int s, int t, int tiledFrom)
    {
        LargeOrderLayout l {};
        l.split[k] = int8_t (s);
        l.tile[k] = int8_t (t);
        l.leafLimit = k;
        l.tiledFrom = tiledFrom;
        l.tiledCopyUpTo = tiledFrom % 2 == 0 ? k : k - 1;
        l.plainCopyUpTo = k - tiledFrom % 2;
        l.chunkValues = 1 << 9;
        return l;
    };

    // The layouts of the report: split 2 with tiles narrower than the block,
    // and split 3 on its own and nested.
    LargeOrderLayout splitTwo = layout (2, 11, 20);
    // 12 - 2 = 10 bits remain, which leafLimit makes a leaf. The same layout is refused with tiles
    // of 2^11 and accepted with 2^12, the full block width.
    splitTwo.leafLimit = 10;
    EXPECT_FALSE (runs (splitTwo, "split 2, tile 11"));
    splitTwo.tile[k] = 12;
    EXPECT_TRUE (runs (splitTwo, "split 2, tile 12"));
    LargeOrderLayout splitThree = layout (3, 8, 20);
    splitThree.leafLimit = 9;
    EXPECT_TRUE (runs (splitThree, "split 3"));
    LargeOrderLayout nestedThree = layout (4, 8, 20);
    // 12 - 4 = 8 exceeds 7, so the block becomes a second level; its split of 3 leaves a leaf of 5
    // bits.
    nestedThree.leafLimit = 7;
    nestedThree.split[8] = 3;
    nestedThree.tile[8] = 7;
    EXPECT_TRUE (runs (nestedThree, "split 3 inside split 4"));

    // Every (s, t) of a level, with its block a leaf or, one level further
    // down, under every layout of the block, as deep as the entries go (a
    // fourth level is refused). The outermost level takes the tiled or the
    // plain bit reversal by turns.
    int accepted = 0;
    // Tries each (s, t) for the block of kk bits and recurses into what remains. std::function
    // gives the lambda a name it can call itself by. The outer layout is passed down unchanged
    // except for the entry of kk and leafLimit, so a layout built at one level carries the levels
    // above it.
    std::function<void (const LargeOrderLayout&, int, const std::string&)> visit = [&] (const LargeOrderLayout& outer, int kk, const std::string& name)
    {
        for (int s = 0; s <= kk; ++s)
            for (int t = s; t <= kk; ++t)
            {
                // A split of 0 has no tiles, so it is tried once, with t = 0.
                if (s == 0 && t > 0)
                    break;
                // At the outermost level the parity of s + t picks tiledFrom 12, which makes 12
                // bits tiled, or 20, which leaves them plain; deeper levels keep the choice.
                LargeOrderLayout l = kk == k ? layout (s, t, (s + t) % 2 == 0 ? 12 : 20) : outer;
                l.split[kk] = int8_t (s);
                l.tile[kk] = int8_t (t);
                // Makes the remaining kk - s bits a leaf. A split of 0 leaves all kk bits, so the
                // limit goes one below them to keep the block a level of its own.
                l.leafLimit = s == 0 ? kk - 1 : kk - s;
                const std::string what = name + " (" + std::to_string (s) + ", " + std::to_string (t) + ")";
                if (! runs (l, what))
                    continue;
                ++accepted;
                if (s != 0 && kk - s >= 5)
                {
                    // Sets the limit one below the remaining bits, so the same block is now a
                    // further level instead of a leaf. Only layouts that ran are extended; as s is
                    // at least 1 here, the recursion ends.
                    l.leafLimit = kk - s - 1;
                    visit (l, kk - s, what);
                }
            }
    };
    visit (LargeOrderLayout {}, k, "(s, t) by level:");
    // Guards against an entry that refuses nearly everything, which would let the loops pass with
    // hardly a transform run.
    EXPECT_GT (accepted, 100);
}

// A level of the real FFT's large orders on its own, at depth 1 as an
// enclosing level runs it, with the copy's own builders and layout: the plan
// builder writes the leaf's radix table and the level's column table inside
// the level's reported plan size, sets that depth's pointers and the work
// size; the level turns a bit-reversed block into its natural-order
// transform in split blocks, scaled once when the plan scales the direction.
TEST_P (EachCopy, LargeOrderLevelOnItsOwn)
{
    using SizesFn = void (*) (int32_t, int32_t, int32_t*, int32_t*, int32_t*);
    using PlanFn = void* (*) (RealFftPlan*, int32_t, const float*, int32_t, int32_t, void*, void*);
    using LevelFn = void (*) (const RealFftPlan*, float*, int32_t, int32_t, float*);
    struct Entries
    {
        SizesFn sizes;
        PlanFn plan;
        LevelFn level[2];
    };
    const Entries entries[] = {
        { RealFftLargeOrderSizesLevel_Avx, FftPlanLargeOrderLevel_Avx, { CplxFftForwardLargeLevel_Avx, CplxFftInverseLargeLevel_Avx } },
        { RealFftLargeOrderSizesLevel_Sse41, FftPlanLargeOrderLevel_Sse41, { CplxFftForwardLargeLevel_Sse41, CplxFftInverseLargeLevel_Sse41 } },
        { RealFftLargeOrderSizesLevel_Sse3, FftPlanLargeOrderLevel_Sse3, { CplxFftForwardLargeLevel_Sse3, CplxFftInverseLargeLevel_Sse3 } },
    };
    const Entries& e = entries[GetParam()];
    const LargeOrderLayout* lay = copy.layout();
    int k = 0;
    while (lay->split[k] == 0)
        ++k;
    const int64_t n = int64_t (1) << k;

    int32_t planBytes = 0, initBytes = -1, workBytes = 0;
    e.sizes (k, 1, &planBytes, &initBytes, &workBytes);
    EXPECT_EQ (initBytes, 0);
    GuardedBuffer<unsigned char> mem (static_cast<size_t> (planBytes), 0, 8); // where the header's end puts it
    // Zeroed, so the pointers of depths the builder does not touch can be recognised as null
    // below.
    RealFftPlan plan {};
    const std::vector<float> sine = SineTable (k + 1);
    void* end = e.plan (&plan, k, sine.data(), k + 1, 1, mem.data(), nullptr);
    EXPECT_TRUE (mem.GuardsIntact());
    EXPECT_EQ (plan.radixTwiddles, reinterpret_cast<float*> (mem.data()));
    EXPECT_EQ (plan.levelTwiddles[0], nullptr);
    EXPECT_EQ (plan.levelTwiddles[2], nullptr);
    ASSERT_NE (plan.levelTwiddles[1], nullptr);
    EXPECT_EQ (static_cast<float*> (end), plan.levelTwiddles[1] + n) << "the level's table reserves half its values";
    EXPECT_LE (static_cast<unsigned char*> (end), mem.data() + planBytes);
    EXPECT_EQ (plan.workBytes, workBytes);

    GuardedBuffer<float> work (static_cast<size_t> (workBytes / 4));
    const std::vector<cd> x = RandomComplex (n, 19);
    for (int inv = 0; inv < 2; ++inv)
    {
        // The inverse scaled by 1/n, on a block the leaves cannot work in place.
        plan.scaleInverse = inv;
        // 1 / n is a power of two, so scaling adds no rounding of its own. scaleInverse follows
        // inv, so the forward run checks that an unflagged direction stays unscaled.
        plan.scaleFactor = 1.0f / float (n);
        GuardedBuffer<float> block (static_cast<size_t> (2 * n), 0.0f, size_t (inv));
        for (int64_t i = 0; i < n; ++i)
        {
            block[size_t (2 * Rev (i, k))] = float (x[size_t (i)].real());
            block[size_t (2 * Rev (i, k) + 1)] = float (x[size_t (i)].imag());
        }
        e.level[inv](&plan, block.data(), k, 1, work.data());
        const std::vector<float> got = Unsplit (block.data(), n, copy.lanes);
        EXPECT_LT (RelativeError (got.data(), Reference (x, inv, inv ? 1.0 / double (n) : 1.0)), Tolerance (k)) << "inverse " << inv;
        EXPECT_TRUE (block.GuardsIntact() && work.GuardsIntact() && mem.GuardsIntact());
    }
}

// Each copy's exported split table is its layout's (s, t) per sub-order.
TEST_P (EachCopy, SplitTableIsTheLayouts)
{
    // The three tables follow the order of kCopies. The loop covers sub-orders 0 to 28, the
    // highest the layout entries accept.
    const LargeOrderSplitRows* rows[] = { &LargeOrderSplitTable_Avx, &LargeOrderSplitTable_Sse41, &LargeOrderSplitTable_Sse3 };
    const LargeOrderLayout* lay = copy.layout();
    for (int k = 0; k < 29; ++k)
    {
        EXPECT_EQ (rows[GetParam()]->entry[k][0], lay->split[k]) << "k " << k;
        EXPECT_EQ (rows[GetParam()]->entry[k][1], lay->tile[k]) << "k " << k;
    }
    // First rows of each copy: SSE3 17 -> (4, 9), SSE4.1 18 -> (4, 10), AVX 23 -> (8, 14).
    const int k = GetParam() == 0 ? 23 : (GetParam() == 1 ? 18 : 17);
    const int32_t want[3][2] = { { 8, 14 }, { 4, 10 }, { 4, 9 } };
    EXPECT_EQ (rows[GetParam()]->entry[k][0], want[GetParam()][0]);
    EXPECT_EQ (rows[GetParam()]->entry[k][1], want[GetParam()][1]);
}

// What a layout cannot run is refused by all three entries with -15 before
// anything is written; null pointers give -8.
TEST_P (EachCopy, LayoutEntriesRefuseWhatTheLayoutCannotRun)
{
    // One layout the entries have to refuse, the sub-order to ask for and the reason, which labels
    // a failure.
    struct Bad
    {
        const char* what;
        int k;
        LargeOrderLayout lay;
    };
    // A layout with one level and limits that fit it; the rows then change what they need to break
    // a rule.
    auto base = [] (int k, int s, int t)
    {
        LargeOrderLayout l {};
        l.split[k] = int8_t (s);
        l.tile[k] = int8_t (t);
        l.leafLimit = 12;
        l.tiledFrom = 20;
        l.tiledCopyUpTo = 19;
        l.plainCopyUpTo = 28;
        l.chunkValues = 1 << 10;
        return l;
    };
    std::vector<Bad> bad = {
        { "sub-order below 4", 3, base (3, 0, 0) },
        { "sub-order above 28", 29, base (20, 4, 10) },
        { "split of 1", 14, base (14, 1, 8) },
        { "tiles narrower than two vectors", 14, base (14, 4, 6) },
        { "tiles wider than the block", 14, base (14, 4, 15) },
        { "leaf below 16 values", 14, base (14, 11, 16) },
        { "tiled bit reversal below 2^12", 10, base (10, 0, 0) },
        { "no copy chunk", 14, base (14, 4, 10) },
        { "four levels", 20, base (20, 2, 7) },
        { "plan beyond 32 bits", 28, base (28, 3, 10) }, // 7/8 of 2 GB of factors and a leaf of 2^25
    };
    // Row 9 needs the block of 28 - 3 = 25 bits to be a leaf. The level's factors take 7/8 of 2^28
    // values of 8 bytes, 1.75 GB, and about 0.25 GB of radix table for the leaf brings the plan to
    // the limit of a signed 32-bit size.
    bad[9].lay.leafLimit = 25;
    bad[6].lay.tiledFrom = 8;
    bad[7].lay.chunkValues = 0;
    // Blocks of 18, 16, 14 and 12 bits all exceed 10, so the splits of 2 below stack up to the
    // four levels the row asks for.
    bad[8].lay.leafLimit = 10;
    for (int k : { 18, 16, 14 })
    {
        bad[8].lay.split[k] = 2;
        bad[8].lay.tile[k] = 7;
    }
    const std::vector<float> sine = SineTable (21);
    for (const Bad& b : bad)
    {
        // Nonzero starting values make the zero sum below show that the sizes were cleared on
        // refusal.
        int32_t p = 1, i = 1, w = 1;
        EXPECT_EQ (copy.sizes (b.k, &b.lay, &p, &i, &w), kKernelBadFftOrder) << b.what;
        EXPECT_EQ (p + i + w, 0) << b.what;
        LargeFftTables t;
        GuardedBuffer<unsigned char> mem (64);
        const LargeFftBuilders builders { copy.radixTable, PlainBitReverseTable };
        // Any non-null address serves; the refused call has to replace it with null.
        void* end = &t;
        EXPECT_EQ (copy.build (&t, b.k, sine.data(), 21, mem.data(), &builders, &b.lay, &end), kKernelBadFftOrder) << b.what;
        EXPECT_EQ (end, nullptr);
        EXPECT_TRUE (mem.GuardsIntact());
        std::vector<float> data (64);
        // The refused build left no tables, so the table pointer is set by hand to something
        // non-null; the status expected from run is then about the layout and not about a missing
        // table.
        t.bitReverseTable = reinterpret_cast<int32_t*> (mem.data());
        EXPECT_EQ (copy.run (&t, data.data(), data.data(), b.k, data.data(), 0, &b.lay), kKernelBadFftOrder) << b.what;
    }
    // A sine table coarser than the transform, and null pointers.
    LargeFftTables t;
    GuardedBuffer<unsigned char> mem (64);
    const LargeFftBuilders builders { copy.radixTable, PlainBitReverseTable };
    const LargeOrderLayout* own = copy.layout();
    int first = 0;
    while (own->split[first] == 0)
        ++first;
    // A sine table of period 2^(first - 1) is coarser than the factors of a 2^first-point
    // transform, which is refused as a bad order.
    EXPECT_EQ (copy.build (&t, first, sine.data(), first - 1, mem.data(), &builders, nullptr, nullptr), kKernelBadFftOrder);
    EXPECT_EQ (copy.build (&t, first, nullptr, first + 1, mem.data(), &builders, nullptr, nullptr), kKernelNullPointer);
    EXPECT_EQ (copy.build (&t, first, sine.data(), first + 1, nullptr, &builders, nullptr, nullptr), kKernelNullPointer);
    EXPECT_EQ (copy.sizes (first, nullptr, nullptr, nullptr, nullptr), kKernelNullPointer);
    float x[2] = {};
    EXPECT_EQ (copy.run (nullptr, x, x, first, x, 0, nullptr), kKernelNullPointer);
    EXPECT_TRUE (mem.GuardsIntact());
}

// The radix-2 pass loops on their own: bit-reversed input, natural output,
// interleaved (form 1) or in split blocks (any other form).
TEST_P (EachCopy, RadixTwoPassesMatchTheReference)
{
    using Radix2Fn = void (*) (float*, int64_t, const float*, int32_t);
    const Radix2Fn fns[3][2] = { { CplxFftForwardRadix2Passes_Avx, CplxFftInverseRadix2Passes_Avx },
                                 { CplxFftForwardRadix2Passes_Sse41, CplxFftInverseRadix2Passes_Sse41 },
                                 { CplxFftForwardRadix2Passes_Sse3, CplxFftInverseRadix2Passes_Sse3 } };
    for (int k : { 1, 2, 3, 7 })
    {
        const int64_t n = int64_t (1) << k;
        // n / 2 forward factors as pairs make n floats: factor j is exp (-2 pi i j / n). Both
        // directions receive the same table.
        std::vector<float> tw (static_cast<size_t> (n));
        for (int64_t j = 0; j < n / 2; ++j)
        {
            tw[size_t (2 * j)] = float (std::cos (kTwoPi * double (j) / double (n)));
            tw[size_t (2 * j + 1)] = float (-std::sin (kTwoPi * double (j) / double (n)));
        }
        const std::vector<cd> x = RandomComplex (n, 5);
        for (int inv = 0; inv < 2; ++inv)
            for (int form : { 0, 1 })
            {
                GuardedBuffer<float> data (static_cast<size_t> (2 * n));
                for (int64_t i = 0; i < n; ++i)
                {
                    data[size_t (2 * i)] = float (x[size_t (Rev (i, k))].real());
                    data[size_t (2 * i + 1)] = float (x[size_t (Rev (i, k))].imag());
                }
                fns[GetParam()][inv](data.data(), n, tw.data(), form);
                EXPECT_TRUE (data.GuardsIntact());
                // Fewer values than lanes cannot fill a split block and stay interleaved in either
                // form: with AVX that holds for 2 and 4 points, with the SSE copies for 2.
                const std::vector<float> got = form == 1 || n < copy.lanes ? std::vector<float> (data.data(), data.data() + 2 * n)
                                                                           : Unsplit (data.data(), n, copy.lanes);
                EXPECT_LT (RelativeError (got.data(), Reference (x, inv)), Tolerance (k)) << "k " << k << " form " << form;
            }
    }
    // Counts that are not a power of two have no passes: nothing moves.
    const std::vector<float> tw (16, 0.5f);
    for (int64_t n : { 0, -4, 3, 6, 12 })
    {
        GuardedBuffer<float> data (n > 0 ? size_t (2 * n) : 0, 1.0f);
        // n & 1 is 0 or 1 for negative counts too; here 3 goes to the inverse and the others to
        // the forward passes.
        fns[GetParam()][n & 1](data.data(), n, tw.data(), 0);
        EXPECT_TRUE (data.GuardsIntact()) << "n " << n;
        EXPECT_TRUE (std::all_of (data.data(), data.data() + data.size(), [] (float v)
                                  { return v == 1.0f; }))
            << "n " << n;
    }
}

TEST_P (EachCopy, ScaledDirectionMultipliesEachValueOnce)
{
    const LargeOrderLayout* lay = copy.layout();
    int k = 0;
    while (lay->split[k] == 0)
        ++k;
    LargePlan plan (copy, k, nullptr);
    // 1 / (2 * 2^k), the reciprocal of the real transform's length; a power of two, so the scaling
    // itself does not round.
    const float scale = 1.0f / float (int64_t (2) << k);
    // Set on the finished plan rather than through build. The inverse flag is left alone, and the
    // second check holds that the inverse then stays unscaled. A factor applied twice or not at
    // all would miss by powers of two, far beyond the tolerance.
    plan.tables.scaleForward = 1;
    plan.tables.scaleFactor = scale;
    const std::vector<cd> x = RandomComplex (int64_t (1) << k, 11);
    EXPECT_LT (RunAndCheck (copy, plan, k, x, Reference (x, 0, scale), 0, false, 0).error, Tolerance (k));
    EXPECT_LT (RunAndCheck (copy, plan, k, x, Reference (x, 1), 1, false, 0).error, Tolerance (k)) << "the inverse is not scaled";
}

// ---------------------------------------------------------------------------

// The real FFT's size query for the large orders: this path's share, the two
// split twiddle tables and 192 bytes of header and slack; work plus 32.
TEST_P (EachCopy, PlanAndWorkSizesOfTheLargeOrders)
{
    using QueryFn = KernelStatus_t (*) (int, int, int, int*, int*, int*);
    const QueryFn query[] = { RealFftQuerySizes_Avx, RealFftQuerySizes_Sse41, RealFftQuerySizes_Sse3 };
    struct Row
    {
        // Order of the real transform; the complex sub-order is one less, which is why the loop
        // below looks up split[r.order - 1]. Zeros stand for copies that do not take this path at
        // that order.
        int order;
        int32_t plan[3], work[3]; // AVX, SSE4.1, SSE3
    };
    const Row rows[] = {
        { 18, { 0, 0, 1769728 }, { 0, 0, 65568 } },
        { 19, { 0, 3539200, 1460480 }, { 0, 131104, 131104 } },
        { 20, { 2384640, 6558464, 2904320 }, { 262176, 262176, 262176 } },
        { 21, { 4748544, 4257024, 4748544 }, { 524320, 131104, 524320 } },
        { 22, { 9476352, 8493312, 8689920 }, { 1048608, 131104, 262176 } },
        { 23, { 18931968, 16965888, 16965888 }, { 2097184, 131104, 262176 } },
        { 24, { 33911040, 33911040, 33911040 }, { 262176, 262176, 262176 } },
        { 25, { 67801344, 67801344, 67801344 }, { 524320, 524320, 524320 } },
        { 26, { 135581952, 135581952, 135123200 }, { 1048608, 1048608, 262176 } },
        { 27, { 271143168, 270225664, 270225664 }, { 2097184, 131104, 262176 } },
        { 28, { 540430592, 540430592, 540430592 }, { 262176, 262176, 262176 } },
        { 29, { 1080840448, 1080348928, 1080840448 }, { 524320, 131104, 524320 } },
    };
    for (const Row& r : rows)
    {
        // Skips the orders a copy does not run on this path, where the row holds no figures for
        // it.
        if (copy.layout()->split[r.order - 1] == 0)
            continue;
        int plan = 0, init = 0, work = 0;
        ASSERT_EQ (query[GetParam()](r.order, 8, 1, &plan, &init, &work), kKernelOk) << "order " << r.order;
        EXPECT_EQ (plan, r.plan[GetParam()]) << "order " << r.order;
        EXPECT_EQ (work, r.work[GetParam()]) << "order " << r.order;
        EXPECT_EQ (init, (1 << r.order) + 64) << "order " << r.order;
    }
}

// The real FFT through its entry points at the first large orders of each
// copy: plan, init and work memory of exactly the reported sizes at odd
// addresses, forward and inverse against the double-precision reference, and
// the scaling flags applied once.
using InitFn = KernelStatus_t (*) (RealFftPlan**, int, int, int, void*, void*);
using TransformFn = KernelStatus_t (*) (const float*, float*, const RealFftPlan*, void*);

struct RealEntries
{
    KernelStatus_t (*query) (int, int, int, int*, int*, int*);
    InitFn init;
    TransformFn forward, inverse;
};

// Index order of kCopies; the AVX-only test below reads row 0 by number.
const RealEntries kRealEntries[] = {
    { RealFftQuerySizes_Avx, RealFftInitPlan_Avx, RealFftForwardToPacked_Avx, RealFftInverseFromPacked_Avx },
    { RealFftQuerySizes_Sse41, RealFftInitPlan_Sse41, RealFftForwardToPacked_Sse41, RealFftInverseFromPacked_Sse41 },
    { RealFftQuerySizes_Sse3, RealFftInitPlan_Sse3, RealFftForwardToPacked_Sse3, RealFftInverseFromPacked_Sse3 },
};

// Like RelativeError, for real values, with the expected scale applied to want. The divisor is
// scaled as well, so the error stays relative whatever the scale.
double RelativeErrorReal (const float* got, const std::vector<double>& want, double scale)
{
    double err = 0.0, ref = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        err += (got[i] - scale * want[i]) * (got[i] - scale * want[i]);
        ref += scale * scale * want[i] * want[i];
    }
    return std::sqrt (err / ref);
}

TEST_P (EachCopy, RealFftOfTheLargeOrders)
{
    const RealEntries& e = kRealEntries[GetParam()];
    // One above the first sub-order with a split: 19, 18 and 17 for the three copies.
    const int first = GetParam() == 0 ? 20 : (GetParam() == 1 ? 19 : 18);
    // Orders past 20 are left out, so AVX runs 20 alone, SSE4.1 19 and 20, SSE3 18 and 19.
    for (int order = first; order <= first + 1 && order <= 20; ++order)
        for (int flag : { 8, 1, 2, 4 })
        {
            if (flag != 8 && order != first)
                continue;
            const int n = 1 << order;
            int planBytes = 0, initBytes = 0, workBytes = 0;
            ASSERT_EQ (e.query (order, flag, 1, &planBytes, &initBytes, &workBytes), kKernelOk);
            // Odd offsets of 3, 5 and 7 bytes: the entry points have to cope with unaligned
            // memory, and the reported sizes have to include the room that takes.
            GuardedBuffer<unsigned char> plan (static_cast<size_t> (planBytes), 0, 3), init (static_cast<size_t> (initBytes), 0, 5),
                work (static_cast<size_t> (workBytes), 0, 7);
            RealFftPlan* p = nullptr;
            ASSERT_EQ (e.init (&p, order, flag, 1, plan.data(), init.data()), kKernelOk);

            std::mt19937 rng (static_cast<unsigned> (order));
            std::uniform_real_distribution<float> u (-1.0f, 1.0f);
            GuardedBuffer<float> x (static_cast<size_t> (n)), spectrum (static_cast<size_t> (n)), back (static_cast<size_t> (n));
            for (int i = 0; i < n; ++i)
                x[size_t (i)] = u (rng);
            ASSERT_EQ (e.forward (x.data(), spectrum.data(), p, work.data()), kKernelOk);
            // Flag 1 scales the forward transform by 1 / n, flag 2 the inverse, flag 4 both by the
            // plan's own factor, flag 8 neither. The factor of flag 4 is read from the plan
            // instead of being assumed.
            const double forwardScale = (flag == 1) ? 1.0 / n : (flag == 4 ? p->scaleFactor : 1.0);
            EXPECT_LT (RelativeErrorReal (spectrum.data(), trvtest::ReferenceRealForward (x.data(), n), forwardScale), Tolerance (order))
                << "order " << order << " flag " << flag;

            ASSERT_EQ (e.inverse (spectrum.data(), back.data(), p, work.data()), kKernelOk);
            // An unscaled pair of transforms multiplies by n. So flag 8 gives n, flags 1 and 2
            // give 1, and flag 4 gives the square of scaleFactor times n.
            const double roundTrip = forwardScale * ((flag == 2) ? 1.0 / n : (flag == 4 ? p->scaleFactor : 1.0)) * n;
            std::vector<double> want (x.data(), x.data() + n);
            EXPECT_LT (RelativeErrorReal (back.data(), want, roundTrip), 2.0 * Tolerance (order)) << "order " << order << " flag " << flag;

            EXPECT_TRUE (plan.GuardsIntact() && init.GuardsIntact() && work.GuardsIntact());
            EXPECT_TRUE (x.GuardsIntact() && spectrum.GuardsIntact() && back.GuardsIntact());
        }
}

// A large-order plan's header: the work size the query reported, the tables
// in their order (bit reversal right after the header, the leaf radix
// twiddles, the level twiddles, the two split tables), one level at the first
// large orders and the unused level entries null.
TEST_P (EachCopy, LargeOrderPlanHeader)
{
    const RealEntries& e = kRealEntries[GetParam()];
    const int order = GetParam() == 0 ? 20 : (GetParam() == 1 ? 19 : 18);
    int planBytes = 0, initBytes = 0, workBytes = 0;
    ASSERT_EQ (e.query (order, 8, 1, &planBytes, &initBytes, &workBytes), kKernelOk);
    GuardedBuffer<unsigned char> plan (static_cast<size_t> (planBytes), 0, 5), init (static_cast<size_t> (initBytes), 0, 3);
    RealFftPlan* p = nullptr;
    ASSERT_EQ (e.init (&p, order, 8, 1, plan.data(), init.data()), kKernelOk);
    EXPECT_EQ (p->workBytes + 32, workBytes);
    const char* header = reinterpret_cast<const char*> (p);
    // The table follows the 136-byte header directly. 136 is 4 * 32 + 8, so behind a header on a
    // 32-byte boundary the tables start 8 bytes past one, the offset given to the plan memory in
    // the tests above.
    EXPECT_EQ (reinterpret_cast<const char*> (p->bitReverseTable), header + 136);
    ASSERT_NE (p->radixTwiddles, nullptr);
    ASSERT_NE (p->levelTwiddles[0], nullptr);
    EXPECT_EQ (p->levelTwiddles[1], nullptr);
    EXPECT_EQ (p->levelTwiddles[2], nullptr);
    EXPECT_LT (reinterpret_cast<const char*> (p->bitReverseTable), reinterpret_cast<const char*> (p->radixTwiddles));
    EXPECT_LT (p->radixTwiddles, p->levelTwiddles[0]);
    EXPECT_LT (p->levelTwiddles[0], p->forwardSplitTwiddles);
    EXPECT_LT (p->forwardSplitTwiddles, p->inverseSplitTwiddles);
    EXPECT_LE (reinterpret_cast<const char*> (p->inverseSplitTwiddles), reinterpret_cast<const char*> (plan.data()) + planBytes);
    EXPECT_TRUE (plan.GuardsIntact() && init.GuardsIntact());
}

// The AVX orders whose leaves hold 2^16 to 2^18 values (k = 20 to 22): the
// forward transform against the double-precision reference (some of its bins
// at the two largest orders), then the in-place inverse back to N times the
// input.
TEST (LargeOrderAvx, LeavesOfTwoToTheSixteenToEighteen)
{
    if (! kerneltest::CpuRuns ("avx"))
        GTEST_SKIP() << "processor lacks avx";
    const RealEntries& e = kRealEntries[0];
    for (int order : { 21, 22, 23 })
    {
        const int n = 1 << order;
        int planBytes = 0, initBytes = 0, workBytes = 0;
        ASSERT_EQ (e.query (order, 8, 1, &planBytes, &initBytes, &workBytes), kKernelOk);
        std::vector<unsigned char> plan (static_cast<size_t> (planBytes)), init (static_cast<size_t> (initBytes));
        GuardedBuffer<unsigned char> work (static_cast<size_t> (workBytes));
        RealFftPlan* p = nullptr;
        ASSERT_EQ (e.init (&p, order, 8, 1, plan.data(), init.data()), kKernelOk);
        std::mt19937 rng (static_cast<unsigned> (order));
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        std::vector<float> x (static_cast<size_t> (n));
        for (float& v : x)
            v = u (rng);
        GuardedBuffer<float> y (static_cast<size_t> (n));
        ASSERT_EQ (e.forward (x.data(), y.data(), p, work.data()), kKernelOk);

        if (order == 21)
        {
            EXPECT_LT (RelativeErrorReal (y.data(), trvtest::ReferenceRealForward (x.data(), n), 1.0), Tolerance (order));
        }
        else
        {
            // The reference transform would take seconds: eight bins by direct
            // sums, with cos and sin of 2 pi j/N from one quarter-wave table.
            std::vector<double> quarter (static_cast<size_t> (n / 4 + 1));
            // A quarter wave with both ends is enough: sinOf derives the rest by symmetry, and the
            // sums below need no further calls to sin.
            for (int j = 0; j <= n / 4; ++j)
                quarter[size_t (j)] = std::sin (kTwoPi * j / n);
            auto sinOf = [&] (int64_t j)
            {
                // Reduces j to one period, takes the sign from the half it falls in, then mirrors
                // the second quarter onto the first. For j = 5n/8 the sign is -1 and j becomes
                // n/8; for j = 3n/8 the mirror gives n/2 - 3n/8 = n/8. j must not be negative.
                j %= n;
                const double sign = j < n / 2 ? 1.0 : -1.0;
                j %= n / 2;
                return sign * quarter[size_t (j <= n / 4 ? j : n / 2 - j)];
            };
            // The variance of a uniform value in -1 to 1 is 1/3, so a bin collects n / 3 on
            // average in squared magnitude. Dividing by this instead of by the bin's own size
            // keeps a small bin from inflating the error.
            const double rms = std::sqrt (n / 3.0); // of a bin of uniform noise
            for (int b : { 1, 3, n / 4, n / 2 - 1, 12345, n / 3, n / 2 - 777, 99991 })
            {
                double re = 0.0, im = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    // The product can approach 2^45, so it is formed in 64 bits.
                    const int64_t j = int64_t (b) * i;
                    // The cosine is the sine a quarter period ahead. The imaginary part is
                    // subtracted below because the forward exponent is negative.
                    re += x[size_t (i)] * sinOf (j + n / 4);
                    im -= x[size_t (i)] * sinOf (j);
                }
                // One bin can stray further than the average over all bins, so the bound is eight
                // times wider, about 4.2e-5 at order 22.
                EXPECT_LT (std::hypot (y[size_t (2 * b)] - re, y[size_t (2 * b + 1)] - im) / rms, 8.0 * Tolerance (order))
                    << "order " << order << " bin " << b;
            }
        }

        ASSERT_EQ (e.inverse (y.data(), y.data(), p, work.data()), kKernelOk);
        double err = 0.0, ref = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double d = y[size_t (i)] - double (n) * x[size_t (i)];
            err += d * d;
            ref += double (n) * double (n) * x[size_t (i)] * x[size_t (i)];
        }
        EXPECT_LT (std::sqrt (err / ref), 2.0 * Tolerance (order)) << "order " << order;
        EXPECT_TRUE (y.GuardsIntact() && work.GuardsIntact());
    }
}

// ---------------------------------------------------------------------------

TEST_P (EachCopy, CopyBytesRefusesBadArgumentsAndCopiesExactly)
{
    char a[4] = {}, b[4] = {};
    // A null pointer is reported before the length is looked at: length 0 still gives the null
    // status.
    EXPECT_EQ (copy.copyBytes (nullptr, b, 0), kKernelNullPointer);
    EXPECT_EQ (copy.copyBytes (a, nullptr, 4), kKernelNullPointer);
    EXPECT_EQ (copy.copyBytes (a, b, 0), kKernelBadLength);
    EXPECT_EQ (copy.copyBytes (a, b, -3), kKernelBadLength);

    std::vector<unsigned char> pattern (5000);
    // 7 is odd, so the bytes run through all 256 values before repeating and a copy shifted by a
    // few bytes differs.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = (unsigned char) (i * 7 + 3);
    // Every source offset modulo 16 (aligned, 4-byte aligned and unaligned
    // loads) against aligned and misaligned destinations.
    for (int n : { 1, 3, 7, 8, 9, 15, 16, 31, 63, 64, 65, 79, 80, 81, 100, 127, 128, 200, 1000, 4099 })
        for (size_t so = 0; so < 16; ++so)
            for (size_t dOff : { 0, 4, 8, 13 })
            {
                // Source and destination are made afresh at each offset with exactly n bytes, so a
                // store past the end lands in the guard even for n = 1.
                GuardedBuffer<unsigned char> src (static_cast<size_t> (n), 0, so), dst (static_cast<size_t> (n), 0, dOff);
                std::memcpy (src.data(), pattern.data(), size_t (n));
                ASSERT_EQ (copy.copyBytes (src.data(), dst.data(), n), kKernelOk);
                ASSERT_EQ (0, std::memcmp (src.data(), dst.data(), size_t (n))) << n << " " << so << " " << dOff;
                ASSERT_TRUE (dst.GuardsIntact()) << n << " " << so << " " << dOff;
            }
}

// Aligned source and destination copy forward or backward by their offsets
// within a 4 KB page; both directions give the same bytes.
TEST_P (EachCopy, CopyBytesInEitherDirectionByPageOffsets)
{
    const struct
    {
        // Byte offsets within a page. In the last two pairs the difference wraps: 0 - 3936 is 160
        // modulo 4096, the same distance as in the fourth pair, and 0 - 3952 is 144.
        int src, dst;
    } offsets[] = { { 0, 0 }, { 256, 0 }, { 96, 0 }, { 160, 0 }, { 0, 16 }, { 0, 3936 }, { 0, 3952 } };
    std::vector<unsigned char> memory (4 * 4096 + 80000 * 2);
    // Rounds up to a page boundary, which gives up at most 4095 bytes of the vector; the offsets
    // are then true page offsets.
    unsigned char* page = reinterpret_cast<unsigned char*> ((reinterpret_cast<uintptr_t> (memory.data()) + 4095) & ~uintptr_t (4095));
    for (const auto& o : offsets)
        for (int n : { 100, 1000, 4099, 70000 })
        {
            unsigned char* src = page + o.src;
            // Starts on a later page than the source ends, so the ranges do not overlap. For n =
            // 70000 the destination page begins at 81920, and with the offset 3952 the copy ends
            // at 155872, within the buffer.
            unsigned char* dst = page + 4096 * ((n + 4096 + 4095) / 4096 + 1) + o.dst;
            for (int i = 0; i < n; ++i)
                src[i] = (unsigned char) (i * 31 + 7);
            dst[-1] = dst[n] = 0x5A;
            ASSERT_EQ (copy.copyBytes (src, dst, n), kKernelOk);
            ASSERT_EQ (0, std::memcmp (src, dst, size_t (n))) << o.src << " " << o.dst << " " << n;
            ASSERT_TRUE (dst[-1] == 0x5A && dst[n] == 0x5A);
        }
}

// A processor of the descriptor vendor with a given leaf-2 descriptor and
// cores per package.
unsigned char gDescriptor = 0;
int32_t gCores = 1;
bool gIntel = true;
// Answers like the cpuid instruction, with r holding eax, ebx, ecx and edx. Leaves other than 0, 2
// and 4 give zeros.
void FakeCpuid (int32_t leaf, int32_t, int32_t r[4])
{
    r[0] = r[1] = r[2] = r[3] = 0;
    if (leaf == 0)
    {
        // The highest leaf answered is 4. The twelve vendor characters are spread over ebx, edx
        // and ecx, in that order.
        r[0] = 4;
        r[1] = gIntel ? 0x756E6547 : 0x68747541;
        r[3] = gIntel ? 0x49656E69 : 0x69746E65;
        r[2] = gIntel ? 0x6C65746E : 0x444D4163;
    }
    else if (leaf == 2)
    {
        r[0] = 0x00000001 | (0x03 << 8);
        // The descriptor under test goes into the lowest byte of edx. The top bit of the register
        // stays clear, which marks its descriptors as valid.
        r[3] = gDescriptor;
    }
    else if (leaf == 4)
    {
        // Bits 26 to 31 hold the number of cores less one: 8 cores give 7 there.
        r[0] = (gCores - 1) << 26;
    }
}

// Installs FakeCpuid for the lifetime of the object and puts the previous function back, also when
// a failed ASSERT leaves the test early; otherwise later tests in the same process would see the
// made-up processor.
struct FakeCpuidScope
{
    LargeCopyCpuidFn previous;
    FakeCpuidScope() : previous (LargeCopySetCpuid (FakeCpuid)) {}
    ~FakeCpuidScope() { LargeCopySetCpuid (previous); }
};

TEST (LargeCopyCache, LargestDescribedCacheOfTheDescriptorVendorOnly)
{
    FakeCpuidScope scope;
    gIntel = true;
    gCores = 8;
    gDescriptor = 0x49; // 4 MB
    // Argument 0 asks for the whole cache and 1 for the share of a core: 4 MB over 8 cores is 512
    // KB.
    EXPECT_EQ (LargeCopyCacheBytes (0), 4 << 20);
    EXPECT_EQ (LargeCopyCacheBytes (1), (4 << 20) / 8);
    gDescriptor = 0x48; // 3 MB
    EXPECT_EQ (LargeCopyCacheBytes (0), 3 << 20);
    gDescriptor = 0x2C; // a first-level descriptor: no size
    EXPECT_EQ (LargeCopyCacheBytes (0), 0);
    gIntel = false;
    gDescriptor = 0x49;
    EXPECT_EQ (LargeCopyCacheBytes (0), 0);
    gIntel = true;
}

// With a small reported cache the SSE kernels stream large copies; the bytes
// are the same whichever path they take.
TEST_P (EachCopy, StreamingCopyGivesTheSameBytes)
{
    FakeCpuidScope scope;
    gIntel = true;
    gCores = 8;
    gDescriptor = 0x49;
    // Well above the 512 KB share of a core in the reported 4 MB cache; the extra 1234 bytes leave
    // a tail after whole blocks.
    const int n = (3 << 20) + 1234;
    for (size_t offset : { 0, 5 })
    {
        GuardedBuffer<unsigned char> src (static_cast<size_t> (n), 0, offset), dst (static_cast<size_t> (n), 0, 3);
        // i * 13 alone repeats every 256 bytes; the added i >> 11 changes it every 2 KB, so a
        // block copied from the wrong place shows.
        for (int i = 0; i < n; ++i)
            src[size_t (i)] = (unsigned char) (i * 13 + (i >> 11));
        ASSERT_EQ (copy.copyBytes (src.data(), dst.data(), n), kKernelOk);
        EXPECT_EQ (0, std::memcmp (src.data(), dst.data(), size_t (n)));
        EXPECT_TRUE (dst.GuardsIntact());
    }
}
} // namespace

// ---------------------------------------------------------------------------
// The permutation siblings for 4-, 8- and 16-byte elements.
namespace
{
using InPlaceFn = void (*) (float*, int64_t, const int32_t*);
using CopyFn = void (*) (const float*, float*, int64_t, const int32_t*);

struct Sibling
{
    const char* name;
    int width; // bytes per element
    bool swapList; // by the swap list (else by the plain table)
    InPlaceFn inPlace[3]; // AVX, SSE4.1, SSE3
    // Null entries mark rows without a copying form; the test then checks the in-place result
    // alone.
    CopyFn copy[3];
};

#define TRV_IN_PLACE(base)                    \
    {                                         \
        base##_Avx, base##_Sse41, base##_Sse3 \
    }
const Sibling kSiblings[] = {
    { "SwapListW4", 4, true, TRV_IN_PLACE (FftPermuteTileBySwapListW4), TRV_IN_PLACE (FftPermuteTileBySwapListCopyW4) },
    { "SwapListW4Twin", 4, true, TRV_IN_PLACE (FftPermuteTileBySwapListW4Twin), { nullptr, nullptr, nullptr } },
    { "SwapListW8Narrow", 8, true, TRV_IN_PLACE (FftPermuteTileBySwapListW8Narrow), TRV_IN_PLACE (FftPermuteTileBySwapListCopyW8) },
    { "SwapListW8Wide", 8, true, TRV_IN_PLACE (FftPermuteTileBySwapListW8Wide), { nullptr, nullptr, nullptr } },
    { "SwapListW16", 16, true, TRV_IN_PLACE (FftPermuteTileBySwapListW16), { nullptr, nullptr, nullptr } },
    { "TableW4", 4, false, TRV_IN_PLACE (FftBitReversePermuteInPlaceW4), TRV_IN_PLACE (FftBitReversePermuteCopyW4) },
    { "TableW8", 8, false, TRV_IN_PLACE (FftBitReversePermuteInPlaceW8), TRV_IN_PLACE (FftBitReversePermuteCopyW8) },
    { "TableW16", 16, false, TRV_IN_PLACE (FftBitReversePermuteInPlaceW16), TRV_IN_PLACE (FftBitReversePermuteCopyW16) },
};
#undef TRV_IN_PLACE

// Every sibling leaves element i at rev(i), in place and copying, at any
// 4-byte alignment, writes nothing outside its n elements and leaves the
// source of a copy unchanged; the copying table routines also on both sides
// of their traversal switch (65536 elements, 131072 for 4-byte ones).
TEST_P (EachCopy, PermutationSiblingsReverseTheIndexBits)
{
    for (const Sibling& sb : kSiblings)
        for (int m : { 0, 1, 2, 3, 4, 6, 11, 17, 18 })
        {
            if (! sb.swapList && m != 3 && m < 4)
                continue; // the table routines take n = 8 or n >= 16
            if (sb.swapList && m > 11)
                continue; // the large sizes are for the copying table routines' switched traversal
            const int64_t n = int64_t (1) << m;
            const int fpe = sb.width / 4; // floats per element
            std::vector<int32_t> table (static_cast<size_t> (n) + 64);
            if (sb.swapList)
                FftBuildBitReverseSwapList (m, table.data());
            else
                PlainBitReverseTable (m < 2 ? 2 : m, table.data());
            for (size_t misalign : { 0, 1 })
            {
                GuardedBuffer<float> a (static_cast<size_t> (n * fpe), 0.0f, misalign), b (static_cast<size_t> (n * fpe), 0.0f, misalign);
                // The largest case, 2^18 elements of four floats, counts to 2^20, still exact in
                // float.
                for (size_t i = 0; i < a.size(); ++i)
                    a[i] = float (i);
                const std::vector<float> before (a.data(), a.data() + a.size());
                const CopyFn copyFn = sb.copy[GetParam()];
                if (copyFn != nullptr && (sb.swapList || m >= 3))
                {
                    copyFn (a.data(), b.data(), n, table.data());
                    EXPECT_EQ (0, std::memcmp (a.data(), before.data(), a.size() * 4)) << sb.name << " source written";
                }
                if (sb.swapList || m >= 3)
                    sb.inPlace[GetParam()](a.data(), n, table.data());
                for (int64_t i = 0; i < n; ++i)
                    for (int f = 0; f < fpe; ++f)
                    {
                        const float want = float (i * fpe + f);
                        // An element moves as a whole, so f is kept: with 8-byte elements and m =
                        // 3, float 1 of element 1 ends at 4 * 2 + 1 = 9.
                        const size_t at = size_t (Rev (i, m) * fpe + f);
                        ASSERT_EQ (a[at], want) << sb.name << " n " << n << " misalign " << misalign;
                        if (copyFn != nullptr)
                        {
                            ASSERT_EQ (b[at], want) << sb.name << " copy, n " << n;
                        }
                    }
                EXPECT_TRUE (a.GuardsIntact() && b.GuardsIntact()) << sb.name;
            }
        }
}

// Rows of two separate float arrays go into one tile, where their vectors alternate, and are
// scattered back into two fresh arrays.
TEST (SplitTile, GatherThenScatterRestoresTheRowsOnly)
{
    using GatherFn = void (*) (const float*, const float*, float*, int64_t, int32_t, int32_t);
    using ScatterFn = void (*) (float*, float*, const float*, int64_t, int32_t, int32_t);
    const struct
    {
        const char* feature;
        GatherFn gather;
        ScatterFn scatter;
    } copies[] = { { "sse4.1", FftGatherSplitTile_Sse41, FftScatterSplitTile_Sse41 }, { "sse2", FftGatherSplitTile_Sse3, FftScatterSplitTile_Sse3 } };
    // The stride of 21 floats shifts each row against the vector boundaries, and leaves 5 floats
    // per row that must not move.
    const int rows = 3, cols = 16, stride = 21;
    for (const auto& c : copies)
    {
        if (! kerneltest::CpuRuns (c.feature))
            continue;
        GuardedBuffer<float> a (rows * stride, 0.0f, 1), b (rows * stride, 0.0f, 2);
        for (int i = 0; i < rows * stride; ++i)
        {
            a[size_t (i)] = float (i);
            b[size_t (i)] = float (-i);
        }
        GuardedBuffer<float> tile (2 * rows * cols);
        c.gather (a.data(), b.data(), tile.data(), stride, rows, cols);
        EXPECT_EQ (tile[4], b[0]); // A[0..3], B[0..3], A[4..7], B[4..7]
        EXPECT_EQ (tile[8], a[4]);
        GuardedBuffer<float> outA (rows * stride, 7.0f), outB (rows * stride, 7.0f);
        c.scatter (outA.data(), outB.data(), tile.data(), stride, rows, cols);
        for (int r = 0; r < rows; ++r)
            for (int f = 0; f < stride; ++f)
            {
                const size_t i = size_t (r * stride + f);
                ASSERT_EQ (outA[i], f < cols ? a[i] : 7.0f) << c.feature;
                ASSERT_EQ (outB[i], f < cols ? b[i] : 7.0f) << c.feature;
            }
        EXPECT_TRUE (tile.GuardsIntact() && outA.GuardsIntact() && outB.GuardsIntact());
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Split-complex forms and the two-stage pieces of the SSE copies.
namespace
{
// The medium path's tables of sub-order k for one copy, from the library's
// own builders.
using SineBuilder = float* (*) (int32_t, float*);
using RadixBuilder = float* (*) (int32_t, const float*, int32_t, float*);

struct MediumTables
{
    std::vector<float> sine;
    std::vector<int32_t> bitReverse;
    std::vector<float> radix;
    // Sizes in entries: a quarter period of the sine table for order max (k, 10), one bit-reversal
    // entry and two radix floats per value, each with 64 spare.
    MediumTables (int k, SineBuilder sineBuilder, RadixBuilder radixBuilder)
        : sine (static_cast<size_t> (1 << (k > 10 ? k : 10)) / 4 + 64), bitReverse (static_cast<size_t> (1 << k) + 64), radix (static_cast<size_t> (2 << k) + 64)
    {
        // Up to k = 10 the library's 1024-point sine table is copied; a larger transform needs its
        // own period, so for k = 12 the builder makes a table of order 12.
        const int so = k > 10 ? k : 10;
        if (k > 10)
            sineBuilder (so, sine.data());
        else
            std::memcpy (sine.data(), SineTable1024, sizeof (SineTable1024));
        FftBuildBitReverseTable (k, bitReverse.data());
        // Reads the sine table, so it has to run after that table is filled, and it is told the
        // table's order.
        radixBuilder (k, sine.data(), so, radix.data());
    }
};

using MediumSplitFn = void (*) (const float*, const float*, float*, float*, int32_t, const float*, const int32_t*, float*);
using BlockSplitFn = void (*) (float*, float*, int64_t, const float*, float*);

struct SplitCopy
{
    const char* feature;
    SineBuilder sine;
    RadixBuilder radix;
    MediumSplitFn medium[2];
    BlockSplitFn block[2];
    // MediumAndBlockFormsMatchTheReference starts at these: for AVX 64 points in the medium form
    // and 4096 in the block form.
    int smallestMedium, smallestBlock; // sub-orders
};

// Same order as kCopies; AnyCountStaysInsideTheArrays pairs the two by index.
const SplitCopy kSplitCopies[] = {
    { "avx", FftBuildSineTable_Avx, FftBuildRadixTwiddles_Avx, { CplxFftForwardMediumSplit_Avx, CplxFftInverseMediumSplit_Avx }, { CplxFftForwardBlockSplit_Avx, CplxFftInverseBlockSplit_Avx }, 6, 12 },
    { "sse4.1", FftBuildSineTable_Sse41, FftBuildRadixTwiddles_Sse41, { CplxFftForwardMediumSplit_Sse41, CplxFftInverseMediumSplit_Sse41 }, { CplxFftForwardBlockSplit_Sse41, CplxFftInverseBlockSplit_Sse41 }, 3, 6 },
    { "sse2", FftBuildSineTable_Sse3, FftBuildRadixTwiddles_Sse3, { CplxFftForwardMediumSplit_Sse3, CplxFftInverseMediumSplit_Sse3 }, { CplxFftForwardBlockSplit_Sse3, CplxFftInverseBlockSplit_Sse3 }, 3, 6 },
};

std::vector<float> Interleave (const std::vector<float>& re, const std::vector<float>& im)
{
    std::vector<float> out (2 * re.size());
    for (size_t i = 0; i < re.size(); ++i)
    {
        out[2 * i] = re[i];
        out[2 * i + 1] = im[i];
    }
    return out;
}

TEST (SplitComplex, MediumAndBlockFormsMatchTheReference)
{
    for (const SplitCopy& c : kSplitCopies)
    {
        if (! kerneltest::CpuRuns (c.feature))
            continue;
        for (int k : { 3, 4, 6, 10, 12 })
        {
            if (k < c.smallestMedium)
                continue;
            const int64_t n = int64_t (1) << k;
            const MediumTables tables (k, c.sine, c.radix);
            const std::vector<cd> x = RandomComplex (n, unsigned (k));
            std::vector<float> re (static_cast<size_t> (n)), im (static_cast<size_t> (n));
            for (int64_t i = 0; i < n; ++i)
            {
                re[size_t (i)] = float (x[size_t (i)].real());
                im[size_t (i)] = float (x[size_t (i)].imag());
            }
            for (int inv = 0; inv < 2; ++inv)
            {
                const std::vector<cd> want = Reference (x, inv);
                // Medium form, out of place and in place (8 points without tables or work).
                GuardedBuffer<float> gRe (static_cast<size_t> (n)), gIm (static_cast<size_t> (n));
                GuardedBuffer<float> work (static_cast<size_t> (2 * n));
                // Eight points are transformed without tables or a work area, so null pointers are
                // passed; a kernel that read them would crash the test.
                const bool direct = k == 3;
                c.medium[inv](re.data(), im.data(), gRe.data(), gIm.data(), int32_t (n), direct ? nullptr : tables.radix.data(), direct ? nullptr : tables.bitReverse.data(), direct ? nullptr : work.data());
                EXPECT_TRUE (gRe.GuardsIntact() && gIm.GuardsIntact()) << c.feature << " k " << k;
                const std::vector<float> outRe (gRe.data(), gRe.data() + n), outIm (gIm.data(), gIm.data() + n);
                EXPECT_LT (RelativeError (Interleave (outRe, outIm).data(), want), Tolerance (k)) << c.feature << " k " << k;
                std::vector<float> inRe = re, inIm = im;
                // Passes the real tables even for 8 points, and the result has to equal the
                // null-pointer run above.
                c.medium[inv](inRe.data(), inIm.data(), inRe.data(), inIm.data(), int32_t (n), tables.radix.data(), tables.bitReverse.data(), work.data());
                EXPECT_EQ (inRe, outRe) << "in place";
                EXPECT_EQ (inIm, outIm);

                // Block form: bit-reversed input, natural output.
                if (k < c.smallestBlock)
                    continue;
                GuardedBuffer<float> bRe (static_cast<size_t> (n)), bIm (static_cast<size_t> (n));
                for (int64_t i = 0; i < n; ++i)
                {
                    bRe[size_t (Rev (i, k))] = re[size_t (i)];
                    bIm[size_t (Rev (i, k))] = im[size_t (i)];
                }
                c.block[inv](bRe.data(), bIm.data(), n, tables.radix.data(), work.data());
                EXPECT_TRUE (bRe.GuardsIntact() && bIm.GuardsIntact()) << c.feature << " block k " << k;
                EXPECT_LT (RelativeError (Interleave (std::vector<float> (bRe.data(), bRe.data() + n), std::vector<float> (bIm.data(), bIm.data() + n)).data(), want),
                           Tolerance (k))
                    << c.feature << " block k " << k;
                EXPECT_TRUE (work.GuardsIntact());
            }
        }
    }
}

// Every count the split and block entries can be given: powers of two below
// the 16 values of the block passes' first stage are transformed without
// tables or work, other counts (zero, negative, not a power of two) leave
// the arrays as they are, and nothing outside the arrays is written.
TEST (SplitComplex, AnyCountStaysInsideTheArrays)
{
    for (size_t ci = 0; ci < 3; ++ci)
    {
        const SplitCopy& c = kSplitCopies[ci];
        const Copy& whole = kCopies[ci];
        if (! kerneltest::CpuRuns (c.feature))
            continue;
        for (int64_t n : { 1, 2, 4, 8, 16, 32, 64, 0, -8, 3, 12, 48 })
        {
            // A power of two has a single bit set; zero would pass the bit test and is excluded
            // first.
            const bool power = n > 0 && (n & (n - 1)) == 0;
            const int k = power ? int (std::log2 (double (n))) : 0;
            const size_t size = n > 0 ? size_t (n) : 0;
            // Stays empty below 16 points and for counts without a transform, so the kernels get
            // null pointers and any access would crash.
            std::unique_ptr<MediumTables> tables;
            if (power && n >= 16)
                tables = std::make_unique<MediumTables> (k, c.sine, c.radix);
            const float* radix = tables ? tables->radix.data() : nullptr;
            const int32_t* bitReverse = tables ? tables->bitReverse.data() : nullptr;
            // Non-positive counts still ask for one value, since a negative size cannot be
            // allocated; with a size of 0 the loops below do not read it.
            const std::vector<cd> x = RandomComplex (n > 0 ? n : 1, unsigned (size));
            const std::string what = std::string (c.feature) + " n " + std::to_string (n);
            for (int inv = 0; inv < 2; ++inv)
            {
                const std::vector<cd> want = power ? Reference (x, inv) : std::vector<cd>();
                auto check = [&] (const float* re, const float* im, const std::vector<float>& before, const char* form)
                {
                    std::vector<float> got (2 * size);
                    for (size_t i = 0; i < size; ++i)
                    {
                        got[2 * i] = re[i];
                        got[2 * i + 1] = im[i];
                    }
                    if (power)
                    {
                        // Tolerance (0) is 0 and no error is less than 0, so a single point uses
                        // the bound of one stage.
                        EXPECT_LT (RelativeError (got.data(), want), Tolerance (k > 0 ? k : 1)) << what << " " << form << " inverse " << inv;
                    }
                    else
                    {
                        EXPECT_EQ (got, before) << what << " " << form << ": nothing to transform";
                    }
                };
                GuardedBuffer<float> work (power && n >= 16 ? 2 * size : 0);
                float* w = power && n >= 16 ? work.data() : nullptr;

                // Split block form: bit-reversed in, in place.
                GuardedBuffer<float> re (size), im (size);
                std::vector<float> before (2 * size);
                for (size_t i = 0; i < size; ++i)
                {
                    // Bit-reversed order for a transform, natural order when nothing will be
                    // transformed and there are no index bits.
                    const cd v = x[power ? size_t (Rev (int64_t (i), k)) : i];
                    re[i] = float (v.real());
                    im[i] = float (v.imag());
                    // The input as pairs, kept for two uses: the expected result when nothing is
                    // transformed, and the input of the interleaved block form below.
                    before[2 * i] = re[i];
                    before[2 * i + 1] = im[i];
                }
                c.block[inv](re.data(), im.data(), n, radix, w);
                EXPECT_TRUE (re.GuardsIntact() && im.GuardsIntact() && work.GuardsIntact()) << what << " split block";
                check (re.data(), im.data(), before, "split block");

                // Split medium form: natural order in, out of place.
                std::vector<float> srcRe (size), srcIm (size);
                for (size_t i = 0; i < size; ++i)
                {
                    srcRe[i] = float (x[i].real());
                    srcIm[i] = float (x[i].imag());
                }
                GuardedBuffer<float> dstRe (size), dstIm (size);
                c.medium[inv](srcRe.data(), srcIm.data(), dstRe.data(), dstIm.data(), int32_t (n), radix, bitReverse, w);
                EXPECT_TRUE (dstRe.GuardsIntact() && dstIm.GuardsIntact() && work.GuardsIntact()) << what << " split medium";
                // An out-of-place form with nothing to do leaves the destination as it was, here
                // zeros from the buffer's construction.
                if (power)
                    check (dstRe.data(), dstIm.data(), before, "split medium");
                else
                    EXPECT_TRUE (std::all_of (dstRe.data(), dstRe.data() + size, [] (float v)
                                              { return v == 0.0f; }))
                        << what;

                // Interleaved block form, both output forms.
                for (int form : { 0, 1 })
                {
                    GuardedBuffer<float> data (2 * size);
                    std::copy (before.begin(), before.end(), data.data());
                    whole.block (data.data(), n, radix, w, form, inv);
                    EXPECT_TRUE (data.GuardsIntact() && work.GuardsIntact()) << what << " block form " << form;
                    // Split blocks arise when a transform ran, the form is not 1 and at least one
                    // whole vector is there; otherwise the data is still in pairs.
                    const std::vector<float> got = power && form != 1 && n >= whole.lanes ? Unsplit (data.data(), n, whole.lanes)
                                                                                          : std::vector<float> (data.data(), data.data() + 2 * size);
                    std::vector<float> gotRe (size), gotIm (size);
                    for (size_t i = 0; i < size; ++i)
                    {
                        gotRe[i] = got[2 * i];
                        gotIm[i] = got[2 * i + 1];
                    }
                    check (gotRe.data(), gotIm.data(), before, form == 1 ? "block interleaved" : "block split");
                }
            }
        }
    }
}

// Sub-transforms of x and of x advanced by four values, then the final
// radix-8 pass: the 8n-point transform. The sub-transforms read only the
// values whose index modulo 8 is 0 to 3.
TEST (TwoStage, SubTransformsAndFinalRadix8MakeTheWholeTransform)
{
    if (! __builtin_cpu_supports ("sse4.1"))
        GTEST_SKIP();
    for (int k : { 6, 8 })
    {
        const int64_t n = int64_t (1) << k, total = 8 * n;
        const MediumTables small (k, FftBuildSineTable_Sse41, FftBuildRadixTwiddles_Sse41), whole (k + 3, FftBuildSineTable_Sse41, FftBuildRadixTwiddles_Sse41);
        // The passes before the last one hold n - 4 factors, two floats each. For n = 64 the slice
        // starts at float 120 and spans 448 pairs, the seven factors for each of 64 positions.
        const float* finalSlice = whole.radix.data() + 2 * (n - 4); // the last pass's 7n factors end the table
        const std::vector<cd> x = RandomComplex (total, 5);
        std::vector<float> src (static_cast<size_t> (2 * total)), srcRe (static_cast<size_t> (total)), srcIm (static_cast<size_t> (total));
        for (int64_t i = 0; i < total; ++i)
        {
            src[size_t (2 * i)] = srcRe[size_t (i)] = float (x[size_t (i)].real());
            src[size_t (2 * i + 1)] = srcIm[size_t (i)] = float (x[size_t (i)].imag());
        }
        for (int inv = 0; inv < 2; ++inv)
        {
            const std::vector<cd> want = Reference (x, inv);
            // The first call fills the lower half with four transforms of n values; the second,
            // started four values later in the source, fills the upper half from float 8n.
            GuardedBuffer<float> blocks (static_cast<size_t> (2 * total)), work (static_cast<size_t> (8 * n));
            // Values 4..7 of every 8 poisoned for the first call: they must stay unread.
            std::vector<float> poisoned = src;
            // NaN spreads through every sum it enters, so one forbidden read spoils the output and
            // fails the comparison with the reference.
            for (int64_t i = 0; i < total; ++i)
                if (i % 8 >= 4)
                    poisoned[size_t (2 * i)] = poisoned[size_t (2 * i + 1)] = NAN;
            (inv ? CplxFftInverseSubTransforms_Sse41 : CplxFftForwardSubTransforms_Sse41) (poisoned.data(), blocks.data(), n, small.radix.data(), small.bitReverse.data(), work.data());
            (inv ? CplxFftInverseSubTransforms_Sse41 : CplxFftForwardSubTransforms_Sse41) (src.data() + 8, blocks.data() + 8 * n, n, small.radix.data(), small.bitReverse.data(), work.data());
            GuardedBuffer<float> out (static_cast<size_t> (2 * total));
            (inv ? CplxFftInverseFinalRadix8_Sse41 : CplxFftForwardFinalRadix8_Sse41) (blocks.data(), out.data(), n, n, finalSlice);
            EXPECT_LT (RelativeError (out.data(), want), Tolerance (k + 3)) << "k " << k << " inverse " << inv;

            // The split-source pieces and the split destination give the same values.
            GuardedBuffer<float> blocks2 (static_cast<size_t> (2 * total)), outRe (static_cast<size_t> (total)), outIm (static_cast<size_t> (total), 9.0f);
            (inv ? CplxFftInverseSubTransformsSplit_Sse41 : CplxFftForwardSubTransformsSplit_Sse41) (srcRe.data(), srcIm.data(), blocks2.data(), n, small.radix.data(), small.bitReverse.data());
            (inv ? CplxFftInverseSubTransformsSplit_Sse41 : CplxFftForwardSubTransformsSplit_Sse41) (srcRe.data() + 4, srcIm.data() + 4, blocks2.data() + 8 * n, n, small.radix.data(), small.bitReverse.data());
            EXPECT_EQ (0, std::memcmp (blocks.data(), blocks2.data(), size_t (8 * total)));
            // With count n/2 only the positions k < n/2 of each of the eight outputs are written.
            (inv ? CplxFftInverseFinalRadix8Split_Sse41 : CplxFftForwardFinalRadix8Split_Sse41) (blocks.data(), outRe.data(), outIm.data(), n, int32_t (n / 2), finalSlice);
            // i runs over the eight outputs of n values one after another, so i % n is the
            // position in its output. For n = 64 positions 0 to 31 are written, while 32 to 63
            // keep the fill of 9.
            for (int64_t i = 0; i < total; ++i)
            {
                if (i % n < n / 2)
                {
                    ASSERT_EQ (outRe[size_t (i)], out[size_t (2 * i)]);
                    ASSERT_EQ (outIm[size_t (i)], out[size_t (2 * i + 1)]);
                }
                else
                {
                    ASSERT_EQ (outIm[size_t (i)], 9.0f) << "position " << i << " written";
                }
            }
            EXPECT_TRUE (blocks.GuardsIntact() && work.GuardsIntact() && out.GuardsIntact() && outRe.GuardsIntact() && outIm.GuardsIntact());
        }
    }
}
} // namespace

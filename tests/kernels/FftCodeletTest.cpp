// The kernels under the real FFT's entry points: the codelet tables, the plan
// table builders, the medium complex transforms and the real-signal passes,
// in each copy the processor can run.

#include "GuardedBuffer.h"
#include "KernelAlloc.h"
#include "KernelCopyTest.h"
#include "RealFft.h"
#include "ReferenceDft.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// One codelet table seen through its four sub-arrays, with its flat extent.
struct TableView
{
    const FftCodeletFn* real;
    const FftScaledCodeletFn* realScaled;
    const FftCodeletFn* complex;
    const FftScaledCodeletFn* complexScaled;
    const void* base;
    size_t bytes;
};

template <int C>
TableView View (const FftCodeletTable<C>& t)
{
    return { t.real, t.realScaled, t.complex, t.complexScaled, &t, sizeof t };
}

struct FftCopy
{
    const char* name;
    const char* feature;
    int maxComplexOrder;
    TableView forward;
    TableView inverse;
    float* (*forwardSplit) (int32_t, const float*, int32_t, float*);
    float* (*inverseSplit) (int32_t, const float*, int32_t, float*);
    float* (*radixTwiddles) (int32_t, const float*, int32_t, float*);
    float* (*sineTable) (int32_t, float*);
    void (*mediumForward) (const float*, float*, int64_t, const float*, const int32_t*, float*);
    void (*mediumInverse) (const float*, float*, int64_t, const float*, const int32_t*, float*);
    void (*postProcess) (float*, int32_t, int32_t, const float*);
    void (*preProcess) (const float*, float*, int32_t, int32_t, const float*);
    KernelStatus_t (*query) (int, int, int, int*, int*, int*);
    KernelStatus_t (*init) (RealFftPlan**, int, int, int, void*, void*);
    KernelStatus_t (*forwardEntry) (const float*, float*, const RealFftPlan*, void*);
    bool splitLayout; // split twiddles as 4 real parts then 4 imaginary parts per group
    int twoLevelFrom;
};

#define TRV_FFT_COPY(S, feature, maxOrder, split, twoLevel)                                                                          \
    FftCopy                                                                                                                          \
    {                                                                                                                                \
#S, feature, maxOrder, View(FftForwardCodeletTable_##S), View(FftInverseCodeletTable_##S), FftBuildForwardSplitTwiddles_##S, \
            FftBuildInverseSplitTwiddles_##S, FftBuildRadixTwiddles_##S, FftBuildSineTable_##S, CplxFftForwardMedium_##S,            \
            CplxFftInverseMedium_##S, RealFftForwardPostProcess_##S, RealFftInversePreProcess_##S, RealFftQuerySizes_##S,            \
            RealFftInitPlan_##S, RealFftForwardToPacked_##S, split, twoLevel                                                         \
    }

const FftCopy kCopies[] = {
    TRV_FFT_COPY (Avx, "avx", 6, false, 19),
    TRV_FFT_COPY (Sse41, "sse4.1", 5, false, 21),
    TRV_FFT_COPY (Sse3, "sse2", 5, true, 19), // SSE2 code: runs without SSE3
};

std::vector<const FftCopy*> SupportedCopies()
{
    std::vector<const FftCopy*> out;
    for (const FftCopy& c : kCopies)
        if (kerneltest::CpuRuns (c.feature))
            out.push_back (&c);
    return out;
}

std::vector<float> Noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

double RelativeRmsError (const float* y, const std::vector<double>& ref)
{
    double err = 0.0, norm = 0.0;
    for (size_t i = 0; i < ref.size(); ++i)
    {
        err += ((double) y[i] - ref[i]) * ((double) y[i] - ref[i]);
        norm += ref[i] * ref[i];
    }
    return std::sqrt (err / norm);
}

// About one rounding per butterfly stage (see the real FFT test); 2e-7 of the
// largest output is what a single transform of these sizes reaches at worst.
constexpr double kSmallTolerance = 2e-7;

std::vector<double> ComplexReference (const float* x, int m, int sign)
{
    std::vector<std::complex<double>> c ((size_t) m);
    for (int i = 0; i < m; ++i)
        c[(size_t) i] = { x[2 * i], x[2 * i + 1] };
    trvtest::ReferenceComplexDft (c, sign);
    std::vector<double> out (2 * (size_t) m);
    for (int i = 0; i < m; ++i)
    {
        out[2 * (size_t) i] = c[(size_t) i].real();
        out[2 * (size_t) i + 1] = c[(size_t) i].imag();
    }
    return out;
}

class FftKernels : public kerneltest::CopyTest<FftCopy>
{
};

std::string CopyName (const ::testing::TestParamInfo<FftCopy>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P (Copies, FftKernels, ::testing::ValuesIn (kCopies), CopyName);

// A codelet run on guarded arrays: the result, with the guards and the source
// checked.
template <typename Call>
std::vector<float> RunGuarded (const std::vector<float>& input, size_t misalign, Call call)
{
    GuardedBuffer<float> src (input.size(), 0.0f, misalign), dst (input.size(), 0.0f, (misalign + 1) % 8);
    std::memcpy (src.data(), input.data(), sizeof (float) * input.size());
    call (src.data(), dst.data());
    EXPECT_EQ (std::memcmp (src.data(), input.data(), sizeof (float) * input.size()), 0) << "src written";
    EXPECT_TRUE (src.GuardsIntact() && dst.GuardsIntact()) << "written outside dst";
    return std::vector<float> (dst.data(), dst.data() + input.size());
}

// Every entry of both tables against the double-precision DFT, with the
// properties every member shares: src untouched, nothing outside dst written,
// the same bits in place and at any 4-byte alignment, scale 1 giving the
// unscaled bits and scale 0.25 exactly a quarter of them.
TEST_P (FftKernels, EveryCodeletMatchesTheReference)
{
    const FftCopy& c = GetParam();
    for (int inverse = 0; inverse < 2; ++inverse)
    {
        const TableView& table = inverse ? c.inverse : c.forward;
        for (int complex = 0; complex < 2; ++complex)
        {
            const int maxOrder = complex ? c.maxComplexOrder : 5;
            for (int order = 0; order <= maxOrder; ++order)
            {
                SCOPED_TRACE (std::string (inverse ? "inverse " : "forward ") + (complex ? "complex " : "real ") + std::to_string (order));
                const FftCodeletFn plain = complex ? table.complex[order] : table.real[order];
                const FftScaledCodeletFn scaled = complex ? table.complexScaled[order] : table.realScaled[order];
                ASSERT_NE (plain, nullptr);
                ASSERT_NE (scaled, nullptr);
                const int n = 1 << order;
                const size_t floats = (size_t) (complex ? 2 * n : n);
                const std::vector<float> x = Noise (floats, 40u + (unsigned) order);

                const std::vector<float> y = RunGuarded (x, 0, [&] (const float* s, float* d)
                                                         { plain (s, d); });
                std::vector<double> ref;
                if (complex)
                    ref = ComplexReference (x.data(), n, inverse ? 1 : -1);
                else if (n == 1)
                    ref = { x[0] };
                else
                    ref = inverse ? trvtest::ReferenceRealInverse (x.data(), n) : trvtest::ReferenceRealForward (x.data(), n);
                EXPECT_LT (RelativeRmsError (y.data(), ref), kSmallTolerance);

                for (size_t misalign : { 1u, 2u, 3u })
                    EXPECT_EQ (RunGuarded (x, misalign, [&] (const float* s, float* d)
                                           { plain (s, d); }),
                               y);
                std::vector<float> inPlace = x;
                plain (inPlace.data(), inPlace.data());
                EXPECT_EQ (inPlace, y);
                {
                    // Both arrays 32-byte aligned: the whole-vector branch.
                    GuardedBuffer<float> src (floats), dst (floats);
                    std::memcpy (src.data(), x.data(), sizeof (float) * floats);
                    plain (src.data(), dst.data());
                    EXPECT_EQ (std::vector<float> (dst.data(), dst.data() + floats), y) << "aligned";
                    EXPECT_TRUE (dst.GuardsIntact());
                }

                EXPECT_EQ (RunGuarded (x, 1, [&] (const float* s, float* d)
                                       { scaled (s, d, 1.0f); }),
                           y);
                const std::vector<float> quarter = RunGuarded (x, 2, [&] (const float* s, float* d)
                                                               { scaled (s, d, 0.25f); });
                for (size_t i = 0; i < floats; ++i)
                    EXPECT_EQ (quarter[i], 0.25f * y[i]) << i;
                inPlace = x;
                scaled (inPlace.data(), inPlace.data(), 0.25f);
                EXPECT_EQ (inPlace, quarter);
            }
        }
    }
}

// The members of orders 0 and 1 serve both directions, and order 0 is a bit
// copy whatever the value.
TEST_P (FftKernels, SmallestMembersAreSharedAndExact)
{
    const FftCopy& c = GetParam();
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ (c.forward.real[k], c.inverse.real[k]);
        EXPECT_EQ (c.forward.realScaled[k], c.inverse.realScaled[k]);
        EXPECT_EQ (c.forward.complex[k], c.inverse.complex[k]);
        EXPECT_EQ (c.forward.complexScaled[k], c.inverse.complexScaled[k]);
    }
    EXPECT_EQ (c.forward.real[0], &RealFftOrder0);
    EXPECT_EQ (c.forward.complex[0], &CplxFftOrder0);
    // Flat layout: 6 real, 6 real scaled, then the complex and complex scaled
    // entries of orders 0 .. maxComplexOrder (26 entries in the AVX tables, 24
    // in the SSE ones), no empty slot.
    for (const TableView* t : { &c.forward, &c.inverse })
    {
        const int orders = c.maxComplexOrder + 1;
        ASSERT_EQ (t->bytes, (12 + 2 * (size_t) orders) * sizeof (void*));
        std::vector<void*> flat (t->bytes / sizeof (void*));
        std::memcpy (flat.data(), t->base, t->bytes);
        for (int k = 0; k < orders; ++k)
        {
            EXPECT_EQ (flat[(size_t) (12 + k)], reinterpret_cast<void*> (t->complex[k]));
            EXPECT_EQ (flat[(size_t) (12 + orders + k)], reinterpret_cast<void*> (t->complexScaled[k]));
        }
        for (void* entry : flat)
            EXPECT_NE (entry, nullptr);
    }

    const uint32_t patterns[] = { 0x7F800001u /* signalling NaN */, 0x80000000u /* -0 */, 0xFF800000u /* -inf */ };
    for (uint32_t bits : patterns)
    {
        float x[2], y[2] = { 1.0f, 1.0f };
        std::memcpy (&x[0], &bits, 4);
        std::memcpy (&x[1], &bits, 4);
        c.forward.real[0](x, y);
        EXPECT_EQ (std::memcmp (&y[0], &bits, 4), 0);
        EXPECT_EQ (y[1], 1.0f);
        c.forward.complex[0](x, y);
        EXPECT_EQ (std::memcmp (y, x, 8), 0);
    }
    const float pair[2] = { 1.5f, -0.25f };
    float out[2];
    c.inverse.real[1](pair, out);
    EXPECT_EQ (out[0], 1.25f);
    EXPECT_EQ (out[1], 1.75f);
}

// Spectra known exactly: an impulse has every bin 1, a constant only bin 0.
TEST_P (FftKernels, ImpulseAndConstantAreExact)
{
    const FftCopy& c = GetParam();
    for (int order = 1; order <= 5; ++order)
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const int n = 1 << order;
        std::vector<float> impulse ((size_t) n, 0.0f), ones ((size_t) n, 1.0f), y ((size_t) n), back ((size_t) n);
        impulse[0] = 1.0f;
        c.forward.real[order](impulse.data(), y.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (y[(size_t) i], (i < 2 || i % 2 == 0) ? 1.0f : 0.0f) << i;
        c.inverse.real[order](y.data(), back.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (back[(size_t) i], i == 0 ? (float) n : 0.0f) << i;

        // The 8-point network's Im X1 = -c (t1 + t3) - t2 is -0 here, and
        // reaches Im X(N/8) through the even halves of the larger members.
        if (order >= 3)
        {
            EXPECT_TRUE (std::signbit (y[(size_t) (n / 4 + 1)])) << "impulse, Im X(N/8)";
        }

        c.forward.real[order](ones.data(), y.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (y[(size_t) i], i == 0 ? (float) n : 0.0f) << i;
        if (order >= 3)
        {
            EXPECT_TRUE (std::signbit (y[(size_t) (n / 4 + 1)])) << "ones, Im X(N/8)";
        }
        c.inverse.real[order](y.data(), back.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (back[(size_t) i], (float) n) << i;
    }
}

// The copies run the same small networks: their members agree bit for bit,
// except where the scaled complex members of 16 and 32 points apply the scale
// (the AVX copy: outputs and inputs; the SSE copies: the row pass and the
// outputs), which a scale of 1/3 shows.
TEST (FftKernelsAcrossCopies, CodeletsAgreeBitForBit)
{
    const std::vector<const FftCopy*> copies = SupportedCopies();
    if (copies.size() < 2)
        GTEST_SKIP() << "fewer than two copies run here";
    for (int inverse = 0; inverse < 2; ++inverse)
        for (int complex = 0; complex < 2; ++complex)
            for (int order = 0; order <= 5; ++order)
            {
                const size_t floats = (size_t) (complex ? 2 : 1) << order;
                const std::vector<float> x = Noise (floats, 77u);
                std::vector<float> first (floats), other (floats);
                auto run = [&] (const FftCopy& c, std::vector<float>& out, float scale)
                {
                    const TableView& t = inverse ? c.inverse : c.forward;
                    if (scale == 1.0f)
                        (complex ? t.complex[order] : t.real[order]) (x.data(), out.data());
                    else
                        (complex ? t.complexScaled[order] : t.realScaled[order]) (x.data(), out.data(), scale);
                };
                for (float scale : { 1.0f, 1.0f / 3.0f })
                {
                    run (*copies[0], first, scale);
                    for (size_t i = 1; i < copies.size(); ++i)
                    {
                        run (*copies[i], other, scale);
                        const bool placesDiffer = complex && scale != 1.0f && (order == 4 || order == 5)
                                                  && copies[i]->maxComplexOrder != copies[0]->maxComplexOrder;
                        if (placesDiffer)
                            continue;
                        EXPECT_EQ (first, other) << copies[i]->name << (inverse ? " inverse" : " forward") << (complex ? " complex " : " real ")
                                                 << order << " scale " << scale;
                    }
                }
            }
}

// Scalar models of the complex members' operations, for the bits the members
// must reproduce: signs of zeros and the place of the scale.
struct Cx
{
    float re, im;
};
Cx operator+ (Cx a, Cx b) { return { a.re + b.re, a.im + b.im }; }
Cx operator- (Cx a, Cx b) { return { a.re - b.re, a.im - b.im }; }
Cx Scale (Cx a, float s) { return { a.re * s, a.im * s }; }
// rho z: rho = -i forward, +i inverse, negating by the sign bit.
Cx Rho (Cx z, bool inv) { return inv ? Cx { -z.im, z.re } : Cx { z.im, -z.re }; }

void Butterfly4 (Cx* y, bool inv, const float* scale = nullptr)
{
    Cx t0 = y[0] + y[2], t1 = y[0] - y[2], t2 = y[1] + y[3], t3 = Rho (y[1] - y[3], inv);
    if (scale != nullptr)
    {
        t0 = Scale (t0, *scale);
        t1 = Scale (t1, *scale);
        t2 = Scale (t2, *scale);
        t3 = Scale (t3, *scale);
    }
    y[0] = t0 + t2;
    y[2] = t0 - t2;
    y[1] = t1 + t3;
    y[3] = t1 - t3;
}

// The 8-point member: 4-point butterflies on the even and odd points, then
// X[p] = E[p] + W8^p O[p], X[p + 4] = E[p] - W8^p O[p].
void Model8 (const Cx* x, Cx* X, bool inv)
{
    const float c = 0.70710677f;
    Cx e[4] = { x[0], x[2], x[4], x[6] }, o[4] = { x[1], x[3], x[5], x[7] };
    Butterfly4 (e, inv);
    Butterfly4 (o, inv);
    for (int p = 0; p < 4; ++p)
    {
        const float a = o[p].re, b = o[p].im;
        Cx w = o[p];
        if (p == 1)
            w = inv ? Cx { (a - b) * c, (a + b) * c } : Cx { (a + b) * c, (b - a) * c };
        else if (p == 2)
            w = Rho (o[p], inv);
        else if (p == 3)
            w = inv ? Cx { -((a + b) * c), -((b - a) * c) } : Cx { -((a - b) * c), -((a + b) * c) };
        X[p] = e[p] + w;
        X[p + 4] = e[p] - w;
    }
}

// The row butterfly of the 32-point members, as listed for the 8-point rows:
// sums and differences, the products by c, and rho as a swap and a sign flip.
void Butterfly8 (Cx* y, bool inv)
{
    const float c = 0.70710677f;
    const Cx s04 = y[0] + y[4], d04 = y[0] - y[4], s15 = y[1] + y[5], d15 = y[1] - y[5];
    const Cx s26 = y[2] + y[6], d62 = y[6] - y[2], s37 = y[3] + y[7], d73 = y[7] - y[3];
    const Cx e1 = { c * d15.re, c * d15.im }, e3 = { c * d73.re, c * d73.im };
    const Cx a = s04 + s26, b = s04 - s26, g = s37 + s15, h = Rho (s37 - s15, inv);
    const Cx u = e3 + e1, v = e3 - e1;
    const Cx P = d04 + u, Q = d04 - u, R = Rho (d62 + v, inv), T = Rho (v - d62, inv);
    y[0] = a + g;
    y[4] = a - g;
    y[2] = b - h;
    y[6] = b + h;
    y[1] = P - R;
    y[7] = P + R;
    y[3] = Q - T;
    y[5] = Q + T;
}

// The nearest float to cos or sin of 2 pi j / 64, +0 where the value is zero.
float Nearest (double v) { return std::fabs (v) < 1e-9 ? 0.0f : (float) v; }

// The 16- and 32-point members (4 x R2 values): 4-point columns; the
// twiddles W^(p c) as z C + z' S (z C - z' S inverse) with S = (sin, 0 -
// sin); R2-point rows, the 4-point ones optionally scaling t0, t1, t2 and
// rho t3 (the SSE copies' scaled 16-point members; s = 1 for the others).
// Which values take a factor: in the AVX copy every row but p = 0 (four
// columns to a vector, factors 1 included); in the SSE copies (narrow) the
// values of the twiddle pairs, which leave column 0 and row 0 alone except
// A[0][1], which shares the pair (W^0, W^1) with A[1][1].
void ModelTwoPass (const Cx* x, Cx* X, int r2, bool inv, float s, bool narrow)
{
    const int m = 4 * r2;
    Cx a[4][8];
    for (int c = 0; c < r2; ++c)
    {
        Cx col[4] = { x[c], x[r2 + c], x[2 * r2 + c], x[3 * r2 + c] };
        Butterfly4 (col, inv);
        for (int p = 0; p < 4; ++p)
            a[p][c] = col[p];
    }
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < r2; ++c)
        {
            const bool multiplied = narrow ? (p == 0 ? c == 1 : c != 0) : p != 0;
            if (! multiplied)
                continue;
            const double theta = 2.0 * M_PI * p * c / m;
            const float C = Nearest (std::cos (theta)), S = Nearest (std::sin (theta)), Sim = 0.0f - S;
            const Cx z = a[p][c];
            a[p][c] = inv ? Cx { z.re * C - z.im * S, z.im * C - z.re * Sim } : Cx { z.re * C + z.im * S, z.im * C + z.re * Sim };
        }
    for (int p = 0; p < 4; ++p)
    {
        Cx row[8];
        for (int c = 0; c < r2; ++c)
            row[c] = a[p][c];
        if (r2 == 4)
            Butterfly4 (row, inv, &s);
        else
            Butterfly8 (row, inv);
        for (int q = 0; q < r2; ++q)
            X[4 * q + p] = row[q];
    }
}

std::vector<float> Flatten (const Cx* v, int n)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
    {
        out.push_back (v[i].re);
        out.push_back (v[i].im);
    }
    return out;
}

bool SameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}

// The same bits, or NaN where the model gives NaN (which NaN an operation
// passes on is not what these tests are about).
bool SameBitsOrBothNan (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (! (std::isnan (a[i]) && std::isnan (b[i])) && std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return false;
    return true;
}

// Inputs of +-0 and +-1 make every sign of a zero visible: the 4- and
// 8-point members negate by the sign bit (rho) and put W8^3's minus sign on
// its product; the 16- and 32-point members form z C + z' S with S's
// imaginary lane +0 at a zero angle, and take the factor W^0 only where the
// copy's vectors pair it with another factor. An infinite input shows the
// same: a product by (1, +0) turns its partner part into NaN.
TEST_P (FftKernels, SignsOfZeroFollowTheComplexOperations)
{
    const FftCopy& c = GetParam();
    const bool narrow = c.maxComplexOrder < 6;
    {
        // The case that tells a sign flip from a subtraction from +0.
        const float x[8] = { 0.0f, -0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };
        float y[8];
        c.forward.complex[2](x, y);
        EXPECT_TRUE (std::signbit (y[3])) << "Y1.im";
        EXPECT_FALSE (std::signbit (y[7])) << "Y3.im";
    }
    std::mt19937 rng (9);
    // Mostly zeros, most of them -0, so that sums of zeros keep both signs;
    // the second set puts one infinity among them.
    const float values[6] = { 0.0f, -0.0f, -0.0f, -0.0f, 1.0f, -1.0f };
    for (int set = 0; set < 2; ++set)
        for (int trial = 0; trial < 1000; ++trial)
            for (int order : { 2, 3, 4, 5 })
                for (int inv = 0; inv < 2; ++inv)
                {
                    const int n = 1 << order;
                    Cx x[32], want[32];
                    for (int i = 0; i < n; ++i)
                        x[i] = { values[rng() % 6], values[rng() % 6] };
                    if (set == 1)
                    {
                        Cx& v = x[rng() % (unsigned) n];
                        (rng() % 2 ? v.re : v.im) = (rng() % 2) ? INFINITY : -INFINITY;
                    }
                    if (order == 2)
                    {
                        for (int i = 0; i < 4; ++i)
                            want[i] = x[i];
                        Butterfly4 (want, inv != 0);
                    }
                    else if (order == 3)
                    {
                        Model8 (x, want, inv != 0);
                    }
                    else
                    {
                        ModelTwoPass (x, want, order == 4 ? 4 : 8, inv != 0, 1.0f, narrow);
                    }
                    std::vector<float> got (2 * (size_t) n);
                    (inv ? c.inverse : c.forward).complex[order](&x[0].re, got.data());
                    ASSERT_TRUE (SameBitsOrBothNan (got, Flatten (want, n))) << "order " << order << " inverse " << inv << " set " << set << " trial " << trial;
                }
}

// The scaled complex members at s = 1/3, bit for bit: s X from the output
// products (orders 0 to 4 AVX; 0 to 3 and 5 SSE), the transform of s x
// (orders 5 and 6 AVX), and the row-pass scaling (order 4 SSE).
TEST_P (FftKernels, ScaledComplexMembersPlaceTheScale)
{
    const FftCopy& c = GetParam();
    const bool avx = c.maxComplexOrder == 6;
    const float s = 1.0f / 3.0f;
    for (int trial = 0; trial < 10; ++trial)
        for (int inv = 0; inv < 2; ++inv)
            for (int order = 0; order <= c.maxComplexOrder; ++order)
            {
                SCOPED_TRACE ("order " + std::to_string (order) + (inv ? " inverse" : " forward"));
                const TableView& t = inv ? c.inverse : c.forward;
                const size_t floats = 2u << order;
                const std::vector<float> x = Noise (floats, 300u + (unsigned) trial);
                std::vector<float> got (floats), want (floats);
                t.complexScaled[order](x.data(), got.data(), s);
                if (avx && order >= 5)
                {
                    std::vector<float> sx (floats);
                    for (size_t i = 0; i < floats; ++i)
                        sx[i] = x[i] * s;
                    t.complex[order](sx.data(), want.data());
                }
                else if (! avx && order == 4)
                {
                    Cx X[16];
                    ModelTwoPass (reinterpret_cast<const Cx*> (x.data()), X, 4, inv != 0, s, true);
                    want = Flatten (X, 16);
                }
                else
                {
                    t.complex[order](x.data(), want.data());
                    for (float& v : want)
                        v = v * s;
                }
                ASSERT_TRUE (SameBits (got, want)) << "trial " << trial;
            }
}

// A float that counts the operations made on it, to hold the models to the
// networks' operation counts.
struct Counted
{
    float v;
};
int gAdds = 0, gMuls = 0, gDoublings = 0;
Counted operator+ (Counted a, Counted b)
{
    // Distinct random inputs: equal operands are a value added to itself.
    gDoublings += std::memcmp (&a.v, &b.v, sizeof (float)) == 0 ? 1 : 0;
    return ++gAdds, Counted { a.v + b.v };
}
Counted operator- (Counted a, Counted b) { return ++gAdds, Counted { a.v - b.v }; }
Counted operator* (Counted a, float b) { return ++gMuls, Counted { a.v * b }; }

// Scalar models of the forward real networks, with the scale s multiplied
// into the N values of the first stage (none for the unscaled members).
// Orders 2 and 3 as written; orders 4 and 5 by their stages: the first
// stage (taking x_(3N/4) - x_(N/4) for -t_(N/4)), the even bins from the
// network one order lower (whose order-3 Im X2 is then s3 - s1), and the
// odd bins from the DFT of z_k = (t_k - i t_(k+N/4)) W^k with the constants
// cos and sin of k pi/8 or k pi/16 (negative ones as literals), bins above
// N/2 conjugated (order 5: imaginary parts subtracted from +0).
template <typename T>
std::vector<T> ModelForward (int order, const std::vector<T>& x, const float* s, bool half = false)
{
    const float c = 0.70710677f;
    auto scaled = [s] (T v)
    { return s != nullptr ? v * *s : v; };
    const int n = 1 << order, h = n / 2, q = n / 4;
    if (order == 2)
    {
        // Im X1 = x3 - x1: six operations, no negation.
        const T s0 = scaled (x[0] + x[2]), s1 = scaled (x[1] + x[3]), t0 = scaled (x[0] - x[2]), t1 = scaled (x[3] - x[1]);
        return { s0 + s1, s0 - s1, t0, t1 };
    }
    std::vector<T> sk ((size_t) h), tk ((size_t) h);
    for (int k = 0; k < h; ++k)
    {
        sk[(size_t) k] = scaled (x[(size_t) k] + x[(size_t) (k + h)]);
        tk[(size_t) k] = scaled ((order > 3 && k == q) ? x[(size_t) (k + h)] - x[(size_t) k] : x[(size_t) k] - x[(size_t) (k + h)]);
    }
    if (order == 3)
    {
        // X0, X4 = (s0 + s2) +- (s1 + s3); X2 = s0 - s2, 0 - (s1 - s3); X1, X3
        // = t0 +- c (t1 - t3), -c (t1 + t3) - t2 and t2 - c (t1 + t3).
        const T s02 = sk[0] + sk[2], s13 = sk[1] + sk[3], cu = (tk[1] - tk[3]) * c, mcv = (tk[1] + tk[3]) * -c;
        return { s02 + s13, s02 - s13, tk[0] + cu, mcv - tk[2], sk[0] - sk[2], half ? sk[3] - sk[1] : T { 0.0f } - (sk[1] - sk[3]), tk[0] - cu, tk[2] + mcv };
    }
    const std::vector<T> even = ModelForward (order - 1, sk, nullptr, true);
    std::vector<T> out ((size_t) n);
    out[0] = even[0];
    out[1] = even[1];
    for (int j = 1; j < q; ++j)
    {
        out[(size_t) (4 * j)] = even[(size_t) (2 * j)];
        out[(size_t) (4 * j + 1)] = even[(size_t) (2 * j + 1)];
    }
    std::vector<T> zr ((size_t) q), zi ((size_t) q);
    zr[0] = tk[0];
    zi[0] = tk[(size_t) q];
    for (int k = 1; k < q; ++k)
    {
        const double theta = 2.0 * M_PI * k / n;
        const float cs = (float) std::cos (theta), sn = (float) std::sin (theta);
        const T a = tk[(size_t) k], b = tk[(size_t) (k + q)];
        zr[(size_t) k] = 2 * k == q ? (a - b) * c : a * cs - b * sn;
        zi[(size_t) k] = 2 * k == q ? (a + b) * -c : a * -sn - b * cs;
    }
    // 4-point DFTs (B - i D at 1, B + i D at 3) on values of stride 'step'.
    auto dft4 = [] (const T* r, const T* i, int step, T* yr, T* yi)
    {
        const T ar = r[0] + r[2 * step], ai = i[0] + i[2 * step], br = r[0] - r[2 * step], bi = i[0] - i[2 * step];
        const T cr = r[step] + r[3 * step], ci = i[step] + i[3 * step], dr = r[step] - r[3 * step], di = i[step] - i[3 * step];
        yr[0] = ar + cr;
        yi[0] = ai + ci;
        yr[1] = br + di;
        yi[1] = bi - dr;
        yr[2] = ar - cr;
        yi[2] = ai - ci;
        yr[3] = br - di;
        yi[3] = bi + dr;
        return dr;
    };
    if (order == 4)
    {
        // The conjugations carried by the order of subtractions: Im X3 =
        // -(Im B + Re D) = (zr3 - zr1) - Im B, Im X7 = Im C - Im A.
        const T ar = zr[0] + zr[2], ai = zi[0] + zi[2], br = zr[0] - zr[2], bi = zi[0] - zi[2];
        const T cr = zr[1] + zr[3], ci = zi[1] + zi[3], mdr = zr[3] - zr[1], di = zi[1] - zi[3];
        out[2] = ar + cr;
        out[3] = ai + ci;
        out[10] = br + di;
        out[11] = bi + mdr;
        out[14] = ar - cr;
        out[15] = ci - ai;
        out[6] = br - di;
        out[7] = mdr - bi;
        return out;
    }
    T er[4], ei[4], orr[4], oi[4];
    dft4 (&zr[0], &zi[0], 2, er, ei);
    dft4 (&zr[1], &zi[1], 2, orr, oi);
    const T w1r = (orr[1] + oi[1]) * c, w1i = (oi[1] - orr[1]) * c;
    const T w3r = (oi[3] - orr[3]) * c, w3i = (orr[3] + oi[3]) * -c;
    const T xr[8] = { er[0] + orr[0], er[1] + w1r, er[2] + oi[2], er[3] + w3r, er[0] - orr[0], er[1] - w1r, er[2] - oi[2], er[3] - w3r };
    const T xi[8] = { ei[0] + oi[0], ei[1] + w1i, ei[2] - orr[2], ei[3] + w3i, ei[0] - oi[0], ei[1] - w1i, ei[2] + orr[2], ei[3] - w3i };
    for (int m = 0; m < 8; ++m)
    {
        const int bin = m < 4 ? 4 * m + 1 : n - 4 * m - 1;
        out[(size_t) (2 * bin)] = xr[m];
        out[(size_t) (2 * bin + 1)] = m < 4 ? xi[m] : T { 0.0f } - xi[m];
    }
    return out;
}

std::vector<float> ModelRealForward (int order, const std::vector<float>& x, float s)
{
    return ModelForward<float> (order, x, &s);
}

// The inverse networks from their first stage fs (N values: X0 + X(N/2),
// X0 - X(N/2), 2 Re X(N/4), 2 Im X(N/4), then per k < N/4 Re X_k +- Re
// X(N/2-k), Im X_k +- Im X(N/2-k)): a, the network one order lower on the
// values of even k, and b from the odd k; x_m = a_m + b_m, x_(m+N/2) = a_m -
// b_m, a negative b subtracted (-b2, -b3 at order 3; -b5, -b6, -b7 at order 4).
template <typename T>
std::vector<T> ModelInverseFromFirstStage (int order, const std::vector<T>& fs)
{
    const float r = 1.4142135f, c = 0.70710677f, c1 = 0.9238795f, s1 = 0.38268343f;
    if (order == 2)
        return { fs[0] + fs[2], fs[1] - fs[3], fs[0] - fs[2], fs[1] + fs[3] };
    const int n = 1 << order, h = n / 2;
    std::vector<T> half ((size_t) h);
    for (int i = 0; i < h; ++i)
        half[(size_t) i] = fs[(size_t) ((i / 4) * 8 + i % 4)];
    const std::vector<T> a = ModelInverseFromFirstStage (order - 1, half);
    std::vector<T> b ((size_t) h);
    std::vector<bool> negative ((size_t) h, false);
    if (order == 3)
    {
        // b0 = 2 (R1 + R3), b1 = r ((R1 - R3) - (I1 + I3)), b2 = -2 (I1 -
        // I3), b3 = -r ((R1 - R3) + (I1 + I3)).
        b = { fs[4] + fs[4], (fs[5] - fs[6]) * r, fs[7] + fs[7], (fs[5] + fs[6]) * r };
        negative[2] = negative[3] = true;
    }
    else if (order == 5)
    {
        // The odd bins' 8-point inverse DFT y, its first layer being the
        // pairs (P, D) and (M, Q) of k = 1, 5, 7, 3 (sum, difference of X_k
        // and the conjugate of X_(16-k)); b_m = 2 Re[w^m y_m], b_(m+8) = -2
        // Im[w^m y_m], w = exp(2 pi i/32). Even m from E = (P1, D1), (P5, D5),
        // (P7, -D7), (P3, -D3): y2 doubled before w^2, y4 by r, y6 by r and
        // w^2. Odd m from G = 2 (M1, Q1), r-rotated (M5, Q5), -2 (Q7, M7),
        // r-rotated (-M3, Q3) by 3 pi/4, then w^1, w^3, w^5, w^7.
        auto P = [&fs] (int k)
        { return fs[(size_t) (4 * k)]; };
        auto M = [&fs] (int k)
        { return fs[(size_t) (4 * k + 1)]; };
        auto Q = [&fs] (int k)
        { return fs[(size_t) (4 * k + 2)]; };
        auto D = [&fs] (int k)
        { return fs[(size_t) (4 * k + 3)]; };
        const T ar = P (1) + P (7), ai = D (1) - D (7), br = P (1) - P (7), bi = D (1) + D (7);
        const T cr = P (5) + P (3), ci = D (5) - D (3), dr = P (5) - P (3), di = D (5) + D (3);
        const T y0r = ar + cr, y0i = ai + ci, y2r = ar - cr, y2i = ai - ci;
        const T y1r = br - di, y1i = bi + dr, y3r = br + di, y3i = bi - dr;
        const T y1r2 = y1r + y1r, y1i2 = y1i + y1i;
        const T vr = (y3r - y3i) * r, vi = (y3r + y3i) * r;
        const T g0r = M (1) + M (1), g0i = Q (1) + Q (1), g1r = (M (5) - Q (5)) * r, g1i = (M (5) + Q (5)) * r;
        const T ng2r = Q (7) + Q (7), ng2i = M (7) + M (7), g3r = (M (3) - Q (3)) * r, ng3i = (M (3) + Q (3)) * r;
        const T pr = g0r - ng2r, pi = g0i - ng2i, qr = g0r + ng2r, qi = g0i + ng2i;
        const T ur = g1r + g3r, ui = g1i - ng3i, tr = g1r - g3r, ti = g1i + ng3i;
        const T z[4][2] = { { pr + ur, pi + ui }, { qr - ti, qi + tr }, { pr - ur, pi - ui }, { qr + ti, qi - tr } };
        b.assign (16, T {});
        b[0] = y0r + y0r;
        b[8] = y0i + y0i;
        b[4] = (y2r - y2i) * r;
        b[12] = (y2r + y2i) * r;
        b[2] = y1r2 * c1 - y1i2 * s1;
        b[10] = y1r2 * s1 + y1i2 * c1;
        b[6] = vr * c1 - vi * s1;
        b[14] = vr * s1 + vi * c1;
        for (int j = 0; j < 4; ++j)
        {
            const double theta = (2 * j + 1) * M_PI / 16.0;
            const float cs = (float) std::cos (theta), sn = (float) std::sin (theta);
            b[(size_t) (2 * j + 1)] = z[j][0] * cs - z[j][1] * sn;
            b[(size_t) (2 * j + 9)] = z[j][0] * sn + z[j][1] * cs;
        }
        for (int m = 8; m < 16; ++m)
            negative[(size_t) m] = true;
    }
    else
    {
        // (P, M, Q, D) of k = 1 and 3.
        const T p1 = fs[4], m1 = fs[5], q1 = fs[6], d1 = fs[7], p3 = fs[12], m3 = fs[13], q3 = fs[14], d3 = fs[15];
        const T e0 = p1 + p3, e4 = d3 - d1, u = p1 - p3, v = d1 + d3;
        const T u2 = u + u, v2 = v + v;
        const T al = m1 - q3, be = q1 - m3, ga = m1 + q3, de = q1 + m3;
        const T al2 = al + al, be2 = be + be, ga2 = ga + ga, de2 = de + de;
        b = { e0 + e0, al2 * c1 - be2 * s1, (u2 - v2) * c, ga2 * s1 - de2 * c1, e4 + e4, al2 * s1 + be2 * c1, (u2 + v2) * c, ga2 * c1 + de2 * s1 };
        negative[5] = negative[6] = negative[7] = true;
    }
    std::vector<T> x ((size_t) n);
    for (int m = 0; m < h; ++m)
    {
        x[(size_t) m] = negative[(size_t) m] ? a[(size_t) m] - b[(size_t) m] : a[(size_t) m] + b[(size_t) m];
        x[(size_t) (m + h)] = negative[(size_t) m] ? a[(size_t) m] + b[(size_t) m] : a[(size_t) m] - b[(size_t) m];
    }
    return x;
}

// The inverse network from the packed spectrum X, the first stage scaled by
// s when s is given.
template <typename T>
std::vector<T> ModelInverse (int order, const std::vector<T>& X, const float* s)
{
    auto scaled = [s] (T v)
    { return s != nullptr ? v * *s : v; };
    const int n = 1 << order, h = n / 2, q = n / 4;
    std::vector<T> fs ((size_t) n);
    fs[0] = scaled (X[0] + X[1]);
    fs[1] = scaled (X[0] - X[1]);
    fs[2] = scaled (X[(size_t) (2 * q)] + X[(size_t) (2 * q)]);
    fs[3] = scaled (X[(size_t) (2 * q + 1)] + X[(size_t) (2 * q + 1)]);
    for (int k = 1; k < q; ++k)
    {
        const T rk = X[(size_t) (2 * k)], ik = X[(size_t) (2 * k + 1)], rm = X[(size_t) (2 * (h - k))], im = X[(size_t) (2 * (h - k) + 1)];
        fs[(size_t) (4 * k)] = scaled (rk + rm);
        fs[(size_t) (4 * k + 1)] = scaled (rk - rm);
        fs[(size_t) (4 * k + 2)] = scaled (ik + im);
        fs[(size_t) (4 * k + 3)] = scaled (ik - im);
    }
    return ModelInverseFromFirstStage (order, fs);
}

std::vector<float> ModelRealInverse (int order, const std::vector<float>& X, float s)
{
    return ModelInverse<float> (order, X, &s);
}

// The scaled real members multiply the N values of their first stage and
// nothing else: forward the sums and differences x_k +- x_(k+N/2); inverse
// X0 + X(N/2), X0 - X(N/2), 2 Re X(N/4), 2 Im X(N/4) and the sums and
// differences of bins k and N/2 - k. Pinned at s = 1/3 for the orders whose
// networks are fixed in full.
TEST_P (FftKernels, ScaledRealMembersScaleTheirFirstStage)
{
    const FftCopy& c = GetParam();
    const float s = 1.0f / 3.0f;
    for (int trial = 0; trial < 20; ++trial)
        for (int order : { 2, 3, 4, 5 })
        {
            const std::vector<float> x = Noise ((size_t) 1 << order, 500u + (unsigned) trial);
            std::vector<float> got (x.size());
            c.forward.realScaled[order](x.data(), got.data(), s);
            EXPECT_TRUE (SameBits (got, ModelRealForward (order, x, s))) << "forward order " << order << ", trial " << trial;
            c.inverse.realScaled[order](x.data(), got.data(), s);
            EXPECT_TRUE (SameBits (got, ModelRealInverse (order, x, s))) << "inverse order " << order << ", trial " << trial;
        }
}

// The real networks bit for bit, zeros of both signs included, and with an
// infinity among the inputs: each negation the network has is a subtraction
// from +0 (forward order 3: Im X2 = 0 - (s1 - s3)), and every other minus
// sign is carried by an operation the network needs anyway (forward order 2:
// Im X1 = x3 - x1; inverse order 3: x2 = a2 - 2 (I1 - I3), x3 = a3 - r (...)).
TEST_P (FftKernels, RealNetworksFollowTheirOperations)
{
    const FftCopy& c = GetParam();
    std::mt19937 rng (31);
    const float values[6] = { 0.0f, -0.0f, -0.0f, 0.0f, 1.0f, -1.0f };
    for (int set = 0; set < 2; ++set)
        for (int trial = 0; trial < 500; ++trial)
            for (int order : { 2, 3, 4, 5 })
                for (int inv = 0; inv < 2; ++inv)
                {
                    std::vector<float> x ((size_t) 1 << order);
                    for (float& v : x)
                        v = values[rng() % 6];
                    if (set == 1)
                        x[rng() % x.size()] = (rng() % 2) ? INFINITY : -INFINITY;
                    const TableView& t = inv ? c.inverse : c.forward;
                    const std::vector<float> want = inv ? ModelRealInverse (order, x, 1.0f) : ModelRealForward (order, x, 1.0f);
                    std::vector<float> got (x.size()), scaled (x.size());
                    t.real[order](x.data(), got.data());
                    t.realScaled[order](x.data(), scaled.data(), 1.0f);
                    ASSERT_TRUE (SameBitsOrBothNan (got, want)) << "order " << order << " inverse " << inv << " set " << set << " trial " << trial;
                    ASSERT_TRUE (SameBitsOrBothNan (scaled, want)) << "scaled, order " << order << " inverse " << inv << " set " << set << " trial " << trial;
                }
}

// The models above make as many additions (negations and doublings
// included) and products as the networks have: forward orders 2 to 5 6; 0,
// 21; 2, 58; 12, 160; 42; inverse orders 2 to 5 8 (2 doublings); 0, 24 (4);
// 2, 70 (12); 12, 178 (20); 44; a scaled model N products more.
TEST (FftRealNetworkModels, HaveTheNetworksOperationCounts)
{
    const int adds[6] = { 0, 0, 6, 21, 58, 160 }, muls[6] = { 0, 0, 0, 2, 12, 42 };
    const int invAdds[6] = { 0, 0, 8, 24, 70, 178 }, invDoublings[6] = { 0, 0, 2, 4, 12, 20 }, invMuls[6] = { 0, 0, 0, 2, 12, 44 };
    for (int order = 2; order <= 5; ++order)
    {
        const std::vector<float> noise = Noise ((size_t) 1 << order, 900u + (unsigned) order);
        std::vector<Counted> x;
        for (float v : noise)
            x.push_back ({ v });
        const float s = 0.5f;
        for (const float* scale : { (const float*) nullptr, &s })
        {
            const int extra = scale != nullptr ? 1 << order : 0;
            gAdds = gMuls = gDoublings = 0;
            (void) ModelForward<Counted> (order, x, scale);
            EXPECT_EQ (gAdds, adds[order]) << "order " << order;
            EXPECT_EQ (gMuls, muls[order] + extra) << "order " << order;
            gAdds = gMuls = gDoublings = 0;
            (void) ModelInverse<Counted> (order, x, scale);
            EXPECT_EQ (gAdds, invAdds[order]) << "inverse order " << order;
            EXPECT_EQ (gDoublings, invDoublings[order]) << "inverse order " << order;
            EXPECT_EQ (gMuls, invMuls[order] + extra) << "inverse order " << order;
        }
    }
}

// The header zero fill: -8 for a null pointer (tested first), -6 for a count
// not above 0, else exactly the bytes asked for, at any address (the AVX copy
// streams above 2 MB).
TEST (FftZeroBytes, StatusesAndExtent)
{
    struct Zero
    {
        const char* feature;
        KernelStatus_t (*fn) (void*, int32_t);
    };
    const Zero zeros[] = { { "avx", ZeroBytes_Avx }, { "sse4.1", ZeroBytes_Sse41 }, { "sse2", ZeroBytes_Sse3 } };
    for (const Zero& z : zeros)
    {
        if (! kerneltest::CpuRuns (z.feature))
            continue;
        SCOPED_TRACE (z.feature);
        unsigned char byte = 7;
        EXPECT_EQ (z.fn (nullptr, 0), kKernelNullPointer);
        EXPECT_EQ (z.fn (nullptr, 16), kKernelNullPointer);
        EXPECT_EQ (z.fn (&byte, 0), kKernelBadLength);
        EXPECT_EQ (z.fn (&byte, -1), kKernelBadLength);
        EXPECT_EQ (byte, 7);
        for (int32_t bytes : { 1, 31, 136, 4097, 2097152 + 96 })
            for (size_t misalign : { 0u, 3u })
            {
                GuardedBuffer<unsigned char> buf ((size_t) bytes, 0xEE, misalign);
                ASSERT_EQ (z.fn (buf.data(), bytes), kKernelOk);
                for (int32_t i = 0; i < bytes; ++i)
                    ASSERT_EQ (buf[(size_t) i], 0) << bytes << " bytes, at " << i;
                EXPECT_TRUE (buf.GuardsIntact()) << bytes << " bytes";
            }
    }
}

TEST (FftTableBuilders, BitReverseTable)
{
    std::vector<int32_t> table (40, -1);
    int32_t* end = FftBuildBitReverseTable (6, table.data());
    const std::vector<int32_t> expected = { 0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0 };
    EXPECT_EQ (std::vector<int32_t> (table.begin(), table.begin() + 17), expected);
    EXPECT_EQ ((uintptr_t) end % 32, 0u);
    EXPECT_GE (end, table.data() + 17);
    EXPECT_EQ (FftBuildBitReverseTable (1, table.data()), table.data());

    // Larger sub-orders: entry i is twice i reversed over k - 2 bits.
    for (int k : { 2, 3, 9, 14 })
    {
        const int count = 1 << (k - 2);
        std::vector<int32_t> t ((size_t) count + 16);
        (void) FftBuildBitReverseTable (k, t.data());
        for (int i = 0; i < count; ++i)
        {
            int rev = 0;
            for (int b = 0; b < k - 2; ++b)
                rev |= ((i >> b) & 1) << (k - 3 - b);
            ASSERT_EQ (t[(size_t) i], 2 * rev) << "k " << k << " i " << i;
        }
        EXPECT_EQ (t[(size_t) count], 0);
    }
}

TEST (FftTableBuilders, StaticSineTable)
{
    for (int i = 0; i <= 256; ++i)
        EXPECT_EQ (SineTable1024[i], (float) std::sin (2.0 * M_PI * i / 1024.0)) << i;
    EXPECT_EQ (SineTable1024[0], 0.0f);
    EXPECT_EQ (SineTable1024[256], 1.0f);
}

TEST_P (FftKernels, SineTableOfOrder11)
{
    const FftCopy& c = GetParam();
    alignas (32) static float table[520 + 16];
    float* end = c.sineTable (11, table);
    for (int i = 0; i <= 512; ++i)
        EXPECT_EQ (table[i], (float) std::sin (2.0 * M_PI * i / 2048.0)) << i;
    EXPECT_EQ (table[512], 1.0f);
    EXPECT_EQ (end, table + 520); // 513 floats, up to the next 32 bytes
}

// The split twiddles hold (W^k + i)/2 forward and W^k inverse in the group
// order 4g+2, 4g+1, 4g+4, 4g+3, interleaved or split by copy; orders up to 10
// read the static table with a stride and must equal a table of period N.
TEST_P (FftKernels, SplitTwiddles)
{
    const FftCopy& c = GetParam();
    auto entry = [&] (const float* t, int slot, float* re, float* im)
    {
        if (c.splitLayout)
        {
            *re = t[8 * (slot / 4) + slot % 4];
            *im = t[8 * (slot / 4) + 4 + slot % 4];
        }
        else
        {
            *re = t[2 * slot];
            *im = t[2 * slot + 1];
        }
    };
    alignas (32) float forward[64 + 8], inverse[64 + 8];
    float* end = c.forwardSplit (5, SineTable1024, 10, forward);
    EXPECT_EQ (end, forward + 16);
    EXPECT_EQ (c.inverseSplit (5, SineTable1024, 10, inverse), inverse + 16);
    float re, im;
    entry (forward, 0, &re, &im); // bin 2
    EXPECT_EQ (re, 0.5f * SineTable1024[256 - 64]);
    EXPECT_EQ (im, (float) (0.5 - 0.5 * (double) SineTable1024[64]));
    entry (forward, 1, &re, &im); // bin 1
    EXPECT_EQ (re, 0.5f * SineTable1024[256 - 32]);
    EXPECT_EQ (im, (float) (0.5 - 0.5 * (double) SineTable1024[32]));
    entry (forward, 6, &re, &im); // bin 8 = N/4: exactly zero
    EXPECT_EQ (re, 0.0f);
    EXPECT_EQ (im, 0.0f);
    entry (inverse, 6, &re, &im);
    EXPECT_EQ (re, 0.0f);
    EXPECT_EQ (im, -1.0f);
    entry (inverse, 1, &re, &im);
    EXPECT_EQ (re, SineTable1024[224]);
    EXPECT_EQ (im, -SineTable1024[32]);

    // Order 10 from the static table equals order 10 from a table of its own.
    alignas (32) static float own[264], fromStatic[2048 + 8], fromOwn[2048 + 8];
    for (int i = 0; i <= 256; ++i)
        own[i] = SineTable1024[i];
    (void) c.forwardSplit (10, SineTable1024, 10, fromStatic);
    (void) c.forwardSplit (10, own, 10, fromOwn);
    EXPECT_EQ (std::memcmp (fromStatic, fromOwn, sizeof fromOwn), 0);
}

// The two-level form: 1024 fine and N/4096 coarse entries, from the copy's
// threshold order on.
TEST_P (FftKernels, TwoLevelSplitTwiddlesStartAtTheCopysOrder)
{
    const FftCopy& c = GetParam();
    const int order = c.twoLevelFrom;
    std::vector<float> sine (((size_t) 1 << order) / 4 + 64);
    float* s = (float*) (((uintptr_t) sine.data() + 31) & ~(uintptr_t) 31);
    (void) c.sineTable (order, s);
    std::vector<float> table (8 * 1024 + 64);
    float* t = (float*) (((uintptr_t) table.data() + 31) & ~(uintptr_t) 31);
    const int entries = 1024 + (1 << order) / 4096;
    EXPECT_EQ (c.forwardSplit (order, s, order, t), t + 2 * entries);
    EXPECT_EQ (c.inverseSplit (order, s, order, t), t + 2 * entries);
    // The order below still has the ordinary form: N/4 entries.
    (void) c.sineTable (order - 1, s);
    std::vector<float> ordinary (((size_t) 1 << (order - 1)) / 2 + 64);
    float* o = (float*) (((uintptr_t) ordinary.data() + 31) & ~(uintptr_t) 31);
    EXPECT_EQ (c.forwardSplit (order - 1, s, order - 1, o), o + ((size_t) 1 << (order - 1)) / 2);
}

// Every sub-table of the radix twiddles starts with cos 0 = 1 and -sin 0 = +0
// (a negated zero would flip signs of zero results); the table spans 2^k
// complex entries.
TEST_P (FftKernels, RadixTwiddlesStartEveryPassAtAngleZero)
{
    const FftCopy& c = GetParam();
    // A plan of order k + 1 reads the static table up to order 10 and one of
    // its own above.
    alignas (32) static float own[(1 << 14) / 4 + 8];
    (void) c.sineTable (14, own);
    for (int k : { 6, 7, 9, 13 })
    {
        std::vector<float> table (((size_t) 2 << k) + 16, 7.0f);
        float* t = (float*) (((uintptr_t) table.data() + 31) & ~(uintptr_t) 31);
        const float* sine = k < 10 ? SineTable1024 : own;
        const int sineOrder = k < 10 ? 10 : 14;
        EXPECT_EQ (c.radixTwiddles (k, sine, sineOrder, t), t + ((size_t) 2 << k));
        // The first entry of the table is cos 0 of the first pass.
        EXPECT_EQ (t[0], 1.0f);
        // The first pass has 4 groups in every copy: 4 cosines, then 4 sines.
        EXPECT_EQ (t[4], 0.0f);
        EXPECT_FALSE (std::signbit (t[4]));
        // The 4 complex entries after the 2^k - 4 of the table are left alone.
        EXPECT_EQ (t[((size_t) 2 << k) - 1], 7.0f);
        EXPECT_NE (t[((size_t) 2 << k) - 9], 7.0f);
    }
}

// The medium transforms: natural-order DFT of M points; dst serves as the work
// area when it is a distinct aligned array (the work buffer then stays
// untouched), otherwise the work buffer does, with the same bits.
TEST_P (FftKernels, MediumTransformsAndTheirWorkArea)
{
    const FftCopy& c = GetParam();
    for (int k : { 7, 8, 11, 12, 13 })
    {
        SCOPED_TRACE ("k " + std::to_string (k));
        const int64_t m = (int64_t) 1 << k;
        std::vector<int32_t> bitReverse ((size_t) m / 4 + 16);
        (void) FftBuildBitReverseTable (k, bitReverse.data());
        std::vector<float> twiddleMemory ((size_t) 2 * m + 16);
        float* tw = (float*) (((uintptr_t) twiddleMemory.data() + 31) & ~(uintptr_t) 31);
        std::vector<float> sine ((size_t) m / 2 + 64);
        const float* sineTable = SineTable1024;
        int sineOrder = 10;
        if (k + 1 > 10)
        {
            float* s = (float*) (((uintptr_t) sine.data() + 31) & ~(uintptr_t) 31);
            (void) c.sineTable (k + 1, s);
            sineTable = s;
            sineOrder = k + 1;
        }
        (void) c.radixTwiddles (k, sineTable, sineOrder, tw);

        const std::vector<float> x = Noise (2 * (size_t) m, 5u);
        GuardedBuffer<float> work (2 * (size_t) m, 123.0f), aligned (2 * (size_t) m, 0.0f), shifted (2 * (size_t) m, 0.0f, 2);
        c.mediumForward (x.data(), aligned.data(), m, tw, bitReverse.data(), work.data());
        for (size_t i = 0; i < 2 * (size_t) m; ++i)
            ASSERT_EQ (work[i], 123.0f) << "work touched with an aligned dst";
        EXPECT_LT (RelativeRmsError (aligned.data(), ComplexReference (x.data(), (int) m, -1)), 0.5 * k * FLT_EPSILON);

        c.mediumForward (x.data(), shifted.data(), m, tw, bitReverse.data(), work.data());
        EXPECT_EQ (std::memcmp (shifted.data(), aligned.data(), 8 * (size_t) m), 0);
        std::vector<float> inPlace = x;
        c.mediumForward (inPlace.data(), inPlace.data(), m, tw, bitReverse.data(), work.data());
        EXPECT_EQ (std::memcmp (inPlace.data(), aligned.data(), 8 * (size_t) m), 0);

        // The inverse, in place as the entry point runs it: M times the input.
        c.mediumInverse (inPlace.data(), inPlace.data(), m, tw, bitReverse.data(), work.data());
        std::vector<double> scaled (x.begin(), x.end());
        for (double& v : scaled)
            v *= (double) m;
        EXPECT_LT (RelativeRmsError (inPlace.data(), scaled), k * FLT_EPSILON);
        EXPECT_TRUE (work.GuardsIntact() && aligned.GuardsIntact() && shifted.GuardsIntact());
    }
}

// The real-signal passes leave pair 0 to the entry points (neither read nor
// written), ignore the direction argument, and work in place.
TEST_P (FftKernels, RealSignalPassesLeavePairZero)
{
    const FftCopy& c = GetParam();
    const int order = 9;
    const int32_t m = 1 << (order - 1);
    alignas (32) static float forwardTable[2048], inverseTable[2048];
    (void) c.inverseSplit (order, SineTable1024, 10, inverseTable);
    (void) c.forwardSplit (order, SineTable1024, 10, forwardTable);
    std::vector<float> z = Noise (2 * (size_t) m, 11u);
    z[0] = 1e30f;
    z[1] = -1e30f;
    std::vector<float> a = z, b = z;
    c.postProcess (a.data(), m, 1, forwardTable);
    c.postProcess (b.data(), m, -5, forwardTable);
    EXPECT_EQ (a, b);
    EXPECT_EQ (a[0], 1e30f);
    EXPECT_EQ (a[1], -1e30f);

    std::vector<float> dst (2 * (size_t) m, 42.0f);
    c.preProcess (a.data(), dst.data(), m, -1, inverseTable);
    EXPECT_EQ (dst[0], 42.0f);
    EXPECT_EQ (dst[1], 42.0f);
    std::vector<float> inPlace = a;
    c.preProcess (inPlace.data(), inPlace.data(), m, 7, inverseTable);
    EXPECT_EQ (std::memcmp (inPlace.data() + 2, dst.data() + 2, sizeof (float) * (2 * (size_t) m - 2)), 0);
}

// The passes of the three copies compute the same values in the same order:
// bit-identical with the same table form. At order 19 the AVX and SSE3 tables
// are two-level and the SSE4.1 table still ordinary, which agrees to rounding.
TEST (FftKernelsAcrossCopies, RealSignalPassesAgree)
{
    const std::vector<const FftCopy*> copies = SupportedCopies();
    if (copies.size() < 2)
        GTEST_SKIP() << "fewer than two copies run here";
    for (int order : { 5, 12, 19 })
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const int32_t m = 1 << (order - 1);
        std::vector<float> sine ((size_t) m / 2 + 64);
        float* s = (float*) (((uintptr_t) sine.data() + 31) & ~(uintptr_t) 31);
        const float* sineTable = SineTable1024;
        int sineOrder = 10;
        if (order > 10)
        {
            (void) copies[0]->sineTable (order, s);
            sineTable = s;
            sineOrder = order;
        }
        const std::vector<float> z = Noise (2 * (size_t) m, 13u);
        std::vector<std::vector<float>> forwardOut, inverseOut;
        std::vector<int> twoLevel;
        for (const FftCopy* c : copies)
        {
            std::vector<float> tables (4 * (size_t) m + 64);
            float* t = (float*) (((uintptr_t) tables.data() + 31) & ~(uintptr_t) 31);
            float* inverse = c->forwardSplit (order, sineTable, sineOrder, t);
            (void) c->inverseSplit (order, sineTable, sineOrder, inverse);
            std::vector<float> f = z, i (2 * (size_t) m);
            c->postProcess (f.data(), m, 1, t);
            c->preProcess (z.data(), i.data(), m, -1, inverse);
            forwardOut.push_back (f);
            inverseOut.push_back (i);
            twoLevel.push_back (order >= c->twoLevelFrom);
        }
        for (size_t k = 1; k < copies.size(); ++k)
        {
            if (twoLevel[k] == twoLevel[0])
            {
                EXPECT_EQ (forwardOut[k], forwardOut[0]) << copies[k]->name;
                EXPECT_EQ (inverseOut[k], inverseOut[0]) << copies[k]->name;
            }
            else
            {
                const std::vector<double> ref0 (forwardOut[0].begin(), forwardOut[0].end());
                const std::vector<double> ref1 (inverseOut[0].begin(), inverseOut[0].end());
                EXPECT_LT (RelativeRmsError (forwardOut[k].data(), ref0), 4 * FLT_EPSILON) << copies[k]->name;
                EXPECT_LT (RelativeRmsError (inverseOut[k].data(), ref1), 4 * FLT_EPSILON) << copies[k]->name;
            }
        }
    }
}

// A transform called without a work buffer allocates one through the kernel
// library's hooks; when that fails it reports -9 before touching dst.
TEST_P (FftKernels, MissingWorkBufferThatCannotBeAllocated)
{
    const FftCopy& c = GetParam();
    int planBytes, initBytes, workBytes;
    ASSERT_EQ (c.query (9, 8, 1, &planBytes, &initBytes, &workBytes), kKernelOk);
    std::vector<unsigned char> memory ((size_t) planBytes);
    RealFftPlan* plan = nullptr;
    ASSERT_EQ (c.init (&plan, 9, 8, 1, memory.data(), nullptr), kKernelOk);

    static int calls;
    calls = 0;
    const KernelAllocHooks_t saved = KernelAllocHooks;
    KernelAllocHooks.mallocHook = [] (size_t) -> void*
    {
        ++calls;
        return nullptr;
    };
    const std::vector<float> x = Noise (512, 1u);
    std::vector<float> y (512, 9.0f);
    const KernelStatus_t status = c.forwardEntry (x.data(), y.data(), plan, nullptr);
    KernelAllocHooks = saved;
    EXPECT_EQ (status, kKernelOutOfMemory);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (y, std::vector<float> (512, 9.0f));

    EXPECT_EQ (FftAllocWorkBuffer (0), nullptr);
    EXPECT_EQ (FftAllocWorkBuffer (-4), nullptr);
    void* block = FftAllocWorkBuffer (100);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ ((uintptr_t) block % 32, 0u);
    FftFreeWorkBuffer (block);
    FftFreeWorkBuffer (nullptr);
}
} // namespace

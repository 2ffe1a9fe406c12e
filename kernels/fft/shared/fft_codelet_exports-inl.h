// The suffixed codelet members of one copy and its two codelet tables.
// Included at global scope by each copy's FftCodelets_*.cpp with:
//   TRV_KSUFFIX          the copy's suffix (TRV_KNAME(name) appends it),
//   TRV_KNS              the copy's namespace (fft_codelets-inl.h inside),
//   TRV_SMALL(name)      the suffix of the members of real orders 0 to 2 and
//                        complex orders 0 and 1 (the SSE3 tables hold the
//                        SSE4.1 ones, which use nothing above SSE2),
//   TRV_HAS_ORDER6       1 when the copy has complex members of order 6.
// Where the complex members scale: AVX orders 0 to 4 their outputs, 5 and 6
// their inputs; SSE copies orders 0 to 3 and 5 their outputs, order 4 inside
// its row pass. With scale 1 every scaled member gives its unscaled twin's
// bits.

#include "shared/copy-names-inl.h"

// Turns the codelet templates into plain functions with fixed names, then gathers their addresses
// into one forward and one inverse table. A member fixes size, direction and scaling as template
// arguments, so a call through a table slot has none of these left to choose at run time. A real
// member goes straight to RealCodelet, which copies the input to locals, runs the forward or
// inverse network and stores the result last. The helper macros live only for one inclusion and
// are undefined at the end, so the names do not leak into the including source.
#define TRV_REAL_MEMBER(Name, N, Inv)                         \
    void TRV_KNAME (Name) (const float* src, float* dst)      \
    {                                                         \
        TRV_KNS::RealCodelet<N, Inv, false> (src, dst, 1.0f); \
    }
// The scale enters inside the network for N of 4 and up: after the first sums and differences,
// before any rotation. Forward with N = 4, input 1, 2, 3, 4 and scale 0.5: the first stage gives
// 4, 6, -2, 2, scaled to 2, 3, -1, 1, and the output is 5, -1, -1, 1. For N of 1 and 2 the results
// themselves are multiplied.
#define TRV_REAL_SCALED_MEMBER(Name, N, Inv)                          \
    void TRV_KNAME (Name) (const float* src, float* dst, float scale) \
    {                                                                 \
        TRV_KNS::RealCodelet<N, Inv, true> (src, dst, scale);         \
    }
// M counts complex points, not floats: ComplexCodelet with M = 8 reads and writes 16 floats, real
// part before imaginary part. Under kNoScale it never reads the scale, so the 1.0f only fills the
// parameter.
#define TRV_COMPLEX_MEMBER(Name, M, Inv)                                           \
    void TRV_KNAME (Name) (const float* src, float* dst)                           \
    {                                                                              \
        TRV_KNS::ComplexCodeletMember<M, Inv, TRV_KNS::kNoScale> (src, dst, 1.0f); \
    }
// Place must be a bare enumerator, because the macro puts the namespace in front of it; a macro
// such as TRV_SCALE_ORDER4 is expanded first and so works too. The choice affects rounding, since
// scaling before the additions can give other low bits than scaling after them. ComplexCodelet
// tests only for kScaleInput and kScaleOutput, so kScaleRowPass there would leave the output
// unscaled.
#define TRV_COMPLEX_SCALED_MEMBER(Name, M, Inv, Place)                           \
    void TRV_KNAME (Name) (const float* src, float* dst, float scale)            \
    {                                                                            \
        TRV_KNS::ComplexCodeletMember<M, Inv, TRV_KNS::Place> (src, dst, scale); \
    }

#if TRV_DEFINE_SMALL_MEMBERS
// Orders 0 and 1 need no separate inverse: at two points both directions are one sum and one
// difference, so 3, 1 gives 4, 2 either way. Order 2 is the first where the real directions
// differ. A copy that skips this block must have TRV_SMALL name a suffix under which these members
// are defined, or its tables will not link.
TRV_REAL_MEMBER (RealFftOrder1, 2, false)
TRV_REAL_SCALED_MEMBER (RealFftOrder0Scaled, 1, false)
TRV_REAL_SCALED_MEMBER (RealFftOrder1Scaled, 2, false)
TRV_REAL_MEMBER (RealFftForwardOrder2, 4, false)
TRV_REAL_SCALED_MEMBER (RealFftForwardOrder2Scaled, 4, false)
TRV_REAL_MEMBER (RealFftInverseOrder2, 4, true)
TRV_REAL_SCALED_MEMBER (RealFftInverseOrder2Scaled, 4, true)
TRV_COMPLEX_MEMBER (CplxFftOrder1, 2, false)
TRV_COMPLEX_SCALED_MEMBER (CplxFftOrder0Scaled, 1, false, kScaleOutput)
TRV_COMPLEX_SCALED_MEMBER (CplxFftOrder1Scaled, 2, false, kScaleOutput)
#endif

TRV_REAL_MEMBER (RealFftForwardOrder3, 8, false)
TRV_REAL_MEMBER (RealFftForwardOrder4, 16, false)
TRV_REAL_MEMBER (RealFftForwardOrder5, 32, false)
TRV_REAL_MEMBER (RealFftInverseOrder3, 8, true)
TRV_REAL_MEMBER (RealFftInverseOrder4, 16, true)
TRV_REAL_MEMBER (RealFftInverseOrder5, 32, true)
TRV_REAL_SCALED_MEMBER (RealFftForwardOrder3Scaled, 8, false)
TRV_REAL_SCALED_MEMBER (RealFftForwardOrder4Scaled, 16, false)
TRV_REAL_SCALED_MEMBER (RealFftForwardOrder5Scaled, 32, false)
TRV_REAL_SCALED_MEMBER (RealFftInverseOrder3Scaled, 8, true)
TRV_REAL_SCALED_MEMBER (RealFftInverseOrder4Scaled, 16, true)
TRV_REAL_SCALED_MEMBER (RealFftInverseOrder5Scaled, 32, true)

#if TRV_HAS_ORDER6
#define TRV_SCALE_ORDER4 kScaleOutput
#define TRV_SCALE_ORDER5 kScaleInput
#else
#define TRV_SCALE_ORDER4 kScaleRowPass
#define TRV_SCALE_ORDER5 kScaleOutput
#endif

TRV_COMPLEX_MEMBER (CplxFftForwardOrder2, 4, false)
TRV_COMPLEX_MEMBER (CplxFftForwardOrder3, 8, false)
TRV_COMPLEX_MEMBER (CplxFftForwardOrder4, 16, false)
TRV_COMPLEX_MEMBER (CplxFftForwardOrder5, 32, false)
TRV_COMPLEX_MEMBER (CplxFftInverseOrder2, 4, true)
TRV_COMPLEX_MEMBER (CplxFftInverseOrder3, 8, true)
TRV_COMPLEX_MEMBER (CplxFftInverseOrder4, 16, true)
TRV_COMPLEX_MEMBER (CplxFftInverseOrder5, 32, true)
TRV_COMPLEX_SCALED_MEMBER (CplxFftForwardOrder2Scaled, 4, false, kScaleOutput)
TRV_COMPLEX_SCALED_MEMBER (CplxFftForwardOrder3Scaled, 8, false, kScaleOutput)
TRV_COMPLEX_SCALED_MEMBER (CplxFftForwardOrder4Scaled, 16, false, TRV_SCALE_ORDER4)
TRV_COMPLEX_SCALED_MEMBER (CplxFftForwardOrder5Scaled, 32, false, TRV_SCALE_ORDER5)
TRV_COMPLEX_SCALED_MEMBER (CplxFftInverseOrder2Scaled, 4, true, kScaleOutput)
TRV_COMPLEX_SCALED_MEMBER (CplxFftInverseOrder3Scaled, 8, true, kScaleOutput)
TRV_COMPLEX_SCALED_MEMBER (CplxFftInverseOrder4Scaled, 16, true, TRV_SCALE_ORDER4)
TRV_COMPLEX_SCALED_MEMBER (CplxFftInverseOrder5Scaled, 32, true, TRV_SCALE_ORDER5)

#if TRV_HAS_ORDER6
TRV_COMPLEX_MEMBER (CplxFftForwardOrder6, 64, false)
TRV_COMPLEX_MEMBER (CplxFftInverseOrder6, 64, true)
TRV_COMPLEX_SCALED_MEMBER (CplxFftForwardOrder6Scaled, 64, false, kScaleInput)
TRV_COMPLEX_SCALED_MEMBER (CplxFftInverseOrder6Scaled, 64, true, kScaleInput)
#define TRV_ORDER6(name) , TRV_KNAME (name)
#define TRV_CODELET_TABLE FftCodeletTableAvx
#else
#define TRV_ORDER6(name)
#define TRV_CODELET_TABLE FftCodeletTableSse
#endif

// Constant-initialised: addresses only, no initialiser runs at start-up.
extern const TRV_CODELET_TABLE TRV_KNAME (FftForwardCodeletTable);
// Entries are matched by position: the rows are real, real scaled, complex and complex scaled, and
// the place in a row is the order, so size 8 stands fourth. Members within a row share one
// signature, so a swapped pair would still compile. TRV_ORDER6 carries its own leading comma,
// which lets the complex rows end cleanly at order 5 when it expands to nothing.
const TRV_CODELET_TABLE TRV_KNAME (FftForwardCodeletTable) = {
    { RealFftOrder0, TRV_SMALL (RealFftOrder1), TRV_SMALL (RealFftForwardOrder2), TRV_KNAME (RealFftForwardOrder3), TRV_KNAME (RealFftForwardOrder4), TRV_KNAME (RealFftForwardOrder5) },
    { TRV_SMALL (RealFftOrder0Scaled), TRV_SMALL (RealFftOrder1Scaled), TRV_SMALL (RealFftForwardOrder2Scaled), TRV_KNAME (RealFftForwardOrder3Scaled), TRV_KNAME (RealFftForwardOrder4Scaled), TRV_KNAME (RealFftForwardOrder5Scaled) },
    { CplxFftOrder0, TRV_SMALL (CplxFftOrder1), TRV_KNAME (CplxFftForwardOrder2), TRV_KNAME (CplxFftForwardOrder3), TRV_KNAME (CplxFftForwardOrder4), TRV_KNAME (CplxFftForwardOrder5) TRV_ORDER6 (CplxFftForwardOrder6) },
    { TRV_SMALL (CplxFftOrder0Scaled), TRV_SMALL (CplxFftOrder1Scaled), TRV_KNAME (CplxFftForwardOrder2Scaled), TRV_KNAME (CplxFftForwardOrder3Scaled), TRV_KNAME (CplxFftForwardOrder4Scaled), TRV_KNAME (CplxFftForwardOrder5Scaled) TRV_ORDER6 (CplxFftForwardOrder6Scaled) },
};

// A const object at namespace scope has internal linkage by default; this earlier extern
// declaration is what lets other translation units refer to the table.
extern const TRV_CODELET_TABLE TRV_KNAME (FftInverseCodeletTable);
// The real inverse members expect the packing the forward ones write: bin 0, bin N/2, then real
// and imaginary pairs. They do not normalise: 1, 2, 3, 4 goes forward to 10, -2, -2, 2 and comes
// back as 4, 8, 12, 16, so a round trip needs a scale of 1/N, here 0.25.
const TRV_CODELET_TABLE TRV_KNAME (FftInverseCodeletTable) = {
    { RealFftOrder0, TRV_SMALL (RealFftOrder1), TRV_SMALL (RealFftInverseOrder2), TRV_KNAME (RealFftInverseOrder3), TRV_KNAME (RealFftInverseOrder4), TRV_KNAME (RealFftInverseOrder5) },
    { TRV_SMALL (RealFftOrder0Scaled), TRV_SMALL (RealFftOrder1Scaled), TRV_SMALL (RealFftInverseOrder2Scaled), TRV_KNAME (RealFftInverseOrder3Scaled), TRV_KNAME (RealFftInverseOrder4Scaled), TRV_KNAME (RealFftInverseOrder5Scaled) },
    { CplxFftOrder0, TRV_SMALL (CplxFftOrder1), TRV_KNAME (CplxFftInverseOrder2), TRV_KNAME (CplxFftInverseOrder3), TRV_KNAME (CplxFftInverseOrder4), TRV_KNAME (CplxFftInverseOrder5) TRV_ORDER6 (CplxFftInverseOrder6) },
    { TRV_SMALL (CplxFftOrder0Scaled), TRV_SMALL (CplxFftOrder1Scaled), TRV_KNAME (CplxFftInverseOrder2Scaled), TRV_KNAME (CplxFftInverseOrder3Scaled), TRV_KNAME (CplxFftInverseOrder4Scaled), TRV_KNAME (CplxFftInverseOrder5Scaled) TRV_ORDER6 (CplxFftInverseOrder6Scaled) },
};

#undef TRV_ORDER6
#undef TRV_CODELET_TABLE
#undef TRV_SCALE_ORDER4
#undef TRV_SCALE_ORDER5
#undef TRV_REAL_MEMBER
#undef TRV_REAL_SCALED_MEMBER
#undef TRV_COMPLEX_MEMBER
#undef TRV_COMPLEX_SCALED_MEMBER

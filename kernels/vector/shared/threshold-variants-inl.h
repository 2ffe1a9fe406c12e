// Threshold kernels for other element types and layouts (double, signed 16-
// and 32-bit integers, unsigned 16-bit integers, complex pairs of float,
// double and 16-bit integers), shared by every copy. Included inside a copy's
// namespace; the code needs nothing beyond SSE2, so
// each copy compiles it for its own instruction set.

#include "shared/map-inl.h"

// Float and double lanes behind one interface, so that each floating-point
// rule is written once.
template <typename T>
struct Fp;

template <>
struct Fp<float>
{
    using V = __m128;
    static V In (__m128i v) { return _mm_castsi128_ps (v); }
    static __m128i Out (V v) { return _mm_castps_si128 (v); }
    static V Set (float x) { return _mm_set1_ps (x); }
    static V SetPair (float re, float im) { return _mm_setr_ps (re, im, re, im); }
    static V Min (V a, V b) { return _mm_min_ps (a, b); }
    static V Max (V a, V b) { return _mm_max_ps (a, b); }
    static V Le (V a, V b) { return _mm_cmple_ps (a, b); }
    static V Lt (V a, V b) { return _mm_cmplt_ps (a, b); }
    static V NotLt (V a, V b) { return _mm_cmpnlt_ps (a, b); }
    static V Add (V a, V b) { return _mm_add_ps (a, b); }
    static V Mul (V a, V b) { return _mm_mul_ps (a, b); }
    // The partner of each lane in its complex pair.
    static V SwapPairs (V a) { return _mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 3, 0, 1)); }
    static constexpr float kSmallestNormal = 1.17549435e-38f;
    static constexpr float kLargest = 3.40282347e38f;
};

template <>
struct Fp<double>
{
    using V = __m128d;
    static V In (__m128i v) { return _mm_castsi128_pd (v); }
    static __m128i Out (V v) { return _mm_castpd_si128 (v); }
    static V Set (double x) { return _mm_set_pd (x, x); }
    static V SetPair (double re, double im) { return _mm_setr_pd (re, im); }
    static V Min (V a, V b) { return _mm_min_pd (a, b); }
    static V Max (V a, V b) { return _mm_max_pd (a, b); }
    static V Le (V a, V b) { return _mm_cmple_pd (a, b); }
    static V Lt (V a, V b) { return _mm_cmplt_pd (a, b); }
    static V NotLt (V a, V b) { return _mm_cmpnlt_pd (a, b); }
    static V Add (V a, V b) { return _mm_add_pd (a, b); }
    static V Mul (V a, V b) { return _mm_mul_pd (a, b); }
    static V SwapPairs (V a) { return _mm_shuffle_pd (a, a, 1); }
    static constexpr double kSmallestNormal = 2.2250738585072014e-308;
    static constexpr double kLargest = 1.7976931348623157e308;
};

template <typename T>
static inline T LoadScalar (const T* p)
{
    T v;
    std::memcpy (&v, p, sizeof (T));
    return v;
}

template <typename T>
static inline __m128i SignBits()
{
    return Fp<T>::Out (Fp<T>::Set (static_cast<T> (-0.0)));
}

// Floating-point rules ---------------------------------------------------------

// above: min(x, level); below: max(x, level). The element is the first
// operand, so a NaN element gives the level.
template <typename T>
struct ClampFp
{
    typename Fp<T>::V level;
    bool above;
    __m128i operator() (__m128i v) const
    {
        const auto x = Fp<T>::In (v);
        return Fp<T>::Out (above ? Fp<T>::Min (x, level) : Fp<T>::Max (x, level));
    }
};

// below: x stays where level <= x, else value (a NaN on either side gives
// value); above: value where level < x, else x.
template <typename T>
struct ReplaceFp
{
    __m128i level, value;
    bool above;
    __m128i operator() (__m128i x) const
    {
        const auto l = Fp<T>::In (level), e = Fp<T>::In (x);
        const __m128i keep = Fp<T>::Out (above ? Fp<T>::NotLt (l, e) : Fp<T>::Le (l, e));
        return Select (keep, x, value);
    }
};

// x below lowLevel (or NaN) becomes lowValue; of the rest, x above highLevel
// becomes highValue.
template <typename T>
struct OutsideFp
{
    __m128i lowLevel, lowValue, highLevel, highValue;
    __m128i operator() (__m128i x) const
    {
        const auto e = Fp<T>::In (x);
        const __m128i keepLow = Fp<T>::Out (Fp<T>::Le (Fp<T>::In (lowLevel), e));
        const __m128i high = Fp<T>::Out (Fp<T>::Lt (Fp<T>::In (highLevel), e));
        return Select (keepLow, Select (high, highValue, x), lowValue);
    }
};

// |x| < level: the level with the sign of x (so -0.0 gives -level); NaN stays.
template <typename T>
struct MagnitudeFloorFp
{
    __m128i level;
    __m128i operator() (__m128i x) const
    {
        const __m128i sign = SignBits<T>();
        const __m128i magnitude = _mm_andnot_si128 (sign, x);
        const __m128i raise = Fp<T>::Out (Fp<T>::Lt (Fp<T>::In (magnitude), Fp<T>::In (level)));
        const __m128i signedLevel = _mm_or_si128 (_mm_and_si128 (x, sign), _mm_andnot_si128 (sign, level));
        return Select (raise, signedLevel, x);
    }
};

// min(max(x, -level), level); a NaN element gives -level.
template <typename T>
struct ClampSymmetricFp
{
    __m128i level;
    __m128i operator() (__m128i x) const
    {
        const auto l = Fp<T>::In (level);
        const auto low = Fp<T>::In (_mm_xor_si128 (level, SignBits<T>()));
        return Fp<T>::Out (Fp<T>::Min (Fp<T>::Max (Fp<T>::In (x), low), l));
    }
};

// Complex pairs by their squared magnitude re*re + im*im (both lanes of a
// pair hold the same sum: the addition is commutative bit for bit).
template <typename T>
static inline typename Fp<T>::V SquaredMagnitude (typename Fp<T>::V z)
{
    const auto squares = Fp<T>::Mul (z, z);
    return Fp<T>::Add (squares, Fp<T>::SwapPairs (squares));
}

// below: a pair whose squared magnitude is not >= level^2 (NaN included)
// becomes value; above: one whose squared magnitude is > level^2.
template <typename T>
struct ReplaceMagnitudeFp
{
    typename Fp<T>::V levelSquared;
    __m128i value;
    bool above;
    __m128i operator() (__m128i x) const
    {
        const auto m = SquaredMagnitude<T> (Fp<T>::In (x));
        const __m128i keep = Fp<T>::Out (above ? Fp<T>::NotLt (levelSquared, m) : Fp<T>::Le (levelSquared, m));
        return Select (keep, x, value);
    }
};

// A pair whose squared magnitude leaves the normal range (it overflows, or is
// too small to give a usable reciprocal) is scaled apart, one part at a time
// in double precision after dividing both parts by the larger one, so that
// neither the square nor the factor overflows: the result has magnitude level
// and the pair's phase. A zero pair becomes (level, 0); a pair with an
// infinite or NaN part keeps the vector result.
template <typename T>
static inline void ClampMagnitudeWide (const T* z, T* out, T level)
{
    const double re = static_cast<double> (z[0]), im = static_cast<double> (z[1]);
    if (re == 0.0 && im == 0.0)
    {
        out[0] = level;
        out[1] = static_cast<T> (0);
        return;
    }
    const double a = re < 0.0 ? -re : re, b = im < 0.0 ? -im : im;
    const double larger = a > b ? a : b;
    if (! (larger <= 1.7976931348623157e308))
        return;
    const double p = re / larger, q = im / larger;
    const double n = _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (p * p + q * q)));
    out[0] = static_cast<T> (static_cast<double> (level) * (p / n));
    out[1] = static_cast<T> (static_cast<double> (level) * (q / n));
}

// Pairs on the wrong side of the level are scaled to magnitude level, phase
// kept.
template <typename T, typename Factor>
struct ClampMagnitudeFp
{
    T level;
    bool above;
    Factor factor;
    __m128i operator() (__m128i x) const
    {
        using F = Fp<T>;
        const auto z = F::In (x);
        const auto m = SquaredMagnitude<T> (z);
        const auto levelSquared = F::Set (level * level);
        const __m128i clamp = F::Out (above ? F::Lt (levelSquared, m) : F::Lt (m, levelSquared));
        const __m128i result = Select (clamp, F::Out (F::Mul (z, factor (m, levelSquared, level))), x);
        const __m128i outOfRange = _mm_or_si128 (F::Out (F::Lt (m, F::Set (F::kSmallestNormal))), F::Out (F::Lt (F::Set (F::kLargest), m)));
        const int bytes = _mm_movemask_epi8 (_mm_and_si128 (clamp, outOfRange));
        if (bytes == 0)
            return result;
        alignas (16) T in[16 / sizeof (T)];
        alignas (16) T out[16 / sizeof (T)];
        _mm_store_si128 (reinterpret_cast<__m128i*> (in), x);
        _mm_store_si128 (reinterpret_cast<__m128i*> (out), result);
        for (size_t k = 0; k < 16 / sizeof (T); k += 2)
            if ((bytes & (1 << (k * sizeof (T)))) != 0)
                ClampMagnitudeWide (in + k, out + k, level);
        return _mm_load_si128 (reinterpret_cast<const __m128i*> (out));
    }
};

// level / |z| from the reciprocal-square-root estimate r of m = |z|^2 and one
// Newton step, r (3 - m r r) / 2; its last bits depend on the processor.
struct EstimatedFactor
{
    __m128 operator() (__m128 m, __m128, float level) const
    {
        const __m128 r = _mm_rsqrt_ps (m);
        const __m128 t = _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (_mm_mul_ps (m, r), r));
        return _mm_mul_ps (_mm_set1_ps (level), _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.5f), r), t));
    }
};

// sqrt(level^2 / |z|^2), correctly rounded.
struct ExactFactor
{
    __m128d operator() (__m128d m, __m128d levelSquared, double) const
    {
        return _mm_sqrt_pd (_mm_div_pd (levelSquared, m));
    }
};

// Signed 16-bit rules ------------------------------------------------------------

struct ClampI16
{
    __m128i level;
    bool above;
    __m128i operator() (__m128i x) const { return above ? _mm_min_epi16 (x, level) : _mm_max_epi16 (x, level); }
};

struct ReplaceI16
{
    __m128i level, value;
    bool above;
    __m128i operator() (__m128i x) const
    {
        return Select (above ? _mm_cmpgt_epi16 (x, level) : _mm_cmplt_epi16 (x, level), value, x);
    }
};

struct OutsideI16
{
    __m128i lowLevel, lowValue, highLevel, highValue;
    __m128i operator() (__m128i x) const
    {
        const __m128i high = Select (_mm_cmpgt_epi16 (x, highLevel), highValue, x);
        return Select (_mm_cmplt_epi16 (x, lowLevel), lowValue, high);
    }
};

// -level wraps in 16 bits: for level -32768 the range below is empty.
struct ClampSymmetricI16
{
    __m128i level;
    __m128i operator() (__m128i x) const
    {
        const __m128i low = _mm_sub_epi16 (_mm_setzero_si128(), level);
        return _mm_min_epi16 (_mm_max_epi16 (x, low), level);
    }
};

// -level < x < level: -level for negative x, else level (so 0 gives level).
struct RaiseMagnitudeI16
{
    __m128i level;
    __m128i operator() (__m128i x) const
    {
        const __m128i low = _mm_sub_epi16 (_mm_setzero_si128(), level);
        const __m128i inside = _mm_and_si128 (_mm_cmpgt_epi16 (x, low), _mm_cmplt_epi16 (x, level));
        const __m128i raised = Select (_mm_cmplt_epi16 (x, _mm_setzero_si128()), low, level);
        return Select (inside, raised, x);
    }
};

// Unsigned 16-bit values clamped to [level, 65536 - level], the upper bound
// saturated to 65535. The signed minimum and maximum serve once the top bit is
// flipped (SSE2 has no unsigned 16-bit minimum).
struct ClampU16
{
    __m128i low, high; // top bits already flipped
    __m128i operator() (__m128i x) const
    {
        const __m128i flip = _mm_set1_epi16 (static_cast<int16_t> (0x8000));
        return _mm_xor_si128 (_mm_min_epi16 (_mm_max_epi16 (_mm_xor_si128 (x, flip), low), high), flip);
    }
};

// Signed 32-bit rules (SSE2 has no 32-bit minimum or maximum) -------------------

struct ClampI32
{
    __m128i level;
    bool above;
    __m128i operator() (__m128i x) const
    {
        return Select (above ? _mm_cmpgt_epi32 (x, level) : _mm_cmpgt_epi32 (level, x), level, x);
    }
};

struct OutsideI32
{
    __m128i lowLevel, lowValue, highLevel, highValue;
    __m128i operator() (__m128i x) const
    {
        const __m128i high = Select (_mm_cmpgt_epi32 (x, highLevel), highValue, x);
        return Select (_mm_cmpgt_epi32 (lowLevel, x), lowValue, high);
    }
};

struct ClampSymmetricI32
{
    __m128i level;
    __m128i operator() (__m128i x) const
    {
        const __m128i low = _mm_sub_epi32 (_mm_setzero_si128(), level);
        const __m128i raised = Select (_mm_cmpgt_epi32 (low, x), low, x);
        return Select (_mm_cmpgt_epi32 (raised, level), level, raised);
    }
};

struct RaiseMagnitudeI32
{
    __m128i level;
    __m128i operator() (__m128i x) const
    {
        const __m128i low = _mm_sub_epi32 (_mm_setzero_si128(), level);
        const __m128i inside = _mm_and_si128 (_mm_cmpgt_epi32 (x, low), _mm_cmpgt_epi32 (level, x));
        const __m128i raised = Select (_mm_cmpgt_epi32 (_mm_setzero_si128(), x), low, level);
        return Select (inside, raised, x);
    }
};

// Complex 16-bit pairs ----------------------------------------------------------

// re*re + im*im of each pair as an unsigned 32-bit number, with the sign bit
// flipped so that the signed comparison orders it: only (-32768, -32768)
// reaches 2^31, which the flipped form keeps as the largest.
static inline __m128i SquaredMagnitudeI16 (__m128i z)
{
    return _mm_xor_si128 (_mm_madd_epi16 (z, z), _mm_set1_epi32 (static_cast<int32_t> (0x80000000u)));
}

static inline __m128i FlippedSquare (int16_t level)
{
    return _mm_set1_epi32 (static_cast<int32_t> ((static_cast<uint32_t> (static_cast<int32_t> (level) * level)) ^ 0x80000000u));
}

struct ReplaceMagnitudeI16
{
    __m128i levelSquared, value; // levelSquared flipped as SquaredMagnitudeI16
    bool above;
    __m128i operator() (__m128i x) const
    {
        const __m128i m = SquaredMagnitudeI16 (x);
        return Select (above ? _mm_cmpgt_epi32 (m, levelSquared) : _mm_cmpgt_epi32 (levelSquared, m), value, x);
    }
};

// One part rescaled by f: |part| f + bias truncated toward zero, saturated
// to 32767 and given back its sign.
static inline int16_t RescalePart (int16_t part, double f, double bias)
{
    const double magnitude = part < 0 ? -static_cast<double> (part) : static_cast<double> (part);
    int32_t t = _mm_cvttsd_si32 (_mm_set_sd (magnitude * f + bias));
    if (t > 32767)
        t = 32767;
    return static_cast<int16_t> (part < 0 ? -t : t);
}

// The vector comparison finds the pairs on the wrong side of the level; those
// are rescaled one at a time in double precision.
struct ClampMagnitudeI16
{
    int16_t level;
    bool above;
    __m128i operator() (__m128i x) const
    {
        const __m128i m = SquaredMagnitudeI16 (x);
        const __m128i l = FlippedSquare (level);
        const __m128i wrongSide = above ? _mm_cmpgt_epi32 (m, l) : _mm_cmpgt_epi32 (l, m);
        const int lanes = _mm_movemask_ps (_mm_castsi128_ps (wrongSide));
        if (lanes == 0)
            return x;
        alignas (16) int16_t parts[8];
        _mm_store_si128 (reinterpret_cast<__m128i*> (parts), x);
        const double levelSquared = static_cast<double> (level) * static_cast<double> (level);
        const double bias = above ? 1.25e-11 : 0.9999999999582077;
        for (int k = 0; k < 4; ++k)
        {
            if ((lanes & (1 << k)) == 0)
                continue;
            int16_t& re = parts[2 * k];
            int16_t& im = parts[2 * k + 1];
            if (re == 0 && im == 0)
            {
                re = level;
                continue;
            }
            const double squared = static_cast<double> (re) * re + static_cast<double> (im) * im;
            const double f = _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (levelSquared / squared)));
            re = RescalePart (re, f, bias);
            im = RescalePart (im, f, bias);
        }
        return _mm_load_si128 (reinterpret_cast<const __m128i*> (parts));
    }
};

// The kernels' bodies ------------------------------------------------------------
// The float and complex-float rules take mode 1 as the above side; the others
// any mode other than 0.

template <typename T>
static inline void Clamp (const T* level, const T* src, T* dst, int len, bool above)
{
    Map<sizeof (T)> (src, dst, len, ClampFp<T> { Fp<T>::Set (LoadScalar (level)), above });
}

template <typename T>
static inline void Replace (const T* src, T* dst, int len, const T* level, const T* value, bool above)
{
    Map<sizeof (T)> (src, dst, len, ReplaceFp<T> { Fp<T>::Out (Fp<T>::Set (LoadScalar (level))), Fp<T>::Out (Fp<T>::Set (LoadScalar (value))), above });
}

template <typename T>
static inline void Outside (const T* src, T* dst, int len, const T* lowLevel, const T* lowValue, const T* highLevel, const T* highValue)
{
    auto set = [] (const T* p)
    { return Fp<T>::Out (Fp<T>::Set (LoadScalar (p))); };
    Map<sizeof (T)> (src, dst, len, OutsideFp<T> { set (lowLevel), set (lowValue), set (highLevel), set (highValue) });
}

template <typename T>
static inline void MagnitudeFloor (const T* src, T* dst, int len, const T* level)
{
    Map<sizeof (T)> (src, dst, len, MagnitudeFloorFp<T> { Fp<T>::Out (Fp<T>::Set (LoadScalar (level))) });
}

template <typename T>
static inline void ClampSymmetric (const T* src, T* dst, int len, const T* level)
{
    Map<sizeof (T)> (src, dst, len, ClampSymmetricFp<T> { Fp<T>::Out (Fp<T>::Set (LoadScalar (level))) });
}

// Complex: len pairs; value points to a pair (re, im).
template <typename T>
static inline void ReplaceMagnitude (const T* src, T* dst, int len, const T* level, const T* value, bool above)
{
    const T l = LoadScalar (level);
    Map<2 * sizeof (T)> (src, dst, len, ReplaceMagnitudeFp<T> { Fp<T>::Set (l * l), Fp<T>::Out (Fp<T>::SetPair (LoadScalar (value), LoadScalar (value + 1))), above });
}

static inline void ClampMagnitudeFloat (const float* level, const float* src, float* dst, int len, bool above)
{
    Map<8> (src, dst, len, ClampMagnitudeFp<float, EstimatedFactor> { LoadScalar (level), above, {} });
}

static inline void ClampMagnitudeDouble (const double* level, const double* src, double* dst, int len, bool above)
{
    Map<16> (src, dst, len, ClampMagnitudeFp<double, ExactFactor> { LoadScalar (level), above, {} });
}

static inline void ClampInt16 (int16_t level, const int16_t* src, int16_t* dst, int len, bool above)
{
    Map<2> (src, dst, len, ClampI16 { _mm_set1_epi16 (level), above });
}

static inline void ReplaceInt16 (const int16_t* src, int16_t* dst, int len, int16_t level, int16_t value, bool above)
{
    Map<2> (src, dst, len, ReplaceI16 { _mm_set1_epi16 (level), _mm_set1_epi16 (value), above });
}

static inline void OutsideInt16 (const int16_t* src, int16_t* dst, int len, int16_t lowLevel, int16_t lowValue, int16_t highLevel, int16_t highValue)
{
    Map<2> (src, dst, len, OutsideI16 { _mm_set1_epi16 (lowLevel), _mm_set1_epi16 (lowValue), _mm_set1_epi16 (highLevel), _mm_set1_epi16 (highValue) });
}

static inline void ClampSymmetricInt16 (const int16_t* src, int16_t* dst, int len, int16_t level)
{
    Map<2> (src, dst, len, ClampSymmetricI16 { _mm_set1_epi16 (level) });
}

static inline void RaiseMagnitudeInt16 (const int16_t* src, int16_t* dst, int len, int16_t level)
{
    Map<2> (src, dst, len, RaiseMagnitudeI16 { _mm_set1_epi16 (level) });
}

static inline void ClampUnsigned16 (const uint16_t* src, uint16_t* dst, int len, uint16_t level)
{
    const int32_t high = level == 0 ? 65535 : 65536 - static_cast<int32_t> (level);
    Map<2> (src, dst, len, ClampU16 { _mm_set1_epi16 (static_cast<int16_t> (level ^ 0x8000)), _mm_set1_epi16 (static_cast<int16_t> (high ^ 0x8000)) });
}

static inline void ClampInt32 (const int32_t* src, int32_t* dst, int len, int32_t level, bool above)
{
    Map<4> (src, dst, len, ClampI32 { _mm_set1_epi32 (level), above });
}

static inline void OutsideInt32 (const int32_t* src, int32_t* dst, int len, int32_t lowLevel, int32_t lowValue, int32_t highLevel, int32_t highValue)
{
    Map<4> (src, dst, len, OutsideI32 { _mm_set1_epi32 (lowLevel), _mm_set1_epi32 (lowValue), _mm_set1_epi32 (highLevel), _mm_set1_epi32 (highValue) });
}

static inline void ClampSymmetricInt32 (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    Map<4> (src, dst, len, ClampSymmetricI32 { _mm_set1_epi32 (level) });
}

static inline void RaiseMagnitudeInt32 (const int32_t* src, int32_t* dst, int len, int32_t level)
{
    Map<4> (src, dst, len, RaiseMagnitudeI32 { _mm_set1_epi32 (level) });
}

// Complex 16-bit: len pairs; value points to a pair (re, im).
static inline void ReplaceMagnitudeInt16 (const int16_t* src, int16_t* dst, int len, int16_t level, const int16_t* value, bool above)
{
    const auto re = static_cast<uint16_t> (LoadScalar (value)), im = static_cast<uint16_t> (LoadScalar (value + 1));
    const __m128i pair = _mm_set1_epi32 (static_cast<int32_t> (static_cast<uint32_t> (re) | (static_cast<uint32_t> (im) << 16)));
    Map<4> (src, dst, len, ReplaceMagnitudeI16 { FlippedSquare (level), pair, above });
}

static inline void ClampMagnitudeInt16 (int16_t level, const int16_t* src, int16_t* dst, int len, bool above)
{
    Map<4> (src, dst, len, ClampMagnitudeI16 { level, above });
}

// Absolute value of doubles and of signed 16- and 32-bit integers (the
// integer ones saturating), over the element-wise map of shared/map-inl.h.
// SSE2 only.

#include "shared/map-inl.h"

struct AbsDouble
{
    __m128i operator() (__m128i x) const { return _mm_andnot_si128 (_mm_castpd_si128 (_mm_set_pd (-0.0, -0.0)), x); }
};

// Saturating: -32768 gives 32767.
struct AbsI16
{
    __m128i operator() (__m128i x) const { return _mm_max_epi16 (x, _mm_subs_epi16 (_mm_setzero_si128(), x)); }
};

// Saturating: -2147483648 gives 2147483647.
struct AbsI32
{
    __m128i operator() (__m128i x) const
    {
        const __m128i sign = _mm_srai_epi32 (x, 31);
        const __m128i magnitude = _mm_sub_epi32 (_mm_xor_si128 (x, sign), sign);
        return _mm_add_epi32 (magnitude, _mm_srai_epi32 (magnitude, 31));
    }
};

static inline void AbsDoubles (const double* src, double* dst, int len) { Map<8> (src, dst, len, AbsDouble {}); }
static inline void AbsInt16 (const int16_t* src, int16_t* dst, int len) { Map<2> (src, dst, len, AbsI16 {}); }
static inline void AbsInt32 (const int32_t* src, int32_t* dst, int len) { Map<4> (src, dst, len, AbsI32 {}); }

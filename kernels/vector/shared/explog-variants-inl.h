// Logarithm kernels for other element types: doubles (with double or float
// results), the float kernel out of place (LnBody of explog-inl.h), and 32-bit
// and 16-bit integers scaled by a power of two. Included inside the copy's
// namespace after explog-inl.h; every body is static inline, so a copy that
// exports only some of them compiles the rest away.

// Entry k of the double logarithm's table, c = 1 + k / 64: 1 / c twice (one
// per lane), then ln c as a high and a low part.
alignas (32) static const double kLnDoubleTable[65][4] = {
    { 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0 },
    { 0x1.f81f81f81f820p-1, 0x1.f81f81f81f820p-1, 0x1.fc0a8b0fc03e4p-7, -0x1.83092c59642a1p-62 },
    { 0x1.f07c1f07c1f08p-1, 0x1.f07c1f07c1f08p-1, 0x1.f829b0e783300p-6, 0x1.33e3f04f1ef23p-60 },
    { 0x1.e9131abf0b767p-1, 0x1.e9131abf0b767p-1, 0x1.77458f632dcfcp-5, 0x1.18d3ca87b9296p-59 },
    { 0x1.e1e1e1e1e1e1ep-1, 0x1.e1e1e1e1e1e1ep-1, 0x1.f0a30c01162a6p-5, 0x1.85f325c5bbacdp-59 },
    { 0x1.dae6076b981dbp-1, 0x1.dae6076b981dbp-1, 0x1.341d7961bd1d1p-4, -0x1.b599f227becbbp-58 },
    { 0x1.d41d41d41d41dp-1, 0x1.d41d41d41d41dp-1, 0x1.6f0d28ae56b4cp-4, -0x1.906d99184b992p-58 },
    { 0x1.cd85689039b0bp-1, 0x1.cd85689039b0bp-1, 0x1.a926d3a4ad563p-4, 0x1.942f48aa70ea9p-58 },
    { 0x1.c71c71c71c71cp-1, 0x1.c71c71c71c71cp-1, 0x1.e27076e2af2e6p-4, -0x1.61578001e0162p-60 },
    { 0x1.c0e070381c0e0p-1, 0x1.c0e070381c0e0p-1, 0x1.0d77e7cd08e59p-3, 0x1.9a5dc5e9030acp-57 },
    { 0x1.bacf914c1bad0p-1, 0x1.bacf914c1bad0p-1, 0x1.29552f81ff523p-3, 0x1.301771c407dbfp-57 },
    { 0x1.b4e81b4e81b4fp-1, 0x1.b4e81b4e81b4fp-1, 0x1.44d2b6ccb7d1ep-3, 0x1.9f4f6543e1f88p-57 },
    { 0x1.af286bca1af28p-1, 0x1.af286bca1af28p-1, 0x1.5ff3070a793d4p-3, -0x1.bc60efafc6f6ep-58 },
    { 0x1.a98ef606a63bep-1, 0x1.a98ef606a63bep-1, 0x1.7ab890210d909p-3, 0x1.be36b2d6a0608p-59 },
    { 0x1.a41a41a41a41ap-1, 0x1.a41a41a41a41ap-1, 0x1.9525a9cf456b4p-3, 0x1.d904c1d4e2e26p-57 },
    { 0x1.9ec8e951033d9p-1, 0x1.9ec8e951033d9p-1, 0x1.af3c94e80bff3p-3, -0x1.398cff3641985p-58 },
    { 0x1.999999999999ap-1, 0x1.999999999999ap-1, 0x1.c8ff7c79a9a22p-3, -0x1.4f689f8434012p-57 },
    { 0x1.948b0fcd6e9e0p-1, 0x1.948b0fcd6e9e0p-1, 0x1.e27076e2af2e6p-3, -0x1.61578001e0162p-59 },
    { 0x1.8f9c18f9c18fap-1, 0x1.8f9c18f9c18fap-1, 0x1.fb9186d5e3e2bp-3, -0x1.caaae64f21acbp-57 },
    { 0x1.8acb90f6bf3aap-1, 0x1.8acb90f6bf3aap-1, 0x1.0a324e27390e3p-2, 0x1.7dcfde8061c03p-56 },
    { 0x1.8618618618618p-1, 0x1.8618618618618p-1, 0x1.1675cababa60ep-2, 0x1.ce63eab883717p-61 },
    { 0x1.8181818181818p-1, 0x1.8181818181818p-1, 0x1.22941fbcf7966p-2, -0x1.76f5eb09628afp-56 },
    { 0x1.7d05f417d05f4p-1, 0x1.7d05f417d05f4p-1, 0x1.2e8e2bae11d31p-2, -0x1.8f4cdb95ebdf9p-56 },
    { 0x1.78a4c8178a4c8p-1, 0x1.78a4c8178a4c8p-1, 0x1.3a64c556945eap-2, -0x1.c68651945f97cp-57 },
    { 0x1.745d1745d1746p-1, 0x1.745d1745d1746p-1, 0x1.4618bc21c5ec2p-2, 0x1.f42decdeccf1dp-56 },
    { 0x1.702e05c0b8170p-1, 0x1.702e05c0b8170p-1, 0x1.51aad872df82dp-2, 0x1.3927ac19f55e3p-59 },
    { 0x1.6c16c16c16c17p-1, 0x1.6c16c16c16c17p-1, 0x1.5d1bdbf5809cap-2, 0x1.4236383dc7fe1p-56 },
    { 0x1.6816816816817p-1, 0x1.6816816816817p-1, 0x1.686c81e9b14afp-2, -0x1.ddea0f7f58e3dp-57 },
    { 0x1.642c8590b2164p-1, 0x1.642c8590b2164p-1, 0x1.739d7f6bbd007p-2, -0x1.8c76ceb014b04p-56 },
    { 0x1.6058160581606p-1, 0x1.6058160581606p-1, 0x1.7eaf83b82afc3p-2, 0x1.92ce979ed2950p-56 },
    { 0x1.5c9882b931057p-1, 0x1.5c9882b931057p-1, 0x1.89a3386c1425bp-2, -0x1.29639dfbbf0fbp-56 },
    { 0x1.58ed2308158edp-1, 0x1.58ed2308158edp-1, 0x1.947941c2116fbp-2, -0x1.16cc8bae0bbe4p-56 },
    { 0x1.5555555555555p-1, 0x1.5555555555555p-1, 0x1.9f323ecbf984cp-2, -0x1.a92e513217f5cp-59 },
    { 0x1.51d07eae2f815p-1, 0x1.51d07eae2f815p-1, 0x1.a9cec9a9a084ap-2, -0x1.cadec02b436afp-56 },
    { 0x1.4e5e0a72f0539p-1, 0x1.4e5e0a72f0539p-1, 0x1.b44f77bcc8f63p-2, -0x1.cd04495459c78p-56 },
    { 0x1.4afd6a052bf5bp-1, 0x1.4afd6a052bf5bp-1, 0x1.beb4d9da71b7cp-2, -0x1.0f3c590a887cap-59 },
    { 0x1.47ae147ae147bp-1, 0x1.47ae147ae147bp-1, 0x1.c8ff7c79a9a22p-2, -0x1.4f689f8434012p-56 },
    { 0x1.446f86562d9fbp-1, 0x1.446f86562d9fbp-1, 0x1.d32fe7e00ebd5p-2, 0x1.877b232fafa37p-56 },
    { 0x1.4141414141414p-1, 0x1.4141414141414p-1, 0x1.dd46a04c1c4a1p-2, -0x1.0467656d8b892p-56 },
    { 0x1.3e22cbce4a902p-1, 0x1.3e22cbce4a902p-1, 0x1.e744261d68788p-2, -0x1.c825c90c344b9p-58 },
    { 0x1.3b13b13b13b14p-1, 0x1.3b13b13b13b14p-1, 0x1.f128f5faf06edp-2, -0x1.328df13bb38c3p-56 },
    { 0x1.3813813813814p-1, 0x1.3813813813814p-1, 0x1.faf588f78f31fp-2, -0x1.328260d8abca0p-57 },
    { 0x1.3521cfb2b78c1p-1, 0x1.3521cfb2b78c1p-1, 0x1.02552a5a5d0ffp-1, -0x1.cb1cb51408c00p-56 },
    { 0x1.323e34a2b10bfp-1, 0x1.323e34a2b10bfp-1, 0x1.0723e5c1cdf40p-1, 0x1.395e58e2445bbp-55 },
    { 0x1.2f684bda12f68p-1, 0x1.2f684bda12f68p-1, 0x1.0be72e4252a83p-1, -0x1.259da11330801p-55 },
    { 0x1.2c9fb4d812ca0p-1, 0x1.2c9fb4d812ca0p-1, 0x1.109f39e2d4c97p-1, -0x1.0e09b27a4373ap-60 },
    { 0x1.29e4129e4129ep-1, 0x1.29e4129e4129ep-1, 0x1.154c3d2f4d5eap-1, -0x1.59c33171a6876p-55 },
    { 0x1.27350b8812735p-1, 0x1.27350b8812735p-1, 0x1.19ee6b467c96fp-1, -0x1.9d1a11443f10cp-56 },
    { 0x1.2492492492492p-1, 0x1.2492492492492p-1, 0x1.1e85f5e7040d0p-1, 0x1.ef62cd2f9f1e3p-56 },
    { 0x1.21fb78121fb78p-1, 0x1.21fb78121fb78p-1, 0x1.23130d7bebf43p-1, -0x1.f48725e374d6ep-55 },
    { 0x1.1f7047dc11f70p-1, 0x1.1f7047dc11f70p-1, 0x1.2795e1289b11bp-1, -0x1.487c0c246978ep-57 },
    { 0x1.1cf06ada2811dp-1, 0x1.1cf06ada2811dp-1, 0x1.2c0e9ed448e8cp-1, -0x1.1a158f3917586p-55 },
    { 0x1.1a7b9611a7b96p-1, 0x1.1a7b9611a7b96p-1, 0x1.307d7334f10bep-1, 0x1.fb590a1f566dap-57 },
    { 0x1.1811811811812p-1, 0x1.1811811811812p-1, 0x1.34e289d9ce1d3p-1, 0x1.6eb92d885ce4fp-57 },
    { 0x1.15b1e5f75270dp-1, 0x1.15b1e5f75270dp-1, 0x1.393e0d3562a1ap-1, -0x1.58eef67f2483ap-55 },
    { 0x1.135c81135c811p-1, 0x1.135c81135c811p-1, 0x1.3d9026a7156fbp-1, -0x1.6fef670bd4b62p-55 },
    { 0x1.1111111111111p-1, 0x1.1111111111111p-1, 0x1.41d8fe84672aep-1, 0x1.9192f30bd1806p-55 },
    { 0x1.0ecf56be69c90p-1, 0x1.0ecf56be69c90p-1, 0x1.4618bc21c5ec2p-1, 0x1.f42decdeccf1dp-55 },
    { 0x1.0c9714fbcda3bp-1, 0x1.0c9714fbcda3bp-1, 0x1.4a4f85db03ebbp-1, 0x1.13dfa3d3761b6p-60 },
    { 0x1.0a6810a6810a7p-1, 0x1.0a6810a6810a7p-1, 0x1.4e7d811b75bb1p-1, -0x1.8d3d9ea6e9ea9p-55 },
    { 0x1.0842108421084p-1, 0x1.0842108421084p-1, 0x1.52a2d265bc5abp-1, -0x1.1883750ea4d0ap-57 },
    { 0x1.0624dd2f1a9fcp-1, 0x1.0624dd2f1a9fcp-1, 0x1.56bf9d5b3f399p-1, 0x1.0471885cd8ff3p-55 },
    { 0x1.0410410410410p-1, 0x1.0410410410410p-1, 0x1.5ad404c359f2dp-1, -0x1.35955683f7196p-59 },
    { 0x1.0204081020408p-1, 0x1.0204081020408p-1, 0x1.5ee02a9241675p-1, 0x1.c358257f49082p-55 },
    { 0x1.0000000000000p-1, 0x1.0000000000000p-1, 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 },
};

// ln 2 in two parts; the high part has 11 trailing zero bits, so e times it
// is exact for every exponent e.
static constexpr double kLn2Hi = 0x1.62e42fee00000p-1;
static constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;

static inline uint64_t LnDoubleBits (double x)
{
    uint64_t b;
    __builtin_memcpy (&b, &x, sizeof b);
    return b;
}

static inline double LnDoubleFromBits (uint64_t b)
{
    double x;
    __builtin_memcpy (&x, &b, sizeof x);
    return x;
}

// The special rules, in element order: +0.0 gives -infinity and status 2; a
// set sign bit (-0.0, negatives, -infinity, NaNs) the default NaN and status
// 4; +infinity stays; positive NaNs stay NaN (quieted).
static inline double LnDoubleSpecial (uint64_t b, int& status)
{
    if (b == 0)
    {
        if (status == 0)
            status = 2;
        return LnDoubleFromBits (0xFFF0000000000000ull);
    }
    if ((b >> 63) != 0)
    {
        if (status == 0)
            status = 4;
        return LnDoubleFromBits (0xFFF8000000000000ull);
    }
    return LnDoubleFromBits (b == 0x7FF0000000000000ull ? b : (b | 0x0008000000000000ull));
}

// Splits a positive finite double into x = m 2^e, m in [1, 2); a denormal is
// scaled into the normal range first so that it gets its true logarithm.
// k: the nearest of the table's points c = 1 + k / 64 to m.
static inline void LnDoubleSplit (uint64_t b, double& m, double& e, int& k)
{
    int bias = 1023;
    if (b < 0x0010000000000000ull)
    {
        b = LnDoubleBits (LnDoubleFromBits (b) * 0x1p54);
        bias += 54;
    }
    const uint64_t f = b & 0x000FFFFFFFFFFFFFull;
    e = static_cast<double> (static_cast<int> (b >> 52) - bias);
    k = static_cast<int> ((f + (uint64_t { 1 } << 45)) >> 46);
    m = LnDoubleFromBits (f | 0x3FF0000000000000ull);
}

// ln x of two values: ln x = e ln 2 + ln c + ln(1 + r), r = (m - c) / c
// (m - c is exact), |r| <= 1/128, ln(1 + r) = r + r^2 q(r) with q of degree 5
// fitted to that interval (a truncated series would leave r^8 / 8, up to 2
// units in the last place next to 1); the high parts are added last.
static inline __m128d LnDoubleTwo (__m128d m, __m128d e, int k0, int k1)
{
    const double* t0 = kLnDoubleTable[k0];
    const double* t1 = kLnDoubleTable[k1];
    const __m128d c = _mm_set_pd (1.0 + k1 * 0.015625, 1.0 + k0 * 0.015625);
    const __m128d inv = _mm_set_pd (t1[1], t0[0]);
    const __m128d lnHi = _mm_set_pd (t1[2], t0[2]);
    const __m128d lnLo = _mm_set_pd (t1[3], t0[3]);
    const __m128d r = _mm_mul_pd (_mm_sub_pd (m, c), inv);
    __m128d q = _mm_set1_pd (0x1.24979e8d8acaep-3);
    q = _mm_add_pd (_mm_mul_pd (q, r), _mm_set1_pd (-0x1.555b556aef384p-3));
    q = _mm_add_pd (_mm_mul_pd (q, r), _mm_set1_pd (0x1.999999919973cp-3));
    q = _mm_add_pd (_mm_mul_pd (q, r), _mm_set1_pd (-0x1.fffffff6ffd66p-3));
    q = _mm_add_pd (_mm_mul_pd (q, r), _mm_set1_pd (0x1.5555555555564p-2));
    q = _mm_add_pd (_mm_mul_pd (q, r), _mm_set1_pd (-0x1.0000000000008p-1));
    const __m128d hi = _mm_add_pd (_mm_mul_pd (e, _mm_set1_pd (kLn2Hi)), lnHi);
    const __m128d lo = _mm_add_pd (_mm_mul_pd (e, _mm_set1_pd (kLn2Lo)), lnLo);
    const __m128d tail = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (r, r), q), lo);
    return _mm_add_pd (hi, _mm_add_pd (r, tail));
}

// Natural logarithm of len doubles, two per step; Store writes two results
// (or the last one) of the double or float destination. Returns 0, 2 or 4.
template <typename Store>
static inline int LnDoubleBody (const double* src, int64_t len, Store store)
{
    int status = 0;
    for (int64_t i = 0; i < len; i += 2)
    {
        const int n = len - i >= 2 ? 2 : 1;
        uint64_t b[2] = { 0x3FF0000000000000ull, 0x3FF0000000000000ull };
        __builtin_memcpy (b, src + i, static_cast<size_t> (n) * sizeof (double));
        double m[2], e[2];
        int k[2];
        bool special[2];
        for (int j = 0; j < 2; ++j)
        {
            // Positive finite values, denormals included, go through the series.
            special[j] = b[j] == 0 || b[j] >= 0x7FF0000000000000ull;
            LnDoubleSplit (special[j] ? 0x3FF0000000000000ull : b[j], m[j], e[j], k[j]);
        }
        alignas (16) double out[2];
        _mm_store_pd (out, LnDoubleTwo (_mm_loadu_pd (m), _mm_loadu_pd (e), k[0], k[1]));
        for (int j = 0; j < n; ++j)
            if (special[j])
                out[j] = LnDoubleSpecial (b[j], status);
        store (i, n, out);
    }
    return status;
}

static inline int LnDoubleToDoubleBody (const double* src, double* dst, int64_t len)
{
    return LnDoubleBody (src, len, [dst] (int64_t i, int n, const double* out)
                         { __builtin_memcpy (dst + i, out, static_cast<size_t> (n) * sizeof (double)); });
}

static inline int LnDoubleToFloatBody (const double* src, float* dst, int64_t len)
{
    return LnDoubleBody (src, len, [dst] (int64_t i, int n, const double* out)
                         {
                             alignas (16) float f[4];
                             _mm_store_ps (f, _mm_cvtpd_ps (_mm_load_pd (out)));
                             __builtin_memcpy (dst + i, f, static_cast<size_t> (n) * sizeof (float)); });
}

// 2^-sf as a float: the bits of 1.0 minus sf 2^23. sf is held to -127..126,
// where 2^-sf is a normal float; the scaled logarithms below round to the
// same integers for any sf beyond (every non-zero result past the limit, or
// below 1/2).
static inline float LnScaleFactor (int sf)
{
    const int f = sf < -127 ? -127 : (sf > 126 ? 126 : sf);
    const auto bits = static_cast<uint32_t> (0x3F800000 - f * (1 << 23));
    float v;
    __builtin_memcpy (&v, &bits, sizeof v);
    return v;
}

// The logarithm of integers times m (m and m ln 2 kept in `factors`, two
// vectors), limited to +-2147483520, converted under the current rounding
// mode (to nearest by default) and, for 16-bit results, saturated; zero gives
// the most negative result with status 2, a negative element the same with
// status 4 (the first such element decides).
template <typename Src, typename Dst>
static inline int LnFixedBody (const Src* src, Dst* dst, int64_t len, const float* factors)
{
    const __m128 m = _mm_load_ps (factors);
    const __m128 mln2 = _mm_load_ps (factors + 4);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 limit = _mm_set1_ps (2147483520.0f);
    const __m128 negLimit = _mm_set1_ps (-2147483520.0f);
    int status = 0;
    for (int64_t i = 0; i < len; i += 4)
    {
        const int n = len - i >= 4 ? 4 : static_cast<int> (len - i);
        Src in[4] = { 1, 1, 1, 1 };
        __builtin_memcpy (in, src + i, static_cast<size_t> (n) * sizeof (Src));
        const __m128i xi = _mm_setr_epi32 (in[0], in[1], in[2], in[3]);
        const __m128 x = _mm_cvtepi32_ps (xi);
        __m128i e;
        __m128 f;
        LnSplit (_mm_castps_si128 (x), e, f);
        const __m128 s = _mm_div_ps (_mm_sub_ps (f, one), _mm_add_ps (f, one));
        const __m128 z = _mm_mul_ps (s, s);
        __m128 q = ExpLnConst (0x3E7353DAu);
        q = _mm_add_ps (_mm_mul_ps (q, z), ExpLnConst (0x3E920CCAu));
        q = _mm_add_ps (_mm_mul_ps (q, z), ExpLnConst (0x3ECCCD95u));
        q = _mm_add_ps (_mm_mul_ps (q, z), ExpLnConst (0x3F2AAAAAu));
        q = _mm_add_ps (_mm_mul_ps (q, z), _mm_set1_ps (2.0f));
        __m128 y = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (q, s), m), _mm_mul_ps (_mm_cvtepi32_ps (e), mln2));
        y = _mm_max_ps (_mm_min_ps (y, limit), negLimit);
        alignas (16) int32_t r[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (r), _mm_cvtps_epi32 (y));
        Dst out[4];
        for (int k = 0; k < n; ++k)
        {
            if (in[k] <= 0)
            {
                if (status == 0)
                    status = in[k] == 0 ? 2 : 4;
                out[k] = sizeof (Dst) == 2 ? static_cast<Dst> (-32768) : static_cast<Dst> (INT32_MIN);
            }
            else if (sizeof (Dst) == 2)
                out[k] = static_cast<Dst> (r[k] > 32767 ? 32767 : (r[k] < -32768 ? -32768 : r[k]));
            else
                out[k] = static_cast<Dst> (r[k]);
        }
        __builtin_memcpy (dst + i, out, static_cast<size_t> (n) * sizeof (Dst));
    }
    return status;
}

// Places m and m ln 2, four lanes each, at the start of a 16-byte aligned area.
static inline void LnFixedFactors (float m, float* area)
{
    _mm_store_ps (area, _mm_set1_ps (m));
    _mm_store_ps (area + 4, _mm_mul_ps (_mm_set1_ps (m), ExpLnConst (0x3F317218u)));
}

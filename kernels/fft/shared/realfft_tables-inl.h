// Plan tables of the real FFT, written once per copy: the quarter-wave sine
// table of orders above 10, the split twiddles of the real-signal passes and
// the radix twiddles of the medium-order complex passes. Every twiddle is read
// from the quarter-wave table, so a plan computes no trigonometry beyond that
// table and the transforms none at all.
//
// Included inside a copy's namespace after the copy has defined kCopy,
// kTwoLevelFromOrder, kSplitLayoutTables and its vector wrappers.

static constexpr int kCopyAvx = 0;
static constexpr int kCopySse41 = 1;
static constexpr int kCopySse3 = 2;

static inline uintptr_t AlignUp32 (uintptr_t p) { return (p + 31) & ~(uintptr_t) 31; }
static inline int32_t AlignBytes32 (int64_t bytes) { return (int32_t) ((bytes + 31) & ~(int64_t) 31); }
template <typename T>
static inline T* AlignPtr32 (void* p)
{
    return (T*) AlignUp32 ((uintptr_t) p);
}

// Radix (4 or 8) of the complex pass at position off (2^off points per
// sub-transform entering it) of a transform of 2^k points. The schedules
// differ per copy; the builder and the transform of one copy follow the same.
static inline int RadixAt (int k, int off)
{
    const int r = k - off;
    if (kCopy == kCopyAvx)
    {
        if (r == 3)
            return 8;
        if (r <= 4 || off <= 2 || k > 11)
            return (off == 4 && (k & 1) != 0) ? 8 : 4;
        return 8;
    }
    if (kCopy == kCopySse41)
        return (r % 3 == 0) ? 8 : 4;
    if (r == 3 || (r >= 5 && off >= 3))
        return 8;
    if (off == 2 && ((0x6C80 >> k) & 1) != 0)
        return 8;
    return 4;
}

// Groups per twiddle block of the pass at position off: one vector of lanes,
// except the AVX pass at position 2, which has only 4 groups.
static inline int TwiddleBlock (int off) { return (kLanes == 8 && off == 2) ? 4 : kLanes; }

// cos(2 pi m / 2^l) and -sin(2 pi m / 2^l), 0 <= m < 2^l, each exactly plus or
// minus one entry of the quarter-wave table Q of order so >= l. A negation is
// 0 - value so that a zero entry stays +0.
static inline void QuarterWaveTwiddle (const float* q, int so, int l, int64_t m, float* cosOut, float* negSinOut)
{
    const int64_t e = (int64_t) 1 << (so - l);
    const int64_t len = (int64_t) 1 << l;
    const int64_t quarter = len / 4;
    if (m <= quarter)
    {
        *cosOut = q[e * (quarter - m)];
        *negSinOut = 0.0f - q[e * m];
    }
    else if (m <= 2 * quarter)
    {
        *cosOut = 0.0f - q[e * (m - quarter)];
        *negSinOut = 0.0f - q[e * (2 * quarter - m)];
    }
    else if (m <= 3 * quarter)
    {
        *cosOut = 0.0f - q[e * (3 * quarter - m)];
        *negSinOut = q[e * (m - 2 * quarter)];
    }
    else
    {
        *cosOut = q[e * (m - 3 * quarter)];
        *negSinOut = q[e * (len - m)];
    }
}

static float* BuildSineTable (int32_t order, float* dst)
{
    const int64_t n = (int64_t) 1 << order;
    const double x = 6.283185307179586 / (double) n;
    // Sine up to N/8 and cosine of the complement above: each argument stays
    // below pi/4, where the double functions are most accurate.
    for (int64_t i = 0; i <= n / 8; ++i)
        dst[i] = (float) __builtin_sin ((double) i * x);
    for (int64_t i = n / 8 + 1; i <= n / 4; ++i)
        dst[i] = (float) __builtin_cos ((double) (n / 4 - i) * x);
    return AlignPtr32<float> (dst + n / 4 + 1);
}

// Split twiddles of the real-signal passes. Bins go in groups of four in the
// order 4g+2, 4g+1, 4g+4, 4g+3, so that the lanes line up with their mirrors
// M - k read as pairs from the top of the spectrum. The AVX and SSE4.1 copies
// store interleaved (re, im) entries, the SSE3 copy four real parts and then
// four imaginary parts per group. From kTwoLevelFromOrder the table holds 1024
// unscaled fine entries and N/4096 coarse ones instead of N/4 entries.
static float* BuildSplitTwiddles (int32_t order, const float* tab, int32_t sineOrder, float* dst, bool forward)
{
    const int64_t n = (int64_t) 1 << order;
    const int64_t quarter = n / 4;
    const int64_t e = (int64_t) 1 << (sineOrder - order);
    const bool twoLevel = order >= kTwoLevelFromOrder;
    const int64_t groupedBins = twoLevel ? 1024 : quarter;
    const bool scaledHalf = forward && ! twoLevel;
    static const int kLaneBin[4] = { 2, 1, 4, 3 };

    for (int64_t g = 0; g < groupedBins / 4; ++g)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const int64_t k = 4 * g + kLaneBin[lane];
            const float c = tab[(quarter - k) * e];
            const float s = tab[k * e];
            float re, im;
            if (scaledHalf)
            {
                re = 0.5f * c;
                im = (float) (0.5 - 0.5 * (double) s);
            }
            else
            {
                re = c;
                im = 0.0f - s;
            }
            if (kSplitLayoutTables)
            {
                dst[8 * g + lane] = re;
                dst[8 * g + 4 + lane] = im;
            }
            else
            {
                dst[8 * g + 2 * lane] = re;
                dst[8 * g + 2 * lane + 1] = im;
            }
        }
    }
    int64_t entries = groupedBins;
    if (twoLevel)
    {
        float* coarse = dst + 2 * groupedBins;
        for (int64_t j = 0; 1024 * j < quarter; ++j)
        {
            coarse[2 * j] = tab[(quarter - 1024 * j) * e];
            coarse[2 * j + 1] = 0.0f - tab[1024 * j * e];
        }
        entries += quarter / 1024;
    }
    return AlignPtr32<float> (dst + 2 * entries);
}

// Radix twiddles of a 2^k-point complex transform: for each pass after the
// twiddle-free first stage, in schedule order, the groups in blocks; within a
// block, for p = 1 .. R-1, the cosines and then the negated sines of
// 2 pi p g / (R S) for the block's groups g. 2^k - 4 complex entries in all;
// the end returned spans 2^k entries.
static float* BuildRadixTwiddles (int32_t k, const float* tab, int32_t sineOrder, float* dst)
{
    if (k <= 3)
        return dst;
    float* out = dst;
    for (int off = 2; off < k;)
    {
        const int radix = RadixAt (k, off);
        const int radixBits = radix == 8 ? 3 : 2;
        const int64_t groups = (int64_t) 1 << off;
        const int block = TwiddleBlock (off);
        for (int64_t gb = 0; gb < groups; gb += block)
        {
            for (int p = 1; p < radix; ++p)
            {
                for (int l = 0; l < block; ++l)
                    QuarterWaveTwiddle (tab, sineOrder, off + radixBits, p * (gb + l), out + l, out + block + l);
                out += 2 * block;
            }
        }
        off += radixBits;
    }
    return AlignPtr32<float> (dst + ((int64_t) 2 << k));
}

static KernelStatus_t ZeroHeaderBytes (void* dst, int32_t bytes)
{
    if (dst == nullptr)
        return kKernelNullPointer;
    if (bytes <= 0)
        return kKernelBadLength;
    ZeroKernel (dst, bytes);
    return kKernelOk;
}

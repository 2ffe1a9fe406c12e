/*
 * Building blocks for one analysis and synthesis hop of a phase vocoder, working on arrays the
 * caller owns and keeping no state of their own. An input frame is shifted in, windowed with its
 * centre at element 0 and transformed. AnalysePhases then measures each bin's phase advance,
 * EstimateBinFrequencies turns advances into bin numbers and AssignOwners gives each bin the peak
 * nearest its estimate. RotateBins turns each bin by its owner's rotation, and OverlapAddZeroPhase
 * adds the synthesised frame to the output. The cosine and expected-advance tables must be built
 * before the functions that read them.
 */
#include "pvoc/PhaseVocoderCommon.h"

#include "CtrvfFFT_If.h"

#include <cstdint>
#include <cstring>

namespace pvoc
{
void CopyFloats (float* dst, const float* src, int n)
{
    if (n > 0 && dst != src)
        std::memcpy (dst, src, static_cast<size_t> (n) * sizeof (float));
}

bool IsValidSetup (int frameSize, int analysisHop, int synthesisHop, int channels)
{
    // A power of two has one bit set, so clearing its lowest bit leaves 0: 1024 & 1023 is 0, but
    // 1536 & 1535 is 1024. The test for > 0 is needed because 0 would pass the bit test.
    const bool powerOfTwo = frameSize > 0 && (frameSize & (frameSize - 1)) == 0;
    return powerOfTwo && frameSize >= 512 && frameSize <= 32768 && channels >= 1 && analysisHop >= 1
           && analysisHop <= frameSize / 2 && synthesisHop >= 1 && synthesisHop <= frameSize / 2;
}

void ShiftInFrame (float* frame, int F, int A, const float* src)
{
    if (A <= 0)
        return;
    ShiftLeft (frame, F, A);
    // With src null the last A places keep the zeros ShiftLeft put there. A must not exceed F, or
    // the copy would start before the frame.
    if (src != nullptr)
        CopyFloats (frame + (F - A), src, A);
}

void BuildCosTable (float* cosTable, float* angle, float* sine, int F)
{
    // Dividing by F - 1 gives the first and last entries the same angle up to a full turn, so
    // windows made from the table are symmetric.
    const float step = kTwoPi / static_cast<float> (F - 1);
    for (int i = 0; i < F; ++i)
        angle[i] = static_cast<float> (i) * step;
    TrvfVectorOps.ComputeSinCos (sine, cosTable, angle, F);
}

void BuildExpectedAdvance (float* expected, int N, int A)
{
    for (int k = 0; k < N; ++k)
        expected[k] = static_cast<float> (k);
    // For N = 1024 and A = 256 the factor is pi/2, so bin 3 expects 3 pi/2. The values are left
    // unwrapped, since EstimateBinFrequencies needs whole turns.
    TrvfVectorOps.MulScalar (expected, kTwoPi * static_cast<float> (A) / static_cast<float> (N), N);
}

int LimitCutoffBin (int bin, int N)
{
    const int half = N / 2;
    const int limited = bin < half ? bin : half;
    return limited > 0 ? limited : 0;
}

int MarkerOffset (int position, int A)
{
    // In 64 bits: a position near the int limit must not overflow.
    const int64_t hop = A > 0 ? A : 1;
    // With A = 256, position 300 gives 428 % 256 - 128 = 44 and position 200 gives -56. The
    // remainder takes the sign of a negative position, so -300 gives -300 here and the next line
    // limits it to -128.
    const int64_t off = ((static_cast<int64_t> (position) + hop / 2) % hop) - hop / 2;
    return static_cast<int> (off > -(hop / 2) ? off : -(hop / 2));
}

void AnalysePhases (float* phase, float* adv, float* anaPhase, const float* expected, const float* spectrum, int K)
{
    TrvfVectorOps.ComputePhase (phase, spectrum, K);
    // Must run while anaPhase still holds the previous hop's phases; the copy at the end replaces
    // them.
    ComputePhaseAdvance (adv, phase, anaPhase, expected, K);
    phase[0] = spectrum[0] >= 0.0f ? 0.0f : kPi;
    phase[K] = spectrum[1] >= 0.0f ? 0.0f : kPi;
    CopyFloats (anaPhase, phase, K + 1);
}

int EveryBinPeaks (int* peaks, int* owner, int cutoff)
{
    for (int i = 0; i < cutoff; ++i)
    {
        peaks[i] = i;
        owner[i] = i;
    }
    return cutoff > 0 ? cutoff : 0;
}

void ShiftLeft (float* buf, int len, int by)
{
    if (by <= 0)
        return;
    if (by >= len)
    {
        TrvfVectorOps.SetZero (buf, len);
        return;
    }
    // The ranges overlap when by is less than half of len, hence memmove. The early return above
    // keeps len - by from going negative and turning into a huge size.
    std::memmove (buf, buf + by, static_cast<size_t> (len - by) * sizeof (float));
    TrvfVectorOps.SetZero (buf + (len - by), by);
}

void WindowZeroPhase (float* dst, const float* frame, const float* window, int F, int N)
{
    const int H = F / 2;
    TrvfVectorOps.SetZero (dst, N);
    // The frame's centre, sample H, lands on dst[0]. dst must not overlap frame, because it is
    // cleared before frame is read.
    for (int i = 0; i < H; ++i)
        dst[i] = frame[H + i] * window[H + i];
    float* tail = dst + (N - H);
    for (int i = 0; i < H; ++i)
        tail[i] = frame[i] * window[i];
}

void TransformZeroPhase (CtrvfFFT_If& transform, float* spectrum, float* work, const float* frame, const float* window, int F, int N)
{
    WindowZeroPhase (work, frame, window, F, N);
    transform.TransformForward (spectrum, work);
    // The 1/N is applied on the way in, so SynthesizePassThrough needs no scaling after its
    // inverse transform.
    TrvfVectorOps.MulScalar (spectrum, 1.0f / static_cast<float> (N), N);
}

void SynthesizePassThrough (CtrvfFFT_If& transform, float* Y, const float* spectrum, const float* frame, const float* window, int cutoff, int F, int N)
{
    if (cutoff < N / 2)
    {
        PassThroughWithCutoff (Y, spectrum, N, cutoff);
        transform.TransformInverse (Y, Y);
    }
    else
        WindowZeroPhase (Y, frame, window, F, N);
}

void OverlapAddZeroPhase (float* acc, float* frame, const float* window, int F, int N)
{
    const int H = F / 2;
    // The older half sits at the end of the buffer, where WindowZeroPhase puts it, yet goes first
    // into acc.
    float* older = frame + (N - H);
    TrvfVectorOps.MulInPlace (older, window, H);
    TrvfVectorOps.AddInPlace (acc, older, H);
    TrvfVectorOps.MulInPlace (frame, window + H, H);
    TrvfVectorOps.AddInPlace (acc + H, frame, H);
}

void BuildHamming (float* dst, const float* cosTable, int F)
{
    std::memcpy (dst, cosTable, static_cast<size_t> (F) * sizeof (float));
    // The table's 1 at both ends becomes 0.07672, and a cosine of -1 becomes 1.0.
    TrvfVectorOps.MulScalar (dst, -0.46164f, F);
    TrvfVectorOps.AddScalar (dst, 0.53836f, F);
}

void ComputeMagnitudes (float* mag, const float* spectrum, int K)
{
    TrvfVectorOps.ComputeMagnitude (mag, spectrum, K);
    mag[0] = std::fabs (spectrum[0]) * 0.5f;
    mag[K] = std::fabs (spectrum[1]) * 0.5f;
}

void ComputePhaseAdvance (float* adv, const float* phase, const float* previous, const float* expected, int K)
{
    // adv serves as its own work row, so it must not overlap phase or expected. Only the deviation
    // from the expected advance is wrapped: previous 1, expected 10 and phase 5 deviate by -6,
    // which wraps to 0.283, giving an advance of 10.283.
    std::memcpy (adv, previous, static_cast<size_t> (K) * sizeof (float));
    TrvfVectorOps.AddInPlace (adv, expected, K);
    TrvfVectorOps.MulScalar (adv, -1.0f, K);
    TrvfVectorOps.AddInPlace (adv, phase, K);
    TrvfVectorOps.WrapPhase (adv, adv, K);
    adv[0] = 0.0f;
    TrvfVectorOps.AddInPlace (adv, expected, K);
}

void EstimateBinFrequencies (int* f, const float* adv, int count, int N, int A, int K)
{
    // Inverse of the scale in BuildExpectedAdvance: with N = 1024 and A = 256, an advance of 5.0
    // is 3.18 bins, rounded to 3. The negated test below also sends a NaN to the bin's own number.
    const float scale = static_cast<float> (N) / (static_cast<float> (A) * kTwoPi);
    for (int i = 0; i < count; ++i)
    {
        const float e = std::floor (scale * adv[i] + 0.5f);
        // Compared in float first: a wild advance must not overflow the int.
        if (! (e >= 1.0f))
            f[i] = i;
        else
            f[i] = e >= static_cast<float> (K - 1) ? K - 1 : static_cast<int> (e);
    }
}

namespace
{
// With the peaks rising (as the peak picking gives them), a bin is nearer
// the lower of two neighbouring peaks, or as near, exactly when twice its
// estimate is at most their sum: one comparison per step of the search
// instead of two distances, and the same owners. The search back down is a
// loop of its own so that the rule without it costs what it did.
template <bool followBack>
void AssignRisingOwners (int* owner, const int* f, const int* peaks, int peakCount, int cutoff, int backtrack)
{
    int s = 1;
    for (int l = 0; l < cutoff; ++l)
    {
        // f[l] is read before owner[l] is written and is not needed again, so both may be the same
        // array.
        const int twice = 2 * f[l];
        int g = s;
        // With peaks 10, 20 and 40, an estimate of 15 stays with 10 (30 < 30 fails), while 16
        // moves on to 20.
        while (g < peakCount && peaks[g - 1] + peaks[g] < twice)
            ++g;
        if constexpr (followBack)
        {
            // If the upward search moved, the peak below has already lost the comparison, so only
            // an unmoved search can need to go down.
            if (g == s)
                while (g > 1 && twice <= peaks[g - 2] + peaks[g - 1])
                    --g;
        }
        owner[l] = peaks[g - 1];
        s = g - backtrack > 1 ? g - backtrack : 1;
    }
}
} // namespace

void AssignOwners (int* owner, const int* f, const int* peaks, int peakCount, int cutoff, int backtrack, bool followBack)
{
    if (peakCount <= 0)
        return;
    // The sum comparison holds only for strictly rising peaks; other lists take the loop below,
    // which compares distances and treats a peak of 0 as the end of the list.
    bool rising = peaks[0] >= 0;
    for (int g = 1; g < peakCount && rising; ++g)
        rising = peaks[g] > peaks[g - 1];
    if (rising)
    {
        if (followBack)
            AssignRisingOwners<true> (owner, f, peaks, peakCount, cutoff, backtrack);
        else
            AssignRisingOwners<false> (owner, f, peaks, peakCount, cutoff, backtrack);
        return;
    }
    int s = 1;
    for (int l = 0; l < cutoff; ++l)
    {
        const int fl = f[l];
        int g = s;
        for (; g < peakCount; ++g)
        {
            if (peaks[g] == 0 || detail::AbsDiff (fl, peaks[g - 1]) <= detail::AbsDiff (fl, peaks[g]))
                break;
        }
        owner[l] = peaks[g - 1];
        s = g - backtrack > 1 ? g - backtrack : 1;
    }
}

void RotateBins (float* Y, const float* X, const int* owner, const float* peakCos, const float* peakSin, int from, int to)
{
    for (int i = from; i < to; ++i)
    {
        const int p = owner[i];
        const float c = peakCos[p];
        const float s = peakSin[p];
        // Both parts are read before either is written, so Y may be X. Starting from bin 0 would
        // mix the DC and Nyquist values as if they were one complex number.
        const float re = X[2 * i];
        const float im = X[2 * i + 1];
        Y[2 * i] = re * c - im * s;
        Y[2 * i + 1] = im * c + re * s;
    }
}

void PassThroughWithCutoff (float* dst, const float* spectrum, int N, int cutoff)
{
    if (dst != spectrum)
        std::memcpy (dst, spectrum, static_cast<size_t> (N) * sizeof (float));
    const int K = N / 2;
    // Elements 0 and 1 are kept even for a cutoff of 0, so the Nyquist value survives as well as
    // DC. With N = 1024 and cutoff 300, 424 floats are zeroed from element 600.
    const int from = cutoff < 1 ? 1 : cutoff;
    if (from < K)
        TrvfVectorOps.SetZero (dst + 2 * from, 2 * (K - from));
}
} // namespace pvoc

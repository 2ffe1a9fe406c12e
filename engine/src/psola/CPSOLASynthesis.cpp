#include "psola/CPSOLASynthesis.h"

#include "TrvfVectorOps.h"
#include "psola/CPitchMarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace PSOLASynthForMorvatineProV3
{
namespace
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kSincPerSample = 256;
    constexpr float kCutoff = 231.0f / 256.0f;
    constexpr double kKaiserBeta = 9.0;

    double BesselI0 (double z)
    {
        double sum = 1.0;
        double term = 1.0;
        const double half = z / 2.0;
        for (int k = 1; k < 500; ++k)
        {
            const double f = half / k;
            term *= f * f;
            sum += term;
            if (term < 1e-21 * sum)
                break;
        }
        return sum;
    }

    // Any finite positive factor is run as it is: the stretch only moves the
    // read position, and the pitch only the grain spacing (the owners refuse
    // pitches whose spacing falls apart). A factor that is not a number or
    // not positive would poison every position, so it falls back to 1.
    float SaneFactor (float f)
    {
        if (! std::isfinite (f) || ! (f > 0.0f))
            return 1.0f;
        return f;
    }

    int RoundedSpan (int period, float inversePitch)
    {
        return static_cast<int> (std::floor (static_cast<double> (period) * inversePitch + 0.5));
    }

    // The frames a plain grain clears after its mark: one more than its
    // spacing, so no stale sample is left at the next grain's start.
    int ClearedSpan (int period, float pitch)
    {
        return static_cast<int> (std::floor (static_cast<double> (static_cast<float> (period) / pitch) + 1.5));
    }

    int NextRepeatCount (int repeats)
    {
        return std::min (repeats, CPSOLASynthesis::kMaxRepeatCount - 1) + 1;
    }
} // namespace

CPSOLASynthesis::CPSOLASynthesis (CPitchMarks* marksIn, int blockSizeIn, int channelsIn, float sizeBase, int length)
    : marks (marksIn), channels (channelsIn), blockSize (blockSizeIn)
{
    SetupVectorOps (-1);
    const int capacity = length > 0 ? length : static_cast<int> (static_cast<double> (sizeBase) * 131072.0 / 44100.0);
    inputCapacity = capacity;
    outputCapacity = capacity;
    history = std::max (0, static_cast<int> (static_cast<double> (sizeBase) * 8192.0 / 44100.0));
}

CPSOLASynthesis::~CPSOLASynthesis()
{
    FreeBuffers();
}

void CPSOLASynthesis::FreeBuffers()
{
    if (inputArrays != nullptr)
        for (int c = 0; c < channels; ++c)
            FreeMemory (inputArrays[c]);
    if (outputArrays != nullptr)
        for (int c = 0; c < channels; ++c)
            FreeMemory (outputArrays[c]);
    FreeMemory (inputArrays);
    FreeMemory (outputArrays);
    FreeMemory (input);
    FreeMemory (output);
    inputArrays = outputArrays = input = output = nullptr;
    if (TrvfVectorOps.FreeFloats != nullptr)
    {
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&sinc));
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&sincDiff));
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&window));
    }
}

TrvError_t CPSOLASynthesis::Init()
{
    if (channels < 1 || blockSize < 1 || inputCapacity < 1 || history < 0)
        return kInvalidArgumentError;
    try
    {
        sinc = TrvfVectorOps.AllocFloats (kSincLength);
        sincDiff = TrvfVectorOps.AllocFloats (kSincLength);
        window = TrvfVectorOps.AllocFloats (kWindowLength);
        BuildTables (kSincLength);

        const size_t pointers = sizeof (float*) * static_cast<size_t> (channels);
        for (float*** arrays : { &inputArrays, &outputArrays, &input, &output })
        {
            *arrays = static_cast<float**> (AllocateMemory (pointers, 8));
            std::memset (*arrays, 0, pointers);
        }
        const size_t floats = static_cast<size_t> (history) + static_cast<size_t> (inputCapacity);
        for (int c = 0; c < channels; ++c)
        {
            inputArrays[c] = static_cast<float*> (AllocateMemory (sizeof (float) * floats, 32));
            std::memset (inputArrays[c], 0, sizeof (float) * floats);
            input[c] = inputArrays[c] + history;
            outputArrays[c] = static_cast<float*> (AllocateMemory (sizeof (float) * floats, 32));
            std::memset (outputArrays[c], 0, sizeof (float) * floats);
            output[c] = outputArrays[c] + history;
        }
    }
    catch (const std::bad_alloc&)
    {
        FreeBuffers();
        return kMemAllocError;
    }
    return kNoError;
}

void CPSOLASynthesis::BuildTables (int n)
{
    const double i0Beta = BesselI0 (kKaiserBeta);
    sinc[0] = kCutoff;
    for (int i = 1; i < n; ++i)
    {
        const double x = static_cast<double> (i) / kSincPerSample;
        const double r = static_cast<double> (i) / (n - 1);
        const double kaiser = BesselI0 (kKaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
        sinc[i] = static_cast<float> (kaiser * std::sin (kPi * kCutoff * x) / (kPi * x));
        sincDiff[i - 1] = sinc[i] - sinc[i - 1];
    }
    sincDiff[n - 1] = 0.0f;

    // The cube of a quarter sine: smoother at both ends than the square, and
    // window + (1 - window) still sums to one across every overlap.
    // One scratch block for the angles and the unused cosines: a single
    // allocation cannot leave the other behind when it fails.
    float* angles = TrvfVectorOps.AllocFloats (2 * kWindowLength);
    float* cosines = angles + kWindowLength;
    for (int i = 0; i < kWindowLength; ++i)
        angles[i] = static_cast<float> (i * (kPi / 2.0) / (kWindowLength - 1));
    TrvfVectorOps.ComputeSinCos (window, cosines, angles, kWindowLength);
    std::memcpy (angles, window, sizeof (float) * kWindowLength);
    TrvfVectorOps.MulInPlace (window, angles, kWindowLength);
    TrvfVectorOps.MulInPlace (window, angles, kWindowLength);
    // The ends exactly, whatever the sine routine rounds to: a grain starts
    // from silence and the faded-out material vanishes.
    window[0] = 0.0f;
    window[kWindowLength - 1] = 1.0f;
    TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&angles));
}

int CPSOLASynthesis::RestartAt (int p)
{
    currentMarkIndex = marks->FindNearest (0, p);
    if (p >= 0)
    {
        position = marks->GetPosition (currentMarkIndex);
        consumed = static_cast<int> (position - grainPeriod);
    }
    else
    {
        position = p;
        consumed = 0;
    }
    earlierFrames = 0;
    earlierInput = 0.0;
    inputFill = 0;
    markPeriod = 0;
    lastTransientPosition = 0;
    lastMarkIndex = 0;
    previousTransient = false;
    repeatCount = 1;
    return static_cast<int> (position);
}

void CPSOLASynthesis::Reset()
{
    // Grains read the history before the first input frame, and blocks are
    // copied out of the output beyond what the grains have reached: what an
    // earlier stream left in either would come back after the Reset (huge
    // samples did, in a later flush).
    for (int c = 0; c < channels; ++c)
    {
        if (inputArrays != nullptr && inputArrays[c] != nullptr)
            std::memset (inputArrays[c], 0, sizeof (float) * (static_cast<size_t> (history) + static_cast<size_t> (inputCapacity)));
        if (outputArrays != nullptr && outputArrays[c] != nullptr)
            std::memset (outputArrays[c], 0, sizeof (float) * (static_cast<size_t> (history) + static_cast<size_t> (outputCapacity)));
    }
    position = 0.0;
    earlierFrames = 0;
    earlierInput = 0.0;
    inputFill = 0;
    consumed = 0;
    outputWriteEnd = 0;
    outputReady = 0;
    grainPeriod = 0;
    markPeriod = 0;
    currentMarkIndex = 0;
    lastMarkIndex = 0;
    lastTransientPosition = 0;
    repeatCount = 1;
    SetStretch (1.0f);
    SetPitch (1.0f);
    previousTransient = false;
}

void CPSOLASynthesis::ShiftPositions (int delta)
{
    consumed += delta;
    position += delta;
    // The last transient may lie far behind everything else (0 when there
    // was none); it only bounds a crossfade, so it saturates rather than wraps.
    const long long t = static_cast<long long> (lastTransientPosition) + delta;
    lastTransientPosition = static_cast<int> (std::max<long long> (std::numeric_limits<int>::min(), std::min<long long> (std::numeric_limits<int>::max(), t)));
}

int CPSOLASynthesis::ShiftMarkIndices (int delta)
{
    if (lastMarkIndex > delta)
    {
        currentMarkIndex += delta;
        lastMarkIndex += delta;
    }
    return 0;
}

int CPSOLASynthesis::SetBlockSize (int frames)
{
    StoreBlockSize (frames);
    return GetInputFramesNeeded();
}

float CPSOLASynthesis::SetStretch (float s)
{
    // A new stretch also ends a freeze: the position runs at the new rate.
    KeepWrittenOutputsInput();
    stretch = SaneFactor (s);
    inverseStretch = 1.0f / stretch;
    maxInverseStretch = std::max (1.0f, inverseStretch);
    return inverseStretch;
}

int CPSOLASynthesis::SetPitch (float p)
{
    pitch = SaneFactor (p);
    inversePitch = 1.0f / pitch;
    resampleStep = static_cast<int> (std::min (256.0f, 256.0f / pitch) * 128.0f + 0.5f);
    if (inversePitch > 1.0f)
    {
        antiAlias = 0.99f;
        readRatio = inversePitch;
        inverseReadRatio = pitch;
    }
    else
    {
        antiAlias = 0.99f / pitch;
        readRatio = 1.0f;
        inverseReadRatio = 1.0f;
    }
    return resampleStep;
}

bool CPSOLASynthesis::SetPreserveFormants (bool on)
{
    resampling = ! on;
    return resampling;
}

void CPSOLASynthesis::SetFreeze (bool on)
{
    KeepWrittenOutputsInput();
    if (on)
    {
        inverseStretch = 0.0f;
        return;
    }
    inverseStretch = 1.0f / stretch;
    maxInverseStretch = std::max (1.0f, inverseStretch);
}

double CPSOLASynthesis::InputAhead() const
{
    return earlierInput + (outputWriteEnd - earlierFrames) * static_cast<double> (inverseStretch);
}

void CPSOLASynthesis::KeepWrittenOutputsInput()
{
    earlierInput = InputAhead();
    earlierFrames = std::max (0, outputWriteEnd);
    if (earlierFrames == 0)
        earlierInput = 0.0;
}

double CPSOLASynthesis::GetPosition() const
{
    return position - InputAhead();
}

void CPSOLASynthesis::SetPosition (double x)
{
    if (x < position)
        lastMarkIndex = 0;
    // The owner places the output's read point; the output written past it
    // counts at the current stretch.
    earlierFrames = 0;
    earlierInput = 0.0;
    position = x + outputWriteEnd * static_cast<double> (inverseStretch);
}

int CPSOLASynthesis::CurrentMarkIndex()
{
    const int i = marks->FindNearest (std::max (0, currentMarkIndex - 1), static_cast<int> (position));
    return i >= 0 ? i : currentMarkIndex;
}

float CPSOLASynthesis::GetCurrentMarkOffset()
{
    const int i = CurrentMarkIndex();
    return marks->GetVoicing (i) > 0.0f ? static_cast<float> (marks->GetFrameOffset (i)) : -1.0f;
}

float CPSOLASynthesis::GetCurrentMarkEnergy()
{
    return marks->GetEnergy (CurrentMarkIndex());
}

float CPSOLASynthesis::GetCurrentPitchSpread()
{
    return std::fabs (marks->GetPitchSpread (CurrentMarkIndex()));
}

int CPSOLASynthesis::GetInputFramesNeeded()
{
    if (marks->GetCount() == 0)
        return -1;
    int ready = outputReady;
    int last = lastMarkIndex;
    int repeats = repeatCount;
    int spacing = outputWriteEnd - outputReady;
    // The grain period as the real loop keeps it, for the transient terms.
    int grain = grainPeriod;
    bool afterTransient = previousTransient;
    double pos = position;
    long long need = 0;
    // Forward taps of the resampling kernel reach past the grain's last read.
    const int tapMargin = (resampling && pitch != 1.0f) ? static_cast<int> (3.0f * std::max (1.0f, pitch)) + 2 : 0;
    while (ready < blockSize + TransientLead (grain, repeats))
    {
        int i = marks->FindNearest (last, static_cast<int> (pos));
        if (i < 0)
            return -1;
        if (transientHandling)
            i = AdjustForTransients (i, last);
        if (i == last && marks->GetTransientStrength (i) > transientThreshold)
            ++i;
        int period = marks->GetPeriod (i);
        if (period < 0)
            return -1;
        if (transientHandling && ! afterTransient && IsTransient (i))
        {
            const int writeEnd = ready + spacing;
            const int span = TransientSpan (i, marks->GetPosition (i), period, outputCapacity - writeEnd - 2);
            const int spanOut = std::max (1, RoundedSpan (span, inversePitch));
            const int dropped = TransientBackReach (grain, repeats, ready, spanOut);
            const int end = writeEnd - dropped + spanOut;
            const int fade = TransientFadeLength (TransientTail (period, spanOut), end);
            need = std::max (need, static_cast<long long> (marks->GetPosition (i)) + static_cast<int> (span * readRatio * maxInverseStretch) + tapMargin - consumed);
            repeats = (i == last) ? NextRepeatCount (repeats) : 1;
            last = i;
            // Everything of the span but its fading tail is final.
            ready = end - fade;
            spacing = fade;
            grain = spanOut;
            afterTransient = true;
            pos += static_cast<double> (inverseStretch) * (spanOut - dropped);
            continue;
        }
        need = std::max (need, static_cast<long long> (marks->GetPosition (i)) + static_cast<int> (period * readRatio * maxInverseStretch) + tapMargin - consumed);
        repeats = (i == last) ? NextRepeatCount (repeats) : 1;
        last = i;
        ready += spacing;
        spacing = std::max (2, RoundedSpan (period, inversePitch));
        grain = std::max (1, RoundedSpan (period, inversePitch));
        afterTransient = false;
        // The simulation moves as the real loop does, by the spacing of the
        // grain it just placed, so it asks for the input those grains read.
        pos += static_cast<double> (inverseStretch) * spacing;
    }
    return static_cast<int> (std::min<long long> (need, 1 << 30));
}

bool CPSOLASynthesis::IsTransient (int i) const
{
    // A mark outside the list answers -1, below any threshold; a NaN
    // threshold or strength makes nothing a transient.
    return marks->GetTransientStrength (i) > transientThreshold;
}

int CPSOLASynthesis::AdjustForTransients (int i, int last) const
{
    // A grain that skips marks must not skip a transient: it lands on it.
    if (i > last + 1 && IsTransient (i - 1))
        return i - 1;
    // The transient grain played the attack; a grain at the same mark again
    // would play it a second time, so it moves on to the next mark.
    if (i == last && IsTransient (i) && i + 1 < marks->GetCount())
        return i + 1;
    return i;
}

int CPSOLASynthesis::TransientLead (int period, int repeats) const
{
    if (! transientHandling)
        return 0;
    // Capped so that the block, the lead and one more grain always fit.
    return static_cast<int> (std::min<long long> (static_cast<long long> (std::max (0, period)) * std::max (1, repeats), outputCapacity / 4));
}

int CPSOLASynthesis::TransientSpan (int i, int markPosition, int period, int room) const
{
    const double reach = std::max (0, transientSearchLength) * static_cast<double> (inversePitch);
    int end = i;
    long long span = marks->FindNextBeyond (&end, static_cast<int> (std::min (reach, 1.0e9)));
    if (span < 0)
    {
        // The marks do not reach that far yet: the span stops at the newest.
        end = marks->GetCount() - 1;
        span = static_cast<long long> (marks->GetLastPosition()) - markPosition;
    }
    // The next attack gets a transient grain of its own.
    for (int j = i + 1; j < end; ++j)
    {
        const long long d = static_cast<long long> (marks->GetPosition (j)) - markPosition;
        if (d > 0 && IsTransient (j))
        {
            span = std::min (span, d);
            break;
        }
    }
    // Marks out of order or on top of each other give no span: the mark's
    // own period stands in.
    if (span <= 0)
        span = std::max (1, period);
    // The span and its tail must fit the output.
    const long long fits = static_cast<long long> (std::max (0, room) * static_cast<double> (pitch));
    return static_cast<int> (std::max<long long> (1, std::min (span, fits)));
}

int CPSOLASynthesis::TransientTail (int period, int spanOut) const
{
    return std::max (0, std::min (spanOut, std::max (1, RoundedSpan (std::max (1, period), inversePitch))));
}

int CPSOLASynthesis::TransientFadeLength (int tail, int writeEnd) const
{
    // The fade-in length the next grain will take from `tail`, as AddGrain or
    // AddGrainResampled shorten it, so the tail fades over exactly that.
    int la = tail;
    if (! (resampling && pitch != 1.0f) && pitch < 1.0f)
        la = static_cast<int> (std::min (std::floor (la * static_cast<double> (pitch) + 0.5), static_cast<double> (la)));
    return std::max (0, std::min (la, writeEnd));
}

int CPSOLASynthesis::TransientBackReach (int period, int repeats, int ready, int spanOut)
{
    // The repeats of the previous mark laid the period before the transient
    // mark (the one holding the attack) once per repeat; the transient grain
    // takes back all but the first. It never reaches into delivered output,
    // and its write end always moves on.
    const long long reach = static_cast<long long> (std::max (0, period)) * (std::max (1, repeats) - 1);
    return static_cast<int> (std::max (0LL, std::min<long long> (reach, std::min (ready, spanOut - 1))));
}

int CPSOLASynthesis::AddTransientGrain (int markPosition, int span, int period)
{
    const bool resampled = resampling && pitch != 1.0f;
    const int spanOut = std::max (1, RoundedSpan (span, inversePitch));
    const int dropped = TransientBackReach (grainPeriod, repeatCount, outputReady, spanOut);
    const int ready = outputReady - dropped;
    // The mark lands where the previous mark's first tail began.
    const int anchor = outputWriteEnd - dropped;
    const int end = anchor + spanOut;
    const int tail = TransientTail (period, spanOut);
    const int fade = TransientFadeLength (tail, end);

    // A short crossfade keeps the attack sharp; it reaches back into output
    // that is final but not yet delivered, never before the output's start.
    const long long sinceLast = (static_cast<long long> (markPosition) - lastTransientPosition) / 2;
    const long long cross = std::min (static_cast<long long> (grainPeriod) * repeatCount, sinceLast) / 16;
    const int crossfade = static_cast<int> (std::max (0LL, std::min<long long> (cross, ready)));
    const int start = ready - crossfade;

    // Output frame t reads the input at m + (t - anchor) x rate.
    const long long m = static_cast<long long> (markPosition) + inputFill - consumed;
    const double rate = resampled ? static_cast<double> (pitch) : 1.0;
    const long long back = static_cast<long long> (std::ceil ((anchor - start) * rate)) + 1;
    const double crossStep = (kWindowLength - 1) / static_cast<double> (crossfade + 1);
    const double fadeStep = fade > 1 ? (kWindowLength - 1) / static_cast<double> (fade - 1) : static_cast<double> (kWindowLength);

    for (int c = 0; c < channels; ++c)
    {
        const float* in = input[c];
        float* out = output[c];
        for (int t = start; t < end; ++t)
        {
            float v;
            if (resampled)
            {
                const long long h = static_cast<long long> (((t - anchor) * rate + static_cast<double> (back)) * 32768.0 + 0.5);
                v = Interpolate (in, m - back, h) * antiAlias;
            }
            else
            {
                // Only frames that have arrived; the zeroed history before them
                // is silence, and so is anything not yet delivered.
                const long long k = m + (t - anchor);
                v = (k >= -history && k < inputFill) ? in[k] : 0.0f;
            }
            if (t < ready)
            {
                const float w = window[static_cast<int> ((t - start + 1) * crossStep + 0.5)];
                out[t] = out[t] * (1.0f - w) + v * w;
            }
            else
            {
                out[t] = v;
            }
        }
        // AddGrain adds its fade-in to a faded tail; AddGrainResampled
        // fades the old output itself.
        if (! resampled)
            for (int j = 0; j < fade; ++j)
                out[end - fade + j] *= 1.0f - window[static_cast<int> (j * fadeStep + 0.5)];
    }
    transientTail = tail;
    outputReady = end - fade;
    outputWriteEnd = end;
    lastTransientPosition = markPosition;
    return dropped;
}

float CPSOLASynthesis::Interpolate (const float* in, long long base, long long phase) const
{
    const long long centre = base + (phase >> 15);
    const int f = static_cast<int> (phase & 32767);
    const int step = resampleStep;
    constexpr int kEnd = kSincLength * 128;
    const int backStart = static_cast<int> ((static_cast<long long> (f) * step) >> 15);
    const int rest = (32768 - f) & 32767;
    const int forwardStart = static_cast<int> ((static_cast<long long> (rest) * step) >> 15) + (rest == 0 ? step : 0);
    auto weight = [this] (int q)
    {
        const int t = q >> 7;
        return sinc[t] + static_cast<float> (q & 127) * (1.0f / 128.0f) * sincDiff[t];
    };

    const long long reach = kEnd / step + 1;
    float v = 0.0f;
    if (centre - reach >= -history && centre + reach < inputCapacity)
    {
        // The whole kernel lies inside the array: no checks per tap.
        const float* p = in + centre;
        int k = 0;
        for (int q = backStart; q < kEnd; q += step, --k)
            v += weight (q) * p[k];
        k = 1;
        for (int q = forwardStart; q < kEnd - 128; q += step, ++k)
            v += weight (q) * p[k];
        return v;
    }
    // Near or past the ends: what lies outside the array counts as silence,
    // so a mark that strays beyond the buffered input never reads past it.
    long long k = centre;
    for (int q = backStart; q < kEnd; q += step, --k)
        if (k >= -history && k < inputCapacity)
            v += weight (q) * in[k];
    k = centre + 1;
    for (int q = forwardStart; q < kEnd - 128; q += step, ++k)
        if (k >= -history && k < inputCapacity)
            v += weight (q) * in[k];
    return v;
}

float CPSOLASynthesis::GrainOffset (const float* in, int m, int la, int lb, int period) const
{
    // Above pitch 1 a grain spans less than two periods around its mark, so
    // the windowed piece of a steady tone keeps a mean that depends on where
    // the mark falls in the cycle; as the marks drift against the cycle the
    // overlapped grains would ride on a slow wave. The grain's windowed mean
    // is therefore brought to the mean of the two periods around its
    // mark, which keeps true low content and drops only what the window made.
    const int lo = -history;
    const int hi = inputFill;
    const double s = la > 1 ? (kWindowLength - 1) / static_cast<double> (la - 1) : static_cast<double> (kWindowLength);
    const double sb = lb > 1 ? (kWindowLength - 1) / static_cast<double> (lb - 1) : static_cast<double> (kWindowLength);
    double weighted = 0.0;
    double weights = 0.0;
    for (int j = 0; j < la; ++j)
    {
        const int k = m - la + j;
        if (k >= lo && k < hi)
        {
            const double w = window[static_cast<int> (j * s + 0.5)];
            weighted += w * in[k];
            weights += w;
        }
    }
    for (int j = 0; j < lb; ++j)
    {
        const int k = m + j;
        if (k >= lo && k < hi)
        {
            const double w = 1.0 - window[static_cast<int> (j * sb + 0.5)];
            weighted += w * in[k];
            weights += w;
        }
    }
    if (weights <= 0.0)
        return 0.0f;
    // A raised-cosine mean over the two periods: a mark period a fraction off
    // the true one leaves next to nothing of the tone in it.
    const int a = std::max (lo, m - period);
    const int b = std::min (hi, m + period);
    if (b - a < 2)
        return static_cast<float> (weighted / weights);
    const double step = 2.0 * 3.14159265358979323846 / (b - a);
    const double twoCos = 2.0 * std::cos (step);
    double cPrev = std::cos (-step);
    double cNow = 1.0;
    double smooth = 0.0;
    double smoothWeights = 0.0;
    for (int k = a; k < b; ++k)
    {
        const double w = 0.5 - 0.5 * cNow;
        smooth += w * in[k];
        smoothWeights += w;
        const double cNext = twoCos * cNow - cPrev;
        cPrev = cNow;
        cNow = cNext;
    }
    return static_cast<float> (weighted / weights - smooth / smoothWeights);
}

int CPSOLASynthesis::GrainSpacing (int period) const
{
    // At least a frame: a mark period under half a frame at the pitch (a
    // tone whose output would lie at twice the sample rate or above) would
    // otherwise lay grains that never move the output on, and the loop would
    // use up every mark and report them run out, block after block (a
    // 1000 Hz tone at pitch 45 and 22050 Hz did). The position already moves
    // on by a frame per such grain; what it lays is silence, or in the
    // resampled grains the input's content below the output's Nyquist
    // frequency, scaled down by the pitch.
    return std::max (1, RoundedSpan (period, inversePitch));
}

void CPSOLASynthesis::AddGrain (int la, int period, int markPosition)
{
    const int m = markPosition + inputFill - consumed;
    if (pitch < 1.0f)
        la = static_cast<int> (std::min (std::floor (la * static_cast<double> (pitch) + 0.5), static_cast<double> (la)));
    la = std::max (0, std::min (la, outputWriteEnd));
    const int lb = static_cast<int> (std::min (static_cast<double> (period), std::floor (period * static_cast<double> (inversePitch) + 0.5)));
    const int start = outputWriteEnd - la;
    outputReady = start;
    const double s = la > 1 ? (kWindowLength - 1) / static_cast<double> (la - 1) : static_cast<double> (kWindowLength);
    const double sb = lb > 1 ? (kWindowLength - 1) / static_cast<double> (lb - 1) : static_cast<double> (kWindowLength);
    const int mid = start + la;
    const int spanEnd = mid + ClearedSpan (period, pitch);
    const int lo = -history;
    const int hi = inputCapacity;
    for (int c = 0; c < channels; ++c)
    {
        const float* in = input[c];
        float* out = output[c];
        const float offset = pitch > 1.0f ? GrainOffset (in, m, la, lb, period) : 0.0f;
        for (int j = 0; j < la; ++j)
        {
            const int k = m - la + j;
            if (k >= lo && k < hi)
                out[start + j] += window[static_cast<int> (j * s + 0.5)] * (in[k] - offset);
        }
        for (int j = 0; j < lb; ++j)
        {
            const int k = m + j;
            out[mid + j] = (k >= lo && k < hi) ? (1.0f - window[static_cast<int> (j * sb + 0.5)]) * (in[k] - offset) : 0.0f;
        }
        for (int j = mid + lb; j < spanEnd; ++j)
            out[j] = 0.0f;
    }
    outputReady = mid;
    outputWriteEnd = mid + GrainSpacing (period);
}

void CPSOLASynthesis::AddGrainResampled (int la, int period, int markPosition)
{
    la = std::max (0, std::min (la, outputWriteEnd));
    const int b = static_cast<int> (std::floor (la * static_cast<double> (pitch) + 0.5));
    const int start = outputWriteEnd - la;
    outputReady = start;
    const double s = la > 1 ? (kWindowLength - 1) / static_cast<double> (la - 1) : static_cast<double> (kWindowLength);
    const long long m = static_cast<long long> (markPosition) + inputFill - consumed;
    const int span = GrainSpacing (period);
    const int ready = start + la;
    for (int c = 0; c < channels; ++c)
    {
        const float* in = input[c];
        float* out = output[c];
        for (int j = 0; j < la; ++j)
        {
            const float w = window[static_cast<int> (std::floor (j * s + 0.5))];
            const long long h = static_cast<long long> (j * static_cast<double> (pitch) * 32768.0 + 0.5);
            const float v = Interpolate (in, m - b, h);
            out[start + j] = out[start + j] * (1.0f - w) + v * w * antiAlias;
        }
        for (int j = 0; j < span; ++j)
        {
            const long long h = static_cast<long long> (std::floor (j * static_cast<double> (pitch) * 32768.0 + 0.5));
            out[ready + j] = Interpolate (in, m, h) * antiAlias;
        }
    }
    outputReady = ready;
    outputWriteEnd = ready + span;
}

void CPSOLASynthesis::ReadOutput (float** out)
{
    for (int c = 0; c < channels; ++c)
    {
        if (blockSize > 0)
            std::memcpy (out[c], output[c], sizeof (float) * static_cast<size_t> (blockSize));
        const int rest = outputWriteEnd - blockSize;
        if (rest > 0)
            std::memmove (output[c], output[c] + blockSize, sizeof (float) * static_cast<size_t> (rest));
    }
    // The frames read come from the earlier run first (in proportion, when
    // it spans several stretches).
    if (earlierFrames > 0)
    {
        const int taken = std::min (blockSize, earlierFrames);
        earlierInput -= earlierInput * taken / earlierFrames;
        earlierFrames -= taken;
        if (earlierFrames == 0)
            earlierInput = 0.0;
    }
    outputWriteEnd -= blockSize;
    outputReady -= blockSize;
}

int CPSOLASynthesis::Synthesize (float** in, int frames, float** out)
{
    if (frames < 0 || (frames > 0 && in == nullptr) || out == nullptr || input == nullptr)
        return kInvalidArgumentError;
    // A block must fit the output with room for the grain that completes it.
    // A block of 0 only takes the input in.
    if (blockSize < 0 || blockSize > outputCapacity / 2)
        return kInvalidArgumentError;

    if (frames > inputCapacity - inputFill)
    {
        const int capacity = inputFill + frames;
        const size_t floats = static_cast<size_t> (history) + static_cast<size_t> (capacity);
        for (int c = 0; c < channels; ++c)
        {
            inputArrays[c] = static_cast<float*> (ReallocateMemory (inputArrays[c], sizeof (float) * floats, 32));
            input[c] = inputArrays[c] + history;
        }
        inputCapacity = capacity;
    }
    for (int c = 0; c < channels; ++c)
        if (frames > 0)
            std::memcpy (input[c] + inputFill, in[c], sizeof (float) * static_cast<size_t> (frames));
    consumed += frames;
    inputFill += frames;

    if (inputFill <= 0)
    {
        // Nothing to read grains from: a block goes out only when one is ready,
        // and a call that delivers nothing says so.
        if (outputReady >= blockSize)
        {
            ReadOutput (out);
            return 0;
        }
        return -1;
    }

    int markPosition = marks->GetPosition (lastMarkIndex);
    while (outputReady < blockSize + TransientLead (grainPeriod, repeatCount))
    {
        int i = marks->FindNearest (lastMarkIndex, static_cast<int> (position));
        if (i < 0)
        {
            // The newest mark is used once more before the marks count as run out.
            if (repeatCount == 1 && lastMarkIndex >= 0 && lastMarkIndex < marks->GetCount())
                i = lastMarkIndex;
            else
                return -1;
        }
        if (transientHandling)
            i = AdjustForTransients (i, lastMarkIndex);
        int period = marks->GetPeriod (i);
        if (period < 0)
            period = static_cast<int> (grainPeriod * pitch + 0.5f);
        // A grain and its tail must fit the output: a wild mark gap is cut short
        // rather than written past the buffer.
        const int room = outputCapacity - outputWriteEnd - 2;
        period = std::max (1, std::min (period, static_cast<int> (room * static_cast<double> (pitch))));
        if (outputWriteEnd + std::max (ClearedSpan (period, pitch), RoundedSpan (period, inversePitch) + 1) > outputCapacity)
            return -1;
        markPosition = marks->GetPosition (i);
        currentMarkIndex = i;

        const bool transientGrain = transientHandling && ! previousTransient && IsTransient (i);
        int dropped = 0;
        if (transientGrain)
        {
            const int span = TransientSpan (i, markPosition, period, outputCapacity - outputWriteEnd - 2);
            dropped = AddTransientGrain (markPosition, span, period);
            period = span;
        }
        else
        {
            // After a transient grain only its tail is left to fade in over.
            const int la = previousTransient ? transientTail : grainPeriod;
            if (resampling && pitch != 1.0f)
                AddGrainResampled (la, period, markPosition);
            else
                AddGrain (la, period, markPosition);
        }
        previousTransient = transientGrain;

        repeatCount = (i == lastMarkIndex) ? NextRepeatCount (repeatCount) : 1;
        lastMarkIndex = i;
        markPeriod = period;
        // At least one frame, so the loop always moves on.
        grainPeriod = std::max (1, RoundedSpan (period, inversePitch));
        position += static_cast<double> (inverseStretch) * (grainPeriod - dropped);
    }

    if (markPosition >= 0)
    {
        // Far negative once a mark has been repeated over 2^31 output frames:
        // compared before it is narrowed.
        const long long t = static_cast<long long> (markPosition) - static_cast<long long> (grainPeriod) * repeatCount - history - consumed + inputFill;
        if (t > 0)
        {
            const int drop = static_cast<int> (std::min<long long> (t, inputFill));
            for (int c = 0; c < channels; ++c)
                std::memmove (input[c], input[c] + drop, sizeof (float) * static_cast<size_t> (inputFill - drop));
            inputFill -= drop;
        }
    }

    ReadOutput (out);
    return 0;
}

} // namespace PSOLASynthForMorvatineProV3

TrvError_t CreatePSOLASynthesis (PSOLASynthForMorvatineProV3::CPSOLASynthesis** out, CPitchMarks* marks, int blockSize, int channels, float sizeBase, int length)
{
    using PSOLASynthForMorvatineProV3::CPSOLASynthesis;
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    // Capacities past 2^27 frames (50 minutes at 44100 Hz) are refused, by
    // length or by the size base that gives them, so that the frame counts
    // kept in int (capacity, history, fill plus an appended block) cannot
    // overflow.
    constexpr int kMaxCapacity = 1 << 27;
    constexpr double kMaxSizeBase = static_cast<double> (kMaxCapacity) * 44100.0 / 131072.0;
    const bool baseOk = std::isfinite (sizeBase) && sizeBase >= 0.0f && static_cast<double> (sizeBase) <= kMaxSizeBase;
    const bool sizeOk = length > 0 ? length <= kMaxCapacity : sizeBase >= 1.0f;
    if (marks == nullptr || blockSize < 1 || channels < 1 || channels > 64 || length < 0 || ! baseOk || ! sizeOk)
        return kInvalidArgumentError;
    try
    {
        std::unique_ptr<CPSOLASynthesis> made (new CPSOLASynthesis (marks, blockSize, channels, sizeBase, length));
        const TrvError_t status = made->Init();
        if (status != kNoError)
            return status == kInvalidArgumentError ? status : kMemAllocError;
        *out = made.release();
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

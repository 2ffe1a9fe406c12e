/*
 * Turns input blocks into a list of pitch marks spaced by the local period. Analyse sums the
 * channels into a mono buffer whose first sample stands at stream position pos0. RunSteps
 * correlates the front frame with itself to find the next mark, measures transient strength and
 * energy up to it, and drops those frames. In tracked mode a second copy of the sum feeds a pitch
 * tracker that runs ahead of pos0 and sets the frame size and search window. FinishInput pads with
 * silence to place the last marks, and Reset goes back to position 0.
 */
#include "psola/CPSOLAAnalysis.h"

#include "TrvfVectorOps.h"
#include "common/EngineRelease.h"
#include "filter/CPitchTrack.h"
#include "filter/CSimpleFIRFilter.h"
#include "filter/CSimpleIIRFilter.h"
#include "psola/CKKF.h"
#include "psola/CPitchMarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// The sizes in the constructor are shifted by this index, so they cover a similar time at
// different rates: 44100 Hz gives 1 and a default buffer of 32768 frames.
int RateIndex (float sampleRate)
{
    if (sampleRate < 32000.0f)
        return 0;
    if (sampleRate < 64000.0f)
        return 1;
    if (sampleRate < 128000.0f)
        return 2;
    if (sampleRate < 256000.0f)
        return 3;
    return 4;
}

} // namespace

// The first of equal peaks wins and a NaN is passed over. With n at 0 the index is 0 and maxAbs
// holds the most negative float.
int FindAbsMaxIndex (const float* x, float* maxAbs, int n)
{
    int index = 0;
    float best = -3.402823466e38f;
    for (int i = 0; i < n; ++i)
    {
        const float a = std::fabs (x[i]);
        if (a > best)
        {
            best = a;
            index = i;
        }
    }
    *maxAbs = best;
    return index;
}

// The value of block picks the layout: a positive one scales the step and may use the tracker,
// while 0 and -1 take fixed frames and switch the tracker off. At 44100 Hz, block 0 gives steps of
// 512 + 256 = 768 frames and block -1 steps of 512. The mark list is borrowed, not freed here, and
// has to outlive the analysis.
CPSOLAAnalysis::CPSOLAAnalysis (CPitchMarks* marksIn, float sampleRateIn, int block, int channelsIn, bool useTrackerIn, int length)
    : marks (marksIn), channels (channelsIn), sampleRate (sampleRateIn), useTracker (useTrackerIn)
{
    SetupVectorOps (-1);
    // RunSteps measures the first candidate from the newest mark, so the list needs one at 0 to
    // begin with.
    if (marks->GetCount() == 0)
        marks->AppendMark (0, 0.0f, 0.0f, 0.0f, 0.0f);

    const int idx = RateIndex (sampleRate);
    advanceStep = 512 << idx;
    workSize = 4096 << idx;
    const int defaultLength = 16384 << idx;
    const int b = 256 << idx;
    if (block > 0)
    {
        static constexpr int kMultiplier[5] = { 1, 1, 2, 4, 8 };
        step = block * kMultiplier[idx];
        frameLength = step;
        minPeriod = (useTracker ? 16 : 64) << idx;
        radius = block < 512 ? step / 8 : (block < 1024 ? step / 16 : step / 4);
    }
    else if (block == 0)
    {
        // Fixed frames of one and a half times the ladder's base, for material
        // whose period the tracker is not asked for.
        step = frameLength = minPeriod = b + b / 2;
        radius = frameLength / 2;
        useTracker = false;
    }
    else
    {
        step = frameLength = b;
        advanceStep = b / 2;
        radius = frameLength / 2;
        minPeriod = step / 4;
        useTracker = false;
    }
    halfFrame = frameLength / 2;
    quarterFrame = frameLength / 4;
    frameLength0 = frameLength;
    halfFrame0 = halfFrame;
    quarterFrame0 = quarterFrame;
    radius0 = radius;
    bufferLength = length > 0 ? length : defaultLength;
    lastPeriod = halfFrame;
    periodEstimate = static_cast<float> (workSize / (2 * step));
}

CPSOLAAnalysis::~CPSOLAAnalysis()
{
    if (tracker != nullptr)
        DestroyPitchTrack (&tracker);
    for (auto*& a : adapters)
    {
        delete a;
        a = nullptr;
    }
    DeleteInstance (fir);
    DeleteInstance (iir);
    if (TrvfVectorOps.FreeFloats != nullptr)
    {
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&trackerBuffer));
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&mono));
        TrvfVectorOps.FreeFloats (reinterpret_cast<void**> (&work));
    }
}

TrvError_t CPSOLAAnalysis::Init()
{
    // A mark needs two steps of buffered input; a shorter buffer could never
    // place one.
    if (step < 4 || bufferLength < 2 * step || channels < 1)
        return kInvalidArgumentError;
    try
    {
        if (useTracker)
        {
            if (CreatePitchTrack (&tracker, static_cast<int> (sampleRate), 1, 1) != kNoError)
                return kMemAllocError;
            trackerBuffer = TrvfVectorOps.AllocFloats (bufferLength);
            TrvfVectorOps.SetZero (trackerBuffer, bufferLength);
            trackerHop = tracker->GetInputFramesPerHop();
        }
        mono = TrvfVectorOps.AllocFloats (bufferLength);
        TrvfVectorOps.SetZero (mono, bufferLength);
        work = TrvfVectorOps.AllocFloats (4 * step);
        TrvfVectorOps.SetZero (work, 4 * step);

        if (useTracker)
        {
            // A frame of 2 * step needs an adapter of twice its length, hence 4 * step at the top;
            // the smaller ones spare work on short frames.
            const int lengths[5] = { step / 4, step / 2, step, 2 * step, 4 * step };
            adapterCount = 5;
            for (int i = 0; i < 5; ++i)
                if (CreateKKF (&adapters[i], std::max (4, lengths[i])) != kNoError)
                    return kMemAllocError;
            adapter = adapters[4];
        }
        else
        {
            adapterCount = 1;
            if (CreateKKF (&adapters[0], 2 * step) != kNoError)
                return kMemAllocError;
            adapter = adapters[0];
        }
        if (CreateSimpleFIRFilter (&fir, -0.5f) != kNoError || CreateSimpleIIRFilter (&iir, -0.9f) != kNoError)
            return kMemAllocError;
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

// The buffers keep their old samples: with fill and trackerFill at 0 these count as empty.
int CPSOLAAnalysis::Reset()
{
    frameLength = frameLength0;
    quarterFrame = quarterFrame0;
    radius = radius0;
    halfFrame = halfFrame0;
    lastPeriod = halfFrame0;
    pos0 = 0;
    candidate = 0;
    fill = 0;
    trackerFill = 0;
    trackerPosition = 0;
    searchOffset = 0;
    lag = 0;
    newPeriod = 0;
    firPeak = 0.0f;
    iirPeak = 0.0f;
    periodEstimate = static_cast<float> (workSize / (2 * step));
    marks->KeepNewest (0);
    marks->AppendMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
    if (tracker != nullptr)
    {
        tracker->Reset();
        trackerHop = tracker->GetInputFramesPerHop();
    }
    // The filters start from silence again, as the input count does.
    if (fir != nullptr)
        fir->Reset();
    if (iir != nullptr)
        iir->Reset();
    transient = false;
    previousTransient = false;
    return 0;
}

int CPSOLAAnalysis::AppendStepMark()
{
    pos0 += advanceStep;
    marks->AppendMark (pos0, 0.0f, 0.0f, 0.0f, 0.0f);
    return 0;
}

// Moves the stream's origin. The three positions are compared with each other and with the newest
// mark, so they shift together, and the caller has to shift the mark list by the same delta.
void CPSOLAAnalysis::ShiftPositions (int delta)
{
    pos0 += delta;
    candidate += delta;
    trackerPosition += delta;
}

// Drops frames from the front of mono only. RunSteps moves pos0 by the same amount so that mono[0]
// stays the sample at pos0; the tracker buffer is emptied by RunTracker at its own pace.
void CPSOLAAnalysis::Consume (int frames)
{
    frames = std::max (0, std::min (frames, fill));
    if (frames > 0 && fill > frames)
        std::memmove (mono, mono + frames, sizeof (float) * static_cast<size_t> (fill - frames));
    fill -= frames;
}

// The frame spans two periods within its limits, so half a frame is then one period and the
// expected lag is 0. With step 512, minPeriod 32, a period of 200 and k 0.0625, the frame is 400,
// quarterFrame 100 and radius 12 (200 * 0.0625 = 12.5, above the floor of 32 / 4 = 8).
void CPSOLAAnalysis::SetFrameFromPeriod (int period, float k)
{
    frameLength = std::max (std::min (2 * period, 2 * step), 2 * minPeriod);
    halfFrame = frameLength / 2;
    quarterFrame = frameLength / 4;
    radius = std::min (quarterFrame, std::max (minPeriod / 4, static_cast<int> (periodEstimate * k)));
}

float CPSOLAAnalysis::TransientGain (float peak, float previousPeak, float threshold)
{
    if (! (peak > previousPeak && peak > threshold))
        return 0.0f;
    const double f = peak;
    const double p = previousPeak;
    return static_cast<float> (std::tanh (((f + 1e-31) / (p + 1e-31) * (f - p) + 1e-31) / (p + f + 1e-31)));
}

// Runs the tracker hop by hop until it has passed the stretch about to be analysed. False means
// that more input has to come first; when flushing, the last estimate is used instead.
bool CPSOLAAnalysis::RunTracker (bool flushing)
{
    // One hop length for the whole step: what the resampler holds back now is
    // taken up by the next step's hop length.
    trackerHop = tracker->GetInputFramesPerHop();
    const int h = trackerHop;
    while (pos0 + std::max (step, frameLength) >= trackerPosition)
    {
        if (h <= 0 || trackerFill <= step + h)
        {
            if (! flushing)
                return false;
            break;
        }
        previousHarmonicity = result.harmonicity;
        if (tracker->Process (trackerBuffer, h, &result) != kNoError)
            break;
        std::memmove (trackerBuffer, trackerBuffer + h, sizeof (float) * static_cast<size_t> (trackerFill - h));
        trackerFill -= h;
        trackerPosition += h;

        periodEstimate = result.f0 > 0.0f ? std::min (sampleRate / result.f0, 2.0f * step) : -1.0f;
        if (std::floor (periodEstimate + 0.5f) > 0.0f)
        {
            SetFrameFromPeriod (static_cast<int> (periodEstimate), result.harmonicity == 0.0f ? 0.125f : 0.0625f);
            searchOffset = halfFrame - std::min (static_cast<int> (periodEstimate), halfFrame);
        }
        else
        {
            frameLength = step / 4;
            halfFrame = step / 8;
            quarterFrame = step / 16;
            if (radius > step / 16)
                radius = step / 32;
        }
    }
    // RunSteps overwrites searchOffset with the lag it found, so for short periods the search is
    // put back on the tracker's period at each call. A period of 20 with minPeriod 32 gives
    // halfFrame 32 and offset 12, which leads back to 32 - 12 = 20.
    const int p = static_cast<int> (periodEstimate);
    if (p > 0 && p < 2 * minPeriod)
    {
        SetFrameFromPeriod (p, 0.0625f);
        searchOffset = halfFrame - p;
    }
    return true;
}

// A call with 0 frames is a flush: the steps run on without waiting for the tracker.
int CPSOLAAnalysis::Analyse (float** in, int frames)
{
    if (frames < 0 || (in == nullptr && frames > 0))
        return kInvalidArgumentError;
    if (in != nullptr && frames > 0)
    {
        // When the block does not fit while the steps wait for the tracker to
        // see more input, the waiting steps run on without it: the input
        // could never arrive otherwise and the marks would stop for good.
        auto fits = [this, frames]
        { return frames <= bufferLength - fill && (! useTracker || frames <= bufferLength - trackerFill); };
        if (! fits())
            (void) RunSteps (true);
        // Refused whole rather than written past the buffers.
        if (! fits())
            return kInvalidArgumentError;
        for (int c = 0; c < channels; ++c)
            if (in[c] == nullptr)
                return kInvalidArgumentError;
        float* dst = mono + fill;
        std::memcpy (dst, in[0], sizeof (float) * static_cast<size_t> (frames));
        // The channels are added without scaling, so the thresholds in RunSteps apply to the sum:
        // two equal channels at 0.5 peak at 1.0.
        for (int c = 1; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                dst[i] += in[c][i];
        fill += frames;
        if (useTracker)
        {
            std::memcpy (trackerBuffer + trackerFill, dst, sizeof (float) * static_cast<size_t> (frames));
            trackerFill += frames;
        }
        return RunSteps (false);
    }
    return RunSteps (true);
}

int CPSOLAAnalysis::RunSteps (bool flushing)
{
    while (fill >= 2 * step)
    {
        if (useTracker && ! RunTracker (flushing))
            return 0;
        float voicing = useTracker ? result.harmonicity : 12.0f;
        const float spread = useTracker ? result.spread : 0.0f;

        if (frameLength > fill || frameLength < 2)
            return 0;
        candidate = pos0 + halfFrame;
        if (useTracker)
        {
            // Takes the smallest adapter with room for twice the frame: with step 512, a frame of
            // 400 needs 800 and gets the one of 1024.
            int a = 0;
            while (a < adapterCount - 1 && adapters[a]->GetLength() < 2 * frameLength)
                ++a;
            adapter = adapters[a];
        }

        // Correlation of the frame with itself half a frame later: the lag
        // that lines the two up is half a frame minus one period.
        float peak = 0.0f;
        FindAbsMaxIndex (mono, &peak, frameLength);
        // The later frame and the refinement below reach up to one and a half
        // frames in, which may pass the buffered input (a tracked frame is up
        // to two steps long): what lies beyond counts as silence, and nothing
        // is read past the buffer.
        const int frames = std::min ({ frameLength, adapter->GetLength() / 2, bufferLength - halfFrame });
        const int reach = std::min (bufferLength, halfFrame + frameLength);
        if (reach > fill)
            TrvfVectorOps.SetZero (mono + fill, reach - fill);
        if (peak < 1e-24f || adapter->Compute (mono, mono + halfFrame, frames) != kNoError)
        {
            // Silence or a failed correlation puts the next mark half a frame on.
            lag = 0;
        }
        else
        {
            const float* c = adapter->GetOutput();
            const int h = adapter->GetLength() / 2;
            int lo = h + searchOffset - radius;
            int hi = h + searchOffset + radius;
            // A window that passes the edge is slid back at full width rather than cut. Slid to
            // the low end it starts at a period of 2 * halfFrame, slid to the high end it stops at
            // a period of 2.
            if (lo < h - (halfFrame - 1))
            {
                lo = h - halfFrame;
                hi = h - halfFrame + 2 * radius;
            }
            else if (hi > h + halfFrame - 1)
            {
                lo = h + halfFrame - 2 - 2 * radius;
                hi = h + halfFrame - 2;
            }
            lo = std::max (0, lo);
            hi = std::min (adapter->GetLength() - 1, hi);
            int best = -1;
            double bestValue = 0.0;
            for (int i = lo; i <= hi; ++i)
            {
                // Rounding down to steps of 0.0001 makes near-equal peaks tie, and the first,
                // which is the longest period, then wins: 0.50004 and 0.50008 both become 5000. If
                // no value reaches 0.0001, the lag stays at searchOffset.
                const double v = std::floor (static_cast<double> (c[i]) * 10000.0);
                if (v > bestValue)
                {
                    bestValue = v;
                    best = i;
                }
            }
            lag = best >= 0 ? best - h : searchOffset;
        }
        // Stored before the mark is pulled towards a peak, so the next search and the period saved
        // with the mark follow the correlation, not the pull.
        searchOffset = lag;

        if (useTracker && result.harmonicity != 0.0f)
        {
            // A strong voiced period: pull the mark towards the period's
            // largest sample so the marks sit on the same point of each cycle.
            const int d = halfFrame - lag;
            if (d > 4 * minPeriod)
            {
                const int centre = halfFrame - lag;
                auto sample = [this] (int i)
                { return mono[std::min (std::max (i, 1), bufferLength - 1)]; };
                const float x0 = sample (centre);
                // Another sample needs more than 1.25 times the square of the one at the mark, so
                // near-equal peaks do not make the mark hop.
                float best = 1.25f * (x0 * x0);
                int recorded = lag;
                for (int i = -(d / 2); i < d / 2; ++i)
                {
                    const float v = sample (centre + i) * sample (centre + i);
                    if (v > best)
                    {
                        best = v;
                        recorded = i;
                    }
                }
                int refined;
                // A peak found more than 4 frames off moves the mark just 2 frames towards it, so
                // the spacing changes gently; a nearer one is taken at once. With halfFrame 200,
                // lag 0 and a peak 3 frames later, lag becomes -3 and the period 203.
                if (recorded < -4)
                    refined = lag + 2;
                else if (recorded > 4)
                    refined = lag - 2;
                else
                    refined = halfFrame - std::max (centre + recorded, 1);
                if (refined > -halfFrame && refined < halfFrame)
                    lag = refined;
            }
        }

        int m = candidate - lag;
        newPeriod = m - pos0;
        if (m - marks->GetLastPosition() < minPeriod / 4 || newPeriod < 1)
        {
            if (useTracker && newPeriod >= 1)
            {
                // Too close to the newest mark: skip the candidate.
                Consume (newPeriod);
                // The newest mark stays where it is while pos0 moves on, so the distance grows
                // until a candidate passes the test.
                pos0 = m;
                lastPeriod = newPeriod;
                continue;
            }
            // Keep the previous period; a period of 0 would never move on.
            newPeriod = std::max (1, lastPeriod);
            m = pos0 + newPeriod;
            if (step >= 1024 && ! useTracker)
            {
                // Opens the next search wide around the repeated period. Without the tracker,
                // nothing but Reset narrows radius again.
                frameLength = step;
                halfFrame = frameLength / 2;
                quarterFrame = frameLength / 4;
                searchOffset = halfFrame - newPeriod;
                radius = halfFrame;
            }
        }
        // Nothing has been consumed yet, so the step can be tried again once more input is
        // buffered.
        if (newPeriod > fill)
            return 0;

        // Transient strength from the rise of the period's peak, after a
        // difference filter (attacks) and a smoother (level steps).
        const int n = std::min (newPeriod, 4 * step);
        fir->Process (mono, work, n);
        float f = 0.0f;
        FindAbsMaxIndex (work, &f, n);
        // A strong transient holds the strength of the next two marks at 0, so one attack is not
        // reported repeatedly; the peaks are still updated for later comparisons.
        const float gF = (! transient && ! previousTransient) ? TransientGain (f, firPeak, 0.01f) : 0.0f;
        firPeak = f;
        iir->Process (mono, work, n);
        float v = 0.0f;
        FindAbsMaxIndex (work, &v, n);
        const float gI = (! transient && ! previousTransient) ? TransientGain (v, iirPeak, 0.1f) : 0.0f;
        iirPeak = v;
        const float strength = std::max (gF, gI);
        if (! useTracker && v < 0.02f)
            voicing = 0.0f;

        // Mean square over the period, taken before Consume shifts those samples out; newPeriod is
        // at least 1 here, so the division holds.
        double energy = 0.0;
        for (int i = 0; i < newPeriod; ++i)
            energy += static_cast<double> (mono[i]) * mono[i];
        energy /= newPeriod;
        Consume (newPeriod);
        pos0 = m;

        marks->AppendMarkWithOffset (m, voicing, static_cast<float> (energy), strength, spread, static_cast<float> (halfFrame - searchOffset));
        lastPeriod = newPeriod;
        previousTransient = transient;
        transient = strength > 0.7f;
    }
    return 0;
}

// Ends the stream with a plain mark exactly at the end of the real input. The zeros let the last
// steps run, and marks that land at or past the end are dropped: with end at 10000, a mark at
// 10100 goes and one at 10000 closes the list.
int CPSOLAAnalysis::FinishInput()
{
    const int end = pos0 + fill;
    // Padded up to the work size, or the whole buffer when that is shorter.
    const int padTo = std::min (workSize, bufferLength);
    while (marks->GetLastPosition() < end && padTo > fill)
    {
        const int before = marks->GetCount();
        const int pad = padTo - fill;
        TrvfVectorOps.SetZero (mono + fill, pad);
        // Only the mono buffer is padded: the tracker stops at the input's end
        // and the last steps keep the frame it set last.
        fill += pad;
        (void) Analyse (nullptr, 0);
        // A step that cannot run on the padded buffer would pad forever.
        if (marks->GetCount() == before && fill >= padTo)
            break;
    }
    while (marks->GetCount() > 0 && marks->GetLastPosition() >= end)
        marks->RemoveLast();
    marks->AppendMark (end, 0.0f, 0.0f, 0.0f, 0.0f);
    return 0;
}

TrvError_t CreatePSOLAAnalysis (CPSOLAAnalysis** out, CPitchMarks* marks, float sampleRate, int block, int channels, bool useTracker, int kind, int length)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    if (marks == nullptr || ! (sampleRate > 0.0f && sampleRate < 512000.0f) || channels < 1 || block < -1 || length < 0 || kind != 1)
        return kInvalidArgumentError;
    // Steps beyond this would overflow the buffer sizes.
    if (block > (1 << 20) || length > (1 << 27))
        return kInvalidArgumentError;
    try
    {
        std::unique_ptr<CPSOLAAnalysis> made (new CPSOLAAnalysis (marks, sampleRate, block, channels, useTracker, length));
        const TrvError_t status = made->Init();
        // A failure other than bad arguments is reported as a memory error, and the unique pointer
        // frees the object.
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

#pragma once

#include "filter/TrackResult.h"
#include "psola/CPSOLAAnalysisIf.h"

class CPitchMarks;
class CPitchTrack;
class CSimpleFIRFilter;
class CSimpleIIRFilter;
namespace trvSPAdapter
{
class CKKF;
}

// Turns multichannel input into pitch marks: the channels are summed to one
// mono signal and, step by step, the next mark is placed about one period
// after the newest one. The period is refined by cross-correlating the frame
// with itself half a frame later and, with the tracker on, steered by the
// pitch tracker's estimate (and its harmonicity decides the energy
// refinement). Each mark carries the energy of the period it closes, a
// transient strength (the rise of the period's filtered peak), and the
// tracker's voicing and spread (12 dB and 0 without the tracker).
//
// Input is float** (channels pointers), counted in absolute frames from the
// last Reset (or from the origin ShiftPositions moved that to); marks use the
// same count. The mono buffer holds Lb frames;
// Analyse refuses (consumes nothing, returns kInvalidArgumentError) a block
// that would overflow it rather than writing past its end. Everything is made
// by Init; Analyse allocates only when a mark append grows the list (may
// throw std::bad_alloc). The mark list is not owned. One thread at a time.
class CPSOLAAnalysis : public CPSOLAAnalysisEnhIf
{
public:
    CPSOLAAnalysis (CPitchMarks* marks, float sampleRate, int block, int channels, bool useTracker, int length);
    ~CPSOLAAnalysis() override;

    CPSOLAAnalysis (const CPSOLAAnalysis&) = delete;
    CPSOLAAnalysis& operator= (const CPSOLAAnalysis&) = delete;

    // 0 or kMemAllocError.
    [[nodiscard]] TrvError_t Init();

    int Reset() override;
    // Appends the mono sum of in (null with 0 frames: only the pending steps)
    // and places every mark the buffered input allows. 0, or
    // kInvalidArgumentError for a bad count or a block beyond the buffer.
    int Analyse (float** in, int frames) override;
    int AppendStepMark() override;
    // End of input: pads with silence until the marks pass the input end,
    // then ends the list with a mark exactly there.
    int FinishInput() override;
    int GetLatency() const override { return bufferLength - fill; }

    // Adds delta to every absolute input position held (the buffer start,
    // the candidate, the tracker's position), together with the same shift
    // of the marks; see RebasePSOLAStream.
    void ShiftPositions (int delta);

    int GetStep() const { return step; }
    int GetFrameLength() const { return frameLength; }
    int GetMinPeriod() const { return minPeriod; }
    int GetBufferLength() const { return bufferLength; }

private:
    int RunSteps (bool flushing);
    // false when the tracker needs more input before this step can go on.
    bool RunTracker (bool flushing);
    void SetFrameFromPeriod (int period, float k);
    void Consume (int frames);
    static float TransientGain (float peak, float previousPeak, float threshold);

    CPitchMarks* marks;
    int step = 0;
    int bufferLength = 0;
    int frameLength = 0;
    int halfFrame = 0;
    int quarterFrame = 0;
    int radius = 0;
    int frameLength0 = 0;
    int quarterFrame0 = 0;
    int halfFrame0 = 0;
    int radius0 = 0;
    int minPeriod = 0;
    int advanceStep = 0;
    int workSize = 0;
    int channels;
    float sampleRate;

    int pos0 = 0;
    int candidate = 0;
    int fill = 0;
    int lag = 0;
    int searchOffset = 0;
    int lastPeriod = 0;
    int newPeriod = 0;
    float periodEstimate = 0.0f;

    float firPeak = 0.0f;
    float iirPeak = 0.0f;
    bool transient = false;
    bool previousTransient = false;

    bool useTracker;
    CPitchTrack* tracker = nullptr;
    float* trackerBuffer = nullptr;
    int trackerFill = 0;
    int trackerPosition = 0;
    int trackerHop = 0;
    TrackResult result;
    float previousHarmonicity = 0.0f;

    float* mono = nullptr;
    float* work = nullptr;
    trvSPAdapter::CKKF* adapters[5] = {};
    int adapterCount = 0;
    trvSPAdapter::CKKF* adapter = nullptr;
    CSimpleFIRFilter* fir = nullptr;
    CSimpleIIRFilter* iir = nullptr;
};

// *out = null first. kInvalidArgumentError for null out or marks, a sample
// rate that is not in 0 < rate < 512000, channels below 1, block below -1 or
// a buffer length shorter than two analysis steps;
// kMemAllocError when a part could not be made (nothing leaked). Only kind 1
// is built; other kinds are refused with kInvalidArgumentError. length 0
// takes the default buffer length of the rate.
[[nodiscard]] TrvError_t CreatePSOLAAnalysis (CPSOLAAnalysis** out, CPitchMarks* marks, float sampleRate, int block, int channels, bool useTracker, int kind, int length);

// Writes the largest |x[i]| to *maxAbs and returns its index: the search
// starts from minus the largest float and takes only strictly greater values,
// so the first index wins ties; n <= 0 gives index 0 and that start value.
int FindAbsMaxIndex (const float* x, float* maxAbs, int n);

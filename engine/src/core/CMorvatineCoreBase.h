#pragma once

#include "TrvfMemory.h"

#include <cstdint>

// Abstract base of the processing cores. A core turns hops of input into hops
// of output: CMorvatineV3Direct feeds it one analysis hop at a time and runs
// the hop's sub-steps (ProcessStep) until the last one returns the hop's
// output frame count; the output hop is a synthesis hop stretched by the
// combined factor (stretch x pitch) and then resampled by the pitch.
//
// Units: hops, sizes and latencies in frames; positions in input frames;
// audio as float** (one pointer per channel, channels as constructed).
// The base holds what every core shares (sample-rate ladder, hops, factors,
// subdivision, drift-corrected output rate, positions, stereo coupling) and
// implements the operations that are the same for all cores; the rest is
// pure virtual.
//
// Lifecycle: construct (no allocation), Init once (the core sizes its parts),
// then Reset, SetStretchPitch and the processing operations any number of
// times, Deinit before deletion. Nothing in the base allocates or throws; one
// thread at a time.
class CMorvatineCoreBase
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CMorvatineCoreBase (int channels, float sampleRate, float minCombinedFactor);

    // FFT size from the sample-rate ladder; every hop an eighth of it.
    virtual void InitFrameSizes();
    virtual ~CMorvatineCoreBase();
    // Frees what Init made; the base made nothing.
    virtual void Deinit();
    // InitFrameSizes then InitVocoder; 0 or non-zero.
    [[nodiscard]] virtual int Init();
    // Sizes the core's vocoder for the current FFT size and hops and ends with
    // the base Reset; 0 or 1.
    [[nodiscard]] virtual int InitVocoder() = 0;
    // Pushes FFT size, hops and factor 1.0 into the vocoder after a Reset.
    virtual void UpdateVocoderParameters() = 0;
    // One sub-step of a hop; returns the hop's output frames (written over out)
    // at its last step, else 0. in2 is an optional second input.
    virtual int ProcessStep (float** in, float** in2, float** out, int step) = 0;
    virtual int ProcessStepSingle (float** in, float** out, int step) = 0;
    // Resamples frames of in into out by rate; returns the frames produced.
    virtual int ResampleOutput (float** in, int frames, float** out, float rate) = 0;
    // Takes one hop of input in without producing output (start-up priming).
    virtual void AnalyseInput (float** in) = 0;
    // ProcessStep calls needed for frames of output; 0 asks for the steps of
    // the current hop.
    virtual int GetStepsForOutput (int frames) = 0;
    virtual int GetStepIndex() = 0;
    // Applies the factors, fitting the adjusted one (the pitch when
    // adjustPitch, else the stretch) to the hop grid and writing it back.
    // 0, or 2 when stretch x pitch is below the minimum combined factor.
    [[nodiscard]] virtual int SetStretchPitch (float* stretch, float* pitch, bool adjustPitch, bool syncPosition) = 0;
    virtual void SetIndependentChannels (bool on);
    virtual void SetCutoffFrequency (float hz, bool keepStored) = 0;
    // 0, or 5000003 when freezing is asked for while hops are subdivided.
    [[nodiscard]] virtual int SetVocoderFlags (bool first, bool second) = 0;
    // Factors back to 1.0, counters and positions cleared; cores run this
    // first in their own Reset.
    virtual void Reset();
    virtual int64_t GetPosition();
    virtual int64_t GetPositionWithLatency();
    virtual void SetPosition (int64_t newPosition);
    [[nodiscard]] virtual int SetEnvelopeFactor (float factor) = 0;
    virtual float GetEnvelopeFactor() = 0;
    [[nodiscard]] virtual int SetEnvelopeOrder (int order) = 0;
    virtual int GetEnvelopeOrder() = 0;
    virtual void RescaleHops (float factor) = 0;
    // Runs the synthesis hop trim x its own length longer (trim from
    // kMinSynthesisTrim to kMaxSynthesisTrim) with the analysis hop, the
    // windows and every choice made for the factors kept: the tempo moves
    // and nothing else changes. 0 restores the hop; the factor setters,
    // RescaleHops and Reset restore it too. Returns whether the hop now runs
    // trimmed as asked: a frozen core, or a core that cannot trim, refuses
    // anything but 0.
    virtual bool SetSynthesisTrim (float trim);
    static constexpr float kMaxSynthesisTrim = 1.0f;
    static constexpr float kMinSynthesisTrim = -0.9375f;
    // Runs the analysis hop trim x its own length (trim from
    // kMinAnalysisTrim to 0: the hop only ever takes less input than the
    // factors chose) with the synthesis hop and the windows kept, the phases
    // advancing by the synthesis hop over the shorter analysis hop: the
    // tempo moves, the output each hop yields does not. 0 restores the hop;
    // the factor setters, RescaleHops, a freeze and Reset restore it too.
    // Returns whether the hop now runs trimmed as asked: a frozen core, a
    // core that cannot trim its analysis, and hops that stretch by 1.5 or
    // more (a subdivided group among them) refuse anything but 0.
    virtual bool SetAnalysisTrim (float trim);
    static constexpr float kMinAnalysisTrim = -0.5f;
    // Whether SetAnalysisTrim would now take a trim other than 0.
    virtual bool TakesAnalysisTrim();
    // The input the factors chose for a full hop (GetCurrentAnalysisHop),
    // whatever analysis trim runs.
    virtual int GetChosenAnalysisHop();
    // Input frames before the first output.
    virtual int GetLatency() = 0;
    virtual int GetAnalysisHop();
    virtual int GetSynthesisHop();
    virtual int GetInputFramesPerHop();
    virtual int GetCurrentAnalysisHop();
    // Output frames the current hop yields before resampling.
    virtual int GetOutputFramesPerHop();
    virtual float GetSampleRate();
    virtual int GetFFTSize();
    virtual float GetCombinedFactor();
    virtual float GetPitchFactor();
    virtual float GetResampleRate();
    virtual float GetInversePitch();
    virtual int GetSubdivisionIndex();
    virtual int GetSubdivisionCount();
    virtual bool GetVocoderFlag2();
    virtual bool GetVocoderFlag1();
    // Leading output frames that the front ends drop.
    virtual int GetOutputLatency() = 0;
    // Largest input one call can need; sizes the front ends' rings.
    virtual int GetMaxInputFramesNeeded() = 0;
    // Chooses analysis and synthesis hop for *factor and writes the factor
    // the hops give back.
    virtual void ChooseHops (float* factor) = 0;
    virtual void SetResamplerBypass (bool bypass);
    virtual int GetStepsPerPartialHop() = 0;
    virtual int GetStepsPerFullHop() = 0;
    virtual int GetBlockGranularity();
    // Whether the hop offset places ahead consumes input.
    virtual bool IsFullHop (int offset);
    virtual float GetMinCombinedFactor();
    virtual void SetSyncMarker (int position, bool flag);
    virtual bool IsSyncMarkerReached();
    virtual float GetMaxFactor();
    // The largest combined factor the hop grid carries: the most hops a
    // group is divided into (2^24) at the largest factor one hop carries
    // (16: half a frame of synthesis over the finest analysis hop, a
    // thirty-second of a frame). Up to it a product is written back within a
    // frame per hop of what was asked; past it every product comes back as
    // this one, and a pitch adjusted to it from a large stretch falls under
    // the pitch floor, where the output resampler's buffers no longer hold a
    // hop (the efficient mode overran them at stretch 1e10, pitch 0.13).
    // The setters refuse a larger product, CreateEngine a larger minimum.
    virtual float GetLargestCombinedFactor() const { return 268435456.0f; }
    // Hops per analysis frame for a combined factor: 1 up to the maximum
    // factor, else the smallest n from 2 with factor / n at most 4 and not a
    // whole number.
    virtual int GetSubdivisionCountFor (float factor);
    // Output resampling rate for the drift e = actual output - ideal output:
    // the pitch, corrected so that the drift is worked off over at least three
    // hops. Updates the drift peak.
    virtual float GetResampleRateFor (double drift);
    virtual void GetPositions (double* actual, double* ideal);
    // The synthesis hop the next hop runs (trimmed or scaled as it runs),
    // by which a hop moves the actual and ideal output on.
    int GetCurrentSynthesisHop() const { return currentSynthesisHop; }
    // Couples the channels before analysis: a stereo pair into a weighted sum
    // and difference, three or more channels into running sums.
    virtual void EncodeChannels (float** ch, int frames);
    // Undoes EncodeChannels over the synthesis hop after synthesis.
    virtual void DecodeChannels (float** ch);

protected:
    // Output latency of the phase-vocoder cores: half an FFT (scaled by the
    // inverse pitch while no drift has built up, i.e. right after a Reset or a
    // non-synchronising factor change) plus the resampler's delay.
    int GetVocoderOutputLatency (int resamplerDelay);

    float combinedFactor = 1.0f;
    float pitch = 1.0f;
    float outputRate = 1.0f;
    float inversePitch = 1.0f;
    float minCombinedFactor;
    float sampleRate;
    float inverseCombinedFactor = 1.0f;
    float maxFactor = 6.0f;
    float cutoff;
    float driftPeak = 0.0f;
    int channels;
    int analysisHop = 0;
    int referenceHop = 0;
    int synthesisHop = 0;
    int currentAnalysisHop = 0;
    int currentSynthesisHop = 0;
    int fftSize = 0;
    int stepIndex = 0;
    int stepsInHop = 0;
    int skippedSteps = 0;
    int latencyOffset = 0;
    int referenceOffset = 0;
    double position = 0.0;
    bool firstHop = true;
    bool resamplerBypass = false;
    double emitted = 0.0;
    double actualOutput = 0.0;
    double idealOutput = 0.0;
    bool vocoderFlag1 = false;
    bool vocoderFlag2 = false;
    int subdivisionCount = 1;
    int subdivisionIndex = 0;
    int independentChannels = 0;
};

#pragma once

#include "CTBuffer.h"
#include "TrvError.h"
#include "TrvfMemory.h"
#include "pvoc/CFFT.h"
#include "pvoc/CScopedPtr.h"

#include <cstdint>

// The lighter phase vocoder of the mobile mode.
//
// Same frame structure as CPhaseVocoderV3: for every analysis hop of A input
// frames per channel it produces one synthesis hop of S output frames, so the
// time scale changes by S/A with the pitch unchanged. Frames are F samples (a
// power of two, 512 to 32768), windowed zero-phase; spectra are packed and
// scaled by 1/N after the forward transform. Peaks are picked on channel 0
// from each bin's instantaneous frequency and every bin of every channel is
// rotated by the rotation of the channel-0 peak that owns it (identity phase
// locking); the other channels take each peak's rotation from channel 0's
// analysis and synthesis phases at that bin.
//
// What makes it lighter: one forward transform per channel and frame, no
// onset placement or pre-echo hold, no second input; instead a region whose
// spectral flux against an earlier frame exceeds its own energy gets its
// phases reset, the overlap-add gains are a table rebuilt only when the hops
// change, and whenever the current factor is exactly 1 (and not every bin is
// its own peak) the analysis spectrum passes through unchanged, limited at
// the cutoff.
//
// Sub-steps: a hop is 5 x channels calls of ProcessSubStep; step k runs stage
// k mod 5 of channel k / 5 (0 input and transform, 1 magnitude and phase, 2
// peak picking on channel 0, 3 phase propagation, 4 synthesis and output).
// Running only stages 3 and 4 re-synthesises the last analysed frame; a step
// ~c only shifts input into channel c's frame; steps at or below -512 idle.
// in gives A frames per channel, out receives S frames per channel.
//
// Ownership: the owning core embeds the vocoder, which owns every buffer and
// its FFT object. One thread at a time. Init allocates (std::bad_alloc when
// memory runs out); Reset, the setters and ProcessSubStep never allocate,
// lock or throw.
class CPhaseVocoderV3mobile
{
public:
    // Only kTransientNone and kTransientReset occur here; the values match
    // those of the full vocoder.
    enum TrvTransientState_t : int32_t
    {
        kTransientNone = 0,
        kTransientReset = 2
    };

    // Sub-steps of one hop for one channel.
    static constexpr int kStageCount = 5;
    // The same count for either vocoder: the cores ask here whichever one
    // they drive.
    static int GetStageCount();

    TRVF_DECLARE_HEAP_OPERATORS

    CPhaseVocoderV3mobile();
    virtual ~CPhaseVocoderV3mobile();

    CPhaseVocoderV3mobile (const CPhaseVocoderV3mobile&) = delete;
    CPhaseVocoderV3mobile& operator= (const CPhaseVocoderV3mobile&) = delete;

    // Sizes everything for frames of frameSize (a power of two, 512 to 32768),
    // the given hops (1 .. frameSize/2) and channels (at least 1); every row
    // starts zeroed and the windows stay zero until SetHopSizes. Returns 0,
    // kInvalidArgumentError for sizes outside those ranges (nothing sized), or
    // kMemAllocError when the FFT object cannot be made.
    [[nodiscard]] TrvError_t Init (int frameSize, int analysisHop, int synthesisHop, float factor, int channels);

    // Clears state and buffers except the windows and tables; hops and the
    // current factor become 0 until SetHopSizes.
    void Reset();

    // New hops, windows and gain table for the time factor. Nothing happens
    // when both hops are unchanged (the factor is not stored either) or when
    // a hop lies outside 1 .. frameSize/2. The window (Hamming cubed from a
    // factor of 1.5, squared below) is kept while the current factor already
    // lies on the same side of 1.5. Output already accumulated is
    // normalised by the window products it was laid with until it has been
    // output; then the new gain table takes over. The frame size is fixed by
    // Init.
    void SetHopSizes (int frameSize, int analysisHop, int synthesisHop, float factor);
    // A new synthesis hop (1 .. frameSize/2) with the analysis hop and the
    // windows kept: the gain table follows the hop and the phases advance by
    // synthesisHop / A. Ignored before the first SetHopSizes.
    void SetSynthesisHopKeepingShape (int synthesisHop);
    // A new analysis hop (1 .. frameSize/2) with the synthesis hop and the
    // windows kept: the expected phase advances follow the hop and the
    // phases advance by synthesisHop / analysisHop; the next SetHopSizes
    // chooses its window as if the analysis hop had not changed. Ignored
    // before the first SetHopSizes.
    void SetAnalysisHopKeepingShape (int analysisHop);

    // One sub-step (see the class comment); returns S.
    int ProcessSubStep (float** in, float** out, int step);

    // Every bin its own peak (the freeze synthesis); no pass-through then.
    void SetEveryBinPeak (bool on) { everyBinPeak = on; }
    // Bins at and above it are not synthesised (limited to 0 .. N/2).
    void SetCutoffBin (int bin);
    void SetSyncMarker (int position);
    bool IsSyncMarkerReached() const { return markerCountdown <= markerOffset; }

    // Read-outs for the owning core and for tests.
    int GetSynthesisHop() const { return synthesisHop; }
    int GetAnalysisHop() const { return analysisHop; }
    int GetCutoffBin() const { return cutoffBin; }
    int GetPeakCount() const { return peakCount; }
    const int* GetPeaks() const { return peaks.channels != nullptr ? peaks.channels[0] : nullptr; }
    // Per bin below the cutoff the peak that owns it, and per peak bin the
    // rotation of the channel whose stage 3 ran last.
    const int* GetOwners() const { return owner.channels != nullptr ? owner.channels[0] : nullptr; }
    const float* GetPeakRotations() const { return peakRotation.channels != nullptr ? peakRotation.channels[0] : nullptr; }
    // The frame's transient state at each peak's bin (K entries).
    const TrvTransientState_t* GetTransientStates() const { return transientState.channels != nullptr ? transientState.channels[0] : nullptr; }
    // Hamming exponent of the windows in place (0 before the first SetHopSizes).
    int GetWindowPower() const { return windowPower; }
    float GetCurrentFactor() const { return currentFactor; }
    // Whether the next synthesis passes the analysis spectrum through: at a
    // factor of exactly 1, not in every-bin mode, and only while the
    // synthesis phases are in step with the analysis phases (from the first
    // frame on, and again once every region has been reset after a
    // stretch); switching earlier would overlap frames of unrelated phases
    // and cancel the sound for a frame.
    bool IsPassThrough() const { return currentFactor == 1.0f && ! everyBinPeak && inStep; }
    // Steady-state overlap-add gains (F values; only the first S are applied).
    const float* GetOverlapAddGains() const { return olaGain.channels != nullptr ? olaGain.channels[0] : nullptr; }

    // gain[i] for i < L: for i <= L/2 the inverse of the steady-state sum of
    // the window products wa x ws that overlap output position i at hop h;
    // above L/2 the share p/s of the newest frame's product in that sum, or 1
    // where the sum vanishes. Sums too small to invert give the gain of the
    // smallest invertible sum instead of an infinity.
    static void ComputeOverlapAddNorm (float* gain, const float* wa, const float* ws, int L, int h);

    // sums[i] for i < L: the window products wa x ws of the frames laid
    // before the newest at hop h that overlap accumulator position i.
    static void PastOverlapSums (float* sums, const float* wa, const float* ws, int L, int h);

private:

    // The hop change of SetHopSizes with the window shape given (Hamming to
    // the power); analysisTrim: a shortened analysis hop, which leaves
    // shapeFactor as it was.
    void ApplyHops (int analysisHop, int synthesisHop, float factor, int power, bool analysisTrim);

    // Rows of magnitude history: the current frame and the two before it,
    // the furthest back the flux comparison looks.
    static constexpr int kHistoryRows = 3;

    void ShiftInput (float** in, int c);
    void TransformFrame (int c);
    void ComputeMagnitudePhase (int c);
    int FindPeaks();
    void ComputeRegionFlux();
    void PropagatePhases (int c);
    void SynthesizeFrame (int c, float** out);
    float* HistoryRow (int back) const;

    CTBuffer<float> inFrame; // C x F: the last F input samples
    CTBuffer<float> spectrum; // C x N+1: packed spectrum / N
    CTBuffer<float> outAcc; // C x F: overlap-add accumulator
    // Only channel 0 keeps magnitudes and phases: the other channels follow
    // channel 0's rotations and restore DC and Nyquist from their spectrum.
    CTBuffer<float> anaPhase; // 1 x K+1
    CTBuffer<float> synPhase; // 1 x K+1
    CTBuffer<float> magnitude; // 1 x K+1, DC and Nyquist halved
    CTBuffer<float> magHistory; // 3 x K+1: channel-0 magnitudes, ring
    CTBuffer<float> synSpectrum; // 1 x N
    CTBuffer<TrvTransientState_t> transientState; // 1 x K, at each peak's bin
    CTBuffer<float> refAnaPhase; // 1 x K+1: channel 0's analysis phases after its stage 3
    CTBuffer<float> refSynPhase; // 1 x K+1: channel 0's synthesis phases after its stage 3
    CTBuffer<float> phaseWork; // 1 x K+1: analysis phases of the channel analysed last
    CTBuffer<float> regionFlux; // 1 x K, per peak in list order
    CTBuffer<float> peakRotation; // 1 x K, per peak bin
    CTBuffer<float> peakCos; // 1 x K
    CTBuffer<float> peakSin; // 1 x K
    CTBuffer<float> phaseAdvance; // 1 x K
    CTBuffer<float> scratch; // 2 x N
    CTBuffer<float> expectedAdvance; // 1 x N
    CTBuffer<float> analysisWindow; // 1 x F
    CTBuffer<float> synthesisWindow; // 1 x F
    CTBuffer<float> olaGain; // 1 x F
    CTBuffer<float> olaWeight; // 2 x F: running sum of window products laid; this hop's gains
    CTBuffer<float> peakTrig; // 3 x K
    CTBuffer<float> cosTable; // 1 x F
    CTBuffer<float> peakNewPhase; // 1 x K
    CTBuffer<int> peaks; // 1 x K
    CTBuffer<int> owner; // 1 x K
    CTBuffer<int> peakWork; // 1 x K
    CScopedPtr<CFFT> fft;

    int frameSize = 0;
    int halfFrame = 0;
    int synthesisHop = 0;
    int analysisHop = 0;
    int channels = 0;
    int cutoffBin = 0;
    int fftSize = 0;
    int frameCount = 0;
    int peakCount = 0;
    int stage = 0;
    int lastStage = 0;
    float currentFactor = 0.0f;
    float targetFactor = 1.0f;
    // currentFactor and targetFactor as they run without an analysis trim,
    // which the window shape is chosen against. A shortened analysis hop
    // raises the factor for a while (1.3 to as much as 2.6), and the windows
    // of the next factors would follow it: kept squared into a large stretch
    // or not, from one change to the next, as the trim happened to run.
    // Frames on either side of a change in shape measure their phases
    // through different windows, and at a low tone that put the frame after
    // the change out of phase with the one before (dips of 5 dB at 60 Hz).
    float shapeFactor = 0.0f;
    float shapeTarget = 1.0f;
    int markerCountdown = 0;
    int markerOffset = 0;
    int historyHead = 0;
    // Synthesis hop by which the accumulators moved after the last frame.
    int lastShift = 0;
    // Accumulator positions still to be output before the gain table holds
    // again after a Reset or a hop change; until then the gains come from
    // the running sum of the window products laid (olaWeight).
    int weightCountdown = 0;
    // Hamming exponent the windows were last built with (0: not built).
    int windowPower = 0;
    bool everyBinPeak = false;
    // Every peak's synthesis phase equals its analysis phase (channel 0).
    bool inStep = true;
};

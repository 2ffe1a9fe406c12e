#pragma once

#include "CTBuffer.h"
#include "TrvError.h"
#include "TrvfMemory.h"
#include "pvoc/CFFT.h"
#include "pvoc/CScopedPtr.h"

#include <cstdint>
#include <vector>

// Phase vocoder with identity phase locking, transient handling and a running
// overlap-add normalisation.
//
// For every analysis hop of A input frames per channel it produces one
// synthesis hop of S output frames per channel, so the time scale changes by
// S/A with the pitch unchanged. Frames are F samples (a power of two, 512 to
// 32768); spectra are packed, scaled by 1/N after the forward transform so
// that forward and inverse together are unity.
//
// Channel 0 alone is analysed for peaks, phase advances and transients; every
// bin of every channel is rotated by the rotation of the channel-0 peak that
// owns it (the owning core sends a stereo pair as sum and difference). The
// work of one hop is cut into five sub-steps per channel (ProcessSubStep):
// 0 input and transform, 1 magnitude and phase, 2 peak picking (channel 0),
// 3 phase propagation, 4 synthesis and output. Running only stages 3 and 4
// re-synthesises the last analysed frame; a step ~c only shifts input into
// channel c's frame.
//
// Audio arguments are arrays of channel pointers: in gives A frames (read in
// stage 0 and by the input-only steps), in2 (the optional second input, or
// null) S frames read in stage 1 (in stage 3 by a repeated synthesis), out
// receives S frames in stage 4.
//
// Ownership: the owning core embeds the vocoder; it owns every buffer and its
// FFT object. One thread at a time. Init allocates (and throws std::bad_alloc
// when memory runs out); Reset, the setters and ProcessSubStep never allocate,
// lock or throw.
class CPhaseVocoderV3
{
public:
    enum TrvTransientState_t : int32_t
    {
        kTransientNone = 0,
        kTransientApproaching = 1,
        kTransientReset = 2,
        kTransientPassed = 3
    };

    // Sub-steps of one hop for one channel.
    static constexpr int kStageCount = 5;

    TRVF_DECLARE_HEAP_OPERATORS

    CPhaseVocoderV3();
    virtual ~CPhaseVocoderV3();

    CPhaseVocoderV3 (const CPhaseVocoderV3&) = delete;
    CPhaseVocoderV3& operator= (const CPhaseVocoderV3&) = delete;

    // Sizes everything for frames of frameSize (a power of two, 512 to 32768),
    // the given hops (1 .. frameSize/2) and channels (at least 1). Returns 0,
    // kInvalidArgumentError for sizes outside those ranges (nothing sized), or
    // kMemAllocError when the FFT object cannot be made. Row contents are left
    // undefined until Reset.
    [[nodiscard]] TrvError_t Init (int frameSize, int analysisHop, int synthesisHop, float factor, int channels);

    // Clears state and buffers; hops and the current factor become 0 and the
    // synthesis is a pass-through until SetHopSizes sets another factor.
    void Reset();

    // New hops, windows, taper and gains; returns the target factor. Hops
    // outside 1 .. frameSize/2 are ignored (nothing changes).
    float SetHopSizes (int frameSize, int analysisHop, int synthesisHop, float factor);
    // A new synthesis hop (1 .. frameSize/2) with the analysis hop, windows
    // and transient thresholds kept as the last SetHopSizes chose them: the
    // phases advance by synthesisHop / A from the next frame on. The hop
    // SetHopSizes gave restores that call's factor exactly. Ignored before
    // the first SetHopSizes.
    void SetSynthesisHopKeepingShape (int synthesisHop);

    // One sub-step (see the class comment); returns S. A step at or above
    // 5 x channels does nothing.
    int ProcessSubStep (float** in, float** in2, float** out, int step);

    // Every bin its own peak (the freeze synthesis); also ends a pass-through.
    void SetEveryBinPeak (bool on);
    void SetTaperFlag (bool on) { taperFlag = on; }
    bool GetTaperFlag() const { return taperFlag; }
    // Bins at and above it are not synthesised (limited to N/2).
    void SetCutoffBin (int bin);
    // Lowest bin that may be taken from the second input, from the next
    // frame that lays the band once no frame laid at the crossover in force
    // while the factors asked for it is within reach (HoldCrossover).
    void SetCrossoverBin (int bin);
    // Lets the second input replace bins above the crossover.
    void SetSecondInput (bool on) { secondInput = on; }
    // Two channels that carry 0.6 L + 0.4 R and 0.6 L - 0.4 R (the core's
    // coupling) rather than L and R: the band's weight is measured on what
    // they decode to. More than two channels always carry, each, the sum of
    // the channels from theirs on (the core's coupling for them), and the
    // weight is measured on what they decode to.
    void SetChannelsCoupled (bool on) { channelsCoupled = on; }
    void SetSyncMarker (int position, bool flag);
    // Off: the second band's frames are added at their tapers' own weight
    // wherever they meet frames that left the band to the vocoder (a
    // reference for tests). Takes effect from the next frame.
    void SetBandWeightingForTesting (bool on) { bandWeighting = on; }
    bool IsSyncMarkerReached() const { return markerCountdown <= markerOffset; }

    // Read-outs for the owning core and for tests.
    int GetSynthesisHop() const { return synthesisHop; }
    int GetAnalysisHop() const { return analysisHop; }
    int GetCutoffBin() const { return cutoffBin; }
    int GetPeakCount() const { return peakCount; }
    const int* GetPeaks() const { return peaks.channels != nullptr ? peaks.channels[0] : nullptr; }
    // Per bin below the cutoff the peak that owns it.
    const int* GetOwners() const { return owner.channels != nullptr ? owner.channels[0] : nullptr; }
    float GetCurrentFactor() const { return currentFactor; }
    bool IsPassThrough() const { return identity; }
    // The frame's transient state at each peak's bin (K entries), and the
    // masks that share the bins between the second input and the vocoder
    // (N entries, packed like the spectrum).
    const TrvTransientState_t* GetTransientStates() const { return transientState.channels != nullptr ? transientState.channels[0] : nullptr; }
    const float* GetSecondInputMask() const { return in2Mask.channels != nullptr ? in2Mask.channels[0] : nullptr; }
    const float* GetVocoderMask() const { return vocoderMask.channels != nullptr ? vocoderMask.channels[0] : nullptr; }

private:
    static constexpr int kHistoryRows = 32;
    // The second band where it meets the vocoder's (see ShareBand): the
    // most the two may sum to, and the vocoder's shares up to which the
    // second band is kept and from which it is left out.
    static constexpr float kBandPeak = 1.05f;
    static constexpr float kBandKeptBelow = 0.3f;
    static constexpr float kBandLeftAbove = 0.45f;
    // The blend of the second band's own weight back in (see BlendBandWeight):
    // the peak over the band's level it may reach, the tapers' mean square
    // under which it is not tried, the blends tried, the ramp at each end of
    // the hop (a fraction of it), the parts of the hop weighed, how long the
    // output's peak is held (frames) and the tapers' mean square under which
    // a hop counts as the vocoder's alone.
    static constexpr float kBlendPeak = 1.15f;
    static constexpr float kBlendTaperFloor = 0.04f;
    static constexpr int kBlendSteps = 8;
    static constexpr int kBlendRampFraction = 4;
    static constexpr int kBlendParts = 4;
    static constexpr int kHeldPeakFrames = 8;
    static constexpr float kBlendCleanFloor = 0.01f;
    // The most the band of frames that left it to the vocoder is lifted by
    // where frames that took it from the second input outweigh them.
    static constexpr float kLiftMost = 8.0f;
    // The share of the lift's margin over which it fades in and the share of
    // a frame over which it opens at the fastest (see ShareBand), and the
    // share of a hop over which a falling lift scale is reached (see
    // LiftVocoderBand).
    static constexpr float kLiftGateRamp = 0.2f;
    static constexpr int kLiftFadeFraction = 128;
    static constexpr int kLiftFallFraction = 8;
    // More than one channel: how far (a ratio) the blend may move a
    // channel's quarter power down or its peak up where the band hardly
    // reaches it.
    static constexpr float kPairTolerance = 0.999f;

    void ShiftInput (float** in, int c);
    void TransformFrame (int c);
    void ComputeMagnitudePhase (int c);
    void TransformSecondInput (float** in2, int c);
    void TakeSecondInputHop (float** in2, int c);
    int FindPeaks();
    void DetectTransients();
    void PropagatePhases (int c, bool withSecond);
    void SynthesizeFrame (int c, bool withSecond, float** out);
    // Channel 0, before and after the synthesis adds its window to the sum.
    void TrackBandFrames (bool laysBand, bool passThrough);
    void ShareBand (const float* gains, int S);
    // One channel, the hop's output and second band once both are whole.
    void BlendBandWeight (const float* acc, const float* acc2, int S);
    // Weighs channel c's second band for the hop (acc2, before it is added
    // to acc); with more than one channel each channel's hop is kept until
    // the last channel's is made, and the outputs before it take the blend
    // then.
    void WeighSecondBand (const float* acc, float* acc2, int S, int c, float** out);
    void BlendBandWeightPair (const float* acc1, const float* acc21, int S, float* out0);
    // The blend (0 to 1, 0 for none) chosen on channelCount output
    // channels (kChannels where it is not 0): fixed and band are each
    // channel's hop without the second band and the second band alone
    // (left as the share's output and the full blend's rise).
    template <int kChannels>
    float PickChannelBlend (float* const* fixed, float* const* band, int channelCount, int S);
    // Raises the weight by the blend and adds the rise to the outputs
    // already made, each with its own second band.
    void ApplyBlend (float best, int S, float* const* outs, const float* const* bands, int count);
    // The blend's rise and fall over the hop (see BuildBlendRamp).
    void BuildBlendRamp (int S);
    // out holds channels 0 to c - 1.
    static bool HasOutputsBefore (float* const* out, int c);
    // The two channels' hop as each output channel (L, R) will hear it.
    void DecodePair (const float* y0, const float* y1, float* left, float* right, int S) const;
    // More channels: the hop of each (y, running sums) as its output
    // channel will hear it (x, which may be y).
    void DecodeSums (const float* const* y, float* const* x, int S) const;
    // Notes the crossover of a band frame (channel 0, before its masks);
    // true while the second band is to be weighed.
    bool NoteBandCrossover();
    // Lays channel c's band of this synthesis (its spectrum Y, before the
    // inverse transform) in its own overlap-add row.
    void TakeVocoderBand (CtrvfFFT_If& transform, const float* Y, int c);
    // Adds the lift of the band laid by TakeVocoderBand to channel c's hop
    // (taken at the overlap-add's gains).
    void LiftVocoderBand (float* acc, const float* gains, int c, int S);
    // Raises channel c's second-band peak to the peak of the given S
    // samples of its second band.
    void NoteBandPeak (const float* acc2, int S, int c);
    void HoldCrossover();
    float BandEnergy (int fromBin) const;
    void BuildTaper (int len, bool mirror);
    void SetStates (TrvTransientState_t from, TrvTransientState_t to);
    // The synthesis hop with what follows it: the overlap-add gains' restart,
    // the taper and the gain of a phase-reset region.
    void ApplySynthesisHop (int synthesisHop);
    // The synthesis hop differs from the one the last SetHopSizes gave.
    bool IsHopTrimmed() const { return synthesisHop != shapeSynthesisHop; }
    float* HistoryRow (int back) const;

    // Per channel (C rows) unless noted. Only channel 0 keeps phases: the
    // other channels follow channel 0's rotations and never need their own.
    CTBuffer<float> inFrame; // F: the last F input samples
    CTBuffer<float> spectrum; // N+1: packed spectrum / N
    CTBuffer<float> in2Frame; // F: frame of the second input
    CTBuffer<float> outAcc; // 3F: overlap-add accumulator, F of it from accStart on
    CTBuffer<float> anaPhase; // 1 x K+1: analysis phases of channel 0
    CTBuffer<float> synPhase; // 1 x K+1: synthesis phases of channel 0
    CTBuffer<float> heldMag; // K+1: magnitude held while a region waits for its onset
    CTBuffer<float> in2Acc; // F: overlap-add accumulator of the second input
    CTBuffer<float> magnitude; // K+1: DC and Nyquist halved
    CTBuffer<float> magHistory; // 32 x K+1: channel-0 magnitudes, ring
    CTBuffer<float> synSpectrum; // 1 x N
    CTBuffer<TrvTransientState_t> transientState; // 1 x K, at each peak's bin
    CTBuffer<TrvTransientState_t> prevTransientState; // 1 x K, per bin
    CTBuffer<float> phaseWork; // 1 x K+1
    CTBuffer<float> regionFlux; // 1 x K, per peak in list order
    CTBuffer<float> regionCentroid; // 1 x K, per peak bin
    CTBuffer<float> peakRotation; // 1 x K, per peak bin
    CTBuffer<float> peakCos; // 1 x K
    CTBuffer<float> peakSin; // 1 x K
    CTBuffer<float> phaseAdvance; // 1 x K
    CTBuffer<float> timeWeighted; // 1 x N
    CTBuffer<float> regionEnergy; // 1 x K, per peak in list order
    CTBuffer<float> scratch; // 2 x N
    CTBuffer<float> expectedAdvance; // 1 x N
    CTBuffer<float> analysisWindow; // 1 x F
    CTBuffer<float> synthesisWindow; // 1 x F
    CTBuffer<float> windowProduct; // 1 x F
    CTBuffer<float> olaNorm; // 2 x F: gains of the next hop; running window sum
    // The second band's weights for the next hop (1 x H); the running
    // window sum of the syntheses that left the band to the vocoder and the
    // running sum of the second band's squared tapers, and the running window
    // sum of the syntheses whose band vocoderBand holds (3 x 3F, F values
    // each from bandSumStart on).
    CTBuffer<float> bandWeight;
    // More than one channel, for the blend: two channels, channel 0's hop
    // output before the second band and its second band until channel 1's
    // hop is made, then the output channels without the second band and the
    // second band alone (6 x H); more, each channel's hop output before the
    // second band, its second band and the second band as heard (3C x H).
    CTBuffer<float> blendRows;
    // The blend's measures per output channel ((6 + kBlendParts) x C).
    CTBuffer<float> blendStats;
    // The share of the blend each sample of the hop takes (1 x H).
    CTBuffer<float> blendRamp;
    // The held peak of each output channel (1 x C).
    CTBuffer<float> heldPeaks;
    CTBuffer<float> bandSums;
    int bandSumStart = 0;
    // While the band is shared, the band that syntheses leaving it to the
    // vocoder laid (C x F, overlap-added, without the window sum's gains),
    // the spectrum taken for it (1 x N), and the gain it is lifted by in the
    // next hop on top of the window sum's (1 x H).
    CTBuffer<float> vocoderBand;
    CTBuffer<float> vocoderBandSpectrum;
    CTBuffer<float> liftGain;
    // This hop's synthesis lays its band in vocoderBand; that row holds
    // syntheses laid since the band came to be shared.
    bool liftFrame = false;
    bool liftActive = false;
    // While the band is shared, each channel's recent second-band peak
    // (1 x C, held as heldPeaks are), and the share of their lift the last
    // hop reached.
    CTBuffer<float> secondBandPeaks;
    float liftScale = 1.0f;
    // How far the lift's gate is open (0 to 1).
    float liftGate = 0.0f;
    CTBuffer<float> peakTrig; // 3 x K
    CTBuffer<float> cosTable; // 1 x F
    CTBuffer<float> peakNewPhase; // 1 x K
    CTBuffer<float> taper; // 1 x N
    CTBuffer<float> in2Mask; // 1 x N
    CTBuffer<float> vocoderMask; // 1 x N
    CTBuffer<float> timeRamp; // 1 x N
    CTBuffer<int> peaks; // 1 x K
    CTBuffer<int> owner; // 1 x K
    CTBuffer<int> peakWork; // 1 x K
    CScopedPtr<CFFT> fft;
    // Per channel, where the overlap-add accumulator starts in its row.
    std::vector<int> accStart;

    // Factors that change every block switch between two sets of hops, and
    // each switch used to rebuild the same tables afresh. What a switch
    // needs is kept instead, built by the same operations, so it holds the
    // same values:
    // - the Hamming window to the powers 1, 3 and 4 (rows 0 to 2), and per
    //   row the running double sums of its second half (H + 1 values, from
    //   0), which give the reset gain for any synthesis hop;
    CTBuffer<float> windowPowers; // 3 x F
    std::vector<double> windowHalfSums; // 3 x (H + 1)
    int windowPowerRow = -1; // the row the analysis window holds, -1 none
    // - the expected phase advance of the analysis hop before the current
    //   one (the current row holds that of expectedHop, 0 for none yet);
    CTBuffer<float> spareExpected; // 1 x N
    int expectedHop = 0;
    int spareExpectedHop = 0;
    // - the upper half of the taper for the two hop lengths built last.
    CTBuffer<float> taperHalves; // 2 x N/2
    int taperHalfLength[2] = { -1, -1 };
    int taperHalfNext = 0;

    int frameSize = 0;
    int halfFrame = 0;
    int synthesisHop = 0;
    int analysisHop = 0;
    int channels = 0;
    int cutoffBin = 0;
    int crossoverBin = 0;
    int fftSize = 0;
    int frameCount = 0;
    int peakCount = 0;
    int stage = 0;
    int lastStage = 0;
    int normCountdown = 0;
    float currentFactor = 0.0f;
    float targetFactor = 1.0f;
    float resetGain = 1.0f;
    // The factor of the last SetHopSizes, its synthesis hop, and the factor
    // whose windows are in place: the windows and thresholds follow these,
    // so that a synthesis hop set on its own changes only the phase advance.
    float shapeFactor = 1.0f;
    int shapeSynthesisHop = 0;
    float shapeCurrent = 0.0f;
    int markerCountdown = 0;
    int markerOffset = 0;
    int transientOffset = 0;
    int historyHead = 0;
    int lastShift = 0; // synthesis hop the accumulators moved by after the last frame
    float firstFrameFactor = 0.0f; // factor of the first frame after a hop change, 0 when none
    bool everyBinPeak = false;
    bool taperFlag = false;
    bool secondInput = false;
    // Frames still owed by the second band's accumulator after it was switched off.
    int secondTail = 0;
    // Output frames since the last synthesis that laid a second-band frame,
    // and since the last that left the band to the vocoder (both capped at
    // F); while both are within reach the second band is weighted by
    // bandWeight (see TrackBandFrames).
    int sinceBandFrame = 0;
    int sinceFreeFrame = 0;
    // Output frames since the last synthesis that left the band to the
    // vocoder and was not a pass-through (capped at F).
    int sinceSynthesisedFree = 0;
    // The crossover of the last band frame, the lowest of those within
    // reach, and the output frames since the crossover last moved between
    // band frames (capped at F); the share of the band the frames before a
    // move took.
    int bandCrossoverBin = -1;
    int lowBandBin = 0;
    int sinceCrossoverMove = 0;
    float priorFraction = 1.0f;
    // The crossover the factors ask for (crossoverBin is the one in force),
    // and the output frames since a band frame was laid at the one in force
    // while they asked for it (capped at F).
    int wantedCrossoverBin = 0;
    int sinceWantedCrossover = 0;
    bool sharingBand = false;
    float bandTaperPower = 0.0f;
    bool channelsCoupled = true;
    bool bandWeighting = true;
    // The taper's rising and falling lengths as last built, and the falling
    // length of the last second-band frame laid.
    int taperRise = 0;
    int taperFall = 0;
    int lastBandFall = 0;
    // The share of this frame's second-band energy the masks take from the
    // second input (1 unless a frame that left the band is within reach).
    float bandFraction = 1.0f;
    // The second band's input frame took new samples in this hop.
    bool secondFed = false;
    bool identity = true;
    bool markerFlag = true;
};

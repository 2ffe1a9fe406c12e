#pragma once

#include "core/CMorvatineCoreBase.h"
#include "resample/CFastResample.h"

// What the two phase-vocoder cores (the efficient and the mobile one) share:
// one embedded vocoder of type Vocoder that time-stretches by the combined
// factor stretch x pitch, and a cubic resampler that resamples each
// synthesised hop by the pitch at a rate corrected for drift, so the net
// duration changes by the stretch and the frequencies by the pitch.
//
// A combined factor above 6 per hop is split into subdivisions: one analysis
// frame synthesised several times. One hop runs as 5 x channels sub-steps
// (ProcessStep; step k runs vocoder stage k mod 5 of channel k / 5); a partial
// hop (a repeated synthesis) runs only stages 3 and 4 of each channel and
// takes no input. The freeze (vocoder flag 1) re-synthesises the last frame
// with every bin its own peak; with flag 2 as well the input runs on.
//
// The cores derived from it choose the hop grid (ChooseHops), push the hops
// into their vocoder after a Reset (UpdateVocoderParameters), run one vocoder
// sub-step (RunVocoderStep) and keep their own position bookkeeping
// (UpdatePositions).
//
// Units and layout as CMorvatineCoreBase. Init allocates (vocoder buffers,
// FFT, resampler history; std::bad_alloc passes through) and returns 0 or 1;
// after it nothing allocates, locks or throws. SetStretchPitch returns 0, or 2
// for factors that are not positive finite numbers or whose product is below
// the minimum combined factor (nothing changes). SetVocoderFlags returns 0 or
// 5000003. One thread at a time.
template <typename Vocoder>
class CPhaseVocoderCore : public CMorvatineCoreBase
{
public:
    CPhaseVocoderCore (int channels, float sampleRate, float minCombinedFactor);
    ~CPhaseVocoderCore() override;

    [[nodiscard]] int Init() override;
    [[nodiscard]] int InitVocoder() override;
    int ProcessStep (float** in, float** in2, float** out, int step) override;
    int ProcessStepSingle (float** in, float** out, int step) override;
    int ResampleOutput (float** in, int frames, float** out, float rate) override;
    void AnalyseInput (float** in) override;
    int GetStepsForOutput (int frames) override;
    int GetStepIndex() override { return stepIndex; }
    [[nodiscard]] int SetStretchPitch (float* stretch, float* pitch, bool adjustPitch, bool syncPosition) override;
    void SetCutoffFrequency (float hz, bool keepStored) override;
    [[nodiscard]] int SetVocoderFlags (bool first, bool second) override;
    void Reset() override;
    [[nodiscard]] int SetEnvelopeFactor (float) override { return 0; }
    float GetEnvelopeFactor() override { return 0.0f; }
    [[nodiscard]] int SetEnvelopeOrder (int) override { return 0; }
    int GetEnvelopeOrder() override { return 0; }
    void RescaleHops (float factor) override;
    bool SetSynthesisTrim (float trim) override;
    bool SetAnalysisTrim (float trim) override;
    bool TakesAnalysisTrim() override;
    int GetChosenAnalysisHop() override;
    int GetLatency() override { return fftSize / 2; }
    int GetOutputFramesPerHop() override;
    int GetOutputLatency() override;
    int GetMaxInputFramesNeeded() override;
    int GetStepsPerPartialHop() override;
    int GetStepsPerFullHop() override;
    bool IsFullHop (int offset) override;

    // Read-outs for tests.
    const Vocoder& GetVocoder() const { return vocoder; }

    // The next SetStretchPitch writes back a product (stretch x pitch) of at
    // least this, on top of its own floors: an owner that rescales the
    // written-back product (the pro core, which runs this core at pitch 1)
    // passes the floor of its own written-back factor. Used by that call only.
    void SetLowestProductForNextSet (float lowest) { lowestProductForNextSet = lowest; }

protected:
    // One vocoder sub-step; the second input, if any, is the vocoder's to use.
    virtual void RunVocoderStep (float** in, float** in2, float** out, int step) = 0;
    // Position and output bookkeeping at the end of SetStretchPitch, once the
    // new hops and factors are in place (firstHop still tells whether no hop
    // has run since the last Reset).
    virtual void UpdatePositions (bool syncPosition) = 0;

    // The bin of a frequency: clamp(hz / sample rate, 0, 1) x FFT size.
    int BinOf (float hz) const;

    Vocoder vocoder;
    CFastResample resampler;
    // Sub-steps per channel that a partial hop leaves out (stages 0 to 2).
    int skipCount = 3;

private:
    // Takes one analysis hop into the vocoder's frames without analysing it.
    void AnalyseHopOnly (float** in);
    void RestartSubdivision();
    // Puts the synthesis hop back to the one the factors chose.
    void EndSynthesisTrim();
    // Puts the analysis hop back to the one the factors chose.
    void EndAnalysisTrim();

    float lowestProductForNextSet = 0.0f;
    // The synthesis hop the factors chose while a trim runs, else 0.
    int untrimmedSynthesisHop = 0;
    // The analysis hop the factors chose while an analysis trim runs, else 0.
    int untrimmedAnalysisHop = 0;
    // Frames analysed since the last Reset, counted up to kFramesBeforeFreeze.
    int framesAnalysed = 0;
    // A frame's phase advances are measured against the frame before it; the
    // first frame after a Reset has none (the phases it is measured against
    // were never analysed), and frozen it would sound every bin at a
    // frequency of chance within the bin. A freeze therefore holds the
    // second frame at the earliest.
    static constexpr int kFramesBeforeFreeze = 2;
    // From this many hops a frame is subdivided into, every bin is
    // synthesised as its own peak (set with the factors, and again when a
    // freeze ends on factors set during it).
    static constexpr int kEveryBinPeakFromSubdivisions = 7;
    // While frozen with the input running on, a re-synthesised hop takes an
    // analysis hop of input only once every this many hops: the count of
    // hops the factors would subdivide a frame into, so that the position
    // runs on at the stretch (every hop taking one would run it on this many
    // times faster, and ask that much more input than a block can need).
    int runOnEvery = 1;
    // Re-synthesised hops since the last one that took input, modulo
    // runOnEvery.
    int runOnPhase = 0;
};

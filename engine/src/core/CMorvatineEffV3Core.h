#pragma once

#include "core/CMorvatineCoreBase.h"
#include "pvoc/CPhaseVocoderV3.h"
#include "resample/CFastResample.h"

// The core of the efficient mode (and the inner core of the pro mode).
//
// Time-stretches with one phase vocoder by the combined factor stretch x
// pitch and resamples each synthesised hop by the pitch with a cubic
// resampler whose rate is corrected for drift, so the net duration changes by
// the stretch and the frequencies by the pitch. A combined factor above 6 per
// hop is split into subdivisions: one analysis frame synthesised several
// times. One hop runs as 5 x channels sub-steps (ProcessStep); a partial hop
// (a repeated synthesis) runs only stages 3 and 4 of each channel and takes
// no input.
//
// Units and layout as CMorvatineCoreBase. Init allocates (vocoder buffers,
// FFT, resampler history; std::bad_alloc passes through) and returns 0 or 1;
// after it nothing allocates, locks or throws. SetStretchPitch returns 0, or 2
// for factors that are not positive finite numbers or whose product is below
// the minimum combined factor (nothing changes). SetVocoderFlags returns 0 or
// 5000003. One thread at a time.
class CMorvatineEffV3Core : public CMorvatineCoreBase
{
public:
    CMorvatineEffV3Core (int channels, float sampleRate, float minCombinedFactor);
    ~CMorvatineEffV3Core() override;

    [[nodiscard]] int Init() override;
    [[nodiscard]] int InitVocoder() override;
    void UpdateVocoderParameters() override;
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
    int GetLatency() override { return fftSize / 2; }
    int GetOutputFramesPerHop() override;
    int GetOutputLatency() override;
    int GetMaxInputFramesNeeded() override;
    void ChooseHops (float* factor) override;
    int GetStepsPerPartialHop() override { return (CPhaseVocoderV3::kStageCount - skipCount) * channels; }
    int GetStepsPerFullHop() override { return CPhaseVocoderV3::kStageCount * channels; }
    bool IsFullHop (int offset) override;
    void SetSyncMarker (int position, bool flag) override { vocoder.SetSyncMarker (position, flag); }
    bool IsSyncMarkerReached() override { return vocoder.IsSyncMarkerReached(); }

    // Used by the pro core on its inner efficient core.
    void SetTaperFlag (bool on) { vocoder.SetTaperFlag (on); }
    bool GetTaperFlag() const { return vocoder.GetTaperFlag(); }
    void SetCrossoverFrequency (float hz);
    void EnableSecondInput (bool on) { vocoder.SetSecondInput (on); }

    // Read-outs for tests.
    const CPhaseVocoderV3& GetVocoder() const { return vocoder; }

private:
    // Takes one analysis hop into the vocoder's frames without analysing it.
    void AnalyseHopOnly (float** in);
    void RestartSubdivision();
    int BinOf (float hz) const;

    CPhaseVocoderV3 vocoder;
    CFastResample resampler;
    int skipCount = 3;
};

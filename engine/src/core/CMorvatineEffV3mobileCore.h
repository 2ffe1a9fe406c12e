#pragma once

#include "core/CMorvatineCoreBase.h"
#include "pvoc/CPhaseVocoderV3mobile.h"
#include "resample/CFastResample.h"

// The core of the mobile mode (and of every mode value the engine does not
// know).
//
// The design of the efficient core with the lighter vocoder
// CPhaseVocoderV3mobile: it time-stretches by the combined factor stretch x
// pitch and resamples each synthesised hop by the pitch with a cubic
// resampler whose rate is corrected for drift. The hop grid is coarser
// (analysis hops of FFT size / 4 for combined factors up to 1.5, so half the
// hops of the efficient core in normal use), there is no second input and
// the position bookkeeping keeps no latency offset. A combined factor above
// 6 per hop is split into subdivisions; one hop runs as 5 x channels
// sub-steps (ProcessStep), a partial hop (a repeated synthesis) only stages 3
// and 4 of each channel.
//
// Units and layout as CMorvatineCoreBase. Init allocates (vocoder buffers,
// FFT, resampler history; std::bad_alloc passes through) and returns 0 or 1;
// after it nothing allocates, locks or throws. SetStretchPitch returns 0, or
// 2 for factors that are not positive finite numbers or whose product is
// below the minimum combined factor (nothing changes). SetVocoderFlags
// returns 0 or 5000003. One thread at a time.
class CMorvatineEffV3mobileCore : public CMorvatineCoreBase
{
public:
    CMorvatineEffV3mobileCore (int channels, float sampleRate, float minCombinedFactor);
    ~CMorvatineEffV3mobileCore() override;

    // The base ladder's FFT size with every hop a quarter of it.
    void InitFrameSizes() override;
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
    // Also makes the chosen hops the current ones.
    void ChooseHops (float* factor) override;
    int GetStepsPerPartialHop() override { return (CPhaseVocoderV3mobile::kStageCount - skipCount) * channels; }
    int GetStepsPerFullHop() override { return CPhaseVocoderV3mobile::kStageCount * channels; }
    bool IsFullHop (int offset) override;
    void SetSyncMarker (int position, bool) override { vocoder.SetSyncMarker (position); }
    bool IsSyncMarkerReached() override { return vocoder.IsSyncMarkerReached(); }

    // Read-outs for tests.
    const CPhaseVocoderV3mobile& GetVocoder() const { return vocoder; }

private:
    // Takes one analysis hop into the vocoder's frames without analysing it.
    void AnalyseHopOnly (float** in);
    void RestartSubdivision();
    int BinOf (float hz) const;

    CPhaseVocoderV3mobile vocoder;
    CFastResample resampler;
    int skipCount = 3;
};

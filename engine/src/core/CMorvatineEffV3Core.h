#pragma once

#include "core/CPhaseVocoderCore.h"
#include "pvoc/CPhaseVocoderV3.h"

// The core of the efficient mode (and the inner core of the pro mode).
//
// The shared phase-vocoder core design (CPhaseVocoderCore) over
// CPhaseVocoderV3: analysis hops of FFT size / 8 for combined factors up to
// 2.2, finer above; the vocoder's second input and taper for the pro core;
// position bookkeeping with a latency offset against the reference hop of
// the first hop after a Reset.
//
// Units, layout, allocation and statuses as CPhaseVocoderCore. One thread at
// a time.
class CMorvatineEffV3Core : public CPhaseVocoderCore<CPhaseVocoderV3>
{
public:
    CMorvatineEffV3Core (int channels, float sampleRate, float minCombinedFactor);
    ~CMorvatineEffV3Core() override;

    void UpdateVocoderParameters() override;
    void ChooseHops (float* factor) override;
    void SetSyncMarker (int position, bool flag) override { vocoder.SetSyncMarker (position, flag); }
    bool IsSyncMarkerReached() override { return vocoder.IsSyncMarkerReached(); }

    // Used by the pro core on its inner efficient core.
    void SetTaperFlag (bool on) { vocoder.SetTaperFlag (on); }
    bool GetTaperFlag() const { return vocoder.GetTaperFlag(); }
    void SetCrossoverFrequency (float hz);
    void EnableSecondInput (bool on) { vocoder.SetSecondInput (on); }
    void SetBandWeightingForTesting (bool on) { vocoder.SetBandWeightingForTesting (on); }

protected:
    void RunVocoderStep (float** in, float** in2, float** out, int step) override;
    void UpdatePositions (bool syncPosition) override;
};

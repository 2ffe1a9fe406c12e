#pragma once

#include "core/CPhaseVocoderCore.h"
#include "pvoc/CPhaseVocoderV3mobile.h"

// The core of the mobile mode (and of every mode value the engine does not
// know).
//
// The shared phase-vocoder core design (CPhaseVocoderCore) over the lighter
// vocoder CPhaseVocoderV3mobile. The hop grid is coarser (analysis hops of
// FFT size / 4 for combined factors up to 1.5, so half the hops of the
// efficient core in normal use), there is no second input (a given one is
// coupled like the main input and then left alone) and the position
// bookkeeping keeps no latency offset.
//
// Units, layout, allocation and statuses as CPhaseVocoderCore. One thread at
// a time.
class CMorvatineEffV3mobileCore : public CPhaseVocoderCore<CPhaseVocoderV3mobile>
{
public:
    CMorvatineEffV3mobileCore (int channels, float sampleRate, float minCombinedFactor);
    ~CMorvatineEffV3mobileCore() override;

    // The base ladder's FFT size with every hop a quarter of it.
    void InitFrameSizes() override;
    void UpdateVocoderParameters() override;
    // Also makes the chosen hops the current ones.
    void ChooseHops (float* factor) override;
    void SetSyncMarker (int position, bool) override { vocoder.SetSyncMarker (position); }
    bool IsSyncMarkerReached() override { return vocoder.IsSyncMarkerReached(); }

protected:
    void RunVocoderStep (float** in, float** in2, float** out, int step) override;
    void UpdatePositions (bool syncPosition) override;
};

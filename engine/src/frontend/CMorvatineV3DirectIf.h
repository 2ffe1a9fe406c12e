#pragma once

#include <cstdint>

// Operations of the variable-hop layer as its owners (the fixed-block front
// end and the pro core) drive it. Audio arguments are float** with one
// pointer per channel; frame counts are int.
class CMorvatineV3DirectIf
{
public:
    virtual ~CMorvatineV3DirectIf() = default;
    virtual int PrimeFirstHop (float** in, int frames, float** out) = 0;
    virtual int GetOutputLatency() = 0;
    virtual int ProcessStep() = 0;
    virtual int PushInput (float** in, int frames) = 0;
    virtual int FetchOutput (float** out) = 0;
    virtual int GetStepsForHop() = 0;
    virtual int GetHopOutputFrames() = 0;
    virtual int GetPendingInputLatency() = 0;
    virtual int GetInputFramesForNextHop() = 0;
    virtual int GetMaxInputFramesNeeded() = 0;
    [[nodiscard]] virtual int SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition) = 0;
    [[nodiscard]] virtual int SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition) = 0;
    virtual void Reset() = 0;
    virtual int64_t GetPositionWithLatency() = 0;
    virtual int FlushHop (float** out) = 0;
    virtual int SetIndependentChannels (bool on) = 0;
    virtual int SetCutoffFrequency (float hz) = 0;
    [[nodiscard]] virtual int SetVocoderFlags (bool first, bool second) = 0;
    virtual void GetPositions (int64_t* inputPosition, int64_t* outputPosition) = 0;
    virtual bool IsSyncMarkerReached() = 0;
};

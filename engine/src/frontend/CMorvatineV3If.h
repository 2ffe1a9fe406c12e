#pragma once

#include <cstdint>

// Operations of the fixed-block front end, in the order the engine interface
// forwards to them (plus the cutoff, which only internal callers reach).
class CMorvatineV3If
{
public:
    virtual ~CMorvatineV3If() = default;
    [[nodiscard]] virtual int ProcessBlock (float** in, int inFrames, float** out) = 0;
    virtual int GetInputFramesNeeded() = 0;
    [[nodiscard]] virtual int SetOutputBlockSize (int outFrames) = 0;
    virtual int GetMaxInputFramesNeeded() = 0;
    [[nodiscard]] virtual int SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition) = 0;
    [[nodiscard]] virtual int SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition) = 0;
    virtual void Reset() = 0;
    [[nodiscard]] virtual int FlushOutput (float** out) = 0;
    virtual int GetBufferedOutputFrames() = 0;
    [[nodiscard]] virtual int SetIndependentChannels (bool on) = 0;
    [[nodiscard]] virtual int SetCutoffFrequency (float hz) = 0;
    virtual int64_t GetInputPosition() = 0;
    [[nodiscard]] virtual int SetVocoderFlags (bool first, bool second) = 0;
};

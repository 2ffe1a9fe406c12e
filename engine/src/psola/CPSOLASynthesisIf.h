/*
 * Abstract interface that lets an owner feed input blocks to the synthesis, steer pitch, stretch
 * and transient handling between blocks, and query the mark it stands on, without depending on the
 * implementing class. It holds no state of its own.
 */
#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

namespace PSOLASynthForMorvatineProV3
{
// The PSOLA synthesis as its owners drive it; see CPSOLASynthesis.
class CPSOLASynthesisIf
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    virtual ~CPSOLASynthesisIf() = default;

    virtual int RestartAt (int position) = 0;
    virtual void Reset() = 0;
    virtual int ShiftMarkIndices (int delta) = 0;
    virtual int Synthesize (float** in, int frames, float** out) = 0;
    virtual int SetBlockSize (int frames) = 0;
    virtual int GetInputFramesNeeded() = 0;
    virtual int SetPitch (float pitch) = 0;
    virtual bool SetPreserveFormants (bool on) = 0;
    virtual float SetStretch (float stretch) = 0;
    virtual void SetTransientHandling (bool on) = 0;
    virtual void SetTransientSearchLength (int frames) = 0;
    // CPSOLASynthesis stores this value unchecked, as it does the search length and the on/off
    // switch.
    virtual void SetTransientThreshold (float threshold) = 0;
    virtual int GetBufferedOutputFrames() const = 0;
    virtual float GetCurrentMarkOffset() = 0;
    virtual float GetCurrentMarkEnergy() = 0;
    virtual float GetCurrentPitchSpread() = 0;
    virtual void SetFreeze (bool on) = 0;
    virtual double GetPosition() const = 0;
    virtual void SetPosition (double position) = 0;
    // CPSOLASynthesis only assigns the number, so the caller must keep it within half the output
    // capacity, the limit Synthesize accepts.
    virtual void StoreBlockSize (int frames) = 0;
    virtual int GetLastMarkIndex() const = 0;
};
} // namespace PSOLASynthForMorvatineProV3

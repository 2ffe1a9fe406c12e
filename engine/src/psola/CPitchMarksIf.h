#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

#include <cstdint>

// One analysis instant shared by the PSOLA stages.
struct PitchMark
{
    // Input frame of the mark, counted from the start of the analysis input,
    // or from the origin its owner moved it to on a long stream
    // (RebasePSOLAStream).
    int32_t position;
    // Mean square of the mono input over the period that ends at the mark.
    float energy;
    // 0 .. 1; above the synthesis' transient threshold the mark is a transient.
    float transientStrength;
    // Harmonicity in dB (0 unvoiced); 12 when no tracker ran.
    float voicing;
    float pitchSpread;
    // The period the cross-correlation found, before any refinement.
    float frameOffset;
};

// The ordered mark list that a PSOLA analysis appends to and a PSOLA synthesis
// reads; see CPitchMarks.
class CPitchMarksIf
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    virtual ~CPitchMarksIf() = default;

    virtual void Clear() = 0;
    virtual void KeepNewest (int n) = 0;
    [[nodiscard]] virtual TrvError_t Reserve (int capacity) = 0;
    virtual int GetArray (PitchMark** out) = 0;
    virtual int GetCount() const = 0;
    [[nodiscard]] virtual TrvError_t Assign (const PitchMark* marks, int n) = 0;
    virtual int AppendMarkWithOffset (int position, float voicing, float energy, float transientStrength, float pitchSpread, float frameOffset) = 0;
    virtual int AppendMark (int position, float voicing, float energy, float transientStrength, float pitchSpread) = 0;
    virtual int RemoveLast() = 0;
    virtual int GetLastPosition() const = 0;
    virtual int GetPosition (int i) const = 0;
    virtual int GetPeriod (int i) const = 0;
    virtual int GetFrameOffset (int i) const = 0;
    virtual float GetTransientStrength (int i) const = 0;
    virtual float GetEnergy (int i) const = 0;
    virtual float GetVoicing (int i) const = 0;
    virtual float GetPitchSpread (int i) const = 0;
    virtual int FindNearest (int start, int position) const = 0;
    virtual int FindNextBeyond (int* index, int distance) const = 0;
};

#pragma once

#include "psola/CPitchMarksIf.h"

// The pitch-mark list: marks in increasing position, appended by the PSOLA
// analysis, read by the PSOLA synthesis, and trimmed by the owner once the
// synthesis has passed them (KeepNewest). The period of mark i is the
// position of mark i + 1 minus that of mark i.
//
// Storage comes from the engine allocator. Owners Reserve 2048 marks once;
// an append into a full array grows it by one mark, so appends may throw
// std::bad_alloc while audio is processed (nothing here catches it). Index
// getters never fail: they answer -1 (or -1.0) outside 0 .. count - 1.
// Statuses: kCallOrderError for a second Reserve, kInvalidArgumentError for a
// bad capacity or a mismatching Assign. One thread at a time.
class CPitchMarks : public CPitchMarksIf
{
public:
    CPitchMarks() = default;
    ~CPitchMarks() override;

    CPitchMarks (const CPitchMarks&) = delete;
    CPitchMarks& operator= (const CPitchMarks&) = delete;

    // Zeroes every slot of the array (not only those in use); count 0.
    void Clear() override;
    // Keeps the newest n marks, moved to the front; n is clamped to 0 .. count.
    void KeepNewest (int n) override;
    [[nodiscard]] TrvError_t Reserve (int capacity) override;
    int GetArray (PitchMark** out) override;
    int GetCount() const override { return count; }
    [[nodiscard]] TrvError_t Assign (const PitchMark* marks, int n) override;
    int AppendMarkWithOffset (int position, float voicing, float energy, float transientStrength, float pitchSpread, float frameOffset) override;
    int AppendMark (int position, float voicing, float energy, float transientStrength, float pitchSpread) override;
    int RemoveLast() override;
    int GetLastPosition() const override;
    int GetPosition (int i) const override;
    int GetPeriod (int i) const override;
    // The frame offset truncated towards zero.
    int GetFrameOffset (int i) const override;
    float GetTransientStrength (int i) const override;
    float GetEnergy (int i) const override;
    float GetVoicing (int i) const override;
    float GetPitchSpread (int i) const override;
    // The first local minimum of |position of mark i - position| for i from
    // start on (ties go to the earlier mark); -1 when fewer than two marks or
    // start is not below count - 1.
    int FindNearest (int start, int position) const override;
    // The first mark from *index on lying strictly beyond the position of mark
    // *index plus distance: stores its index and returns its distance from
    // mark *index; -1 (index unchanged) when there is none.
    int FindNextBeyond (int* index, int distance) const override;

    int GetCapacity() const { return capacity; }

    // Adds delta to the position of every mark. Positions are int32 and a
    // stream runs past 2^31 frames in hours, so the owners move the origin
    // of a long stream back (see RebasePSOLAStream); periods and distances
    // do not change.
    void ShiftPositions (int delta);

private:
    bool IsValid (int i) const { return i >= 0 && i < count; }

    int capacity = 0;
    int count = 0;
    PitchMark* marks = nullptr;
    bool reserved = false;
};

// *out = null first; kMemAllocError when no object could be made.
[[nodiscard]] TrvError_t CreatePitchMarks (CPitchMarks** out);

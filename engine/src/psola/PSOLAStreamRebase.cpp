/*
 * Moves the frame origin of a long stream back, so that int positions do not overflow. Marks,
 * analysis and synthesis must shift by the same delta, or the synthesis would read input at the
 * wrong place for a mark.
 */
#include "psola/PSOLAStreamRebase.h"

#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"

void ShiftPSOLAStream (CPitchMarks* marks, CPSOLAAnalysis* analysis, PSOLASynthForMorvatineProV3::CPSOLASynthesis* synthesis, int delta)
{
    marks->ShiftPositions (delta);
    analysis->ShiftPositions (delta);
    synthesis->ShiftPositions (delta);
}

int RebasePSOLAStream (CPitchMarks* marks, CPSOLAAnalysis* analysis, PSOLASynthForMorvatineProV3::CPSOLASynthesis* synthesis)
{
    if (marks == nullptr || analysis == nullptr || synthesis == nullptr)
        return 0;
    // Marks are ordered, so once the oldest reaches the threshold, all the others have too.
    if (marks->GetCount() == 0 || marks->GetPosition (0) < kPSOLARebaseThreshold)
        return 0;
    ShiftPSOLAStream (marks, analysis, synthesis, -kPSOLARebaseStep);
    return kPSOLARebaseStep;
}

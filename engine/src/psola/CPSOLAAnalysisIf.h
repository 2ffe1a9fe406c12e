#pragma once

#include "TrvError.h"
#include "TrvfMemory.h"

// The PSOLA analysis as its owners drive it; see CPSOLAAnalysis.
class CPSOLAAnalysisIf
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    virtual ~CPSOLAAnalysisIf() = default;

    virtual int Reset() = 0;
    virtual int Analyse (float** in, int frames) = 0;
    virtual int AppendStepMark() = 0;
    virtual int FinishInput() = 0;
    virtual int GetLatency() const = 0;
};

// The analysis interface of the variants that may track pitch.
class CPSOLAAnalysisEnhIf : public CPSOLAAnalysisIf
{
};

#include "core/CMorvatineEffV3mobileCore.h"

CMorvatineEffV3mobileCore::CMorvatineEffV3mobileCore (int channelCount, float rate, float minFactor)
    : CPhaseVocoderCore<CPhaseVocoderV3mobile> (channelCount, rate, minFactor)
{
}

CMorvatineEffV3mobileCore::~CMorvatineEffV3mobileCore() = default;

void CMorvatineEffV3mobileCore::InitFrameSizes()
{
    CMorvatineCoreBase::InitFrameSizes();
    analysisHop = referenceHop = synthesisHop = fftSize / 4;
}

void CMorvatineEffV3mobileCore::UpdateVocoderParameters()
{
    vocoder.Reset();
    vocoder.SetHopSizes (fftSize, analysisHop, synthesisHop, 1.0f);
}

void CMorvatineEffV3mobileCore::RunVocoderStep (float** in, float**, float** out, int step)
{
    vocoder.ProcessSubStep (in, out, step);
}

void CMorvatineEffV3mobileCore::UpdatePositions (bool syncPosition)
{
    const int F = fftSize;
    if (firstHop)
        position = -static_cast<double> (F / 2);
    // The resampled start-up latency differs from the unresampled one by
    // this many input-rate frames.
    const double half = static_cast<double> (F / 2);
    const double lead = (1.0 / static_cast<double> (pitch)) * half - half;
    if (syncPosition && ! firstHop)
    {
        idealOutput = emitted - lead;
        outputRate = GetResampleRateFor (actualOutput - idealOutput);
    }
    else
    {
        actualOutput = idealOutput = emitted - lead;
        outputRate = pitch;
    }
}

void CMorvatineEffV3mobileCore::ChooseHops (float* factor)
{
    if (factor == nullptr)
        return;
    const int F = fftSize;
    const float f = *factor;
    // The rungs above 1.5 are the efficient core's, compared in double as
    // there: a factor of exactly 2.2f or 3.2f lies above 2.2 and 3.2 and
    // takes the finer hop.
    const double fd = f;
    int A = F / 4;
    if (subdivisionCount > 1 || f > maxFactor)
        A = F / 32;
    else if (f <= 1.5f)
        A = F / 4;
    else if (fd <= 1.8 || fd <= 2.2)
        A = F / 8;
    else if (fd <= 3.2)
        A = F / 16;
    else if (fd <= 5.2)
        A = F / 32;
    else if (f <= 10.0f)
        A = F / 64;

    const float product = static_cast<float> (A) * f;
    // A product that is not a number or below one frame would give no
    // synthesis hop; one frame is the least a hop can carry, half a frame
    // the most the vocoder takes.
    int S = 1;
    if (product > static_cast<float> (F / 2))
        S = F / 2;
    else if (product >= 1.0f)
        S = static_cast<int> (product);
    analysisHop = currentAnalysisHop = A;
    synthesisHop = currentSynthesisHop = S;
    *factor = static_cast<float> (S) / static_cast<float> (A);
}

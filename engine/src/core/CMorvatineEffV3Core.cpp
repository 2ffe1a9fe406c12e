/*
 * Fits the shared phase-vocoder core to CPhaseVocoderV3. ChooseHops leaves its hop pair in
 * analysisHop and synthesisHop; UpdateVocoderParameters hands that pair to the vocoder and
 * UpdatePositions reads the analysis hop, so hops and inverse factors must be current before
 * either runs.
 */
#include "core/CMorvatineEffV3Core.h"

CMorvatineEffV3Core::CMorvatineEffV3Core (int channelCount, float rate, float minFactor)
    : CPhaseVocoderCore<CPhaseVocoderV3> (channelCount, rate, minFactor)
{
    vocoder.SetTaperFlag (false);
}

CMorvatineEffV3Core::~CMorvatineEffV3Core() = default;

void CMorvatineEffV3Core::UpdateVocoderParameters()
{
    vocoder.Reset();
    // The taper is built in full once here; afterwards each hop change
    // completes it after the first synthesised frame.
    vocoder.SetTaperFlag (true);
    vocoder.SetHopSizes (fftSize, analysisHop, synthesisHop, 1.0f);
    vocoder.SetTaperFlag (false);
}

void CMorvatineEffV3Core::RunVocoderStep (float** in, float** in2, float** out, int step)
{
    vocoder.ProcessSubStep (in, in2, out, step);
}

void CMorvatineEffV3Core::UpdatePositions (bool syncPosition)
{
    const int F = fftSize;
    if (firstHop)
    {
        referenceHop = analysisHop;
        position = -static_cast<double> (F / 2);
    }
    // With F = 4096 and analysisHop equal to referenceHop, x is 2048; an inversePitch of 0.5 then
    // gives a lead of -1024.
    const float x = static_cast<float> (F / 2 - referenceHop + analysisHop);
    const float y = x - static_cast<float> (F / 2) * inverseCombinedFactor;
    const double lead = static_cast<double> (x * inversePitch - x);
    if (syncPosition && ! firstHop)
    {
        // Only the ideal count moves, so its gap to actualOutput becomes drift for
        // GetResampleRateFor to work off; the other branch equalises both and runs at the plain
        // pitch.
        idealOutput = emitted - lead;
        latencyOffset = static_cast<int> (y - static_cast<float> (referenceOffset));
        outputRate = GetResampleRateFor (actualOutput - idealOutput);
    }
    else
    {
        actualOutput = idealOutput = emitted - lead;
        if (firstHop)
        {
            referenceOffset = static_cast<int> (y);
            latencyOffset = 0;
        }
        else
            latencyOffset = static_cast<int> (y - static_cast<float> (referenceOffset));
        outputRate = pitch;
    }
}

void CMorvatineEffV3Core::ChooseHops (float* factor)
{
    if (factor == nullptr)
        return;
    const int F = fftSize;
    // Stays a quarter only when no rung matches, as for NaN, which fails every comparison.
    int A = F / 4;
    const double f = *factor;
    if (subdivisionCount > 1 || *factor > maxFactor)
        A = F / 32;
    else if (f <= 1.8 || f <= 2.2)
        A = F / 8;
    else if (f <= 3.2)
        A = F / 16;
    else if (f <= 5.2)
        A = F / 32;
    else if (*factor <= 10.0f)
        A = F / 64;

    const float product = static_cast<float> (A) * *factor;
    // A product that is not a number or below one frame would give no
    // synthesis hop; one frame is the least a hop can carry.
    int S = 1;
    if (product > static_cast<float> (F / 2))
        S = F / 2;
    else if (product >= 1.0f)
        S = static_cast<int> (product);
    // For F = 4096 and factor 1.3, A is 512 and 665.6 truncates to 665, so about 1.2988 is written
    // back.
    analysisHop = A;
    synthesisHop = S;
    *factor = static_cast<float> (S) / static_cast<float> (A);
}

void CMorvatineEffV3Core::SetCrossoverFrequency (float hz) { vocoder.SetCrossoverBin (BinOf (hz)); }

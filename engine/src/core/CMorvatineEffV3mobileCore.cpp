#include "core/CMorvatineEffV3mobileCore.h"

#include "TrvError.h"

#include <cmath>

namespace
{
constexpr int kResamplerDelay = 2;
constexpr int kResamplerKindHermite = 1;
} // namespace

CMorvatineEffV3mobileCore::CMorvatineEffV3mobileCore (int channelCount, float rate, float minFactor)
    : CMorvatineCoreBase (channelCount, rate, minFactor),
      resampler (channelCount, 4096, kResamplerKindHermite)
{
}

CMorvatineEffV3mobileCore::~CMorvatineEffV3mobileCore() = default;

void CMorvatineEffV3mobileCore::InitFrameSizes()
{
    CMorvatineCoreBase::InitFrameSizes();
    analysisHop = referenceHop = synthesisHop = fftSize / 4;
}

int CMorvatineEffV3mobileCore::Init()
{
    if (CMorvatineCoreBase::Init() != 0)
        return 1;
    if (resampler.Init (fftSize) != 0)
        return 1;
    resampler.Reset();
    cutoff = sampleRate * 0.5f;
    stepsInHop = GetStepsPerFullHop();
    return 0;
}

int CMorvatineEffV3mobileCore::InitVocoder()
{
    if (vocoder.Init (fftSize, analysisHop, synthesisHop, 1.0f, channels) != kNoError)
        return 1;
    CMorvatineCoreBase::Reset();
    return 0;
}

void CMorvatineEffV3mobileCore::UpdateVocoderParameters()
{
    vocoder.Reset();
    vocoder.SetHopSizes (fftSize, analysisHop, synthesisHop, 1.0f);
}

void CMorvatineEffV3mobileCore::Reset()
{
    CMorvatineCoreBase::Reset();
    resampler.Reset();
    cutoff = sampleRate * 0.5f;
    stepsInHop = GetStepsPerFullHop();
}

int CMorvatineEffV3mobileCore::ProcessStepSingle (float** in, float** out, int step)
{
    return ProcessStep (in, nullptr, out, step);
}

int CMorvatineEffV3mobileCore::ResampleOutput (float** in, int frames, float** out, float rate)
{
    return resampler.Process (in, frames, out, rate);
}

void CMorvatineEffV3mobileCore::AnalyseInput (float** in) { AnalyseHopOnly (in); }

void CMorvatineEffV3mobileCore::AnalyseHopOnly (float** in)
{
    EncodeChannels (in, analysisHop);
    position += currentAnalysisHop;
    for (int c = 0; c < channels; ++c)
        vocoder.ProcessSubStep (in, nullptr, ~c);
}

int CMorvatineEffV3mobileCore::ProcessStep (float** in, float** in2, float** out, int step)
{
    const int stepsPerHop = GetStepsPerFullHop();
    if (step < 0 || step >= stepsPerHop)
        return 0;
    int k = step;
    stepIndex = k;
    if (k == 0)
    {
        position += currentAnalysisHop;
        EncodeChannels (in, analysisHop);
        // The mobile vocoder has no second input; a given one is still
        // coupled like the main input, as callers of the efficient core
        // expect, and then left alone.
        if (in2 != nullptr)
            EncodeChannels (in2, synthesisHop);
    }
    if (vocoderFlag2 && subdivisionIndex != 0 && k == skippedSteps)
        AnalyseHopOnly (in);

    vocoder.ProcessSubStep (in, out, k);

    if (k == stepsPerHop - 1)
        subdivisionIndex = vocoderFlag1 ? 1 : (subdivisionIndex + 1) % (subdivisionCount > 0 ? subdivisionCount : 1);
    if (subdivisionIndex != 0)
    {
        // A repeated synthesis starts each channel at stage 3.
        if (k % CPhaseVocoderV3mobile::kStageCount == CPhaseVocoderV3mobile::kStageCount - 1)
            k += skipCount;
        skippedSteps = skipCount;
    }
    else
        skippedSteps = 0;

    k = (k + 1) % stepsPerHop;
    stepIndex = k;
    if (k != skippedSteps)
        return 0;

    stepsInHop = (CPhaseVocoderV3mobile::kStageCount - skippedSteps) * channels;
    const float rate = GetResampleRateFor (actualOutput - idealOutput);
    firstHop = false;
    outputRate = rate;
    const float d = static_cast<float> (currentSynthesisHop) / pitch;
    emitted += d;
    idealOutput += d;
    actualOutput += static_cast<double> (currentSynthesisHop) / rate;
    DecodeChannels (out);
    if (resamplerBypass)
        return currentSynthesisHop;
    return ResampleOutput (out, currentSynthesisHop, out, rate);
}

bool CMorvatineEffV3mobileCore::IsFullHop (int offset)
{
    if (vocoderFlag2)
        return true;
    if (vocoderFlag1)
    {
        // Frozen: after the hop now due every hop re-synthesises the frozen
        // frame, so no later hop takes input; predicting otherwise would ask
        // the caller for input that is never consumed.
        return offset == 0 && subdivisionIndex == 0;
    }
    const int count = subdivisionCount > 0 ? subdivisionCount : 1;
    return (subdivisionIndex + offset) % count == 0;
}

int CMorvatineEffV3mobileCore::GetStepsForOutput (int frames)
{
    if (frames == 0)
        return stepsInHop;
    double a = actualOutput;
    double b = idealOutput;
    double e = -static_cast<double> (frames);
    int steps = 0;
    const float savedPeak = driftPeak;
    for (int i = 0; std::trunc (e) < 1.0 && i < (1 << 20); ++i)
    {
        steps += IsFullHop (i) ? GetStepsPerFullHop() : GetStepsPerPartialHop();
        const float r = GetResampleRateFor (a - b);
        a += currentSynthesisHop / r;
        b += currentSynthesisHop / pitch;
        e += GetOutputFramesPerHop() / r;
    }
    // A query must not change what the next hop does.
    driftPeak = savedPeak;
    return steps;
}

void CMorvatineEffV3mobileCore::RestartSubdivision()
{
    subdivisionIndex = 0;
    stepIndex = 0;
    stepsInHop = GetStepsPerFullHop();
}

int CMorvatineEffV3mobileCore::SetStretchPitch (float* stretch, float* pitchFactor, bool adjustPitch, bool syncPosition)
{
    if (stretch == nullptr || pitchFactor == nullptr)
        return 2;
    const float s = *stretch;
    const float p = *pitchFactor;
    // Zero, negative or non-finite factors would stall the resampler or
    // poison every later position with NaN.
    if (! (s > 0.0f) || ! (p > 0.0f) || ! std::isfinite (s) || ! std::isfinite (p))
        return 2;
    const float f = s * p;
    if (f < minCombinedFactor || ! std::isfinite (f))
        return 2;

    int n = 1;
    if (f > maxFactor)
    {
        n = GetSubdivisionCountFor (f);
        if (n != subdivisionCount)
            RestartSubdivision();
    }
    else if (! vocoderFlag1 && subdivisionCount != 1)
        RestartSubdivision();

    subdivisionCount = n;
    pitch = p;
    inversePitch = 1.0f / p;
    combinedFactor = p * s / static_cast<float> (n);
    ChooseHops (&combinedFactor);
    inverseCombinedFactor = 1.0f / combinedFactor;

    if (adjustPitch)
    {
        pitch = static_cast<float> (n) * combinedFactor / s;
        inversePitch = 1.0f / pitch;
        *pitchFactor = pitch;
    }
    else
        *stretch = combinedFactor * inversePitch * static_cast<float> (n);

    const int F = fftSize;
    if (firstHop)
        position = -static_cast<double> (F / 2);

    vocoder.SetHopSizes (F, analysisHop, synthesisHop, combinedFactor);
    // Bins above the output Nyquist after resampling are not synthesised.
    const float nyquistAfter = sampleRate * 0.5f * inversePitch;
    SetCutoffFrequency (cutoff < nyquistAfter ? cutoff : nyquistAfter, true);
    // A freeze keeps every bin its own peak through factor changes: with
    // peak regions a frozen frame would be re-synthesised as a plain
    // repetition whenever the new factor came out at exactly 1.
    vocoder.SetEveryBinPeak (subdivisionCount >= 7 || vocoderFlag1);
    currentAnalysisHop = analysisHop;
    currentSynthesisHop = synthesisHop;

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

    if (vocoderFlag1)
        subdivisionCount = 2;
    return 0;
}

void CMorvatineEffV3mobileCore::ChooseHops (float* factor)
{
    if (factor == nullptr)
        return;
    const int F = fftSize;
    const float f = *factor;
    int A = F / 4;
    if (subdivisionCount > 1 || f > maxFactor)
        A = F / 32;
    else if (f <= 1.5f)
        A = F / 4;
    else if (f <= 2.2f)
        A = F / 8;
    else if (f <= 3.2f)
        A = F / 16;
    else if (f <= 5.2f)
        A = F / 32;
    else if (f <= 10.0f)
        A = F / 64;

    const float product = static_cast<float> (A) * f;
    // A product that is not a number or below one frame would give no
    // synthesis hop; one frame is the least a hop can carry, half a frame
    // the most the vocoder takes.
    int S = product >= 1.0f ? static_cast<int> (product) : 1;
    if (product > static_cast<float> (F / 2))
        S = F / 2;
    analysisHop = currentAnalysisHop = A;
    synthesisHop = currentSynthesisHop = S;
    *factor = static_cast<float> (S) / static_cast<float> (A);
}

int CMorvatineEffV3mobileCore::BinOf (float hz) const
{
    float ratio = hz / sampleRate;
    if (! (ratio >= 0.0f))
        ratio = 0.0f;
    if (ratio > 1.0f)
        ratio = 1.0f;
    return static_cast<int> (ratio * static_cast<float> (fftSize));
}

void CMorvatineEffV3mobileCore::SetCutoffFrequency (float hz, bool keepStored)
{
    if (! keepStored)
        cutoff = hz;
    vocoder.SetCutoffBin (BinOf (hz));
}

int CMorvatineEffV3mobileCore::SetVocoderFlags (bool first, bool second)
{
    if (first != vocoderFlag1)
    {
        vocoderFlag1 = first;
        if (first)
        {
            // The freeze re-synthesises one frame; it cannot sit on top of a
            // subdivision that already does.
            if (subdivisionCount > 1)
            {
                vocoderFlag1 = false;
                vocoderFlag2 = false;
                return kInvalidArgumentError;
            }
            vocoder.SetEveryBinPeak (true);
            subdivisionCount = 2;
        }
        else
        {
            vocoder.SetEveryBinPeak (false);
            subdivisionIndex = 0;
            skippedSteps = 0;
            stepIndex = 0;
            subdivisionCount = 1;
        }
        stepsInHop = (CPhaseVocoderV3mobile::kStageCount - skippedSteps) * channels;
    }
    vocoderFlag2 = vocoderFlag1 && second;
    return 0;
}

void CMorvatineEffV3mobileCore::RescaleHops (float factor)
{
    synthesisHop = currentSynthesisHop = static_cast<int> (static_cast<float> (synthesisHop) * factor);
    analysisHop = currentAnalysisHop = static_cast<int> (static_cast<float> (analysisHop) * factor);
    vocoder.SetHopSizes (fftSize, analysisHop, synthesisHop, combinedFactor);
}

int CMorvatineEffV3mobileCore::GetOutputFramesPerHop()
{
    if (resamplerBypass)
        return currentSynthesisHop;
    return static_cast<int> (static_cast<double> (currentSynthesisHop) - resampler.GetPosition());
}

int CMorvatineEffV3mobileCore::GetOutputLatency() { return GetVocoderOutputLatency (kResamplerDelay); }

int CMorvatineEffV3mobileCore::GetMaxInputFramesNeeded()
{
    // The hops of the smallest factor, the longest wait for output per input
    // frame. The running hops are put back as they were rather than chosen
    // again, so that a query can never move them under the vocoder.
    const int savedHops[4] = { analysisHop, synthesisHop, currentAnalysisHop, currentSynthesisHop };
    float smallest = minCombinedFactor;
    ChooseHops (&smallest);
    const int L = GetLatency();
    const int s = currentSynthesisHop;
    const int h = GetInputFramesPerHop();
    analysisHop = savedHops[0];
    synthesisHop = savedHops[1];
    currentAnalysisHop = savedHops[2];
    currentSynthesisHop = savedHops[3];
    // Single precision, so that round cases come out whole.
    const float hop = static_cast<float> (h);
    const float frames = hop * (static_cast<float> (L + s) / (hop * minCombinedFactor) + 1.0f);
    return static_cast<int> (frames);
}

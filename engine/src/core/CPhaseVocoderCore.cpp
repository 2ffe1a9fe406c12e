#include "core/CPhaseVocoderCore.h"

#include "TrvError.h"
#include "frontend/CMorvatineV3Direct.h"
#include "pvoc/CPhaseVocoderV3.h"
#include "pvoc/CPhaseVocoderV3mobile.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr int kResamplerDelay = 2;
constexpr int kResamplerKindHermite = 1;

static_assert (CPhaseVocoderV3::kStageCount == CPhaseVocoderV3mobile::kStageCount,
               "both vocoders cut a hop into the same sub-steps");

// Sub-steps per channel of a hop, the same for both vocoders.
int StageCount() { return CPhaseVocoderV3mobile::GetStageCount(); }
} // namespace

template <typename Vocoder>
CPhaseVocoderCore<Vocoder>::CPhaseVocoderCore (int channelCount, float rate, float minFactor)
    : CMorvatineCoreBase (channelCount, rate, minFactor),
      resampler (channelCount, 4096, kResamplerKindHermite)
{
}

template <typename Vocoder>
CPhaseVocoderCore<Vocoder>::~CPhaseVocoderCore() = default;

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::Init()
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

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::InitVocoder()
{
    if (vocoder.Init (fftSize, analysisHop, synthesisHop, 1.0f, channels) != kNoError)
        return 1;
    CMorvatineCoreBase::Reset();
    return 0;
}

template <typename Vocoder>
void CPhaseVocoderCore<Vocoder>::Reset()
{
    CMorvatineCoreBase::Reset();
    untrimmedSynthesisHop = 0;
    untrimmedAnalysisHop = 0;
    framesAnalysed = 0;
    runOnEvery = 1;
    runOnPhase = 0;
    resampler.Reset();
    cutoff = sampleRate * 0.5f;
    stepsInHop = GetStepsPerFullHop();
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::ProcessStepSingle (float** in, float** out, int step)
{
    return ProcessStep (in, nullptr, out, step);
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::ResampleOutput (float** in, int frames, float** out, float rate)
{
    return resampler.Process (in, frames, out, rate);
}

template <typename Vocoder>
void CPhaseVocoderCore<Vocoder>::AnalyseInput (float** in)
{
    AnalyseHopOnly (in);
}

template <typename Vocoder>
void CPhaseVocoderCore<Vocoder>::AnalyseHopOnly (float** in)
{
    EncodeChannels (in, analysisHop);
    position += currentAnalysisHop;
    for (int c = 0; c < channels; ++c)
        RunVocoderStep (in, nullptr, nullptr, ~c);
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::ProcessStep (float** in, float** in2, float** out, int step)
{
    const int stepsPerHop = GetStepsPerFullHop();
    if (step < 0 || step >= stepsPerHop)
        return 0;
    int k = step;
    stepIndex = k;
    if (k == 0)
    {
        position += currentAnalysisHop;
        if (framesAnalysed < kFramesBeforeFreeze)
            ++framesAnalysed;
        EncodeChannels (in, analysisHop);
        if constexpr (std::is_same_v<Vocoder, CPhaseVocoderV3>)
            vocoder.SetChannelsCoupled (independentChannels == 0);
    }
    // A second input is coupled like the main input, whether or not the
    // vocoder uses it; a repeated synthesis takes its hop of it too.
    if (k == skippedSteps && in2 != nullptr)
        EncodeChannels (in2, synthesisHop);
    if (vocoderFlag2 && subdivisionIndex != 0 && k == skippedSteps && runOnPhase == 0)
        AnalyseHopOnly (in);

    RunVocoderStep (in, in2, out, k);

    if (k == stepsPerHop - 1)
    {
        if (vocoderFlag1)
        {
            if (subdivisionIndex != 0)
                runOnPhase = (runOnPhase + 1) % std::max (1, runOnEvery);
            subdivisionIndex = framesAnalysed >= kFramesBeforeFreeze ? 1 : 0;
        }
        else
            subdivisionIndex = (subdivisionIndex + 1) % (subdivisionCount > 0 ? subdivisionCount : 1);
    }
    if (subdivisionIndex != 0)
    {
        // A repeated synthesis starts each channel at stage 3.
        if (k % StageCount() == StageCount() - 1)
            k += skipCount;
        skippedSteps = skipCount;
    }
    else
        skippedSteps = 0;

    k = (k + 1) % stepsPerHop;
    stepIndex = k;
    if (k != skippedSteps)
        return 0;

    stepsInHop = (StageCount() - skippedSteps) * channels;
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

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::GetStepsPerPartialHop()
{
    return (StageCount() - skipCount) * channels;
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::GetStepsPerFullHop()
{
    return StageCount() * channels;
}

template <typename Vocoder>
bool CPhaseVocoderCore<Vocoder>::IsFullHop (int offset)
{
    if (vocoderFlag1)
    {
        // Frozen: the hops due before the freeze holds a frame analyse one
        // (one, or two right after a Reset), then every hop re-synthesises
        // the frozen frame (the index stays 1) and takes no input, or with
        // the input running on, one analysis hop every runOnEvery hops.
        // Predicting otherwise would ask the caller for input that is never
        // consumed, or ask too little and run a hop on input never passed.
        const int analysing = subdivisionIndex != 0 ? 0 : std::max (1, kFramesBeforeFreeze - framesAnalysed);
        if (offset < analysing)
            return true;
        return vocoderFlag2 && (runOnPhase + offset - analysing) % std::max (1, runOnEvery) == 0;
    }
    if (vocoderFlag2)
        return true;
    const int count = subdivisionCount > 0 ? subdivisionCount : 1;
    return (subdivisionIndex + offset) % count == 0;
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::GetStepsForOutput (int frames)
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

template <typename Vocoder>
void CPhaseVocoderCore<Vocoder>::RestartSubdivision()
{
    // The next hop is a full one from its first step; a skip count left from
    // the group being left would make later hops end in the middle of their
    // steps, so that no hop ever hands its output out.
    subdivisionIndex = 0;
    stepIndex = 0;
    skippedSteps = 0;
    stepsInHop = GetStepsPerFullHop();
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::SetStretchPitch (float* stretch, float* pitchFactor, bool adjustPitch, bool syncPosition)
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
    // New factors choose their hops afresh.
    untrimmedSynthesisHop = 0;
    untrimmedAnalysisHop = 0;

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
    // The grid truncates the synthesis hop, so a factor at the floor it was
    // checked against (the minimum for the product and the stretch, the pitch
    // floor for the pitch) would come back under it, and setting the value
    // written back would then be refused (70000 came back as 69867 with a
    // minimum of 70000). Such a hop is rounded up instead, by a frame.
    const float lowestPitch = CMorvatineV3Direct::kMinPitchFactor;
    const auto writtenBackFits = [&]
    {
        const float product = static_cast<float> (n) * combinedFactor;
        if (product < minCombinedFactor || product < lowestProductForNextSet)
            return false;
        if (adjustPitch)
            return static_cast<float> (n) * combinedFactor / s >= lowestPitch;
        return combinedFactor * inversePitch * static_cast<float> (n) >= minCombinedFactor;
    };
    while (! writtenBackFits() && synthesisHop < fftSize / 2)
    {
        ++synthesisHop;
        combinedFactor = static_cast<float> (synthesisHop) / static_cast<float> (analysisHop);
    }
    lowestProductForNextSet = 0.0f;
    inverseCombinedFactor = 1.0f / combinedFactor;

    if (adjustPitch)
    {
        pitch = CMorvatineV3Direct::FitWrittenBack (*this, s, static_cast<float> (n) * combinedFactor / s, true);
        inversePitch = 1.0f / pitch;
        *pitchFactor = pitch;
    }
    else
        *stretch = CMorvatineV3Direct::FitWrittenBack (*this, combinedFactor * inversePitch * static_cast<float> (n), p, false);

    vocoder.SetHopSizes (fftSize, analysisHop, synthesisHop, combinedFactor);
    // Bins above the output Nyquist after resampling are not synthesised.
    const float nyquistAfter = sampleRate * 0.5f * inversePitch;
    SetCutoffFrequency (cutoff < nyquistAfter ? cutoff : nyquistAfter, true);
    // A freeze keeps every bin its own peak through factor changes: with
    // peak regions a frozen frame would be re-synthesised as a plain
    // repetition whenever the new factor came out at exactly 1.
    vocoder.SetEveryBinPeak (subdivisionCount >= kEveryBinPeakFromSubdivisions || vocoderFlag1);
    currentAnalysisHop = analysisHop;
    currentSynthesisHop = synthesisHop;

    UpdatePositions (syncPosition);

    if (vocoderFlag1)
    {
        if (runOnEvery != n)
            runOnPhase = 0;
        runOnEvery = n;
        subdivisionCount = 2;
    }
    return 0;
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::BinOf (float hz) const
{
    float ratio = hz / sampleRate;
    if (! (ratio >= 0.0f))
        ratio = 0.0f;
    if (ratio > 1.0f)
        ratio = 1.0f;
    return static_cast<int> (ratio * static_cast<float> (fftSize));
}

template <typename Vocoder>
void CPhaseVocoderCore<Vocoder>::SetCutoffFrequency (float hz, bool keepStored)
{
    if (! keepStored)
        cutoff = hz;
    vocoder.SetCutoffBin (BinOf (hz));
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::SetVocoderFlags (bool first, bool second)
{
    if (first != vocoderFlag1)
    {
        // The frozen frame is re-synthesised at the hops the factors chose.
        if (first)
        {
            EndSynthesisTrim();
            EndAnalysisTrim();
        }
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
            runOnEvery = 1;
            runOnPhase = 0;
        }
        else
        {
            // Factors set during the freeze may subdivide the frame: the
            // hops go back to the count they chose (left at 1, every hop
            // would take a whole analysis hop of input, running the position
            // that many times faster than the stretch).
            const int count = std::max (1, runOnEvery);
            vocoder.SetEveryBinPeak (count >= kEveryBinPeakFromSubdivisions);
            subdivisionIndex = 0;
            skippedSteps = 0;
            stepIndex = 0;
            subdivisionCount = count;
            runOnEvery = 1;
            runOnPhase = 0;
        }
        stepsInHop = (StageCount() - skippedSteps) * channels;
    }
    vocoderFlag2 = vocoderFlag1 && second;
    return 0;
}

template <typename Vocoder>
void CPhaseVocoderCore<Vocoder>::EndSynthesisTrim()
{
    if (untrimmedSynthesisHop <= 0)
        return;
    synthesisHop = currentSynthesisHop = untrimmedSynthesisHop;
    untrimmedSynthesisHop = 0;
    vocoder.SetSynthesisHopKeepingShape (synthesisHop);
}

template <typename Vocoder>
bool CPhaseVocoderCore<Vocoder>::SetSynthesisTrim (float trim)
{
    if (! (trim >= kMinSynthesisTrim && trim <= kMaxSynthesisTrim))
        return false;
    if (trim == 0.0f)
    {
        EndSynthesisTrim();
        return true;
    }
    // A frozen frame stands still; its tempo is not the hop's to trim. A
    // subdivided group synthesises one analysis frame several times, each
    // at the trimmed hop, which moves its tempo as it moves a single hop's.
    if (vocoderFlag1)
        return false;
    const int base = untrimmedSynthesisHop > 0 ? untrimmedSynthesisHop : synthesisHop;
    if (base <= 0)
        return false;
    int hop = static_cast<int> (static_cast<float> (base) * (1.0f + trim) + 0.5f);
    hop = std::max (1, std::min (hop, fftSize / 2));
    untrimmedSynthesisHop = base;
    synthesisHop = currentSynthesisHop = hop;
    vocoder.SetSynthesisHopKeepingShape (hop);
    return true;
}

template <typename Vocoder>
void CPhaseVocoderCore<Vocoder>::EndAnalysisTrim()
{
    if (untrimmedAnalysisHop <= 0)
        return;
    analysisHop = currentAnalysisHop = untrimmedAnalysisHop;
    untrimmedAnalysisHop = 0;
    if constexpr (std::is_same_v<Vocoder, CPhaseVocoderV3mobile>)
        vocoder.SetAnalysisHopKeepingShape (analysisHop);
}

template <typename Vocoder>
bool CPhaseVocoderCore<Vocoder>::SetAnalysisTrim (float trim)
{
    if (! (trim >= kMinAnalysisTrim && trim <= 0.0f))
        return false;
    if (trim == 0.0f)
    {
        EndAnalysisTrim();
        return true;
    }
    // Only the mobile vocoder follows an analysis hop of its own; a frozen
    // frame takes no input to trim. Nor do the hops of stretching by 1.5 or
    // more (a subdivided group among them): their analysis hop is already
    // short against the synthesis hop, and shortening it further multiplies
    // the phase advance of the first frame after a change of factors (the
    // old synthesis hop over the new analysis hop) by twenty and more, while
    // that advance was measured across a window that may just have changed
    // shape. A low partial then lands out of phase with the frame before it
    // and the tone cancels for a frame. Those hops take the longer synthesis
    // hop instead; the trim is for the coarse hops of the small stretches.
    if (! TakesAnalysisTrim())
        return false;
    const int base = untrimmedAnalysisHop > 0 ? untrimmedAnalysisHop : analysisHop;
    const int hop = std::max (1, std::min (static_cast<int> (static_cast<float> (base) * (1.0f + trim) + 0.5f), base));
    untrimmedAnalysisHop = base;
    analysisHop = currentAnalysisHop = hop;
    if constexpr (std::is_same_v<Vocoder, CPhaseVocoderV3mobile>)
        vocoder.SetAnalysisHopKeepingShape (hop);
    return true;
}

template <typename Vocoder>
bool CPhaseVocoderCore<Vocoder>::TakesAnalysisTrim()
{
    if constexpr (! std::is_same_v<Vocoder, CPhaseVocoderV3mobile>)
        return false;
    if (vocoderFlag1 || subdivisionCount > 1 || ! (combinedFactor < 1.5f))
        return false;
    return (untrimmedAnalysisHop > 0 ? untrimmedAnalysisHop : analysisHop) > 0;
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::GetChosenAnalysisHop()
{
    return untrimmedAnalysisHop > 0 ? untrimmedAnalysisHop : currentAnalysisHop;
}

template <typename Vocoder>
void CPhaseVocoderCore<Vocoder>::RescaleHops (float factor)
{
    EndSynthesisTrim();
    EndAnalysisTrim();
    synthesisHop = currentSynthesisHop = static_cast<int> (static_cast<float> (synthesisHop) * factor);
    analysisHop = currentAnalysisHop = static_cast<int> (static_cast<float> (analysisHop) * factor);
    vocoder.SetHopSizes (fftSize, analysisHop, synthesisHop, combinedFactor);
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::GetOutputFramesPerHop()
{
    if (resamplerBypass)
        return currentSynthesisHop;
    return static_cast<int> (static_cast<double> (currentSynthesisHop) - resampler.GetPosition());
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::GetOutputLatency()
{
    return GetVocoderOutputLatency (kResamplerDelay);
}

template <typename Vocoder>
int CPhaseVocoderCore<Vocoder>::GetMaxInputFramesNeeded()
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
    // Single precision, so that round cases (0.1 at a hop of 512) come out whole.
    const float hop = static_cast<float> (h);
    const float frames = hop * (static_cast<float> (L + s) / (hop * minCombinedFactor) + 1.0f);
    return static_cast<int> (frames);
}

template class CPhaseVocoderCore<CPhaseVocoderV3>;
template class CPhaseVocoderCore<CPhaseVocoderV3mobile>;

#include "core/CMorvatineProCore.h"

#include "TrvError.h"
#include "TrvfVectorOps.h"
#include "common/EngineRelease.h"
#include "core/CMorvatineEffV3Core.h"
#include "frontend/CMorvatineV3Direct.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "psola/PSOLAStreamRebase.h"
#include "formant/CFFTSplitV3.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace
{
constexpr int kResamplerLength = 4096;
constexpr int kResamplerKindHermite = 1;
constexpr int kMarkReserve = 2048;
// Marks the list may hold before the ones the synthesis has passed are dropped.
constexpr int kMarksKept = 256;
constexpr int kMarksDropped = 128;
constexpr float kTransientThreshold = 0.7f;

// The stretch the PSOLA band runs between two hops, limited to 1/64 to 64 as
// it always was here: each hop puts the band back at the vocoder's position,
// so past that range it only changes how far a hop's grains wander from it.
float BandStretch (float combined)
{
    return std::min (64.0f, std::max (1.0f / 64.0f, combined));
}
} // namespace

CMorvatineProCore::CMorvatineProCore (int channelCount, float rate, float minFactor)
    : CMorvatineCoreBase (channelCount, rate, minFactor),
      outputResampler (channelCount, kResamplerLength, kResamplerKindHermite)
{
    SetupVectorOps (-1);
}

CMorvatineProCore::~CMorvatineProCore()
{
    ReleaseParts();
}

void CMorvatineProCore::ReleaseParts()
{
    partsReady = false;
    if (marks != nullptr)
        (void) DeleteInstance (marks);
    if (analysis != nullptr)
        (void) DeleteInstance (analysis);
    if (synthesis != nullptr)
        (void) DeleteInstance (synthesis);
    marks = nullptr;
    analysis = nullptr;
    synthesis = nullptr;
    if (splitter != nullptr)
        (void) DestroyInstance (&splitter);
    if (innerDirect != nullptr)
    {
        innerDirect->Deinit();
        delete innerDirect;
    }
    innerDirect = nullptr;
    innerCore = nullptr;
}

void CMorvatineProCore::Deinit()
{
    ReleaseParts();
}

int CMorvatineProCore::InitVocoder()
{
    // The inner core owns the vocoder.
    CMorvatineCoreBase::Reset();
    return 0;
}

int CMorvatineProCore::Init()
{
    if (CMorvatineCoreBase::Init() != 0)
        return 1;
    ReleaseParts();

    try
    {
        std::unique_ptr<CMorvatineEffV3Core> core (new CMorvatineEffV3Core (channels, sampleRate, minCombinedFactor));
        CMorvatineEffV3Core* coreView = core.get();
        std::unique_ptr<CMorvatineV3Direct> direct (new CMorvatineV3Direct (std::move (core), channels));
        if (direct->Init() != kNoError)
        {
            direct->Deinit();
            return kMemAllocError;
        }
        innerDirect = direct.release();
        innerCore = coreView;
        (void) innerDirect->SetIndependentChannels (independentChannels != 0);

        splitterFftSize = fftSize / 4;
        workBuffer.Resize (channels, fftSize, true);
        fullBandBuffer.Resize (channels, fftSize, true);
        if (! fullBandFifo.Resize (channels, fftSize / 2, 0, false))
            return kMemAllocError;
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }

    RefreshHops();
    maxInput = GetMaxInputFramesNeeded();

    if (CreatePitchMarks (&marks) != kNoError || marks->Reserve (kMarkReserve) != kNoError)
        return kMemAllocError;
    if (outputResampler.Init (fftSize) != 0)
        return 1;
    // A part that refuses its size refuses the engine's arguments: it is not
    // out of memory.
    // The parts hold at least a frame: with a large minimum factor the
    // largest call needs little more than a hop, less than the PSOLA
    // analysis needs to place a mark.
    const int partsInput = std::max (maxInput, fftSize);
    TrvError_t status = CreatePSOLAAnalysis (&analysis, marks, sampleRate, -1, channels, false, 1, partsInput);
    if (status != kNoError)
        return status == kInvalidArgumentError ? status : kMemAllocError;
    status = CreatePSOLASynthesis (&synthesis, marks, synthesisHop, channels, 4.0f * static_cast<float> (partsInput), 0);
    if (status != kNoError)
        return status == kInvalidArgumentError ? status : kMemAllocError;
    synthesis->SetPreserveFormants (true);
    synthesis->SetTransientThreshold (kTransientThreshold);
    status = CreateFFTSplitV3 (&splitter, static_cast<int> (sampleRate), channels, kCrossoverHz, splitterFftSize, partsInput);
    if (status != kNoError)
        return status == kInvalidArgumentError ? status : kMemAllocError;

    partsReady = true;
    ResetParts();
    return 0;
}

void CMorvatineProCore::ResetParts()
{
    if (! partsReady)
        return;
    outputResampler.Reset();
    innerDirect->Reset();
    marks->Clear();
    (void) analysis->Reset();
    splitter->Reset();
    synthesis->Reset();
    (void) fullBandFifo.Clear (false);
    workBuffer.Clear();
    fullBandBuffer.Clear();
    innerCore->SetResamplerBypass (true);
    innerCore->SetCrossoverFrequency (kCrossoverHz);
    stepsInHop = kOwnSteps;
    rescaleFactor = 1.0f;
    stop = false;
    bandRefused = false;
    bandPositionBase = 0;
    bandFrames = 0;
    outputOffset = 0;
    innerStepBase = 3;
    RefreshHops();
}

void CMorvatineProCore::Reset()
{
    CMorvatineCoreBase::Reset();
    ResetParts();
}

int CMorvatineProCore::InnerHopsPerOuterHop()
{
    const int a = analysisHop > 0 ? analysisHop : 1;
    return std::max (a, currentAnalysisHop) / a;
}

void CMorvatineProCore::RefreshHops()
{
    if (innerCore == nullptr)
        return;
    analysisHop = innerCore->GetAnalysisHop();
    synthesisHop = innerCore->GetSynthesisHop();
    currentAnalysisHop = std::max (analysisHop, GetSplitterHop());
    const int ratio = analysisHop > 0 ? currentAnalysisHop / analysisHop : 1;
    currentSynthesisHop = synthesisHop * std::max (1, ratio);
    innerSteps = innerDirect->GetStepsForHop();
    innerStepsPerHop = CountInnerStepsPerHop();
}

int CMorvatineProCore::CountInnerStepsPerHop (int hopOffset)
{
    const int k = InnerHopsPerOuterHop();
    const int index = innerCore->GetSubdivisionIndex();
    const int count = std::max (1, innerCore->GetSubdivisionCount());
    const bool frozen = innerCore->GetVocoderFlag1();
    int steps = 0;
    for (int i = k * hopOffset; i < k * (hopOffset + 1); ++i)
    {
        const int j = frozen ? index + i : (index + i) % count;
        // The + 1 is the step that fetches the inner hop's output.
        steps += (j != 0 ? innerCore->GetStepsPerPartialHop() : innerCore->GetStepsPerFullHop()) + 1;
    }
    return std::max (steps, 1);
}

void CMorvatineProCore::DropUsedMarks()
{
    // The synthesis only looks forward from its last mark, so the oldest marks
    // it has passed can go; this keeps the list from growing without end.
    if (marks->GetCount() > kMarksKept && synthesis->GetLastMarkIndex() > kMarksDropped)
    {
        marks->KeepNewest (marks->GetCount() - kMarksDropped);
        (void) synthesis->ShiftMarkIndices (-kMarksDropped);
    }
    bandPositionBase += RebasePSOLAStream (marks, analysis, synthesis);
}

void CMorvatineProCore::SkipBandInputForTesting (int frames)
{
    if (! partsReady)
        return;
    ShiftPSOLAStream (marks, analysis, synthesis, frames);
    bandPositionBase -= frames;
}

int CMorvatineProCore::ProcessStep (float** in, float**, float** out, int step)
{
    return ProcessStepSingle (in, out, step);
}

int CMorvatineProCore::ProcessStepSingle (float** in, float** out, int step)
{
    if (! partsReady)
        return 0;
    const int n = GetStepsForOutput (0);
    if (step < 0 || step >= n)
        return 0;
    stepIndex = (step + 1) % n;

    if (step == 0)
    {
        const int frames = GetInputFramesPerHop();
        bandFrames = splitter->Process (in, fullBandBuffer.channels, workBuffer.channels, frames, 0.0f);
        if (! fullBandFifo.SetInput (fullBandBuffer.channels, bandFrames))
            bandFrames = 0;
        // The taper smooths the first frame after a hop change; it only fits
        // when every inner hop takes a fresh frame at the original hop size.
        if (innerCore->GetSubdivisionCount() > 1 || innerCore->GetVocoderFlag2() || rescaleFactor > 1.0f)
            innerCore->SetTaperFlag (false);
        else if (innerCore->GetSubdivisionIndex() == 0 && rescaleFactor == 1.0f)
            innerCore->SetTaperFlag (true);
        if (rescaleFactor <= 1.0f)
            innerCore->EnableSecondInput (true);
        outputOffset = 0;
        return 0;
    }
    if (step == 1)
    {
        bandRefused = analysis->Analyse (workBuffer.channels, bandFrames) != 0;
        DropUsedMarks();
        return 0;
    }
    if (step == 2)
    {
        synthesis->SetPosition (static_cast<double> (innerDirect->GetPosition() + innerCore->GetAnalysisHop() - bandPositionBase));
        (void) synthesis->SetBlockSize (currentSynthesisHop);
        // A refusal of either stage (the marks running out, -1, or a refused
        // call) leaves no stretched band in the work buffer, so for this hop
        // the vocoder keeps its own bins above the crossover instead of
        // taking silence (or the unstretched split) there. Without marks for
        // the band the synthesis does not take it either, so that its input
        // stays in step with the marks.
        if (bandRefused || synthesis->Synthesize (workBuffer.channels, bandFrames, workBuffer.channels) != 0)
        {
            workBuffer.Clear();
            innerCore->EnableSecondInput (false);
        }
        bandFrames = 0;
        stop = false;
        innerStepBase = 3;
        return 0;
    }
    if (step < n - 1)
    {
        if (stop)
            return 0;
        const int k = (step - innerStepBase) % (innerSteps + 1);
        if (k == 0)
        {
            const int m = innerDirect->GetInputFramesForNextHop();
            if (m > 0 && ! fullBandFifo.Read (in, m))
            {
                stop = true;
                return 0;
            }
            float** second = workBuffer.GetOffsetPointers (outputOffset);
            innerDirect->PushInputWithSecondInput (in, second, m);
            innerDirect->ProcessStep();
        }
        else if (k == innerSteps)
        {
            float** dst = workBuffer.GetOffsetPointers (outputOffset);
            const int frames = innerDirect->FetchOutput (dst);
            innerStepBase += innerSteps + 1;
            innerSteps = innerDirect->GetStepsForHop();
            outputOffset += frames > 0 ? frames : synthesisHop;
        }
        else
            innerDirect->ProcessStep();
        return 0;
    }

    // Final step.
    (void) fullBandFifo.Commit();
    innerSteps = innerDirect->GetStepsForHop();
    innerStepsPerHop = CountInnerStepsPerHop();
    firstHop = false;
    const float rate = GetResampleRateFor (actualOutput - idealOutput);
    outputRate = rate;
    actualOutput += static_cast<double> (currentSynthesisHop) / rate;
    const double d = static_cast<double> (currentSynthesisHop) / pitch;
    emitted += d;
    idealOutput += d;
    if (rescaleFactor < 1.0f)
        rescaleFactor = 1.0f;
    return ResampleOutput (workBuffer.channels, currentSynthesisHop, out, rate);
}

CPSOLAAnalysis* CMorvatineProCore::ExchangeAnalysis (CPSOLAAnalysis* replacement)
{
    CPSOLAAnalysis* held = analysis;
    analysis = replacement;
    return held;
}

PSOLASynthForMorvatineProV3::CPSOLASynthesis* CMorvatineProCore::ExchangeSynthesis (PSOLASynthForMorvatineProV3::CPSOLASynthesis* replacement)
{
    PSOLASynthForMorvatineProV3::CPSOLASynthesis* held = synthesis;
    synthesis = replacement;
    return held;
}

int CMorvatineProCore::ResampleOutput (float** in, int frames, float** out, float rate)
{
    return outputResampler.Process (in, frames, out, rate);
}

void CMorvatineProCore::AnalyseInput (float** in)
{
    if (! partsReady)
        return;
    const int frames = GetInputFramesPerHop();
    const int band = splitter->Process (in, fullBandBuffer.channels, workBuffer.channels, frames, 0.0f);
    (void) analysis->Analyse (workBuffer.channels, band);
    // A block of 0 lets the synthesis take the input without producing output.
    (void) synthesis->SetBlockSize (0);
    (void) synthesis->Synthesize (workBuffer.channels, band, workBuffer.channels);
    if (! fullBandFifo.SetInput (fullBandBuffer.channels, band))
        return;
    const int hop = innerCore->GetAnalysisHop();
    while (hop > 0 && hop <= workBuffer.length && fullBandFifo.Read (workBuffer.channels, hop))
        innerCore->AnalyseInput (workBuffer.channels);
    (void) fullBandFifo.Commit();
}

int CMorvatineProCore::GetStepsForOutput (int frames)
{
    if (frames == 0)
        return innerStepsPerHop + kOwnSteps;
    double a = actualOutput;
    double b = idealOutput;
    double owed = -static_cast<double> (frames);
    int steps = 0;
    const float savedPeak = driftPeak;
    for (int hop = 0; static_cast<int> (owed) <= 0 && hop < (1 << 16); ++hop)
    {
        steps += CountInnerStepsPerHop (hop) + kOwnSteps;
        const float r = GetResampleRateFor (a - b);
        b += currentSynthesisHop / pitch;
        a += currentSynthesisHop / r;
        owed += GetOutputFramesPerHop() / r;
    }
    // A query must not change what the next hop does.
    driftPeak = savedPeak;
    return steps;
}

float CMorvatineProCore::CrossoverFor (float stretch, float rate)
{
    if (! (stretch > 2.0f))
        return kCrossoverHz;
    const float s = stretch - 1.0f;
    return std::min (s * s * s * kCrossoverHz, rate * 0.5f);
}

int CMorvatineProCore::SetStretchPitch (float* stretch, float* pitchFactor, bool adjustPitch, bool syncPosition)
{
    if (stretch == nullptr || pitchFactor == nullptr || ! partsReady)
        return 2;
    const float s = *stretch;
    const float p = *pitchFactor;
    if (! (s > 0.0f) || ! (p > 0.0f) || ! std::isfinite (s) || ! std::isfinite (p))
        return 2;
    if (minCombinedFactor > s * p)
        return 2;

    float combined = p * s;
    // The inner core runs the product at pitch 1; the factor written back
    // here is that product over the other factor, so the product must not
    // come out under what puts that factor at the floor it was checked
    // against (the minimum for a stretch, the pitch floor for a pitch). It
    // is held a few float steps above that, so that the grid point taken
    // leaves the factor over its floor after the division too; what
    // rounding is left the written-back fit below takes up.
    const float floor = adjustPitch ? s * CMorvatineV3Direct::kMinPitchFactor : minCombinedFactor * p;
    innerCore->SetLowestProductForNextSet (floor * (1.0f + 4.0f * std::numeric_limits<float>::epsilon()));
    // The taper is forced on so the hop change is built in full.
    const bool taper = innerCore->GetTaperFlag();
    innerCore->SetTaperFlag (true);
    const int result = innerDirect->SetFactorsAdjustStretch (&combined, 1.0f, false);
    innerCore->SetTaperFlag (taper);
    innerCore->SetLowestProductForNextSet (0.0f);
    if (result != 0)
        return 2;

    pitch = p;
    inversePitch = 1.0f / p;
    combinedFactor = combined;
    analysisHop = innerCore->GetAnalysisHop();
    synthesisHop = innerCore->GetSynthesisHop();
    inverseCombinedFactor = 1.0f / combinedFactor;
    if (adjustPitch)
    {
        pitch = CMorvatineV3Direct::FitWrittenBack (*this, s, combinedFactor / s, true);
        inversePitch = 1.0f / pitch;
        *pitchFactor = pitch;
    }
    else
        *stretch = CMorvatineV3Direct::FitWrittenBack (*this, combinedFactor * inversePitch, p, false);

    // The PSOLA band is stretched by the combined factor at pitch 1.
    (void) synthesis->SetStretch (BandStretch (combinedFactor));
    SetCutoffFrequency (sampleRate * 0.5f * inversePitch, false);
    RefreshHops();
    innerCore->SetCrossoverFrequency (CrossoverFor (*stretch, sampleRate));

    const float w = static_cast<float> (fftSize / 2 - referenceHop + analysisHop);
    const double lead = static_cast<double> (w * inversePitch - w);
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

    innerSteps = innerDirect->GetStepsForHop();
    innerStepsPerHop = CountInnerStepsPerHop();
    combinedFactor = innerCore->GetCombinedFactor();
    return 0;
}

void CMorvatineProCore::SetIndependentChannels (bool on)
{
    // The stereo coupling happens in the inner core, so it must know too.
    CMorvatineCoreBase::SetIndependentChannels (on);
    if (innerDirect != nullptr)
        (void) innerDirect->SetIndependentChannels (on);
}

void CMorvatineProCore::SetCutoffFrequency (float hz, bool)
{
    if (innerDirect != nullptr)
        (void) innerDirect->SetCutoffFrequency (hz);
}

int CMorvatineProCore::SetVocoderFlags (bool first, bool second)
{
    // A freeze holds the hop the factors chose, in both bands.
    if (first)
        (void) SetSynthesisTrim (0.0f);
    if (innerDirect == nullptr || innerDirect->SetVocoderFlags (first, second) != 0)
        return kInvalidArgumentError;
    RefreshHops();
    return 0;
}

int64_t CMorvatineProCore::GetPosition()
{
    return innerDirect != nullptr ? innerDirect->GetPosition() - GetSplitterHop() : 0;
}

int64_t CMorvatineProCore::GetPositionWithLatency()
{
    return innerDirect != nullptr ? innerDirect->GetPositionWithLatency() - GetSplitterHop() : 0;
}

int CMorvatineProCore::SetEnvelopeFactor (float factor)
{
    // Formants move at most two octaves either way. Below that the shift
    // spreads the envelope of the lowest, loudest bins over the whole band
    // and lifts the level far above the input's; the factor in force stays.
    if (! (factor >= kMinEnvelopeFactor && factor <= kMaxEnvelopeFactor))
        return kInvalidArgumentError;
    if (splitter != nullptr)
        splitter->SetEnvelopeFactor (factor);
    return 0;
}

float CMorvatineProCore::GetEnvelopeFactor()
{
    return splitter != nullptr ? splitter->GetEnvelopeFactor() : 1.0f;
}

int CMorvatineProCore::SetEnvelopeOrder (int order)
{
    if (splitter != nullptr)
        splitter->SetEnvelopeOrder (order);
    return 0;
}

int CMorvatineProCore::GetEnvelopeOrder()
{
    return splitter != nullptr ? splitter->GetEnvelopeOrder() : 0;
}

void CMorvatineProCore::RescaleHops (float factor)
{
    if (innerCore == nullptr)
        return;
    (void) SetSynthesisTrim (0.0f);
    innerCore->RescaleHops (factor);
    rescaleFactor = factor;
    RefreshHops();
}

bool CMorvatineProCore::SetSynthesisTrim (float trim)
{
    if (innerCore == nullptr || ! partsReady)
        return trim == 0.0f;
    // Hops rescaled for a long stretch are not trimmed on top.
    if (trim != 0.0f && rescaleFactor != 1.0f)
        return false;
    // The band comes into the vocoder through a taper as long as the
    // synthesis hop, rebuilt with the hop only while the taper flag is on:
    // forced on here as for a factor change. A trim right after a setter that
    // leaves a subdivided group (whose hops run with the flag off) otherwise
    // left the taper at the old hop's length, and the band's frames summed to
    // up to about twice the input (2.7 times a 3 kHz sine, stretches 0.25
    // and 8 changed every 3 blocks).
    const bool taper = innerCore->GetTaperFlag();
    innerCore->SetTaperFlag (true);
    const bool trimmed = innerCore->SetSynthesisTrim (trim);
    innerCore->SetTaperFlag (taper);
    if (! trimmed)
        return false;
    RefreshHops();
    // The PSOLA band keeps pace with the vocoder it feeds.
    const int a = innerCore->GetAnalysisHop();
    if (a > 0)
        (void) synthesis->SetStretch (BandStretch (static_cast<float> (innerCore->GetSynthesisHop()) / static_cast<float> (a)));
    return true;
}

int CMorvatineProCore::GetLatency()
{
    return fftSize / 2 + GetSplitterHop();
}

int CMorvatineProCore::GetInputFramesPerHop()
{
    return IsFullHop (0) ? std::max (analysisHop, currentAnalysisHop) : 0;
}

int CMorvatineProCore::GetOutputFramesPerHop()
{
    if (resamplerBypass)
        return currentSynthesisHop;
    return static_cast<int> (static_cast<double> (currentSynthesisHop) - outputResampler.GetPosition());
}

int CMorvatineProCore::GetSubdivisionIndex()
{
    return innerCore != nullptr ? innerCore->GetSubdivisionIndex() : 0;
}

int CMorvatineProCore::GetSubdivisionCount()
{
    return innerCore != nullptr ? innerCore->GetSubdivisionCount() : 1;
}

// The freeze is the inner core's: SetVocoderFlags sets it there only, and
// the front end pauses its position measure on it.
bool CMorvatineProCore::GetVocoderFlag1()
{
    return innerCore != nullptr && innerCore->GetVocoderFlag1();
}

bool CMorvatineProCore::GetVocoderFlag2()
{
    return innerCore != nullptr && innerCore->GetVocoderFlag2();
}

int CMorvatineProCore::GetOutputLatency()
{
    if (innerCore == nullptr)
        return 0;
    const int h = GetSplitterHop();
    const float s = h == analysisHop ? 0.0f : static_cast<float> (h);
    const int latency = innerCore->GetOutputLatency();
    if (idealOutput == actualOutput)
    {
        // The lead of a factor change, not the whole output so far: right after
        // a Reset the two agree, and later the latency stays a latency.
        const double lead = emitted - idealOutput;
        return static_cast<int> (s * combinedFactor * inversePitch * inversePitch
                                 + static_cast<float> (latency + lead) + 2.0f);
    }
    return static_cast<int> (static_cast<float> (latency) - s * combinedFactor * inversePitch) + 2;
}

int CMorvatineProCore::GetMaxInputFramesNeeded()
{
    if (innerCore == nullptr)
        return 0;
    float smallest = minCombinedFactor;
    innerCore->ChooseHops (&smallest);
    RefreshHops();
    const float m = static_cast<float> (std::max (1, GetInputFramesPerHop()));
    const float frames = m * (static_cast<float> (GetLatency() + currentSynthesisHop) / (m * minCombinedFactor) + 1.0f);
    float saved = innerCore->GetCombinedFactor();
    innerCore->ChooseHops (&saved);
    RefreshHops();
    return static_cast<int> (frames);
}

void CMorvatineProCore::ChooseHops (float* factor)
{
    if (innerCore == nullptr || factor == nullptr)
        return;
    innerCore->ChooseHops (factor);
    RefreshHops();
}

int CMorvatineProCore::GetStepsPerPartialHop()
{
    return innerCore != nullptr ? innerCore->GetStepsPerFullHop() + kOwnSteps + 1 : kOwnSteps;
}

int CMorvatineProCore::GetStepsPerFullHop()
{
    if (innerCore == nullptr)
        return kOwnSteps;
    const int granularity = std::max (1, innerCore->GetBlockGranularity());
    return (GetSplitterHop() / granularity) * (innerCore->GetStepsPerFullHop() + 1) + kOwnSteps;
}

int CMorvatineProCore::GetBlockGranularity()
{
    return GetSplitterHop();
}

bool CMorvatineProCore::IsFullHop (int offset)
{
    if (innerCore == nullptr)
        return true;
    // The inner hops say which of them take input (a subdivided group, a
    // freeze, a freeze with the input running on every so many hops); the
    // full band queued for them says whether this hop must bring it.
    const int k = InnerHopsPerOuterHop();
    for (int i = k * offset; i < k * (offset + 1); ++i)
        if (innerCore->IsFullHop (i))
            return fullBandFifo.GetFramesAvailable() < (offset + 1) * currentAnalysisHop;
    return false;
}

void CMorvatineProCore::SetSyncMarker (int position, bool flag)
{
    if (innerCore != nullptr)
        innerCore->SetSyncMarker (position, flag);
}

bool CMorvatineProCore::IsSyncMarkerReached()
{
    return innerCore == nullptr || innerCore->IsSyncMarkerReached();
}

#include "core/CMorvatineCoreBase.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The subdivision search starts near factor / 4; past this count a factor is
// far outside anything audible and the count is simply capped, so a huge
// factor can neither loop for long nor overflow the int.
constexpr int kMaxSubdivisionCount = 1 << 24;
} // namespace

CMorvatineCoreBase::CMorvatineCoreBase (int channelCount, float rate, float minFactor)
    : minCombinedFactor (minFactor),
      sampleRate (rate),
      cutoff (rate * 0.5f),
      channels (channelCount)
{
    CMorvatineCoreBase::InitFrameSizes();
}

CMorvatineCoreBase::~CMorvatineCoreBase() = default;

void CMorvatineCoreBase::InitFrameSizes()
{
    // A rate equal to a step takes the larger size; NaN fails every test and
    // takes the last rung.
    if (sampleRate < 32000.0f)
        fftSize = 2048;
    else if (sampleRate < 64000.0f)
        fftSize = 4096;
    else if (sampleRate < 128000.0f)
        fftSize = 8192;
    else if (sampleRate < 256000.0f)
        fftSize = 16384;
    else
        fftSize = 32768;

    analysisHop = fftSize / 8;
    referenceHop = analysisHop;
    synthesisHop = analysisHop;
}

void CMorvatineCoreBase::Deinit() {}

int CMorvatineCoreBase::Init()
{
    InitFrameSizes();
    return InitVocoder();
}

void CMorvatineCoreBase::SetIndependentChannels (bool on) { independentChannels = on ? 1 : 0; }

void CMorvatineCoreBase::Reset()
{
    combinedFactor = 1.0f;
    pitch = 1.0f;
    outputRate = 1.0f;
    inversePitch = 1.0f;
    inverseCombinedFactor = 1.0f;

    InitFrameSizes();
    currentAnalysisHop = analysisHop;
    currentSynthesisHop = synthesisHop;

    stepIndex = 0;
    stepsInHop = 0;
    skippedSteps = 0;
    latencyOffset = 0;
    referenceOffset = 0;
    driftPeak = 0.0f;
    emitted = 0.0;
    actualOutput = 0.0;
    idealOutput = 0.0;
    vocoderFlag1 = false;
    vocoderFlag2 = false;
    resamplerBypass = false;

    position = -static_cast<double> (fftSize / 2);
    subdivisionCount = 1;
    subdivisionIndex = 0;
    firstHop = true;

    UpdateVocoderParameters();
}

int64_t CMorvatineCoreBase::GetPosition()
{
    // Within a subdivision group the analysis frame stays put; the position
    // moves on by the share of the hop that the group has synthesised.
    const int count = subdivisionCount > 0 ? subdivisionCount : 1;
    const int index = (subdivisionIndex - 1 + count) % count;
    const float within = static_cast<float> (index) / static_cast<float> (count) * static_cast<float> (currentAnalysisHop);
    return static_cast<int64_t> (static_cast<double> (within) + position);
}

bool CMorvatineCoreBase::SetSynthesisTrim (float trim) { return trim == 0.0f; }

bool CMorvatineCoreBase::SetAnalysisTrim (float trim) { return trim == 0.0f; }

bool CMorvatineCoreBase::TakesAnalysisTrim() { return false; }

int CMorvatineCoreBase::GetChosenAnalysisHop() { return GetCurrentAnalysisHop(); }

int64_t CMorvatineCoreBase::GetPositionWithLatency() { return GetPosition() + latencyOffset; }

void CMorvatineCoreBase::SetPosition (int64_t newPosition) { position = static_cast<double> (newPosition); }

int CMorvatineCoreBase::GetAnalysisHop() { return analysisHop; }
int CMorvatineCoreBase::GetSynthesisHop() { return synthesisHop; }
int CMorvatineCoreBase::GetInputFramesPerHop() { return currentAnalysisHop; }
int CMorvatineCoreBase::GetCurrentAnalysisHop() { return currentAnalysisHop; }
int CMorvatineCoreBase::GetOutputFramesPerHop() { return currentSynthesisHop; }
float CMorvatineCoreBase::GetSampleRate() { return sampleRate; }
int CMorvatineCoreBase::GetFFTSize() { return fftSize; }
float CMorvatineCoreBase::GetCombinedFactor() { return combinedFactor; }
float CMorvatineCoreBase::GetPitchFactor() { return pitch; }
float CMorvatineCoreBase::GetResampleRate() { return outputRate; }
float CMorvatineCoreBase::GetInversePitch() { return inversePitch; }
int CMorvatineCoreBase::GetSubdivisionIndex() { return subdivisionIndex; }
int CMorvatineCoreBase::GetSubdivisionCount() { return subdivisionCount; }
bool CMorvatineCoreBase::GetVocoderFlag2() { return vocoderFlag2; }
bool CMorvatineCoreBase::GetVocoderFlag1() { return vocoderFlag1; }
void CMorvatineCoreBase::SetResamplerBypass (bool bypass) { resamplerBypass = bypass; }
int CMorvatineCoreBase::GetBlockGranularity() { return fftSize / 64; }
bool CMorvatineCoreBase::IsFullHop (int) { return true; }
float CMorvatineCoreBase::GetMinCombinedFactor() { return minCombinedFactor; }
void CMorvatineCoreBase::SetSyncMarker (int, bool) {}
bool CMorvatineCoreBase::IsSyncMarkerReached() { return true; }
float CMorvatineCoreBase::GetMaxFactor() { return maxFactor; }

int CMorvatineCoreBase::GetSubdivisionCountFor (float factor)
{
    // Also false for NaN: no subdivision.
    if (! (factor > maxFactor))
        return 1;
    if (! std::isfinite (factor))
        return kMaxSubdivisionCount;

    // The smallest n from 2 on with factor / n at most 4 and not a whole
    // number (a whole per-hop factor would make every frame land on the same
    // grid phase). Counts below factor / 4 all fail the first test, so the
    // search starts there instead of at 2.
    const double start = std::ceil (static_cast<double> (factor) / 4.0);
    if (start >= static_cast<double> (kMaxSubdivisionCount))
        return kMaxSubdivisionCount;
    int n = start < 2.0 ? 2 : static_cast<int> (start);
    for (; n < kMaxSubdivisionCount; ++n)
    {
        const float q = factor / static_cast<float> (n);
        if (! (q > 4.0f) && q != std::trunc (q))
            return n;
    }
    return kMaxSubdivisionCount;
}

float CMorvatineCoreBase::GetResampleRateFor (double drift)
{
    if (std::trunc (drift) == 0.0)
    {
        driftPeak = 0.0f;
        return pitch;
    }

    // The correction is spread over at least three hops, and over more when
    // the drift has been large, so the pitch never jumps audibly.
    const float magnitude = static_cast<float> (std::fabs (drift)) * 1.25f;
    if (magnitude > driftPeak)
        driftPeak = magnitude;
    const float threeHops = 3.0f * static_cast<float> (currentSynthesisHop);
    const double span = static_cast<double> (threeHops > driftPeak ? threeHops : driftPeak);

    double ratio = (span + drift) / span;
    if (ratio < 0.5)
        ratio = 0.5;
    else if (ratio > 2.0)
        ratio = 2.0;
    // A NaN drift leaves the ratio NaN; fall back to the plain pitch rather
    // than hand the resampler a rate it cannot step by.
    if (! (ratio == ratio))
        ratio = 1.0;
    return static_cast<float> (ratio * static_cast<double> (pitch));
}

void CMorvatineCoreBase::GetPositions (double* actual, double* ideal)
{
    if (actual != nullptr)
        *actual = actualOutput;
    if (ideal != nullptr)
        *ideal = idealOutput;
}

void CMorvatineCoreBase::EncodeChannels (float** ch, int frames)
{
    if (ch == nullptr || frames <= 0)
        return;

    if (channels == 2)
    {
        if (independentChannels != 0)
            return;
        // The vocoders measure peaks and phase advances on channel 0 only, so
        // channel 0 carries mostly the sum (what both sides share) and channel
        // 1 the difference.
        float* left = ch[0];
        float* right = ch[1];
        for (int i = 0; i < frames; ++i)
        {
            const float a = left[i];
            const float b = right[i];
            left[i] = 0.6f * a + 0.4f * b;
            right[i] = 0.6f * a - 0.4f * b;
        }
        return;
    }

    // Three or more channels: channel k becomes the sum of channels k to n-1.
    for (int k = channels - 2; k >= 0; --k)
    {
        float* dst = ch[k];
        const float* next = ch[k + 1];
        for (int i = 0; i < frames; ++i)
            dst[i] += next[i];
    }
}

void CMorvatineCoreBase::DecodeChannels (float** ch)
{
    const int frames = synthesisHop;
    if (ch == nullptr || frames <= 0)
        return;

    if (channels == 2)
    {
        if (independentChannels != 0)
            return;
        float* left = ch[0];
        float* right = ch[1];
        for (int i = 0; i < frames; ++i)
        {
            const float a = left[i];
            const float b = right[i];
            left[i] = (a + b) / 1.2f;
            right[i] = (a - b) / 0.8f;
        }
        return;
    }

    for (int k = 0; k + 1 < channels; ++k)
    {
        float* dst = ch[k];
        const float* next = ch[k + 1];
        for (int i = 0; i < frames; ++i)
            dst[i] -= next[i];
    }
}

int CMorvatineCoreBase::GetVocoderOutputLatency (int resamplerDelay)
{
    int half = fftSize / 2;
    // While the output is exactly where the factors ask (right after a Reset
    // or a non-synchronising factor change) the resampled start-up latency is
    // the half frame scaled by the inverse pitch.
    if (actualOutput == idealOutput)
        half = static_cast<int> (static_cast<float> (half) * inversePitch);
    return half + (resamplerBypass ? 0 : resamplerDelay);
}

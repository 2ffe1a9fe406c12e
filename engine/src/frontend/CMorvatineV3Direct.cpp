#include "frontend/CMorvatineV3Direct.h"

#include "TrvError.h"
#include "TrvfVectorOps.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The ring is sized so that a commit always fits; should one not, the staged
// frames are dropped rather than left pointing into the caller's arrays.
void CommitOrDrop (CBuffSrc& ring)
{
    if (! ring.Commit())
        (void) ring.Clear (false);
}
} // namespace

int CMorvatineV3Direct::GetMaxHopOutputFrames (int fftSize)
{
    const double frames = (fftSize / 2) / (0.5 * static_cast<double> (kMinPitchFactor));
    return static_cast<int> (frames) + 16;
}

CMorvatineV3Direct::CMorvatineV3Direct (std::unique_ptr<CMorvatineCoreBase> ownedCore, int channelCount)
    : channels (channelCount),
      core (std::move (ownedCore))
{
    SetupVectorOps (-1);
}

CMorvatineV3Direct::~CMorvatineV3Direct() = default;

int CMorvatineV3Direct::Init()
{
    if (core == nullptr)
        return kMemAllocError;
    // A core that refuses a size worked out from its arguments says so.
    const int status = core->Init();
    if (status != 0)
        return status == kInvalidArgumentError ? status : kMemAllocError;

    const int maxInput = GetMaxInputFramesNeeded();
    if (maxInput < 1 || ! inputRing.Resize (channels, maxInput, 0, false)
        || ! secondInputRing.Resize (channels, maxInput, 0, false))
        return kMemAllocError;

    const int perHop = core->GetInputFramesPerHop();
    const int minFactorFrames = static_cast<int> (static_cast<float> (perHop) * 1.5f / core->GetMinCombinedFactor());
    int workFrames = minFactorFrames > maxInput ? minFactorFrames : maxInput;
    const int maxHop = GetMaxHopOutputFrames (core->GetFFTSize());
    if (workFrames < maxHop)
        workFrames = maxHop;
    workBuffer.Resize (channels, workFrames, true);
    // The second input comes a synthesis hop at a time (the pro core's band
    // for its inner core), and the core couples a whole hop of it in place:
    // at large factors that hop is longer than the input one call needs.
    secondWorkBuffer.Resize (channels, workFrames, true);

    ResetState();
    return kNoError;
}

void CMorvatineV3Direct::Deinit()
{
    if (core != nullptr)
        core->Deinit();
}

bool CMorvatineV3Direct::ReserveInputCapacity (int frames)
{
    if (frames <= inputRing.GetCapacity())
        return true;
    return inputRing.Resize (channels, frames, 0, false);
}

void CMorvatineV3Direct::ResetState()
{
    (void) inputRing.Clear (false);
    workBuffer.Clear();
    flushRemaining = -1;
    hopFrames = 0;
    positionOffset = 0;
    started = false;
    secondInputPresent = false;
    flushFirst = true;
    referenceHop = core->GetAnalysisHop();
    outputCounter = -GetOutputLatency();
}

void CMorvatineV3Direct::Reset()
{
    core->Reset();
    ResetState();
}

int CMorvatineV3Direct::GetOutputLatency() { return core->GetOutputLatency(); }

int CMorvatineV3Direct::GetPendingInputLatency() { return started ? 0 : core->GetLatency(); }

int CMorvatineV3Direct::GetInputFramesForNextHop() { return GetInputFramesForHop (0); }

int CMorvatineV3Direct::GetInputFramesForHop (int hopIndex)
{
    // A partial hop re-synthesises the last analysed frame and takes no input.
    return core->IsFullHop (hopIndex) ? core->GetCurrentAnalysisHop() : 0;
}

int CMorvatineV3Direct::GetMaxInputFramesNeeded() { return core->GetMaxInputFramesNeeded(); }

int CMorvatineV3Direct::GetStepsForHop() { return core->GetStepsForOutput (0); }

int CMorvatineV3Direct::GetHopOutputFrames() { return hopFrames; }

void CMorvatineV3Direct::ReadHopInput (int frames)
{
    if (frames <= 0)
        return;
    if (frames > workBuffer.length || ! ReadCleanInput (frames))
    {
        const int zeros = frames < workBuffer.length ? frames : workBuffer.length;
        for (int c = 0; c < channels; ++c)
            TrvfVectorOps.SetZero (workBuffer.channels[c], zeros);
    }
}

bool CMorvatineV3Direct::ReadCleanInput (int frames)
{
    if (! inputRing.Read (workBuffer.channels, frames))
        return false;
    // Every input frame reaches the core through here. One NaN or infinity
    // would spread through the overlap-add and the phase state and keep the
    // output silent-or-worse long after the burst, so it counts as silence.
    // Huge finite samples are limited too: their spectra overflow to infinity
    // in the vocoders' magnitude and energy sums, and the state they leave
    // is as poisoned as after a NaN.
    for (int c = 0; c < channels; ++c)
    {
        float* x = workBuffer.channels[c];
        for (int i = 0; i < frames; ++i)
        {
            const float v = x[i];
            x[i] = ! std::isfinite (v) ? 0.0f : v > kInputLimit ? kInputLimit
                                            : v < -kInputLimit  ? -kInputLimit
                                                                : v;
        }
    }
    return true;
}

void CMorvatineV3Direct::PrimeHops (int count)
{
    const int perHop = core->GetInputFramesPerHop();
    for (int i = 0; i < count; ++i)
        if (perHop <= workBuffer.length && ReadCleanInput (perHop))
            core->AnalyseInput (workBuffer.channels);
}

int CMorvatineV3Direct::PrimeFirstHop (float** in, int frames, float** out)
{
    const int latency = GetOutputLatency();
    if (started)
        return 0;

    const int perHop = core->GetInputFramesPerHop();
    const int pending = GetPendingInputLatency();
    const int hopsInLatency = perHop > 0 ? pending / perHop : 0;

    referenceHop = core->GetAnalysisHop();
    outputCounter = -latency;

    if (in != nullptr && frames > 0)
        (void) inputRing.SetInput (in, frames);
    PrimeHops (hopsInLatency - 1);

    ReadHopInput (perHop);
    CommitOrDrop (inputRing);
    const int steps = GetStepsForHop();
    for (int s = 0; s < steps; ++s)
        ProcessStep();

    flushFirst = true;
    const int delivered = out != nullptr ? FetchOutput (out) : 0;
    positionOffset = ComputePositionOffset (latency - delivered);
    started = true;
    return delivered;
}

int CMorvatineV3Direct::ProcessStep()
{
    const int step = core->GetStepIndex();
    hopFrames = core->ProcessStep (workBuffer.channels,
                                   secondInputPresent ? secondWorkBuffer.channels : nullptr,
                                   workBuffer.channels,
                                   step);
    return 0;
}

int CMorvatineV3Direct::PushInput (float** in, int frames)
{
    started = true;
    // New input makes any earlier flush accounting stale.
    flushFirst = true;
    if (in != nullptr && frames > 0)
        (void) inputRing.SetInput (in, frames);
    ReadHopInput (GetInputFramesForNextHop());
    CommitOrDrop (inputRing);
    return 0;
}

int CMorvatineV3Direct::PushInputWithSecondInput (float** in, float** in2, int frames)
{
    const int hop = core->GetSynthesisHop();
    if (in2 != nullptr && hop > 0)
    {
        if (! secondInputRing.SetInput (in2, hop) || hop > secondWorkBuffer.length
            || ! secondInputRing.Read (secondWorkBuffer.channels, hop))
            secondWorkBuffer.Clear();
        CommitOrDrop (secondInputRing);
    }
    secondInputPresent = true;
    return PushInput (in, frames);
}

int CMorvatineV3Direct::FetchOutput (float** out)
{
    int frames = hopFrames;
    if (frames > workBuffer.length)
        frames = workBuffer.length;
    if (frames < 0)
        frames = 0;
    if (out != nullptr && frames > 0)
        for (int c = 0; c < channels; ++c)
            if (out[c] != workBuffer.channels[c])
                std::memmove (out[c], workBuffer.channels[c], sizeof (float) * static_cast<size_t> (frames));
    outputCounter += frames;
    return frames;
}

int CMorvatineV3Direct::ProcessHop (float** in, int frames, float** out)
{
    PushInput (in, frames);
    const int steps = GetStepsForHop();
    for (int s = 0; s < steps; ++s)
        ProcessStep();
    return out != nullptr ? FetchOutput (out) : 0;
}

int CMorvatineV3Direct::ProcessHopWithSecondInput (float** in, float** in2, int frames, float** out)
{
    PushInputWithSecondInput (in, in2, frames);
    const int steps = GetStepsForHop();
    for (int s = 0; s < steps; ++s)
        ProcessStep();
    return out != nullptr ? FetchOutput (out) : 0;
}

bool CMorvatineV3Direct::QueueInput (float** in, int frames)
{
    if (in == nullptr || frames <= 0)
        return frames == 0;
    if (! inputRing.SetInput (in, frames))
        return false;
    if (! inputRing.Commit())
    {
        // Drop the staged pointers: the caller's arrays may go away.
        (void) inputRing.Clear (false);
        return false;
    }
    flushFirst = true;
    return true;
}

int CMorvatineV3Direct::FlushHop (float** out)
{
    const int half = core->GetFFTSize() / 2;
    const int analysis = core->GetAnalysisHop();
    if (flushFirst)
    {
        // Enough hops to push the queued input and the half frame still
        // inside the vocoder out through the synthesis.
        const int synthesis = core->GetSynthesisHop() > 0 ? core->GetSynthesisHop() : 1;
        flushRemaining = (half / synthesis + 1) * analysis + half + inputRing.GetFramesAvailable();
        flushFirst = false;
    }
    if (flushRemaining < 0)
        return -1;

    workBuffer.Clear();
    const int frames = GetInputFramesForNextHop();
    // A subdivided hop group takes one analysis hop in over all its hops, and
    // a frozen sound takes none; counting every hop's share keeps the flush
    // finite in both cases.
    const int count = core->GetSubdivisionCount();
    int owed = frames;
    if (count > 1)
        owed = analysis / count > 0 ? analysis / count : 1;
    else if (owed <= 0)
        owed = analysis > 0 ? analysis : 1;
    flushRemaining -= owed;

    // A partial last hop keeps its real frames and is padded with zeros.
    if (frames > 0 && frames <= workBuffer.length)
    {
        const int queued = inputRing.GetFramesAvailable();
        const int take = queued < frames ? queued : frames;
        if (take > 0 && ! ReadCleanInput (take))
            workBuffer.Clear();
    }

    const int steps = GetStepsForHop();
    for (int s = 0; s < steps; ++s)
        ProcessStep();
    return FetchOutput (out);
}

int CMorvatineV3Direct::CheckFactors (CMorvatineCoreBase& judge, float stretch, float pitch)
{
    if (! (stretch > 0.0f) || ! (pitch > 0.0f) || ! std::isfinite (stretch) || ! std::isfinite (pitch))
        return 2;
    const float minFactor = judge.GetMinCombinedFactor();
    // The maximum input a call can need is computed for the minimum factor;
    // a smaller stretch would ask for more input than callers have room for.
    if (stretch < minFactor || pitch < kMinPitchFactor)
        return 2;
    const float product = stretch * pitch;
    if (! std::isfinite (product) || product < minFactor || product > judge.GetLargestCombinedFactor())
        return 2;
    return 0;
}

float CMorvatineV3Direct::FitWrittenBack (CMorvatineCoreBase& judge, float stretch, float pitch, bool pitchWritten)
{
    float& written = pitchWritten ? pitch : stretch;
    // The value comes from a product the cores hold to these bounds, so a
    // few steps of rounding are all there is to undo.
    for (int i = 0; i < 64 && CheckFactors (judge, stretch, pitch) != 0; ++i)
    {
        const bool over = stretch * pitch > judge.GetLargestCombinedFactor();
        written = std::nextafter (written, over ? 0.0f : std::numeric_limits<float>::infinity());
    }
    return written;
}

int CMorvatineV3Direct::SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition)
{
    if (stretch == nullptr || CheckFactors (*core, *stretch, pitch) != 0)
        return 2;
    float pitchCopy = pitch;
    return core->SetStretchPitch (stretch, &pitchCopy, false, syncPosition);
}

int CMorvatineV3Direct::SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition)
{
    if (pitch == nullptr || CheckFactors (*core, stretch, *pitch) != 0)
        return 2;
    float stretchCopy = stretch;
    return core->SetStretchPitch (&stretchCopy, pitch, true, syncPosition);
}

int64_t CMorvatineV3Direct::GetPosition() { return core->GetPosition() + positionOffset; }

int64_t CMorvatineV3Direct::GetPositionWithLatency() { return core->GetPositionWithLatency() + positionOffset; }

int CMorvatineV3Direct::ComputePositionOffset (int frames)
{
    // Maps output frames not yet delivered back to input frames.
    const float perOutput = core->GetInversePitch() * static_cast<float> (core->GetSynthesisHop());
    const int count = core->GetSubdivisionCount() > 0 ? core->GetSubdivisionCount() : 1;
    float back = 0.0f;
    if (perOutput > 0.0f)
        back = static_cast<float> (frames) / perOutput * (static_cast<float> (core->GetAnalysisHop()) / static_cast<float> (count));
    const float offset = -back - static_cast<float> (core->GetPosition());
    if (! (std::fabs (offset) < 2.0e9f))
        return 0;
    return static_cast<int> (offset);
}

int CMorvatineV3Direct::SetIndependentChannels (bool on)
{
    core->SetIndependentChannels (on);
    return 0;
}

int CMorvatineV3Direct::SetCutoffFrequency (float hz)
{
    core->SetCutoffFrequency (hz, false);
    return 0;
}

int CMorvatineV3Direct::SetVocoderFlags (bool first, bool second) { return core->SetVocoderFlags (first, second); }

void CMorvatineV3Direct::GetPositions (int64_t* inputPosition, int64_t* outputPosition)
{
    if (inputPosition != nullptr)
        *inputPosition = core->GetPosition() + core->GetFFTSize() + positionOffset;
    if (outputPosition != nullptr)
        *outputPosition = core->GetFFTSize() + outputCounter;
}

bool CMorvatineV3Direct::IsSyncMarkerReached() { return core->IsSyncMarkerReached(); }

#include "frontend/CMorvatineV3.h"

#include "TrvError.h"
#include "TrvfVectorOps.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rings are sized so that a commit always fits; should one not, the
// staged frames are dropped rather than left pointing into arrays that are
// about to change.
void CommitOrDrop (CBuffSrc& ring)
{
    if (! ring.Commit())
        (void) ring.Clear (false);
}
} // namespace

CMorvatineV3::CMorvatineV3 (std::unique_ptr<CMorvatineCoreBase> core, int maxFramesPerCall, int channelCount)
    : direct (std::move (core), channelCount),
      blockSize (maxFramesPerCall),
      maxBlock (maxFramesPerCall),
      channels (channelCount)
{
}

CMorvatineV3::~CMorvatineV3() = default;

int CMorvatineV3::Init()
{
    const int status = direct.Init();
    if (status != kNoError)
        return status == kInvalidArgumentError ? status : kMemAllocError;

    CMorvatineCoreBase* core = direct.GetCore();
    const int fftSize = core->GetFFTSize();
    const int maxInput = ComputeMaxInputFrames();
    maxInputFrames = maxInput;
    // Headroom over the predicted maximum: the prediction works on whole
    // hops and the drift correction can shift a call's need by a hop or two.
    inputCapacity = maxInput + fftSize;
    const int maxHop = CMorvatineV3Direct::GetMaxHopOutputFrames (fftSize);
    const int outputCapacity = std::max (2 * std::max (fftSize, maxBlock), maxBlock + maxHop);

    if (maxInput < 0 || ! inputRing.Resize (channels, inputCapacity, 0, true)
        || ! secondInputRing.Resize (channels, inputCapacity, 0, true)
        || ! outputRing.Resize (channels, outputCapacity, 0, true))
        return kMemAllocError;
    // At the end of the input the queued frames move to the hop layer.
    if (! direct.ReserveInputCapacity (inputCapacity))
        return kMemAllocError;

    const int workFrames = std::max (2 * fftSize, std::max (maxHop, direct.GetWorkFrames()));
    workBuffer.Resize (channels, workFrames, true);
    secondWorkBuffer.Resize (channels, 2 * fftSize, true);
    playhead.Reserve (kPlayheadRuns, kPlayheadSteps);

    // The shortest trimmed synthesis hop: half of the one the smallest factor
    // chooses, or of a block when that is shorter. A carry is then worked
    // off with at most twice the hops a block runs at the smallest factor
    // (or two or three), four times while it is several hops large (see
    // CTempoSteering), not with an open-ended burst of work.
    float smallest = core->GetMinCombinedFactor();
    float saved = core->GetCombinedFactor();
    core->ChooseHops (&smallest);
    const int shortestHop = std::max (1, std::min (core->GetSynthesisHop(), maxBlock) / 2);
    core->ChooseHops (&saved);
    // The unit the position is kept in: 1024 frames below 64 kHz, doubling
    // per octave up to 8192 (a quarter of the frame from 44.1 kHz up).
    double unit = 1024.0;
    for (float r = 64000.0f; r <= core->GetSampleRate() && unit < 8192.0; r *= 2.0f)
        unit *= 2.0;
    steering.Configure (std::max (unit, static_cast<double> (core->GetChosenAnalysisHop())), shortestHop);

    ClearBuffers();
    return kNoError;
}

void CMorvatineV3::Deinit() { direct.Deinit(); }

void CMorvatineV3::ClearBuffers()
{
    (void) inputRing.Clear (false);
    (void) outputRing.Clear (false);
    playhead.Clear();
    workBuffer.Clear();
    latencyCounter = 0;
    inputNeeded = 0;
    firstCallPending = true;
    flushed = false;
    flushBudget = 0;
    lastPosition = 0;
    inputAsked = 0.0;
    errorReference = 0.0;
    following = false;
    steering.Clear();
    inputTaken = 0;
    startupToHear = 0;
}

double CMorvatineV3::MeasureInputError()
{
    // Measured, not accumulated: whatever moves the input the hops take
    // against the output they give (the output already buffered when the
    // stretch changes, hops chosen afresh, the resampler's drift correction,
    // a trim) shows up here, however many changes come. The buffered output
    // counts at the stretch in force, at which it will be delivered.
    const double consumed = static_cast<double> (inputTaken - inputRing.GetFramesAvailable());
    // Output made from a frozen frame with the input held stands for no
    // input, neither buffered nor delivered (see ProcessWithSecondInput).
    const double buffered = playhead.GetFollowingFrames();
    const double raw = consumed - inputAsked - (stretch > 0.0f ? buffered / static_cast<double> (stretch) : 0.0);
    // Until the start-up latency has been dropped the output does not follow
    // the input; the error is counted from where it does. A freeze does not
    // stop the count: what stood before it is worked off after it.
    const bool follows = ! firstCallPending && ! flushed && latencyCounter > 0;
    if (! follows || ! following)
        errorReference = raw;
    following = follows;
    return raw - errorReference;
}

void CMorvatineV3::EndTrim()
{
    const CTempoSteering::Trim applied = steering.GetTrim();
    if (applied.steps != 0)
    {
        if (applied.onAnalysis)
            (void) direct.GetCore()->SetAnalysisTrim (0.0f);
        else
            (void) direct.GetCore()->SetSynthesisTrim (0.0f);
    }
    steering.EndTrim();
}

void CMorvatineV3::SteerTempo()
{
    const double error = MeasureInputError();
    const CTempoSteering::Trim applied = steering.GetTrim();
    if (! trimsOn)
    {
        EndTrim();
        (void) steering.Halt();
        return;
    }
    CMorvatineCoreBase* core = direct.GetCore();
    CTempoSteering::HopFacts facts;
    facts.following = following;
    facts.frozen = core->GetVocoderFlag1();
    facts.chosenAnalysisHop = core->GetChosenAnalysisHop();
    facts.analysisHop = core->GetAnalysisHop();
    facts.subdivisions = core->GetSubdivisionCount();
    facts.synthesisHop = core->GetCurrentSynthesisHop();
    facts.resampleRate = core->GetResampleRate();
    facts.minFactor = core->GetMinCombinedFactor();
    facts.combinedFactor = core->GetCombinedFactor();
    facts.maxFactor = core->GetMaxFactor();
    facts.fftSize = core->GetFFTSize();
    facts.takesAnalysisTrim = core->TakesAnalysisTrim();
    facts.stretch = stretch;
    facts.blockSize = blockSize;
    facts.maxBlock = maxBlock;
    facts.bufferedOutput = outputRing.GetFramesAvailable();
    const CTempoSteering::Trim next = steering.Steer (error, facts);
    if (next == applied)
        return;
    const bool synthesisTrimmed = applied.steps != 0 && ! applied.onAnalysis;
    if (next.onAnalysis)
    {
        if (! core->SetAnalysisTrim (next.AnalysisTrim()))
            steering.EndTrim();
        if (synthesisTrimmed)
            (void) core->SetSynthesisTrim (0.0f);
        return;
    }
    if (applied.onAnalysis && applied.steps != 0)
        (void) core->SetAnalysisTrim (0.0f);
    if (next.steps == 0 || ! core->SetSynthesisTrim (next.SynthesisTrim()))
    {
        if (synthesisTrimmed)
            (void) core->SetSynthesisTrim (0.0f);
        steering.EndTrim();
        return;
    }
    // The next block must still fit the input callers have room for; a
    // trim that would ask more waits (a latency still to drop can make the
    // untrimmed need large as well).
    if (next.steps < 0 && PredictInputFrames() > InputCap())
        EndTrim();
}

void CMorvatineV3::SetPositionTrimsForTesting (bool on)
{
    trimsOn = on;
    if (! on)
        EndTrim();
}

int CMorvatineV3::GetMaxHopsPerCall() const
{
    // Every hop yields at least one frame for any factors the setters accept;
    // this bound only stops a call from running away if a core ever yields
    // nothing.
    return 4 * (inputCapacity + maxBlock) + 64;
}

void CMorvatineV3::AppendHopOutput (int frames, int64_t positionBefore)
{
    int keep = std::max (0, frames);
    if (keep > 0 && latencyCounter <= 0)
    {
        latencyCounter += frames;
        if (latencyCounter <= 0)
            keep = 0;
        // The latency ends inside this hop: keep the hop's last frames.
        else if (latencyCounter < frames)
            keep = latencyCounter;
    }
    float** from = keep > 0 ? workBuffer.GetOffsetPointers (frames - keep) : nullptr;
    if (from == nullptr || outputRing.GetFramesAvailable() + keep > outputRing.GetCapacity() || ! outputRing.SetInput (from, keep))
        keep = 0;
    else
        CommitOrDrop (outputRing);
    CMorvatineCoreBase* core = direct.GetCore();
    // A step of the core's position comes in over the half frame the
    // core's overlap holds, at the output rate.
    const float pitchNow = core->GetPitchFactor();
    const double overlap = pitchNow > 0.0f ? 0.5 * core->GetFFTSize() / static_cast<double> (pitchNow) : 0.0;
    playhead.NoteHop (positionBefore, direct.GetPositionWithLatency(), frames, keep, static_cast<int> (std::min (overlap, 1.0e9)),
                      core->GetVocoderFlag1() && ! core->GetVocoderFlag2());
}

COutputRuns::Taken CMorvatineV3::ReadOutput (float** out, int frames)
{
    if (frames <= 0)
        return {};
    const int available = outputRing.GetFramesAvailable();
    int take = std::min (available, frames);
    if (take > 0 && ! outputRing.Read (out, take))
        take = 0;
    if (take < frames)
        for (int c = 0; c < channels; ++c)
            TrvfVectorOps.SetZero (out[c] + take, frames - take);
    return playhead.Deliver (take);
}

int CMorvatineV3::ProcessBlock (float** in, int inFrames, float** out) { return ProcessWithSecondInput (in, nullptr, inFrames, out); }

int CMorvatineV3::ProcessWithSecondInput (float** in, float** in2, int inFrames, float** out)
{
    if (out == nullptr || inFrames < 0 || (in == nullptr && inFrames > 0))
        return kInvalidArgumentError;
    if (flushed)
    {
        // The stream has ended: input now would come after the tail already
        // delivered, with the hops' accounting of it gone. An empty block
        // hands out what the flush left and silence after it.
        if (inFrames > 0)
            return kCallOrderError;
        ReadOutput (out, blockSize);
        return kNoError;
    }
    if (inFrames < inputNeeded)
        return kInvalidArgumentError;
    // More than the ring can hold would be dropped at the commit below;
    // refuse it whole instead, so the caller loses nothing.
    if (inFrames > inputCapacity - inputRing.GetFramesAvailable())
        return kInvalidArgumentError;

    if (inFrames > 0 && ! inputRing.SetInput (in, inFrames))
        return kInvalidArgumentError;
    inputTaken += inFrames;
    if (in2 != nullptr && blockSize > 0 && ! secondInputRing.SetInput (in2, blockSize))
        in2 = nullptr;

    float** work = workBuffer.channels;
    // Input this call's start-up and hops take, against the most one block
    // may take (see GetInputFramesNeeded).
    long long taken = 0;
    bool cut = false;
    if (firstCallPending)
    {
        const int pending = std::min (direct.GetPendingInputLatency(), workBuffer.length);
        taken += pending;
        if (! inputRing.Read (work, pending))
            for (int c = 0; c < channels; ++c)
                TrvfVectorOps.SetZero (work[c], pending);
        // Without a factor setter before it the start-up output is played
        // (so is the stream heard from its first frame on); its length is
        // counted down as it is delivered, in case factors change first.
        startupToHear = latencyCounter < 0 ? 0 : direct.GetOutputLatency();
        const int64_t before = direct.GetPositionWithLatency();
        const int primed = direct.PrimeFirstHop (work, pending, work);
        firstCallPending = false;
        if (primed < 0)
        {
            CommitOrDrop (inputRing);
            return primed;
        }
        AppendHopOutput (primed, before);
    }

    CMorvatineCoreBase* core = direct.GetCore();
    const int maxHops = GetMaxHopsPerCall();
    int emptyHops = 0;
    for (int hop = 0; hop < maxHops && emptyHops < kMaxEmptyHops && outputRing.GetFramesAvailable() < blockSize; ++hop)
    {
        const int frames = direct.GetInputFramesForNextHop();
        // No hop runs on input that was not passed: past the most one block
        // may take (the need was worked out to stop there too, so a caller
        // who passes more gets the same hops) or short of what is queued (a
        // caller who passed less than was asked), the hops stop and the rest
        // waits for the next block.
        if (frames > 0 && (taken + frames > maxInputFrames || frames > inputRing.GetFramesAvailable() || frames > workBuffer.length))
        {
            ++blocksCutShort;
            cut = true;
            break;
        }
        if (frames > 0 && ! inputRing.Read (work, frames))
            break;
        taken += frames;

        const int64_t before = direct.GetPositionWithLatency();
        int produced = 0;
        if (in2 == nullptr)
        {
            produced = direct.ProcessHop (work, frames, work);
        }
        else
        {
            const int hop2 = std::min (core->GetSynthesisHop(), secondWorkBuffer.length);
            if (hop2 > 0 && ! secondInputRing.Read (secondWorkBuffer.channels, hop2))
                secondWorkBuffer.Clear();
            produced = direct.ProcessHopWithSecondInput (work, secondWorkBuffer.channels, frames, work);
        }
        emptyHops = produced > 0 ? 0 : emptyHops + 1;
        ++hopsRun;
        AppendHopOutput (produced, before);
    }

    // What the hops did not use stays queued (it fits: checked above).
    CommitOrDrop (inputRing);
    if (in2 != nullptr)
        CommitOrDrop (secondInputRing);
    int delivered = std::min (blockSize, outputRing.GetFramesAvailable());
    COutputRuns::Taken heard;
    if (cut && delivered < blockSize && latencyCounter > 0)
    {
        // Cut short: the block is silence and what was made waits for the
        // next one, so the sound is delayed, not broken up.
        delivered = 0;
        for (int c = 0; c < channels; ++c)
            TrvfVectorOps.SetZero (out[c], blockSize);
    }
    else
        heard = ReadOutput (out, blockSize);
    startupToHear = std::max (0, startupToHear - delivered);
    // Frames made from a frozen frame with the input held ask for no input.
    if (stretch > 0.0f)
        inputAsked += heard.followingFrames / static_cast<double> (stretch);
    steering.BlockDelivered (blockSize);
    // Between blocks, so that the next block's input need is worked out at
    // the tempo its hops will run at.
    SteerTempo();
    return kNoError;
}

long long CMorvatineV3::PredictInputFrames (long long budget)
{
    CMorvatineCoreBase* core = direct.GetCore();
    const float pitchNow = core->GetPitchFactor();

    // The output the queued audio and the start-up will give, net of the
    // latency still to drop. Before the first block the start-up is counted
    // without its latency whether or not a factor setter will arm the drop,
    // so the first block asks the same input either way (without the drop the
    // surplus stays queued for the next blocks); so is it for a first block
    // of 0 frames, which runs no hops and leaves that input queued.
    long long have = outputRing.GetFramesAvailable();
    long long taken = 0;
    if (firstCallPending)
    {
        const float rate = core->GetResampleRate();
        if (rate > 0.0f)
            have += static_cast<long long> (static_cast<float> (core->GetOutputFramesPerHop()) / rate);
        have -= direct.GetOutputLatency();
        taken += direct.GetPendingInputLatency();
    }
    else if (latencyCounter < 0 && blockSize > 0)
    {
        // A first block of 0 frames leaves latency to drop after it: the
        // hops that drop it need their input too (a block of 0 frames runs
        // no hops and asks for none).
        have += latencyCounter;
    }

    // The hops mirror the core's own bookkeeping of the actual and ideal
    // output, so that the resampling rate each predicted hop is given is the
    // one it will run at. The resampler carries the fraction of a frame from
    // hop to hop, so the frames the hops give are counted together: the
    // synthesised frames over the rate, less the position it starts from and
    // what a change of rate from one hop to the next can cost. Counted hop by
    // hop, one frame short each, a hop that gives less than a frame (a high
    // pitch over a short hop) would seem to give nothing.
    double actual = 0.0;
    double ideal = 0.0;
    core->GetPositions (&actual, &ideal);
    const long long before = have;
    const int perHop = core->GetOutputFramesPerHop();
    const int synthesis = core->GetCurrentSynthesisHop();
    double made = 0.0;
    float previousRate = 0.0f;
    const int maxHops = GetMaxHopsPerCall();
    for (int hop = 0; have < blockSize && hop < maxHops; ++hop)
    {
        const int input = direct.GetInputFramesForHop (hop);
        if (taken + input > budget)
            break;
        const float rate = core->GetResampleRateFor (actual - ideal);
        if (! (rate > 0.0f))
            break;
        if (previousRate > 0.0f)
            made -= std::fabs (1.0 - static_cast<double> (previousRate) / static_cast<double> (rate));
        else
            made -= std::max (0, synthesis - perHop) / static_cast<double> (rate);
        previousRate = rate;
        made += static_cast<double> (synthesis) / static_cast<double> (rate);
        taken += input;
        have = before + std::max (0LL, static_cast<long long> (std::floor (made)));
        ideal += static_cast<double> (static_cast<float> (synthesis) / pitchNow);
        actual += static_cast<double> (synthesis) / rate;
    }
    return taken - inputRing.GetFramesAvailable();
}

long long CMorvatineV3::InputCap() const
{
    const long long room = std::max (0, inputCapacity - inputRing.GetFramesAvailable());
    return std::min (room, static_cast<long long> (maxInputFrames));
}

int CMorvatineV3::GetInputFramesNeeded()
{
    if (flushed)
    {
        inputNeeded = 0;
        return 0;
    }
    // Callers size their input buffers by the maximum, and the maximum is
    // worked out to hold every block's need at any factors the setters take.
    // Should a sequence of calls still call for more (a large latency to drop
    // after changes, say), the block's hops stop where its input would pass
    // the maximum, here as in ProcessBlock: the block asks no more than that
    // and no hop runs on input that was not passed. Nor more than the ring
    // has room for, which ProcessBlock would refuse.
    long long need = std::max (0LL, PredictInputFrames (maxInputFrames));
    need = std::min (need, InputCap());
    inputNeeded = static_cast<int> (need);
    return inputNeeded;
}

int CMorvatineV3::SetOutputBlockSize (int outFrames)
{
    if (outFrames < 0 || outFrames > maxBlock)
        return -1;
    blockSize = outFrames;
    return GetInputFramesNeeded();
}

int CMorvatineV3::GetMaxInputFramesNeeded()
{
    // The figure from creation, when the start-up latency is still to come:
    // callers size their buffers by it once. Worked out again later it would
    // follow the running state (the latency taken, a freeze, a subdivided
    // hop) and could fall below a need or jump above the buffers, and the
    // working out re-chooses the core's hops in the middle of the stream.
    return maxInputFrames;
}

int CMorvatineV3::ComputeMaxInputFrames()
{
    CMorvatineCoreBase* core = direct.GetCore();
    float saved = core->GetCombinedFactor();
    float smallest = core->GetMinCombinedFactor();
    core->ChooseHops (&smallest);

    const int perHop = direct.GetInputFramesForNextHop();
    // Each hop is counted one frame short for the resampler's fraction; a
    // hop of one frame would make no progress, so it counts as one.
    const int step = std::max (static_cast<int> (static_cast<float> (core->GetSynthesisHop()) - 1.0f), 1);
    long long total = direct.GetPendingInputLatency();
    long long produced = -static_cast<long long> (direct.GetOutputLatency());
    while (produced < maxBlock)
    {
        total += perHop;
        produced += step;
    }
    core->ChooseHops (&saved);

    // That is the first block at pitch 1 and the smallest factor. The
    // start-up latency is counted in output frames and grows as the pitch
    // falls, in the pro mode faster than the output a hop gives once the
    // factor takes an analysis hop shorter than its band splitter's, so at
    // the lowest pitch, and at the factors where the hops change, the first
    // block can need more; so can the factors of 1 a stream starts at before
    // any setter, below a large minimum factor, and a high pitch over the
    // smallest stretch, whose hops give a few frames each. The first block's
    // need is worked out on the core as it starts and set to each of those
    // factors, and the core is then put back to its state after creation.
    const auto firstBlockNeed = [this, core]()
    {
        // The hops' frames are counted together, as the block's prediction
        // counts them (one frame short for each would count a hop of a few
        // frames as one), and one hop more covers the need's steps between
        // the factors tried.
        const double perHop = static_cast<double> (core->GetCurrentSynthesisHop()) / static_cast<double> (core->GetPitchFactor());
        double made = -static_cast<double> (direct.GetOutputLatency()) - 1.0;
        long long need = direct.GetPendingInputLatency();
        int hop = 0;
        for (; made < maxBlock && hop < (1 << 24); ++hop)
        {
            need += direct.GetInputFramesForHop (hop);
            made += perHop;
        }
        return need + direct.GetInputFramesForHop (hop);
    };
    const auto tryFactors = [&] (float stretchTried, float pitchTried)
    {
        if (std::isfinite (stretchTried) && direct.SetFactorsAdjustStretch (&stretchTried, pitchTried, false) == 0)
            total = std::max (total, firstBlockNeed());
    };
    total = std::max (total, firstBlockNeed());
    const float minFactor = core->GetMinCombinedFactor();
    constexpr float kSettled = 64.0f;
    const float ratio = std::sqrt (2.0f);
    for (const float pitchTried : { 1.0f, CMorvatineV3Direct::kMinPitchFactor })
    {
        for (const float factor : { 1.51f, 1.81f, 2.21f, 3.21f, 5.21f })
            if (factor >= minFactor)
                tryFactors (factor / pitchTried, pitchTried);
        // Above 6 the hops are subdivided and repeat, each a share of the
        // product; the need moves with it, between the steps tried too, and
        // settles well before 64, where the start-up counts for little.
        for (float factor = minFactor; factor <= kSettled; factor *= ratio)
            tryFactors (factor / pitchTried, pitchTried);
    }
    for (float pitchTried = 2.0f; pitchTried * minFactor <= kSettled; pitchTried *= ratio)
        tryFactors (minFactor, pitchTried);
    direct.Reset();
    return total > 0x7fffffff ? 0x7fffffff : static_cast<int> (total);
}

void CMorvatineV3::DropStartupBeforeItIsHeard()
{
    // Factors that change after the start-up hop ran but before all of its
    // output was delivered (blocks of 0 frames since, or blocks that only
    // played the silence before the stream's first frame) make the start-up
    // output what the drop is there for: the frames after the hop change lie
    // over an overlap sum that is nearly empty and can come out several
    // times the input. The rest of it is dropped then as if the factors had
    // been set first: what the start-up hop gave is still queued, and the
    // rest is counted at the pitch it was made at (recounted at the new one
    // below). A flush's tail is never dropped.
    if (firstCallPending || flushed || startupToHear <= 0)
        return;
    const long long rest = static_cast<long long> (startupToHear) - outputRing.GetFramesAvailable();
    startupToHear = 0;
    if (rest <= 0)
        return;
    (void) outputRing.Clear (false);
    playhead.DropBuffered();
    latencyCounter = -static_cast<int> (std::min (rest, 1000000000LL));
}

void CMorvatineV3::RecountLatencyToDrop (float oldPitch, bool toNewLatency)
{
    // The latency is the core's start-up output: its first half frame of
    // synthesis, laid over frames that have not yet overlapped, where the
    // overlap-add normalisation divides by little more than the edges of a
    // window and the output can be dozens of times the input. It is counted
    // in output frames, and the core's output runs at the pitch: left at the
    // old pitch's count, a lower pitch (more output frames per synthesised
    // frame) would drop only part of it and play the rest. The resampler's
    // own delay of two frames stays as it is.
    if (firstCallPending || latencyCounter >= 0)
        return;
    const float newPitch = direct.GetCore()->GetPitchFactor();
    if (! (oldPitch > 0.0f) || ! (newPitch > 0.0f) || oldPitch == newPitch)
        return;
    constexpr double resamplerDelay = 2.0;
    const double remaining = -static_cast<double> (latencyCounter);
    double recounted = remaining;
    if (remaining > resamplerDelay)
        recounted = (remaining - resamplerDelay) * static_cast<double> (oldPitch) / static_cast<double> (newPitch) + resamplerDelay;
    // Nor more than the whole start-up at the new factors: in the pro mode
    // the latency grows with the factor as well, and a count made at a large
    // factor, recounted only by the pitch, would drop seconds of the stream
    // at a small one (a setter that keeps the position in step reports a
    // latency that leaves the pitch out, so it is not held to it).
    if (toNewLatency)
        recounted = std::min (recounted, static_cast<double> (direct.GetOutputLatency()));
    recounted = std::min (std::ceil (recounted), 1.0e9);
    latencyCounter = -static_cast<int> (recounted);
}

int CMorvatineV3::SetFactorsAdjustStretch (float* newStretch, float newPitch, bool syncPosition)
{
    const float oldPitch = direct.GetCore()->GetPitchFactor();
    const int result = direct.SetFactorsAdjustStretch (newStretch, newPitch, syncPosition);
    if (result != 0)
        return result;
    FactorsChanged (oldPitch, syncPosition, *newStretch, newPitch);
    return 0;
}

int CMorvatineV3::SetFactorsAdjustPitch (float newStretch, float* newPitch, bool syncPosition)
{
    const float oldPitch = direct.GetCore()->GetPitchFactor();
    const int result = direct.SetFactorsAdjustPitch (newStretch, newPitch, syncPosition);
    if (result != 0)
        return result;
    FactorsChanged (oldPitch, syncPosition, newStretch, *newPitch);
    return 0;
}

void CMorvatineV3::FactorsChanged (float oldPitch, bool syncPosition, float newStretch, float newPitch)
{
    DropStartupBeforeItIsHeard();
    RecountLatencyToDrop (oldPitch, ! syncPosition);
    // The core chose its hops afresh, untrimmed. The input one synthesis
    // step takes at them: a subdivided group takes one analysis hop over
    // all its steps, and in the pro mode the analysis hop is that of the
    // vocoder's steps, not the band splitter's.
    CMorvatineCoreBase* core = direct.GetCore();
    const double stepInput = static_cast<double> (core->GetAnalysisHop()) / std::max (1, core->GetSubdivisionCount());
    steering.FactorsChanged (stretch, stepInput, following);
    stretch = newStretch;
    pitch = newPitch;
    if (firstCallPending)
        latencyCounter = -direct.GetOutputLatency();
    SteerTempo();
}

void CMorvatineV3::Reset()
{
    ClearBuffers();
    direct.Reset();
    // The core is back at factors of 1; a stretch kept from before would
    // count the input asked at a stretch no longer in force, and the engine
    // would not move like a fresh one.
    stretch = 1.0f;
    pitch = 1.0f;
}

int CMorvatineV3::FlushOutput (float** out)
{
    // Nothing can be delivered without somewhere to put it; -1 ends a
    // caller's drain loop instead of reporting frames it never got.
    if (out == nullptr)
        return -1;
    CMorvatineCoreBase* core = direct.GetCore();
    if (! flushed)
    {
        // The tail plays at the hop the factors chose.
        EndTrim();
        flushed = true;
        const double queuedInput = static_cast<double> (inputRing.GetFramesAvailable()) + direct.GetQueuedInputFrames();
        const double tail = (queuedInput + core->GetLatency()) * static_cast<double> (stretch) + direct.GetOutputLatency()
                            + core->GetOutputFramesPerHop() / static_cast<double> (pitch);
        flushBudget = tail > 0.0 && tail < 1.0e15 ? static_cast<long long> (tail) : 0;
    }
    // Nor in blocks of 0 frames: each call would deliver nothing and report
    // a whole block, and the caller's drain loop would never end. The stream
    // has still ended; what is queued stays for a flush with a real block
    // size.
    if (blockSize <= 0)
        return -1;

    // The input still queued here goes to the hop layer, so that the flush
    // hops run over it and the tail of the input is heard.
    float** work = workBuffer.channels;
    int queued = inputRing.GetFramesAvailable();
    while (queued > 0)
    {
        const int chunk = std::min (queued, workBuffer.length);
        if (! inputRing.Read (work, chunk) || ! direct.QueueInput (work, chunk))
            break;
        queued -= chunk;
    }
    (void) inputRing.Clear (false);

    const int maxHops = GetMaxHopsPerCall();
    int emptyHops = 0;
    for (int hop = 0; hop < maxHops && emptyHops < kMaxEmptyHops && flushBudget > 0 && outputRing.GetFramesAvailable() < blockSize; ++hop)
    {
        const int64_t before = direct.GetPositionWithLatency();
        const int produced = direct.FlushHop (work);
        if (produced < 0)
            break;
        emptyHops = produced > 0 ? 0 : emptyHops + 1;
        const int kept = static_cast<int> (std::min<long long> (produced, flushBudget));
        flushBudget -= kept;
        AppendHopOutput (kept, before);
    }

    const int available = outputRing.GetFramesAvailable();
    if (available >= blockSize && available > 0)
    {
        ReadOutput (out, blockSize);
        return blockSize;
    }
    if (available == 0)
        return -1;
    ReadOutput (out, available);
    return available;
}

int CMorvatineV3::GetBufferedOutputFrames() { return outputRing.GetFramesAvailable(); }

int CMorvatineV3::SetIndependentChannels (bool on) { return direct.SetIndependentChannels (on); }

int CMorvatineV3::SetCutoffFrequency (float hz) { return direct.SetCutoffFrequency (hz); }

int CMorvatineV3::SetVocoderFlags (bool first, bool second)
{
    // A frozen frame is re-synthesised at the hop the factors chose.
    if (first)
        EndTrim();
    const int result = direct.SetVocoderFlags (first, second);
    // Frozen from the very start, the start-up output is the first, half
    // empty frame re-synthesised over and over, many times louder than the
    // input; it is dropped as it is after a factor setter (the factors then
    // count as set to their start values of 1).
    if (result == 0 && first && firstCallPending)
        latencyCounter = -direct.GetOutputLatency();
    return result;
}

int64_t CMorvatineV3::GetInputPosition()
{
    // The input position of the next frame the caller will hear: the core's
    // position less what the output buffered stands for, each frame at the
    // pace its hop ran at (see CPlayhead). In whole frames and 64 bits. The
    // hops that push the tail out (and a frozen sound running on) go on past
    // the last frame taken; the next output frame never corresponds to input
    // the caller has not given, nor to input before the stream's start.
    const double position = playhead.IsKnown() ? playhead.GetPosition() : static_cast<double> (direct.GetPositionWithLatency());
    int64_t whole = 0;
    if (position >= static_cast<double> (inputTaken))
        whole = inputTaken;
    else if (position > 0.0)
        whole = static_cast<int64_t> (position);
    // The position is a sum of fractional frames: where the output played
    // moved it on by nothing, rounding in those sums can leave it a hair
    // under the frame reported before, which must not read as a step back.
    if (whole < lastPosition && position > static_cast<double> (lastPosition) - 1.0)
        whole = lastPosition;
    lastPosition = whole;
    return whole;
}

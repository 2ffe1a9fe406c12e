/*
 * Pulls frames from a reader through the engine, 512 output frames per call, and serves requests
 * of other sizes from an output store. After initialiseEngine has built the engine and buffers,
 * getNextAudioBlock applies pending factors, lets produceOutputBlock append to the store and has
 * takeFromStore copy frames out and close the gap. They share outputFill: the valid frames are the
 * first outputFill ones of each store channel. resumeMidSignal drives the same calls but throws
 * the output away. Once engineFailed is set, blocks are silent until the next initialiseEngine.
 */
#include "MorvatineAudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MorvatineAudioSource::MorvatineAudioSource (juce::PositionableAudioSource* source, bool deleteSourceWhenDeleted, EngineFactory engineFactory)
    : input (source, deleteSourceWhenDeleted),
      factory (engineFactory),
      requestedFactors (packFactors (1.0f, 1.0f))
{
}

MorvatineAudioSource::~MorvatineAudioSource()
{
    // The engine goes before the buffers whose pointers it was handed.
    releaseEngine();
    inInfo.reset();
    outBuffer.reset();
    inBuffer.reset();
}

// Stretch takes the upper 32 bits and pitch the lower, so (2, 1) becomes 0x400000003F800000.
// Keeping both in one atomic value means a reader cannot combine a new stretch with an old pitch.
std::uint64_t MorvatineAudioSource::packFactors (float s, float p) noexcept
{
    std::uint32_t sBits = 0;
    std::uint32_t pBits = 0;
    std::memcpy (&sBits, &s, sizeof sBits);
    std::memcpy (&pBits, &p, sizeof pBits);
    return (static_cast<std::uint64_t> (sBits) << 32) | pBits;
}

void MorvatineAudioSource::releaseEngine() noexcept
{
    if (engine != nullptr && factory.destroy != nullptr)
        (void) factory.destroy (engine);
    // Clearing the pointer makes a second call harmless and makes the audio path play silence.
    engine = nullptr;
}

// Lets go of the old engine first, so a failure on the way leaves none and the source plays
// silence. The new engine stays in a local until its buffers exist, and each failure path gives it
// back to the factory.
bool MorvatineAudioSource::initialiseEngine (double sampleRate, float newPitch, float newStretch, int mode)
{
    engineReady = false;
    fadeDone = kFadeFrames;
    releaseEngine();
    engineFailed.store (false, std::memory_order_relaxed);

    const MorvatineMode_t engineMode = (mode == 1 || mode == 2 || mode == 3) ? mode : 0;

    if (factory.create == nullptr)
        return false;

    CMorvatineProV3If* created = nullptr;
    const TrvError_t status = factory.create (&created, kBlockFrames, kChannels, static_cast<float> (sampleRate), engineMode, kMinCombinedFactor);
    // A failed call may still have produced an object, so that is checked and destroyed
    // separately.
    if (status != 0 || created == nullptr)
    {
        if (created != nullptr && factory.destroy != nullptr)
            (void) factory.destroy (created);
        return false;
    }

    try
    {
        const int maxInput = created->GetMaxInputFramesNeeded();
        if (maxInput <= 0)
        {
            (void) factory.destroy (created);
            return false;
        }

        // The store takes at least one whole engine call; larger requests are
        // served in passes, so its size only sets how many.
        const int storeFrames = std::max (maxInput, kBlockFrames);
        // Built in locals and moved into the members only when all allocations have succeeded, so
        // a throw cannot leave a mixed set of buffers.
        auto newIn = std::make_unique<juce::AudioBuffer<float>> (kChannels, maxInput);
        auto newOut = std::make_unique<juce::AudioBuffer<float>> (kChannels, storeFrames);
        newIn->clear();
        newOut->clear();
        auto newInfo = std::make_unique<juce::AudioSourceChannelInfo> (newIn.get(), 0, maxInput);

        inBuffer = std::move (newIn);
        inInfo = std::move (newInfo);
        outBuffer = std::move (newOut);
    }
    catch (...)
    {
        (void) factory.destroy (created);
        return false;
    }

    for (int c = 0; c < kChannels; ++c)
    {
        // Taken once: writing through the buffer's own accessors later would
        // flip its cleared flag on the audio path.
        inPtr[c] = inBuffer->getWritePointer (c);
        storePtr[c] = outBuffer->getWritePointer (c);
        outPtr[c] = storePtr[c];
    }

    engine = created;
    engineRate = sampleRate;
    outputFill = 0;
    // Also raises the changed flag, so the new engine gets its factors on first use even if they
    // equal the old ones.
    setPitchAndStretch (newPitch, newStretch);
    engineReady = true;
    numChannels = kChannels;
    return true;
}

void MorvatineAudioSource::setPitchAndStretch (float newPitch, float newStretch)
{
    // The pair is stored before the flag is released, so a reader that sees the flag also sees
    // this pair or a later one. Of several quick calls only the last pair need reach the engine.
    requestedFactors.store (packFactors (newStretch, newPitch), std::memory_order_relaxed);
    paramsChanged.store (true, std::memory_order_release);
}

float MorvatineAudioSource::getStretch() const noexcept
{
    const auto bits = static_cast<std::uint32_t> (requestedFactors.load (std::memory_order_acquire) >> 32);
    float s = 0.0f;
    std::memcpy (&s, &bits, sizeof s);
    return s;
}

// The cast keeps the lower half. This is the pitch asked for, which may differ from the one the
// engine wrote back into the pitch member.
float MorvatineAudioSource::getPitch() const noexcept
{
    const auto bits = static_cast<std::uint32_t> (requestedFactors.load (std::memory_order_acquire));
    float p = 0.0f;
    std::memcpy (&p, &bits, sizeof p);
    return p;
}

void MorvatineAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    if (input != nullptr)
        input->prepareToPlay (samplesPerBlockExpected, sampleRate);
    // The stored output belongs to the stream before the restart; the engine
    // keeps its state.
    outputFill = 0;
}

void MorvatineAudioSource::releaseResources()
{
    if (input != nullptr)
        input->releaseResources();
}

// Needs an engine and room for 512 more frames behind outputFill; both callers see to that before
// calling.
bool MorvatineAudioSource::produceOutputBlock()
{
    // The engine answers with the input frames this block takes. A count beyond inBuffer is
    // refused, since reading it would overrun the buffer; 0 is valid and leaves the reader alone.
    const int needed = engine->SetOutputBlockSize (kBlockFrames);
    if (needed < 0 || needed > inBuffer->getNumSamples())
        return false;

    if (needed > 0)
    {
        inInfo->startSample = 0;
        inInfo->numSamples = needed;
        input->getNextAudioBlock (*inInfo);
    }

    // Appends behind the stored frames: with outputFill at 200 the engine writes frames 200 to
    // 711.
    for (int c = 0; c < kChannels; ++c)
        outPtr[c] = storePtr[c] + outputFill;

    // 0 is a whole block. The monophonic modes return the frames written
    // before their pitch marks ran out (1 to a block less one); every other
    // status (a refusal, -1 for none written) leaves nothing usable. What
    // was not written plays as silence, not whatever the store held before.
    const int status = engine->ProcessBlock (inPtr, needed, outPtr);
    // Status 0 gives 512 frames, 100 gives 100 with 412 cleared behind them, and -1 gives 0 with
    // the whole block cleared.
    const int written = status == 0 ? kBlockFrames : (status > 0 && status < kBlockFrames ? status : 0);
    for (int c = 0; c < kChannels; ++c)
        juce::FloatVectorOperations::clear (outPtr[c] + written, kBlockFrames - written);

    // Counts the full block even if less was written, so a shortened block still takes its time in
    // the output.
    outputFill += kBlockFrames;
    return true;
}

void MorvatineAudioSource::applyPendingFactors()
{
    // The flag is cleared before the pair is read. A pair published in between is read now or,
    // through its own flag, at the next call, so none is lost.
    if (paramsChanged.exchange (false, std::memory_order_acquire))
    {
        const std::uint64_t bits = requestedFactors.load (std::memory_order_acquire);
        const auto sBits = static_cast<std::uint32_t> (bits >> 32);
        const auto pBits = static_cast<std::uint32_t> (bits);
        std::memcpy (&stretch, &sBits, sizeof stretch);
        std::memcpy (&pitch, &pBits, sizeof pitch);
        (void) engine->SetFactorsAdjustPitch (stretch, &pitch, false);
    }
}

void MorvatineAudioSource::resumeMidSignal()
{
    if (engine == nullptr || engineFailed.load (std::memory_order_relaxed) || input == nullptr)
        return;
    // Set before the run, so the fade still applies when one of the early returns below skips it.
    fadeDone = 0;
    try
    {
        // The run goes at the factors the first block would hand over.
        applyPendingFactors();
        // A zero, negative or non-finite stretch gives no usable frame count, and the division
        // below needs it above zero.
        if (! (std::isfinite (stretch) && stretch > 0.0f))
            return;
        // At 44100 Hz this is 4410 frames. Stretch 10 would turn them into 44100 output frames,
        // above the limit of 32768, so the run is cut to 3276.
        auto prime = static_cast<juce::int64> (std::ceil (kPrimeSeconds * engineRate));
        if (static_cast<double> (prime) * stretch > kMaxPrimeOutputFrames)
            prime = static_cast<juce::int64> (kMaxPrimeOutputFrames / stretch);

        const juce::int64 resumeAt = input->getNextReadPosition();
        const juce::int64 length = input->getTotalLength();
        juce::int64 from = resumeAt - prime;
        if (from < 0)
        {
            // Wraps back over the loop's end. The length is added because % keeps a negative sign:
            // with length 100000 and from at -3410, the run starts at 96590.
            if (input->isLooping() && length > 0)
                from = ((from % length) + length) % length;
            else
            {
                // Before its start such a source is silence, as the engine's
                // own history is.
                prime = std::max<juce::int64> (resumeAt, 0);
                from = resumeAt - prime;
            }
        }
        if (prime <= 0)
            return;

        input->setNextReadPosition (from);
        // 4410 frames at stretch 2 make 8820 to drop. From an empty store that takes 18 calls; the
        // last one drops 116 and leaves 396 frames for the first block.
        auto toDrop = static_cast<juce::int64> (std::llround (static_cast<double> (prime) * stretch));
        while (toDrop > 0)
        {
            if (! produceOutputBlock())
            {
                engineFailed.store (true, std::memory_order_relaxed);
                outputFill = 0;
                return;
            }
            const auto n = static_cast<int> (std::min<juce::int64> (toDrop, outputFill));
            dropFromStore (n);
            toDrop -= n;
        }
    }
    catch (...)
    {
        engineFailed.store (true, std::memory_order_relaxed);
        outputFill = 0;
    }
}

void MorvatineAudioSource::dropFromStore (int frames) noexcept
{
    // Source and target overlap, hence memmove. The caller must keep frames between 0 and
    // outputFill.
    for (int c = 0; c < kChannels; ++c)
        std::memmove (storePtr[c], storePtr[c] + frames, sizeof (float) * static_cast<size_t> (outputFill - frames));
    outputFill -= frames;
}

void MorvatineAudioSource::takeFromStore (juce::AudioBuffer<float>& destination, int destinationStart, int frames) noexcept
{
    const int destChannels = destination.getNumChannels();
    for (int c = 0; c < kChannels; ++c)
    {
        if (c < destChannels)
        {
            destination.copyFrom (c, destinationStart, storePtr[c], frames);
            if (fadeDone < kFadeFrames)
            {
                float* d = destination.getWritePointer (c, destinationStart);
                const int n = std::min (frames, kFadeFrames - fadeDone);
                for (int i = 0; i < n; ++i)
                {
                    // Gain is 0 at the first frame, 0.5 at frame 256 and almost 1 at frame 511.
                    const double phase = juce::MathConstants<double>::pi * static_cast<double> (fadeDone + i) / kFadeFrames;
                    d[i] *= static_cast<float> (0.5 - 0.5 * std::cos (phase));
                }
            }
        }
    }
    // Channels beyond the engine's two are cleared so that they do not play old content.
    for (int c = kChannels; c < destChannels; ++c)
        destination.clear (c, destinationStart, frames);
    // Advanced after the channel loop, so both channels get the same gains.
    fadeDone = std::min (kFadeFrames, fadeDone + frames);
    dropFromStore (frames);
}

void MorvatineAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int requested = info.numSamples;
    if (info.buffer == nullptr || requested <= 0)
        return;

    if (engine == nullptr || engineFailed.load (std::memory_order_relaxed) || input == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }

    try
    {
        applyPendingFactors();

        const int capacity = outBuffer->getNumSamples();
        int done = 0;
        while (done < requested)
        {
            const int remaining = requested - done;
            // Only whole engine blocks are added. The store holds at least 512 frames, so an empty
            // one always has room and each pass moves on. With a capacity of 512, a request for
            // 1200 is served as 512, 512 and 176, which leaves 336 stored.
            while (outputFill < remaining && outputFill + kBlockFrames <= capacity)
            {
                if (! produceOutputBlock())
                {
                    engineFailed.store (true, std::memory_order_relaxed);
                    outputFill = 0;
                    // Also wipes what earlier passes copied, so a failed block is silent from
                    // start to end.
                    info.clearActiveBufferRegion();
                    return;
                }
            }
            const int take = std::min (remaining, outputFill);
            takeFromStore (*info.buffer, info.startSample + done, take);
            done += take;
        }
    }
    catch (...)
    {
        // Nothing may leave the audio thread; the engine is not trusted again
        // until the next load.
        engineFailed.store (true, std::memory_order_relaxed);
        outputFill = 0;
        info.clearActiveBufferRegion();
    }
}

void MorvatineAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    if (input != nullptr)
        input->setNextReadPosition (newPosition);
}

// Reports where the reader is, which can be ahead of what is heard while output waits in the
// store.
juce::int64 MorvatineAudioSource::getNextReadPosition() const
{
    return input != nullptr ? input->getNextReadPosition() : 0;
}

juce::int64 MorvatineAudioSource::getTotalLength() const
{
    return input != nullptr ? input->getTotalLength() : 0;
}

bool MorvatineAudioSource::isLooping() const
{
    return input != nullptr && input->isLooping();
}

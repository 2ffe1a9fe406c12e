#include "mono/CmorvatineFEJOV3.h"

#include "TrvError.h"
#include "TrvfVectorOps.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "psola/PSOLAStreamRebase.h"

#include <algorithm>
#include <cmath>
#include <new>

using PSOLASynthForMorvatineProV3::CPSOLASynthesis;

namespace
{
// The factor setters' refusal, as for every engine.
constexpr int kFactorRefused = 2;
// Mode 4 resamples each grain through a sinc table whose step shrinks as
// 1 / pitch; above this pitch the step rounds to 0 and a grain's
// interpolation would never end. Up to it every pitch runs (slower than real
// time from about 512, as the kernel widens with the pitch).
constexpr float kMaxResampledPitchFactor = 65536.0f;
// Marks reserved up front, so that appends do not reallocate while the list
// stays below it (it is trimmed at kMarksKept).
constexpr int kMarkReserve = 2048;
// The period search frame of the monophonic mode's analysis.
constexpr int kTrackedAnalysisBlock = 2048;

int FrameSizeForRate (float sampleRate)
{
    if (sampleRate < 64000.0f)
        return 2048;
    if (sampleRate < 128000.0f)
        return 4096;
    if (sampleRate < 256000.0f)
        return 8192;
    return 16384;
}
} // namespace

CmorvatineFEJOV3::CmorvatineFEJOV3 (int maxFrames, int numChannels, float rate, float minFactor, int engineMode)
    : blockSize (maxFrames),
      maxFramesPerCall (maxFrames),
      subBlockSize (maxFrames),
      channels (numChannels),
      sampleRate (rate),
      minCombinedFactor (minFactor),
      mode (engineMode)
{
    SetupVectorOps (-1);
    frameSize = FrameSizeForRate (sampleRate);
    bufferLength = std::max ({ 2 * blockSize, frameSize + frameSize / 2, 2 * frameSize + frameSize / 2 });
}

CmorvatineFEJOV3::~CmorvatineFEJOV3()
{
    // DestroyEngine runs Deinit first; this covers an object that never got
    // that far.
    Deinit();
}

int CmorvatineFEJOV3::Init()
{
    try
    {
        return MakeParts();
    }
    catch (const std::bad_alloc&)
    {
        Deinit();
        return kMemAllocError;
    }
}

int CmorvatineFEJOV3::MakeParts()
{
    Deinit();

    CPitchMarks* rawMarks = nullptr;
    if (CreatePitchMarks (&rawMarks) != kNoError || rawMarks == nullptr)
        return kMemAllocError;
    marks.reset (rawMarks);
    if (marks->Reserve (kMarkReserve) != kNoError)
    {
        Deinit();
        return kMemAllocError;
    }

    subBlockSize = blockSize;
    CPSOLASynthesis* rawSynthesis = nullptr;
    // The synthesis sizes its buffers by the sample rate (about 3 s), or, for
    // a small minimum factor, by the input it holds at that factor: what the
    // last grain still reads, two blocks' input ahead and the block coming
    // in (at a stretch of 0.01 that passed 3 s, and a block fed exactly
    // what was asked made it reallocate). It cannot be made for empty
    // blocks; the block size it works with is set per call anyway.
    const double byRate = static_cast<double> (sampleRate) * 131072.0 / 44100.0;
    const double byInput = 3.0 * GetMaxInputFramesNeeded() + 2.0 * frameSize;
    const int synthesisLength = static_cast<int> (std::max (byRate, byInput));
    if (CreatePSOLASynthesis (&rawSynthesis, marks.get(), std::max (1, blockSize), channels, sampleRate, synthesisLength) != kNoError
        || rawSynthesis == nullptr)
    {
        Deinit();
        return kMemAllocError;
    }
    synthesis.reset (rawSynthesis);

    // The analysis buffer holds the largest input block on top of what two
    // frames of analysis may leave unconsumed.
    const int length = GetMaxInputFramesNeeded() + 2 * frameSize;
    const bool tracked = mode != kModeFejolinAutoBlock;
    CPSOLAAnalysis* rawAnalysis = nullptr;
    if (CreatePSOLAAnalysis (&rawAnalysis, marks.get(), sampleRate, tracked ? kTrackedAnalysisBlock : 0, channels, tracked, 1, length) != kNoError
        || rawAnalysis == nullptr)
    {
        Deinit();
        return kMemAllocError;
    }
    analysis.reset (rawAnalysis);
    cleanInput.assign (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length), 0.0f));
    for (int ch = 0; ch < channels; ++ch)
        cleanPointers[ch] = cleanInput[static_cast<size_t> (ch)].data();

    // With the tracker the marks follow the true period, so the grains can be
    // laid at the new spacing as they are and the formants stay put.
    if (tracked)
        (void) synthesis->SetPreserveFormants (true);
    (void) synthesis->SetStretch (stretch);
    (void) synthesis->SetPitch (pitch);
    endOfInput = false;
    positionBase = 0;
    return kNoError;
}

void CmorvatineFEJOV3::Deinit()
{
    // The analysis and the synthesis hold the mark list, so it goes last.
    analysis.reset();
    synthesis.reset();
    marks.reset();
}

int CmorvatineFEJOV3::ProcessBlock (float** in, int inFrames, float** out)
{
    if (synthesis == nullptr)
        return kCallOrderError;
    if (out == nullptr || inFrames < 0 || (in == nullptr && inFrames > 0))
        return kInvalidArgumentError;
    for (int ch = 0; ch < channels; ++ch)
    {
        if (out[ch] == nullptr || (inFrames > 0 && in[ch] == nullptr))
            return kInvalidArgumentError;
    }

    // Input after the end would land behind the silence the analysis padded
    // the end with, out of step with the synthesis.
    if (endOfInput && inFrames > 0)
        return kCallOrderError;
    int frames = inFrames;
    if (in != nullptr && frames > 0 && ! SanitiseInput (in, frames))
        return kInvalidArgumentError;
    if (in != nullptr && ! endOfInput)
    {
        // A block beyond the analysis buffer is refused whole.
        const int status = analysis->Analyse (in, frames);
        if (status != kNoError)
            return status;
        inputTaken += frames;
    }
    else if (in == nullptr && ! endOfInput)
    {
        (void) analysis->FinishInput();
        endOfInput = true;
    }

    // One synthesis call per sub-block (the sub-block is the block size, so
    // this is one call); the input goes with the first. An empty block still
    // makes the call, which takes the input in.
    int written = 0;
    do
    {
        for (int ch = 0; ch < channels; ++ch)
            outPointers[ch] = out[ch] + written;
        const int status = synthesis->Synthesize (in, frames, outPointers);
        if (status != kNoError)
        {
            // The marks ran out: the caller gets silence, not stale memory,
            // for the rest of the block.
            for (int ch = 0; ch < channels; ++ch)
                std::fill (out[ch] + written, out[ch] + blockSize, 0.0f);
            if (status != -1)
                return status;
            return written > 0 ? written : -1;
        }
        frames = 0;
        written += std::max (1, subBlockSize);
    } while (written < blockSize);

    TrimMarks();
    positionBase += RebasePSOLAStream (marks.get(), analysis.get(), synthesis.get());
    return kNoError;
}

void CmorvatineFEJOV3::SkipInputForTesting (int frames)
{
    if (synthesis == nullptr)
        return;
    ShiftPSOLAStream (marks.get(), analysis.get(), synthesis.get(), frames);
    inputTaken += frames;
}

bool CmorvatineFEJOV3::SanitiseInput (float**& in, int frames)
{
    // A NaN or infinity would reach the pitch tracker, the marks and every
    // grain it falls in, so it is taken in as silence. Huge finite samples
    // are limited as in the other modes: overlapping grains, the tracker's
    // energy sums and the grain interpolation overflow to infinity near the
    // float limit. The caller's buffers stay untouched: the block is copied
    // only when it holds such a sample.
    const auto outside = [] (float v)
    { return ! (std::fabs (v) <= kInputLimit); };
    bool clean = true;
    for (int ch = 0; ch < channels && clean; ++ch)
        for (int i = 0; i < frames; ++i)
            if (outside (in[ch][i]))
            {
                clean = false;
                break;
            }
    if (clean)
        return true;
    // Longer than the analysis buffer: it would be refused whole anyway.
    if (cleanInput.empty() || frames > static_cast<int> (cleanInput[0].size()))
        return false;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* dst = cleanPointers[ch];
        for (int i = 0; i < frames; ++i)
        {
            const float v = in[ch][i];
            dst[i] = ! std::isfinite (v) ? 0.0f : std::max (-kInputLimit, std::min (kInputLimit, v));
        }
    }
    in = cleanPointers;
    return true;
}

void CmorvatineFEJOV3::TrimMarks()
{
    // Only while the input runs (the end's marks are few), and only marks the
    // synthesis has passed: its indices must stay on the marks they name.
    if (endOfInput)
        return;
    // As many steps as it takes: at a small stretch a block brings more
    // marks than one step drops (at 0.005 about 255 a block on a 110 Hz
    // tone), and the list would grow, and reallocate, without end.
    while (marks->GetCount() > kMarksKept && synthesis->GetLastMarkIndex() > kMarksDropped)
    {
        marks->KeepNewest (marks->GetCount() - kMarksDropped);
        (void) synthesis->ShiftMarkIndices (-kMarksDropped);
    }
}

int CmorvatineFEJOV3::GetInputFramesNeeded()
{
    if (synthesis == nullptr)
        return 0;
    subBlockSize = blockSize;
    // After the end no input is taken; an empty block needs none.
    if (endOfInput || blockSize == 0)
    {
        synthesis->StoreBlockSize (subBlockSize);
        lastInputNeed = 0;
        return 0;
    }
    // Two blocks ahead, so that the marks always reach past the block made.
    int need = std::max (synthesis->SetBlockSize (2 * blockSize), -1);
    if (need < 0)
    {
        // The marks do not reach two blocks yet: enough input for the
        // analysis to place marks over a frame and a block.
        const float fallback = static_cast<float> (frameSize) / std::min (1.0f, stretch) + static_cast<float> (frameSize + blockSize);
        need = static_cast<int> (std::max (fallback, static_cast<float> (bufferLength)));
        // A grain moves the read position on by its spacing over the stretch,
        // at a low pitch many periods at once, and the grains laid while no
        // mark reaches that far move it on again: the marks have to catch up
        // with it, or the output runs ahead of the input the stretch gives.
        const double past = synthesis->GetReadPastInput();
        if (past > 0.0)
            need = std::max (need, static_cast<int> (std::min (std::ceil (past) + frameSize + blockSize, static_cast<double> (kMaxInputFrames))));
    }
    (void) synthesis->SetBlockSize (subBlockSize);
    // Callers size their input buffers by the maximum.
    lastInputNeed = std::min (need, GetMaxInputFramesNeeded());
    return lastInputNeed;
}

int CmorvatineFEJOV3::SetOutputBlockSize (int outFrames)
{
    // The synthesis output is sized for blocks up to the creation size.
    if (outFrames < 0 || outFrames > maxFramesPerCall)
        return -1;
    blockSize = outFrames;
    bufferLength = std::max (2 * blockSize, 2 * frameSize + frameSize / 2);
    return GetInputFramesNeeded();
}

int CmorvatineFEJOV3::FrameSizeFor (float rate) { return FrameSizeForRate (rate); }

bool CmorvatineFEJOV3::AcceptsMinimumFactor (float rate, float minFactor, int mode)
{
    // The pitch may not be set below the minimum, so in mode 4 a minimum past
    // its largest pitch would leave no pitch to run.
    return static_cast<float> (FrameSizeForRate (rate)) / minFactor <= static_cast<float> (kMaxInputFrames)
           && (mode != kModeFejolinAutoBlock || minFactor <= kMaxResampledPitchFactor);
}

int CmorvatineFEJOV3::GetMaxInputFramesNeeded()
{
    // A frame at the smallest factor and two frames and blocks, at least the
    // buffer length (the start-up need at stretch 1).
    const float largest = static_cast<float> (frameSize) / minCombinedFactor + 2.0f * static_cast<float> (frameSize + blockSize);
    return static_cast<int> (std::max (largest, static_cast<float> (bufferLength)));
}

int CmorvatineFEJOV3::SetFactors (float newStretch, float newPitch)
{
    // Below the minimum the input need would pass the maximum the caller
    // sized its buffers by; at or below 0 or not finite the grain spacing
    // is meaningless.
    const bool finite = std::isfinite (newStretch) && std::isfinite (newPitch);
    if (! finite || ! (newStretch > 0.0f) || ! (newPitch > 0.0f))
        return kFactorRefused;
    if (newStretch < minCombinedFactor || newPitch < minCombinedFactor || newStretch * newPitch < minCombinedFactor)
        return kFactorRefused;
    // Any stretch is run as given: it only sets how far the grains' read
    // position moves per output frame.
    if (mode == kModeFejolinAutoBlock && newPitch > kMaxResampledPitchFactor)
        return kFactorRefused;

    stretch = newStretch;
    pitch = newPitch;
    if (synthesis != nullptr)
    {
        (void) synthesis->SetStretch (stretch);
        (void) synthesis->SetPitch (pitch);
    }
    return kNoError;
}

int CmorvatineFEJOV3::SetFactorsAdjustStretch (float* newStretch, float newPitch, bool)
{
    // PSOLA has no hop grid to fit: the factors are used as given.
    if (newStretch == nullptr)
        return kFactorRefused;
    return SetFactors (*newStretch, newPitch);
}

int CmorvatineFEJOV3::SetFactorsAdjustPitch (float newStretch, float* newPitch, bool)
{
    if (newPitch == nullptr)
        return kFactorRefused;
    return SetFactors (newStretch, *newPitch);
}

int CmorvatineFEJOV3::SetEnvelopeFactor (float) { return kNoError; }

int CmorvatineFEJOV3::SetEnvelopeOrder (int) { return kNoError; }

int CmorvatineFEJOV3::SetIndependentChannels (bool) { return kNoError; }

int CmorvatineFEJOV3::SetVocoderFlags (bool, bool) { return kNoError; }

void CmorvatineFEJOV3::Reset()
{
    endOfInput = false;
    lastInputNeed = 0;
    inputTaken = 0;
    positionBase = 0;
    if (analysis == nullptr)
        return;
    (void) analysis->Reset();
    synthesis->Reset();
    // The synthesis' reset returns it to factor 1; the engine keeps its factors.
    (void) synthesis->SetStretch (stretch);
    (void) synthesis->SetPitch (pitch);
}

int CmorvatineFEJOV3::FlushOutput (float** out)
{
    if (synthesis == nullptr || out == nullptr)
        return -1;
    // Blocks of 0 frames deliver nothing: answering "a whole block" for each
    // would keep a caller's drain loop going for ever. The stream still ends
    // here, as with any flush: the analysis is padded out and input is
    // refused until a Reset.
    if (blockSize <= 0)
    {
        if (! endOfInput)
        {
            (void) analysis->FinishInput();
            endOfInput = true;
        }
        return -1;
    }
    const int result = ProcessBlock (nullptr, 0, out);
    if (result == kNoError)
        return blockSize;
    // The partial rest, or nothing left (-1); a refusal also ends the flush.
    return result > 0 && result < blockSize ? result : -1;
}

int CmorvatineFEJOV3::GetBufferedOutputFrames()
{
    return synthesis != nullptr ? synthesis->GetBufferedOutputFrames() : 0;
}

int64_t CmorvatineFEJOV3::GetInputPosition()
{
    // The grains that drain the tail read on past the last frame taken; the
    // next output frame never corresponds to input not yet given, nor to a
    // frame before the stream's start.
    const int64_t position = synthesis != nullptr ? static_cast<int64_t> (synthesis->GetPosition()) + positionBase : 0;
    return std::max<int64_t> (0, std::min (position, inputTaken));
}

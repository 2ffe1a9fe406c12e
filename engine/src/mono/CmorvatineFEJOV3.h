#pragma once

#include "CMorvatineProV3If.h"
#include "TrvfMemory.h"

#include <memory>
#include <vector>

class CPitchMarks;
class CPSOLAAnalysis;
namespace PSOLASynthForMorvatineProV3
{
class CPSOLASynthesis;
}

// The engine of the monophonic modes (kModeFejolinMonophonic and
// kModeFejolinAutoBlock): no core, vocoder or resampler. The input goes into a
// PSOLA analysis that writes pitch marks, and a PSOLA synthesis reads those
// marks and the input to lay grains at the stretch and pitch factors. The
// monophonic mode finds the period with the pitch tracker and keeps the grain
// shapes (formants stay where they are); the auto-block mode steps at a fixed
// analysis period and resamples the grains by the pitch.
//
// Audio is non-interleaved float (one pointer per channel). The output starts
// at input frame 0: there is no start-up latency to drop. At stretch 1 and
// pitch 1 the auto-block mode returns the input frame for frame. The
// monophonic mode does so only where the tracked marks fall on the period it
// guesses before the tracker has seen enough of the tone: elsewhere its
// output moves once, from the second block on (or within the first on tones
// below about 30 Hz), onto the tracked marks and then holds the input at a
// constant offset (a 220 Hz sine at 44.1 kHz: 4 frames ahead from frame 794
// on; a 110 Hz sine: 107 ahead); and a tone too low for the first block's
// marks (sines of 20 to 40 Hz) gets -1 for that block and then comes a block
// and a frame late. The input need looks two output blocks ahead so that the
// marks always reach past the block being made.
//
// Made and released only by CMorvatineProV3If::CreateEngine and DestroyEngine.
// Init makes the mark list, the analysis and the synthesis; Deinit (which
// DestroyEngine runs first) and the destructor release them.
//
// Allocation: the parts are made by Init. Fed as GetInputFramesNeeded asks,
// processing allocates nothing: the mark list is trimmed within its
// reservation and the input stays within the synthesis' capacity; only where
// one block brings more marks than the reservation (stretches, or in the
// tracked mode pitches, around 0.01) does the list grow, a mark at a time,
// to the most a block brings. Larger input than asked for may grow them, so
// ProcessBlock and FlushOutput may
// throw std::bad_alloc; nothing here catches it. One thread at a time.
//
// ProcessBlock returns 0 for a whole block, the frames written when the marks
// ran out inside the block, or -1 when none were; the rest of the block is
// silence. An empty block (output block size 0) takes its input and writes
// nothing. 5000003 for null or negative arguments or more input than the
// analysis can hold (nothing taken), 5000002 for input after the flush began
// (Reset starts a new stream). The factor setters refuse (2, nothing changes)
// a factor at or below 0 or not finite, and a stretch, pitch or product below
// the minimum combined factor given at creation, so the input need never
// exceeds GetMaxInputFramesNeeded.
class CmorvatineFEJOV3 : public CMorvatineProV3If
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CmorvatineFEJOV3 (int maxFramesPerCall, int channels, float sampleRate, float minCombinedFactor, int mode);
    ~CmorvatineFEJOV3() override;

    CmorvatineFEJOV3 (const CmorvatineFEJOV3&) = delete;
    CmorvatineFEJOV3& operator= (const CmorvatineFEJOV3&) = delete;

    [[nodiscard]] int ProcessBlock (float** in, int inFrames, float** out) override;
    int GetInputFramesNeeded() override;
    [[nodiscard]] int SetOutputBlockSize (int outFrames) override;
    int GetMaxInputFramesNeeded() override;
    [[nodiscard]] int SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition) override;
    [[nodiscard]] int SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition) override;
    [[nodiscard]] int SetEnvelopeFactor (float factor) override;
    [[nodiscard]] int SetEnvelopeOrder (int order) override;
    void Reset() override;
    [[nodiscard]] int FlushOutput (float** out) override;
    int GetBufferedOutputFrames() override;
    [[nodiscard]] int SetIndependentChannels (bool on) override;
    int64_t GetInputPosition() override;
    [[nodiscard]] int SetVocoderFlags (bool first, bool second) override;

    // Makes the parts: 0 or 1000001 (nothing kept on failure).
    [[nodiscard]] virtual int Init();
    // Releases the parts; safe to call twice.
    virtual void Deinit();

    // The channel limit of the engine: one output pointer per channel.
    static constexpr int kMaxChannels = 48;
    // The mark list is trimmed by kMarksDropped once it holds more than
    // kMarksKept and the synthesis has passed the marks to be dropped.
    static constexpr int kMarksKept = 1024;
    static constexpr int kMarksDropped = 128;

    // Whether the smallest combined factor keeps the largest input block
    // within kMaxInputFrames (the analysis and synthesis buffers grow with it)
    // and the mode can run a pitch at or above it.
    static bool AcceptsMinimumFactor (float rate, float minFactor, int mode);
    // The frame c for a sample rate: 2048 below 64000 Hz, doubling at 64000,
    // 128000 and 256000 Hz.
    static int FrameSizeFor (float rate);
    static constexpr int kMaxInputFrames = 1 << 22;
    // Input samples are limited to this magnitude (NaN and infinity count as
    // 0), the same limit as the other modes.
    static constexpr float kInputLimit = 1.0e6f;

    // For tests.
    int GetFrameSize() const { return frameSize; }
    int GetBufferLength() const { return bufferLength; }
    CPitchMarks* GetMarks() const { return marks.get(); }
    PSOLASynthForMorvatineProV3::CPSOLASynthesis* GetSynthesis() const { return synthesis.get(); }
    // Test seam: moves every position of the PSOLA stream on by frames, as
    // if that much input had gone before (call right after Init or Reset).
    void SkipInputForTesting (int frames);

private:
    [[nodiscard]] int MakeParts();
    [[nodiscard]] int SetFactors (float stretch, float pitch);
    void TrimMarks();
    // Points in at a copy with NaN and infinity replaced by 0 and samples
    // limited to kInputLimit when the block needs it; false when the block is
    // too long to copy.
    [[nodiscard]] bool SanitiseInput (float**& in, int frames);

    std::unique_ptr<CPitchMarks> marks;
    std::unique_ptr<CPSOLAAnalysis> analysis;
    std::unique_ptr<PSOLASynthForMorvatineProV3::CPSOLASynthesis> synthesis;

    int blockSize;
    int maxFramesPerCall;
    int lastInputNeed = 0;
    int bufferLength = 0;
    int frameSize = 0;
    int subBlockSize;
    int channels;
    float sampleRate;
    // The synthesis starts at 1 too; the factor setters change both.
    float stretch = 1.0f;
    float pitch = 1.0f;
    float minCombinedFactor;
    bool endOfInput = false;
    // Input frames taken since creation or the last Reset; the position
    // never runs past them.
    int64_t inputTaken = 0;
    // Frames the PSOLA stream's origin has moved back (RebasePSOLAStream):
    // its positions plus this are input frames since the last Reset.
    int64_t positionBase = 0;
    int mode;

    float* outPointers[kMaxChannels] = {};
    // Input with NaN and infinity replaced by 0 and huge samples limited;
    // sized at creation for the largest block the analysis accepts.
    std::vector<std::vector<float>> cleanInput;
    float* cleanPointers[kMaxChannels] = {};
};

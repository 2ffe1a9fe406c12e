#pragma once

#include "psola/CPSOLASynthesisIf.h"

#include <algorithm>

class CPitchMarks;

namespace PSOLASynthForMorvatineProV3
{
// Pitch-synchronous overlap-add synthesis over a shared mark list.
//
// Each output grain takes the input around the mark nearest the running input
// position, fades it in over the previous grain's tail and lays its own tail
// after it; the input position advances by the grain spacing divided by the
// stretch, and the grain spacing is the mark period divided by the pitch. With
// resampling on (the default) and pitch != 1 the grains are read through a
// windowed-sinc table at pitch-scaled positions, which moves the formants with
// the pitch; SetPreserveFormants(true) keeps them.
//
// Audio is float** (one pointer per channel, `channels` of them). Input
// frames are counted from the last Reset (absolute frames, the same count the
// analysis uses for its marks; on a long stream the owner moves that origin
// on with ShiftPositions). Synthesize appends `frames` input frames and
// writes one block of block-size frames to out (nothing for a block size of
// 0, which only takes the input in), or returns -1 (out untouched) when the
// marks run out; kInvalidArgumentError for bad pointers or counts, or a block
// larger than half the output capacity. in and out may be the same arrays
// (the input is copied in first). The mark list is not owned.
//
// Allocation: all tables and buffers are made by Init. Synthesize grows the
// input arrays (engine reallocate, may throw std::bad_alloc) only when a call
// brings more frames than the free input capacity. The output capacity is
// sized once; the owners size it from their largest blocks. Any finite
// positive stretch and pitch are run as given (one that is not falls back to
// 1): the stretch only moves the read position, and a grain's spacing is at
// least a frame whatever the pitch, so grain lengths stay within the
// buffers. One thread at a time.
//
// Transient handling (off by default; no owner switches it on): a mark whose
// transient strength exceeds the threshold (the attack lies in the period
// that ends at it) gets one transient grain instead of repeated or skipped
// periods. It takes back the repeats of the attack's period that the grains
// before it laid, crossfades briefly from the output already made, and
// copies the input (resampled when the grains are) straight from the
// attack's period through a span that ends at the first mark beyond the
// search length / pitch, or at the next transient mark before that; only the
// span's last period is left for the next grain to fade in over. So an attack
// is played once and unsmeared, the position still follows the output, and
// the stretch is taken up after the attack. While on, the synthesis keeps
// grain period x repeat count frames of finished output beyond the block for
// the transient grain to reach back into.
class CPSOLASynthesis : public CPSOLASynthesisIf
{
public:
    CPSOLASynthesis (CPitchMarks* marks, int blockSize, int channels, float sizeBase, int length);
    ~CPSOLASynthesis() override;

    CPSOLASynthesis (const CPSOLASynthesis&) = delete;
    CPSOLASynthesis& operator= (const CPSOLASynthesis&) = delete;

    // Makes the tables and the per-channel arrays; 0 or kMemAllocError.
    [[nodiscard]] TrvError_t Init();

    int RestartAt (int position) override;
    void Reset() override;
    int ShiftMarkIndices (int delta) override;
    int Synthesize (float** in, int frames, float** out) override;
    int SetBlockSize (int frames) override;
    int GetInputFramesNeeded() override;
    int SetPitch (float pitch) override;
    bool SetPreserveFormants (bool on) override;
    float SetStretch (float stretch) override;
    void SetTransientHandling (bool on) override { transientHandling = on; }
    void SetTransientSearchLength (int frames) override { transientSearchLength = frames; }
    void SetTransientThreshold (float threshold) override { transientThreshold = threshold; }
    int GetBufferedOutputFrames() const override { return outputReady; }
    float GetCurrentMarkOffset() override;
    float GetCurrentMarkEnergy() override;
    float GetCurrentPitchSpread() override;
    void SetFreeze (bool on) override;
    double GetPosition() const override;
    // How far the next grain's read position lies past the input taken in
    // (negative while it lies within it).
    double GetReadPastInput() const { return position - consumed; }
    void SetPosition (double position) override;
    void StoreBlockSize (int frames) override { blockSize = frames; }
    int GetLastMarkIndex() const override { return lastMarkIndex; }

    // Adds delta to every absolute input position held (the frames
    // consumed, the position, the last transient mark), together with the
    // same shift of the marks; see RebasePSOLAStream.
    void ShiftPositions (int delta);

    // At a huge stretch one mark is laid again and again for as long as the
    // stream runs. Its repeat count only says how far back the input is
    // still read, and from 2^27 repeats on (a frame each at least) that
    // reaches past anything the input buffer holds, so the count stops here
    // rather than overflow.
    static constexpr int kMaxRepeatCount = 1 << 30;
    static constexpr int kSincLength = 768;
    static constexpr int kWindowLength = 16384;

    // Read-only views for tests.
    const float* GetWindow() const { return window; }
    const float* GetSincTable() const { return sinc; }
    float GetAntiAlias() const { return antiAlias; }
    float GetReadRatio() const { return readRatio; }
    int GetRepeatCount() const { return repeatCount; }
    // Test seam: counts the last mark as laid this many times in a row, as a
    // long run at a huge stretch leaves it.
    void SetRepeatCountForTesting (int repeats) { repeatCount = std::max (1, std::min (repeats, kMaxRepeatCount)); }

private:
    void BuildTables (int n);
    void FreeBuffers();
    int CurrentMarkIndex();
    bool IsTransient (int i) const;
    int AdjustForTransients (int i, int last) const;
    int TransientLead (int period, int repeats) const;
    int TransientSpan (int i, int markPosition, int period, int room) const;
    int TransientTail (int period, int spanOut) const;
    int TransientFadeLength (int tail, int writeEnd) const;
    static int TransientBackReach (int period, int repeats, int ready, int spanOut);
    // Returns the output frames it took back (see TransientBackReach).
    int AddTransientGrain (int markPosition, int span, int period);
    // The output spacing of a grain on a mark of this period at the pitch.
    int GrainSpacing (int period) const;
    // The input the output written past the read point stands for.
    double InputAhead() const;
    // Before the stretch the position moves by changes: the output written
    // so far joins the earlier run.
    void KeepWrittenOutputsInput();
    void AddGrain (int la, int period, int markPosition);
    float GrainOffset (const float* in, int m, int la, int lb, int period) const;
    void AddGrainResampled (int la, int period, int markPosition);
    float Interpolate (const float* in, long long base, long long phase) const;
    void ReadOutput (float** out);

    CPitchMarks* marks;
    int channels;
    int blockSize;
    int inputCapacity = 0;
    int outputCapacity = 0;
    int history = 0;
    float** inputArrays = nullptr;
    float** outputArrays = nullptr;
    // Each points `history` floats into its array.
    float** input = nullptr;
    float** output = nullptr;

    int inputFill = 0;
    int consumed = 0;
    int outputWriteEnd = 0;
    int outputReady = 0;
    double position = 0.0;
    // GetPosition is the position less the input the output written past
    // the read point stands for, each frame counted at the stretch it was
    // laid at, so a new stretch does not recount output already made (at a
    // stretch 13 times smaller that moved the reported position back by
    // thousands of frames, before the stream's start). The written output is
    // kept as two runs: the first earlierFrames frames, laid before the last
    // change of stretch and standing for earlierInput frames of input, and
    // the rest, laid at the current stretch.
    int earlierFrames = 0;
    double earlierInput = 0.0;
    int grainPeriod = 0;
    int markPeriod = 0;
    int currentMarkIndex = 0;
    int lastMarkIndex = 0;
    int repeatCount = 1;
    int lastTransientPosition = 0;
    // The fade-in length the grain after a transient grain uses: the part of
    // the span the transient grain left as a fading tail.
    int transientTail = 0;

    float stretch = 1.0f;
    float inverseStretch = 1.0f;
    float maxInverseStretch = 1.0f;
    float pitch = 1.0f;
    float inversePitch = 1.0f;
    float readRatio = 1.0f;
    float inverseReadRatio = 1.0f;
    float antiAlias = 0.99f;
    int resampleStep = 32768;
    float windowStep = 0.0f;

    bool previousTransient = false;
    bool resampling = true;
    bool transientHandling = false;
    float transientThreshold = 0.7f;
    int transientSearchLength = 1024;

    float* sinc = nullptr;
    float* sincDiff = nullptr;
    float* window = nullptr;
};
} // namespace PSOLASynthForMorvatineProV3

// *out = null first; kMemAllocError when the object or its buffers could not
// be made (nothing leaked), kInvalidArgumentError for null marks or out, a
// block size, channel count or size below 1. sizeBase sizes the buffers when
// length is 0: capacities sizeBase * 131072 / 44100 frames, history
// sizeBase * 8192 / 44100 frames.
[[nodiscard]] TrvError_t CreatePSOLASynthesis (PSOLASynthForMorvatineProV3::CPSOLASynthesis** out, CPitchMarks* marks, int blockSize, int channels, float sizeBase, int length);

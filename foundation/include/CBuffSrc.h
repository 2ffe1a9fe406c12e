#pragma once

#include "TrvfMemory.h"

// One ring of floats with a power-of-two capacity. Indices wrap with mask; the
// fill is write - read modulo capacity, so a ring holds at most capacity - 1
// frames (write == read reads as empty).
struct BuffSrcRing
{
    int read;
    int write;
    int lastCopyStart; // start index of the latest copy into or out of the ring
    int capacity;
    int mask;
    float* data; // capacity floats, owned
};

// Makes one ring of NextPowerOfTwo(frames) floats, indices 0, data not cleared.
// Returns 0; frames outside 1 .. 2^30 give kInvalidArgumentError with *out null.
// Throws std::bad_alloc when memory runs out (nothing leaks, *out stays null).
[[nodiscard]] int CreateBuffSrcRing (BuffSrcRing** out, int frames);
// Frees the ring's data and record and sets *ring to null; null allowed.
void DestroyBuffSrcRing (BuffSrcRing** ring);

// A multichannel first-in-first-out store of float frames.
//
// One ring per channel holds up to `capacity` frames (the nominal capacity
// given to Resize). Beside the rings, SetInput stages the caller's own channel
// arrays, which are read in place: only what is still unread when the next
// input arrives (or when the owner calls Commit) is copied into the rings, so
// the caller's arrays must stay valid until then. Reading takes the oldest
// frames first: the ring content, then the staged input.
//
// Channel arrays are one float pointer per channel; each output array holds at
// least the requested frames. Resize allocates (through the engine allocator)
// and throws std::bad_alloc when memory runs out, leaving the FIFO empty;
// nothing else allocates, locks or throws. One thread at a time.
//
// Refusals return false (0 frames for ReadAll) and change nothing.
class CBuffSrc
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CBuffSrc() = default;
    virtual ~CBuffSrc();

    CBuffSrc (const CBuffSrc&) = delete;
    CBuffSrc& operator= (const CBuffSrc&) = delete;

    // Sizes the FIFO to `channels` channels holding up to `capacity` frames each.
    // Unchanged sizes keep the storage and the staged input; otherwise the old
    // storage and staged input are dropped. Then every ring starts holding
    // initialFill frames (clamped to 0 .. capacity), zeros when clear is set.
    // False for channels < 1 or capacity outside 1 .. 2^30 - 1 (nothing changes).
    [[nodiscard]] bool Resize (int channels, int capacity, int initialFill, bool clear);

    // Drops everything held, the staged input included, and releases all storage.
    void Free();

    // Commits the unread rest of the previous input, then stages `frames` frames
    // of the caller's arrays. False, changing nothing, for a null array, a null
    // channel pointer, a negative count, an unsized FIFO, or when the previous
    // input does not fit into the rings.
    [[nodiscard]] bool SetInput (float** channels, int frames);

    // Copies the unread staged frames into the rings. False (nothing copied, the
    // staged input kept and still readable) when they do not fit into the
    // nominal capacity, or when the FIFO was never sized.
    [[nodiscard]] bool Commit();

    // Ring fill plus unread staged frames; 0 before Resize.
    int GetFramesAvailable() const;

    // Copies the oldest `frames` frames without consuming them; false when fewer
    // are available (nothing written).
    [[nodiscard]] bool Peek (float** out, int frames);

    // Consumes `frames` frames, ring content first. Asked for more than is
    // available it consumes everything and returns false.
    bool Advance (int frames);

    // Peek, then Advance when Peek succeeded.
    [[nodiscard]] bool Read (float** out, int frames);

    // Reads and consumes the whole ring content (not the staged input); returns
    // its frame count.
    int ReadAll (float** out);

    // Empties the FIFO, staged input included (the caller's arrays are not read
    // again); with freeStorage also releases the storage. Always true.
    bool Clear (bool freeStorage);

    int GetChannelCount() const { return channelCount; }
    int GetCapacity() const { return capacity; }
    // The ring of channel c, or null; for inspection.
    const BuffSrcRing* GetRing (int c) const;

private:
    int RingFill() const;
    void DropStaged();

    int channelCount = 0;
    int capacity = 0;
    int stagedRead = 0;
    int stagedFrames = 0;
    float** staged = nullptr;
    BuffSrcRing** rings = nullptr;
};

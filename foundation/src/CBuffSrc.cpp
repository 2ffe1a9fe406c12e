/*
 * Queues multichannel float samples in one power-of-two ring per channel, with the newest input
 * block held by pointer instead of being copied at once. SetInput stages the caller's arrays, and
 * reads take frames from the rings first and then from the staged block, which keeps them in
 * arrival order. Staged frames not yet read move into the rings through Commit, which SetInput
 * runs before it accepts another block. All channels advance together, so the indices of ring 0
 * give the fill level for every channel. Resize must succeed before input is accepted, and staged
 * arrays must stay valid until they are consumed, committed or dropped.
 */
#include "CBuffSrc.h"

#include "TrvError.h"

#include <algorithm>
#include <cstring>

namespace
{
// Resize asks for one slot more than the capacity, so this limit keeps the request at 2^30, the
// largest size for which NextPowerOfTwo gives a nonzero result.
constexpr int kMaxCapacity = (1 << 30) - 1;

// Copies count frames from src into the ring at its write index, in two pieces
// when the copy passes the end of the ring.
void CopyIntoRing (BuffSrcRing& ring, const float* src, int count)
{
    // The caller ensures that count fits the free space. With 8 slots, write at 6 and count 5, two
    // samples go to slots 6 and 7, three to slots 0 to 2, and write becomes 11 & 7 = 3.
    const int start = ring.write;
    ring.lastCopyStart = start;
    const int first = std::min (count, ring.capacity - start);
    std::memcpy (ring.data + start, src, static_cast<size_t> (first) * sizeof (float));
    if (count > first)
        std::memcpy (ring.data, src + first, static_cast<size_t> (count - first) * sizeof (float));
    ring.write = (start + count) & ring.mask;
}

// Copies count frames from the ring's read index to dst without consuming them.
void CopyOutOfRing (BuffSrcRing& ring, float* dst, int count)
{
    const int start = ring.read;
    ring.lastCopyStart = start;
    const int first = std::min (count, ring.capacity - start);
    std::memcpy (dst, ring.data + start, static_cast<size_t> (first) * sizeof (float));
    if (count > first)
        std::memcpy (dst + first, ring.data, static_cast<size_t> (count - first) * sizeof (float));
}

void ResetRing (BuffSrcRing& ring)
{
    ring.read = 0;
    ring.write = 0;
    ring.lastCopyStart = 0;
    std::memset (ring.data, 0, static_cast<size_t> (ring.capacity) * sizeof (float));
}
} // namespace

// Rounds frames up to a power of two so that indices can wrap with a mask. The samples are left
// uninitialised; Resize zeroes them through ResetRing.
int CreateBuffSrcRing (BuffSrcRing** out, int frames)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    const int capacity = frames >= 1 ? NextPowerOfTwo (frames) : 0;
    if (capacity == 0)
        return kInvalidArgumentError;

    auto* ring = static_cast<BuffSrcRing*> (AllocateMemory (sizeof (BuffSrcRing), 8));
    try
    {
        ring->data = static_cast<float*> (AllocateMemory (static_cast<size_t> (capacity) * sizeof (float), 8));
    }
    catch (...)
    {
        // The record is not yet published through out, so it has to be released here or it would
        // leak.
        FreeMemory (ring);
        throw;
    }
    ring->read = 0;
    ring->write = 0;
    ring->lastCopyStart = 0;
    ring->capacity = capacity;
    ring->mask = capacity - 1;
    *out = ring;
    return kNoError;
}

void DestroyBuffSrcRing (BuffSrcRing** ring)
{
    // Empty slots are accepted because a Resize interrupted by an exception leaves null entries
    // behind the rings it managed to create.
    if (ring == nullptr || *ring == nullptr)
        return;
    FreeMemory ((*ring)->data);
    FreeMemory (*ring);
    *ring = nullptr;
}

CBuffSrc::~CBuffSrc()
{
    Free();
}

int CBuffSrc::RingFill() const
{
    if (rings == nullptr || rings[0] == nullptr)
        return 0;
    const BuffSrcRing& r = *rings[0];
    // The mask corrects a negative difference after write has wrapped: with 8 slots, read 6 and
    // write 2, -4 & 7 gives 4 frames.
    return (r.write - r.read) & r.mask;
}

void CBuffSrc::DropStaged()
{
    if (staged != nullptr)
        for (int c = 0; c < channelCount; ++c)
            staged[c] = nullptr;
    stagedRead = 0;
    stagedFrames = 0;
}

const BuffSrcRing* CBuffSrc::GetRing (int c) const
{
    if (rings == nullptr || c < 0 || c >= channelCount)
        return nullptr;
    return rings[c];
}

bool CBuffSrc::Resize (int channels, int newCapacity, int initialFill, bool clear)
{
    // Refused arguments return before anything is touched, so the existing rings and their content
    // survive.
    if (channels < 1 || newCapacity < 1 || newCapacity > kMaxCapacity)
        return false;

    if (channels != channelCount || newCapacity != capacity || rings == nullptr)
    {
        Free();
        try
        {
            // The count is set before the allocations, and the pointer arrays are nulled as soon
            // as they exist, so that Free in the handler can walk a partly built object.
            channelCount = channels;
            capacity = newCapacity;
            const size_t pointerBytes = static_cast<size_t> (channels) * sizeof (void*);
            staged = static_cast<float**> (AllocateMemory (pointerBytes, 8));
            for (int c = 0; c < channels; ++c)
                staged[c] = nullptr;
            rings = static_cast<BuffSrcRing**> (AllocateMemory (pointerBytes, 8));
            for (int c = 0; c < channels; ++c)
                rings[c] = nullptr;
            // One frame more than the nominal capacity, so that a ring filled to
            // the capacity is not read as empty.
            // New rings start as zeros, so an initial fill never reads as garbage.
            for (int c = 0; c < channels; ++c)
            {
                (void) CreateBuffSrcRing (&rings[c], newCapacity + 1);
                ResetRing (*rings[c]);
            }
        }
        catch (...)
        {
            Free();
            throw;
        }
    }

    // The first fill frames become readable at once, as if already written. In reused rings they
    // hold old samples unless clear is set.
    const int fill = std::clamp (initialFill, 0, capacity);
    for (int c = 0; c < channelCount; ++c)
    {
        BuffSrcRing& ring = *rings[c];
        if (clear)
        {
            ring.lastCopyStart = 0;
            std::memset (ring.data, 0, static_cast<size_t> (ring.capacity) * sizeof (float));
        }
        ring.read = 0;
        ring.write = fill & ring.mask;
    }
    return true;
}

void CBuffSrc::Free()
{
    // Staged input is dropped, not committed: the caller's arrays may be gone.
    DropStaged();
    if (rings != nullptr)
        for (int c = 0; c < channelCount; ++c)
            DestroyBuffSrcRing (&rings[c]);
    FreeMemory (staged);
    FreeMemory (rings);
    staged = nullptr;
    rings = nullptr;
    channelCount = 0;
    capacity = 0;
}

// Only the pointers are kept, no samples are copied here.
bool CBuffSrc::SetInput (float** channels, int frames)
{
    if (channels == nullptr || frames < 0 || rings == nullptr)
        return false;
    if (frames > 0)
        for (int c = 0; c < channelCount; ++c)
            if (channels[c] == nullptr)
                return false;
    // When the unread rest of the previous input does not fit, it stays staged
    // and readable, and the new input is refused.
    if (! Commit())
        return false;
    for (int c = 0; c < channelCount; ++c)
        staged[c] = channels[c];
    stagedRead = 0;
    stagedFrames = frames;
    return true;
}

bool CBuffSrc::Commit()
{
    if (stagedFrames == 0)
    {
        DropStaged();
        return true;
    }
    if (rings == nullptr)
        return false;
    const int unread = stagedFrames - stagedRead;
    // The limit is the nominal capacity, not the ring size. For capacity 4 the ring has 8 slots,
    // yet a fifth frame is refused. The test precedes any copy, so a refusal changes nothing.
    if (RingFill() + unread > capacity)
        return false;
    if (unread > 0)
        for (int c = 0; c < channelCount; ++c)
            CopyIntoRing (*rings[c], staged[c] + stagedRead, unread);
    DropStaged();
    return true;
}

int CBuffSrc::GetFramesAvailable() const
{
    if (rings == nullptr)
        return 0;
    return RingFill() + stagedFrames - stagedRead;
}

bool CBuffSrc::Peek (float** out, int frames)
{
    if (rings == nullptr || out == nullptr || frames < 0)
        return false;
    if (frames == 0)
        return true;
    const int fill = RingFill();
    const int fromRing = std::min (frames, fill);
    // With 3 frames in the ring, 4 staged and 5 requested, 3 come from the ring and 2 from the
    // staged block. A request for 8 fails before anything is written.
    const int fromStaged = std::min (stagedFrames - stagedRead, frames - fromRing);
    if (fromRing + fromStaged != frames)
        return false;
    for (int c = 0; c < channelCount; ++c)
        if (out[c] == nullptr)
            return false;

    if (fromRing > 0)
        for (int c = 0; c < channelCount; ++c)
            CopyOutOfRing (*rings[c], out[c], fromRing);
    if (fromStaged > 0)
        for (int c = 0; c < channelCount; ++c)
            std::memmove (out[c] + fromRing, staged[c] + stagedRead, static_cast<size_t> (fromStaged) * sizeof (float));
    return true;
}

bool CBuffSrc::Advance (int frames)
{
    if (rings == nullptr || frames < 0)
        return false;
    const int available = GetFramesAvailable();
    const bool complete = frames <= available;
    // A request beyond the available frames consumes everything there is and reports false.
    if (! complete)
        frames = available;

    const int fill = RingFill();
    const int fromRing = std::min (frames, fill);
    for (int c = 0; c < channelCount; ++c)
        rings[c]->read = (rings[c]->read + fromRing) & rings[c]->mask;
    stagedRead += frames - fromRing;
    return complete;
}

bool CBuffSrc::Read (float** out, int frames)
{
    if (! Peek (out, frames))
        return false;
    return Advance (frames);
}

// Takes the ring content only; staged frames are not included until Commit has moved them.
int CBuffSrc::ReadAll (float** out)
{
    const int n = RingFill();
    if (! Peek (out, n))
        return 0;
    (void) Advance (n);
    return n;
}

bool CBuffSrc::Clear (bool freeStorage)
{
    DropStaged();
    if (rings != nullptr)
        for (int c = 0; c < channelCount; ++c)
            ResetRing (*rings[c]);
    // After the storage is released the channel count is 0, and SetInput refuses input until the
    // next successful Resize.
    if (freeStorage)
        Free();
    return true;
}

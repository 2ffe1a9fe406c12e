#pragma once

#include "TrvfMemory.h"
#include "TrvfVectorOps.h"

#include <utility>

// A multichannel buffer: channelCount channels of length elements each.
//
// T is a 32-bit element type (float, int, or a 32-bit enumeration): every
// channel comes from the vector table's AllocFloats, aligned as the current
// processor level aligns it (at least 8 bytes). The buffer owns its channels
// and its array of views; views from GetOffsetPointers point into the channels
// and die with the next Resize or Free.
//
// Resize allocates and throws std::bad_alloc when memory runs out; a Resize
// interrupted that way leaves the buffer empty, nothing leaked.
// GetOffsetPointers and Clear never allocate. One thread at a time.
// The object itself uses the global new and delete (it is meant as a member).
template <typename T>
class CTBuffer
{
    static_assert (sizeof (T) == sizeof (float), "CTBuffer elements are 32 bits wide");

public:
    CTBuffer() = default;
    virtual ~CTBuffer() { Free(); }

    CTBuffer (const CTBuffer&) = delete;
    CTBuffer& operator= (const CTBuffer&) = delete;

    CTBuffer (CTBuffer&& other) noexcept { TakeFrom (other); }
    CTBuffer& operator= (CTBuffer&& other) noexcept
    {
        if (this != &other)
        {
            Free();
            TakeFrom (other);
        }
        return *this;
    }

    // Replaces the storage by `channels` channels of `length` elements; the old
    // content is always discarded. With clear the elements are zero, otherwise
    // unspecified. channels <= 0 leaves the buffer empty; a negative length is
    // taken as 0.
    void Resize (int channels, int newLength, bool clear)
    {
        if (channelCount != 0 || this->channels != nullptr)
            Free();
        if (channels <= 0)
            return;
        if (newLength < 0)
            newLength = 0;

        // The table may not be set up yet when a buffer is sized before any
        // engine part (tests, tools); this returns at once otherwise.
        SetupVectorOps (-1);

        // A Resize interrupted by std::bad_alloc leaves the buffer empty, so no
        // later Clear or view can meet a channel that was never allocated.
        try
        {
            channelCount = channels;
            length = newLength;
            const size_t pointerBytes = static_cast<size_t> (channels) * sizeof (T*);
            this->channels = static_cast<T**> (AllocateMemory (pointerBytes, 8));
            for (int c = 0; c < channels; ++c)
                this->channels[c] = nullptr;
            views = static_cast<T**> (AllocateMemory (pointerBytes, 8));

            for (int c = 0; c < channels; ++c)
            {
                this->channels[c] = reinterpret_cast<T*> (TrvfVectorOps.AllocFloats (newLength));
                if (clear)
                    TrvfVectorOps.SetZero (reinterpret_cast<float*> (this->channels[c]), newLength);
            }
        }
        catch (...)
        {
            Free();
            throw;
        }
    }

    // Releases everything and returns to the empty state; harmless when empty.
    void Free()
    {
        if (channels != nullptr)
        {
            for (int c = 0; c < channelCount; ++c)
            {
                FreeMemory (channels[c]);
                channels[c] = nullptr;
            }
        }
        FreeMemory (channels);
        FreeMemory (views);
        channels = nullptr;
        views = nullptr;
        channelCount = 0;
        length = 0;
    }

    // Sets view c to channel c advanced by offset elements and returns the
    // views; null when the buffer is empty or offset is outside 0 .. length.
    T** GetOffsetPointers (int offset)
    {
        if (channels == nullptr || offset < 0 || offset > length)
            return nullptr;
        for (int c = 0; c < channelCount; ++c)
            views[c] = channels[c] + offset;
        return views;
    }

    // Sets every element of every channel to zero.
    void Clear()
    {
        if (channels == nullptr)
            return;
        for (int c = 0; c < channelCount; ++c)
            TrvfVectorOps.SetZero (reinterpret_cast<float*> (channels[c]), length);
    }

    T** channels = nullptr;
    T** views = nullptr;
    int channelCount = 0;
    int length = 0;

private:
    void TakeFrom (CTBuffer& other) noexcept
    {
        channels = std::exchange (other.channels, nullptr);
        views = std::exchange (other.views, nullptr);
        channelCount = std::exchange (other.channelCount, 0);
        length = std::exchange (other.length, 0);
    }
};

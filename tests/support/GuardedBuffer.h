#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// An array of n elements of T with sentinel bytes on both sides, to prove that a
// routine wrote nothing outside its output. The data starts 64-byte aligned,
// plus `misalign` elements, so tests can run a routine on aligned and
// misaligned arrays alike. Elements start as `fill`.
//
// Constructed with a ByteOffset, the data starts that many bytes past the
// 64-byte boundary, which need not be a multiple of sizeof (T): such elements
// must be read and written with Get and Set (memcpy), not through data()[i].
template <typename T>
class GuardedBuffer
{
public:
    static constexpr size_t kGuardBytes = 64;
    static constexpr unsigned char kSentinel = 0xA5;

    struct ByteOffset
    {
        size_t bytes;
    };

    explicit GuardedBuffer (size_t n, T fill = T(), size_t misalign = 0)
        : GuardedBuffer (n, fill, ByteOffset { misalign * sizeof (T) })
    {
    }

    GuardedBuffer (size_t n, T fill, ByteOffset at)
        : count (n), offset (kGuardBytes + at.bytes)
    {
        total = offset + n * sizeof (T) + kGuardBytes;
        total = (total + 63) / 64 * 64;
        storage = static_cast<unsigned char*> (std::aligned_alloc (64, total));
        if (storage == nullptr)
            throw std::bad_alloc();
        std::memset (storage, kSentinel, total);
        for (size_t i = 0; i < n; ++i)
            Set (i, fill);
    }
    ~GuardedBuffer() { std::free (storage); }

    GuardedBuffer (const GuardedBuffer&) = delete;
    GuardedBuffer& operator= (const GuardedBuffer&) = delete;

    T* data() { return reinterpret_cast<T*> (storage + offset); }
    const T* data() const { return reinterpret_cast<const T*> (storage + offset); }
    size_t size() const { return count; }
    T& operator[] (size_t i) { return data()[i]; }
    const T& operator[] (size_t i) const { return data()[i]; }

    T Get (size_t i) const
    {
        T v;
        std::memcpy (&v, storage + offset + i * sizeof (T), sizeof (T));
        return v;
    }
    void Set (size_t i, T v) { std::memcpy (storage + offset + i * sizeof (T), &v, sizeof (T)); }

    // True when every byte before and after the elements is still the sentinel.
    bool GuardsIntact() const
    {
        const size_t end = offset + count * sizeof (T);
        for (size_t i = 0; i < offset; ++i)
            if (storage[i] != kSentinel)
                return false;
        for (size_t i = end; i < total; ++i)
            if (storage[i] != kSentinel)
                return false;
        return true;
    }

private:
    size_t count;
    size_t offset;
    size_t total = 0;
    unsigned char* storage = nullptr;
};

#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// An array of n elements of T whose last element ends exactly where an
// inaccessible page begins, so a routine that reads (or writes) even one byte
// past the end faults at once instead of passing unnoticed. GuardedBuffer
// sees only stray writes; this sees stray reads. The start lies
// n * sizeof (T) + slack bytes before a page boundary, so its alignment
// follows from n (n a multiple of 4 floats gives a 16-byte aligned start);
// a slack of 1 to sizeof (T) - 1 bytes starts the array off its natural
// alignment while an access to a whole element past the end still faults.
// Elements start as `fill`. Throws std::bad_alloc when the pages cannot be
// mapped.
template <typename T>
class GuardPageBuffer
{
public:
    explicit GuardPageBuffer (size_t n, T fill = T(), size_t slack = 0) : count (n)
    {
        page = static_cast<size_t> (sysconf (_SC_PAGESIZE));
        const size_t bytes = n * sizeof (T) + slack;
        const size_t dataPages = (bytes + page - 1) / page;
        mapped = (dataPages + 1) * page;
        void* base = mmap (nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        region = static_cast<unsigned char*> (base);
        if (mprotect (region + dataPages * page, page, PROT_NONE) != 0)
        {
            munmap (region, mapped);
            throw std::bad_alloc();
        }
        first = reinterpret_cast<T*> (region + dataPages * page - bytes);
        for (size_t i = 0; i < n; ++i)
            std::memcpy (reinterpret_cast<unsigned char*> (first) + i * sizeof (T), &fill, sizeof (T));
    }
    ~GuardPageBuffer() { munmap (region, mapped); }

    GuardPageBuffer (const GuardPageBuffer&) = delete;
    GuardPageBuffer& operator= (const GuardPageBuffer&) = delete;

    T* data() { return first; }
    const T* data() const { return first; }
    size_t size() const { return count; }
    // Element access; with a slack the elements are misaligned, so read and
    // write them through Get and Set instead.
    T& operator[] (size_t i) { return first[i]; }
    const T& operator[] (size_t i) const { return first[i]; }
    T Get (size_t i) const
    {
        T v;
        std::memcpy (&v, reinterpret_cast<const unsigned char*> (first) + i * sizeof (T), sizeof (T));
        return v;
    }
    void Set (size_t i, T v) { std::memcpy (reinterpret_cast<unsigned char*> (first) + i * sizeof (T), &v, sizeof (T)); }

private:
    size_t count;
    size_t page = 0;
    size_t mapped = 0;
    unsigned char* region = nullptr;
    T* first = nullptr;
};

/*
 * Stores the pitch marks in one contiguous array that grows at the end and is trimmed from the
 * front, and answers lookups by index or by position. Periods are not stored but taken from
 * neighbouring positions, so they survive a shift of the origin. The searches and periods rely on
 * marks being appended in increasing position, which no method checks. Replacing, growing or
 * trimming the array changes what earlier pointers and indices refer to.
 */
#include "psola/CPitchMarks.h"

#include "TrvfVectorOps.h"

#include <cstdlib>
#include <cstring>
#include <memory>

CPitchMarks::~CPitchMarks()
{
    FreeMemory (marks);
}

void CPitchMarks::Clear()
{
    // Capacity is left as it is, so the next appends reuse the storage without allocating.
    if (marks != nullptr && capacity > 0)
        std::memset (marks, 0, sizeof (PitchMark) * static_cast<size_t> (capacity));
    count = 0;
}

void CPitchMarks::KeepNewest (int n)
{
    // Clamped: a caller asking for more than there is keeps everything rather
    // than reading before the array.
    if (n < 0)
        n = 0;
    if (n > count)
        n = count;
    // The ranges overlap when more than half the marks stay, hence memmove: with count 5 and n 3,
    // slots 2 to 4 move to 0 to 2. Mark indices held elsewhere must drop by count - n, here 2.
    if (n > 0 && n < count)
        std::memmove (marks, marks + (count - n), sizeof (PitchMark) * static_cast<size_t> (n));
    count = n;
}

TrvError_t CPitchMarks::Reserve (int newCapacity)
{
    // Assign sets this flag too, so a Reserve after a successful Assign is refused as well.
    if (reserved)
        return kCallOrderError;
    if (newCapacity < 0)
        return kInvalidArgumentError;
    // Allocated before the old array is released, so an exception here leaves the list as it was.
    auto* fresh = static_cast<PitchMark*> (AllocateMemory (sizeof (PitchMark) * static_cast<size_t> (newCapacity), 8));
    // Marks already appended survive the reservation.
    const int kept = count < newCapacity ? count : newCapacity;
    if (kept > 0)
        std::memcpy (fresh, marks, sizeof (PitchMark) * static_cast<size_t> (kept));
    FreeMemory (marks);
    marks = fresh;
    capacity = newCapacity;
    count = kept;
    reserved = true;
    return kNoError;
}

// The pointer is to the live array, not a copy; Reserve, Assign or an append that grows the array
// can leave it dangling.
int CPitchMarks::GetArray (PitchMark** out)
{
    if (out != nullptr)
        *out = marks;
    return count;
}

TrvError_t CPitchMarks::Assign (const PitchMark* source, int n)
{
    if (n < 0 || (source == nullptr && n > 0))
        return kInvalidArgumentError;
    // Without a reservation, an array that appends have grown accepts only its own size: after
    // three appends, n must be 3. Once reserved, any n passes, and capacity becomes n, so the next
    // append has to grow the array.
    if (! reserved && capacity != 0 && n != capacity)
        return kInvalidArgumentError;
    auto* fresh = static_cast<PitchMark*> (AllocateMemory (sizeof (PitchMark) * static_cast<size_t> (n), 8));
    if (n > 0)
        std::memcpy (fresh, source, sizeof (PitchMark) * static_cast<size_t> (n));
    // Released only after the copy, so source may point into the current array.
    FreeMemory (marks);
    marks = fresh;
    capacity = n;
    count = n;
    reserved = true;
    return kNoError;
}

int CPitchMarks::AppendMarkWithOffset (int position, float voicing, float energy, float transientStrength, float pitchSpread, float frameOffset)
{
    if (count >= capacity)
    {
        // Grows by exactly one mark; the owners' reservation keeps this rare.
        marks = static_cast<PitchMark*> (ReallocateMemory (marks, sizeof (PitchMark) * (static_cast<size_t> (count) + 1), 8));
        // Updated only once the reallocation has returned, so if that throws, capacity and count
        // still describe the old array.
        capacity = count + 1;
    }
    PitchMark& m = marks[count];
    m.position = position;
    m.energy = energy;
    m.transientStrength = transientStrength;
    m.voicing = voicing;
    m.pitchSpread = pitchSpread;
    m.frameOffset = frameOffset;
    ++count;
    return 0;
}

int CPitchMarks::AppendMark (int position, float voicing, float energy, float transientStrength, float pitchSpread)
{
    return AppendMarkWithOffset (position, voicing, energy, transientStrength, pitchSpread, 0.0f);
}

int CPitchMarks::RemoveLast()
{
    if (count > 0)
        --count;
    return 0;
}

int CPitchMarks::GetLastPosition() const
{
    return count > 0 ? marks[count - 1].position : -1;
}

int CPitchMarks::GetPosition (int i) const
{
    return IsValid (i) ? marks[i].position : -1;
}

int CPitchMarks::GetPeriod (int i) const
{
    // The newest mark has no successor and therefore no period: positions 100, 180, 270 give
    // periods 80 and 90, then -1 for index 2.
    if (i < 0 || i >= count - 1)
        return -1;
    return marks[i + 1].position - marks[i].position;
}

int CPitchMarks::GetFrameOffset (int i) const
{
    return IsValid (i) ? static_cast<int> (marks[i].frameOffset) : -1;
}

float CPitchMarks::GetTransientStrength (int i) const
{
    return IsValid (i) ? marks[i].transientStrength : -1.0f;
}

float CPitchMarks::GetEnergy (int i) const
{
    return IsValid (i) ? marks[i].energy : -1.0f;
}

float CPitchMarks::GetVoicing (int i) const
{
    return IsValid (i) ? marks[i].voicing : -1.0f;
}

float CPitchMarks::GetPitchSpread (int i) const
{
    return IsValid (i) ? marks[i].pitchSpread : -1.0f;
}

void CPitchMarks::ShiftPositions (int delta)
{
    for (int i = 0; i < count; ++i)
        marks[i].position += delta;
}

int CPitchMarks::FindNearest (int start, int position) const
{
    // A negative start would read before the array; it is treated as 0.
    if (start < 0)
        start = 0;
    if (count < 2 || start >= count - 1)
        return -1;
    // Widened to 64 bits because the difference of two int positions can overflow int.
    long long best = std::llabs (static_cast<long long> (marks[start].position) - position);
    for (int i = start + 1; i < count; ++i)
    {
        const long long d = std::llabs (static_cast<long long> (marks[i].position) - position);
        // Distances fall and then rise along ordered marks, so the first one that does not shrink
        // ends the search. For marks 100, 180, 270 and position 200 they are 100, 20, 70, which
        // gives index 1.
        if (d >= best)
            return i - 1 > 0 ? i - 1 : 0;
        best = d;
    }
    // The distance shrank all the way, so the last mark is the nearest.
    return count - 1;
}

int CPitchMarks::FindNextBeyond (int* index, int distance) const
{
    if (index == nullptr || ! IsValid (*index))
        return -1;
    const int s = marks[*index].position;
    const long long t = static_cast<long long> (s) + distance;
    // From mark 100 with distance 80, a mark at 180 is not beyond the limit but one at 270 is,
    // giving 170. The scan includes the starting mark, so a negative distance returns 0 and leaves
    // the index unchanged.
    for (int i = *index; i < count; ++i)
    {
        if (marks[i].position > t)
        {
            *index = i;
            return marks[i].position - s;
        }
    }
    return -1;
}

TrvError_t CreatePitchMarks (CPitchMarks** out)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    SetupVectorOps (-1);
    try
    {
        std::unique_ptr<CPitchMarks> made (new CPitchMarks());
        *out = made.release();
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

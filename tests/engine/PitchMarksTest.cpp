/*
 * Checks a growable list of pitch marks: searching by position, reading fields, trimming,
 * reserving, clearing and copying in a whole array. Each test builds its lists through a helper
 * that only appends, so they start unreserved with storage grown by the appends. The reservation
 * and assignment tests depend on that starting state, since later calls are accepted or refused
 * according to whether the list was reserved and how large its storage is.
 */
#include "psola/CPitchMarks.h"

#include "ScopedAllocHooks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace
{
struct MarksDeleter
{
    void operator() (CPitchMarks* m) const { delete m; }
};
using MarksPtr = std::unique_ptr<CPitchMarks, MarksDeleter>;

MarksPtr MakeMarks (std::initializer_list<int> positions)
{
    CPitchMarks* raw = nullptr;
    // ASSERT_EQ needs a function returning void, so a failed creation is recorded with EXPECT_EQ
    // here.
    EXPECT_EQ (CreatePitchMarks (&raw), kNoError);
    MarksPtr marks (raw);
    for (int p : positions)
        marks->AppendMark (p, 12.0f, 0.5f, 0.0f, 0.0f);
    return marks;
}
} // namespace

TEST (PitchMarksTest, FindNearestStopsAtTheFirstLocalMinimum)
{
    struct Case
    {
        int start, position, expected;
    };
    auto marks = MakeMarks ({ 0, 100, 200, 300 });
    // The search only walks forward from start and stops once the next mark is no closer. For 150,
    // marks 100 and 200 are both 50 away, so the earlier one, index 1, wins. From start 2 the
    // marks behind are ignored, even for position 0. A start of -4 acts as 0, and starting on the
    // last mark gives -1.
    for (const Case& c : { Case { 0, 190, 2 }, Case { 0, 150, 1 }, Case { 0, 1000, 3 }, Case { 0, -50, 0 }, Case { 2, 0, 2 }, Case { 3, 300, -1 }, Case { -4, 110, 1 } })
        EXPECT_EQ (marks->FindNearest (c.start, c.position), c.expected) << c.start << " " << c.position;

    // A lone mark is also the last one, so even an exact hit answers -1.
    EXPECT_EQ (MakeMarks ({ 40 })->FindNearest (0, 40), -1);
}

TEST (PitchMarksTest, FindNextBeyondIsStrictAndKeepsTheIndexWhenNoneLiesBeyond)
{
    auto marks = MakeMarks ({ 0, 100, 200 });
    int index = 0;
    EXPECT_EQ (marks->FindNextBeyond (&index, 100), 200);
    EXPECT_EQ (index, 2);
    index = 0;
    EXPECT_EQ (marks->FindNextBeyond (&index, 200), -1);
    EXPECT_EQ (index, 0);
    // An index past the end is accepted as input and finds nothing.
    index = 5;
    EXPECT_EQ (marks->FindNextBeyond (&index, 0), -1);
}

TEST (PitchMarksTest, GettersAnswerMinusOneOutsideTheList)
{
    auto marks = MakeMarks ({});
    EXPECT_EQ (marks->GetLastPosition(), -1);
    marks->AppendMarkWithOffset (10, 3.0f, 0.25f, 0.5f, 0.75f, 12.7f);
    marks->AppendMarkWithOffset (47, 0.0f, 0.0f, 0.0f, 0.0f, -3.9f);
    // A period is the distance to the next mark, 47 - 10 = 37, so the last mark has none.
    EXPECT_EQ (marks->GetPeriod (0), 37);
    EXPECT_EQ (marks->GetPeriod (1), -1);
    EXPECT_EQ (marks->GetFrameOffset (0), 12);
    // Offsets are truncated toward zero: -3.9 gives -3, where rounding down would give -4.
    EXPECT_EQ (marks->GetFrameOffset (1), -3);
    EXPECT_EQ (marks->GetVoicing (0), 3.0f);
    EXPECT_EQ (marks->GetEnergy (0), 0.25f);
    EXPECT_EQ (marks->GetTransientStrength (0), 0.5f);
    EXPECT_EQ (marks->GetPitchSpread (0), 0.75f);
    EXPECT_EQ (marks->GetLastPosition(), 47);
    for (int i : { -1, 2 })
    {
        EXPECT_EQ (marks->GetPosition (i), -1);
        EXPECT_EQ (marks->GetPeriod (i), -1);
        EXPECT_EQ (marks->GetFrameOffset (i), -1);
        EXPECT_EQ (marks->GetEnergy (i), -1.0f);
        EXPECT_EQ (marks->GetVoicing (i), -1.0f);
    }
    marks->RemoveLast();
    marks->RemoveLast();
    // Two marks were held, so this third removal meets an empty list and must leave the count at
    // 0.
    marks->RemoveLast();
    EXPECT_EQ (marks->GetCount(), 0);
}

TEST (PitchMarksTest, KeepNewestMovesTheNewestToTheFront)
{
    auto marks = MakeMarks ({ 0, 10, 20, 30, 40 });
    marks->KeepNewest (2);
    ASSERT_EQ (marks->GetCount(), 2);
    EXPECT_EQ (marks->GetPosition (0), 30);
    EXPECT_EQ (marks->GetPosition (1), 40);
    marks->KeepNewest (7); // more than held keeps all
    EXPECT_EQ (marks->GetCount(), 2);
    marks->KeepNewest (0);
    EXPECT_EQ (marks->GetCount(), 0);
}

TEST (PitchMarksTest, ReserveOnceKeepsMarksAndGrowthPastItIsClearedWhole)
{
    auto marks = MakeMarks ({ 5, 9 });
    ASSERT_EQ (marks->Reserve (4), kNoError);
    // A second reservation is refused and leaves capacity and marks as they were.
    EXPECT_EQ (marks->Reserve (8), kCallOrderError);
    EXPECT_EQ (marks->GetCapacity(), 4);
    EXPECT_EQ (marks->GetPosition (1), 9);

    ScopedAllocHooks hooks;
    // Two marks are held, so 10 and 11 fill the four reserved slots and 12 to 15 each reallocate,
    // ending at capacity 8.
    for (int p = 10; p < 16; ++p)
        marks->AppendMark (p, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (hooks.Reallocations(), 4); // one mark at a time past the reservation
    EXPECT_EQ (marks->GetCapacity(), 8);
    EXPECT_EQ (marks->GetPosition (7), 15);

    marks->Clear();
    EXPECT_EQ (marks->GetCount(), 0);
    EXPECT_EQ (marks->GetCapacity(), 8);
    PitchMark* array = nullptr;
    EXPECT_EQ (marks->GetArray (&array), 0);
    // The slots outlive the marks, so this reads storage beyond the count to see that the grown
    // part was zeroed too.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (array[i].position, 0) << i;

    hooks.FailAll();
    marks->KeepNewest (0);
    for (int i = 0; i < 8; ++i)
        marks->AppendMark (i, 0.0f, 0.0f, 0.0f, 0.0f); // within capacity: no allocation
    // The ninth mark needs new storage; the failed append must leave the count at 8.
    EXPECT_THROW (marks->AppendMark (9, 0.0f, 0.0f, 0.0f, 0.0f), std::bad_alloc);
    EXPECT_EQ (marks->GetCount(), 8);
}

TEST (PitchMarksTest, AssignCopiesAndRefusesAMismatchOnAnUnreservedList)
{
    const PitchMark source[3] = { { 1, 0, 0, 0, 0, 0 }, { 2, 0, 0, 0, 0, 0 }, { 4, 0, 0, 0, 0, 0 } };
    auto marks = MakeMarks ({});
    ASSERT_EQ (marks->Assign (source, 3), kNoError);
    EXPECT_EQ (marks->GetCount(), 3);
    EXPECT_EQ (marks->GetPeriod (1), 2);
    // Now reserved: a new size is taken.
    EXPECT_EQ (marks->Assign (source, 2), kNoError);
    EXPECT_EQ (marks->GetCount(), 2);

    auto grown = MakeMarks ({ 7 }); // unreserved with capacity 1
    // Three marks do not match the capacity of 1, and the refusal leaves the old mark in place.
    EXPECT_EQ (grown->Assign (source, 3), kInvalidArgumentError);
    EXPECT_EQ (grown->GetPosition (0), 7);
    // The size 1 does match the capacity, so the null source alone causes this refusal.
    EXPECT_EQ (grown->Assign (nullptr, 1), kInvalidArgumentError);
}

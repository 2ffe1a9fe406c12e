/*
 * Drives a queue of audio frames that keeps one ring per channel and can also read the caller's
 * newest input in place. SetInput stages the caller's arrays without copying, reads take ring
 * content first and staged frames after it, and Commit copies the unread rest into the rings.
 * Staged arrays must therefore stay alive until they are committed, consumed or discarded. Staging
 * new input first commits what is left of the old, and is refused if that does not fit. Fixed
 * cases cover wrapping, refusals and failed allocations, and a random run compares the queue with
 * a deque.
 */
#include "CBuffSrc.h"
#include "GuardedBuffer.h"
#include "ScopedAllocHooks.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace
{
// Per-channel blocks whose values tell channel and frame apart: channel c,
// running frame number f holds c * 100000 + f.
struct Block
{
    // Output blocks are built with firstFrame -1, so slot i starts out as i - 1 and a slot that
    // was never written fails the later comparison. The outer vector gets its full size first, so
    // the channel pointers collected in the loop stay valid.
    Block (int channels, int frames, int firstFrame) : data (static_cast<size_t> (channels))
    {
        for (int c = 0; c < channels; ++c)
        {
            data[static_cast<size_t> (c)].resize (static_cast<size_t> (frames));
            for (int i = 0; i < frames; ++i)
                data[static_cast<size_t> (c)][static_cast<size_t> (i)] = Value (c, firstFrame + i);
            pointers.push_back (data[static_cast<size_t> (c)].data());
        }
    }
    // Channels stay distinct while frame numbers are below 100000: channel 1, frame 44 is 100044.
    // Whole numbers this small are exact in a float, so the tests can compare with equality.
    static float Value (int c, int frame) { return static_cast<float> (c * 100000 + frame); }
    float** Pointers() { return pointers.data(); }
    std::vector<std::vector<float>> data;
    // These point into data. Resizing a channel or copying the Block would leave them aimed at the
    // old storage.
    std::vector<float*> pointers;
};

// Expects out to hold frames firstFrame .. firstFrame + frames - 1 on every channel.
void ExpectFrames (Block& out, int frames, int firstFrame)
{
    // Checks every channel of the block but only the first `frames` slots. A failed ASSERT leaves
    // this helper only, so the calling test carries on.
    for (size_t c = 0; c < out.data.size(); ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (out.data[c][static_cast<size_t> (i)], Block::Value (static_cast<int> (c), firstFrame + i))
                << "channel " << c << " frame " << i;
}
} // namespace

TEST (CBuffSrc, RingsHoldTheNominalCapacityInAPowerOfTwo)
{
    CBuffSrc fifo;
    EXPECT_EQ (fifo.GetFramesAvailable(), 0);
    // The arguments are channel count, nominal capacity, frames of initial fill and whether to
    // clear. The nominal capacity stays 1000 while the ring behind it has 1024 slots.
    ASSERT_TRUE (fifo.Resize (2, 1000, 0, true));
    EXPECT_EQ (fifo.GetChannelCount(), 2);
    EXPECT_EQ (fifo.GetCapacity(), 1000);
    EXPECT_EQ (fifo.GetRing (0)->capacity, 1024);
    EXPECT_EQ (fifo.GetRing (1)->mask, 1023);
    EXPECT_EQ (fifo.GetFramesAvailable(), 0);

    // A power-of-two capacity filled exactly must not read as empty.
    ASSERT_TRUE (fifo.Resize (1, 1024, 0, true));
    // Equal read and write indices mean empty, so 1024 frames in 1024 slots would bring write back
    // onto read. One slot has to stay spare, which pushes the ring to the next power, 2048.
    EXPECT_EQ (fifo.GetRing (0)->capacity, 2048);
    Block in (1, 1024, 0);
    ASSERT_TRUE (fifo.SetInput (in.Pointers(), 1024));
    ASSERT_TRUE (fifo.Commit());
    EXPECT_EQ (fifo.GetFramesAvailable(), 1024);
    Block out (1, 1024, -1);
    EXPECT_EQ (fifo.ReadAll (out.Pointers()), 1024);
    ExpectFrames (out, 1024, 0);
}

TEST (CBuffSrc, StagedInputIsReadInPlaceAndOnlyTheRestIsCommitted)
{
    CBuffSrc fifo;
    ASSERT_TRUE (fifo.Resize (2, 1000, 0, false));
    Block in (2, 300, 0);
    ASSERT_TRUE (fifo.SetInput (in.Pointers(), 300));
    EXPECT_EQ (fifo.GetFramesAvailable(), 300);

    Block out (2, 256, -1);
    // Takes 256 of the 300 staged frames straight from the caller's arrays, leaving 44 for Commit
    // to copy.
    ASSERT_TRUE (fifo.Read (out.Pointers(), 256));
    ExpectFrames (out, 256, 0);
    EXPECT_EQ (fifo.GetRing (0)->write, 0); // nothing was copied into the rings

    ASSERT_TRUE (fifo.Commit());
    EXPECT_EQ (fifo.GetRing (0)->write, 44);
    // The caller's arrays may go away now.
    in.data.assign (2, std::vector<float> (300, -7.0f));
    // The caller's samples have just been overwritten with -7, so correct values from here on can
    // only come from the rings.
    EXPECT_EQ (fifo.GetFramesAvailable(), 44);
    ASSERT_TRUE (fifo.Read (out.Pointers(), 44));
    ExpectFrames (out, 44, 256);
    EXPECT_EQ (fifo.GetFramesAvailable(), 0);
}

TEST (CBuffSrc, ReadsRingContentBeforeStagedInputAcrossTheRingEnd)
{
    CBuffSrc fifo;
    // 15 frames and the spare slot fill a ring of 16 exactly, so small blocks are enough to reach
    // its end.
    ASSERT_TRUE (fifo.Resize (2, 15, 0, false)); // rings of 16 frames
    Block out (2, 16, -1);

    // Move the indices close to the end of the ring: 12 in, 12 out.
    Block first (2, 12, 0);
    ASSERT_TRUE (fifo.SetInput (first.Pointers(), 12));
    ASSERT_TRUE (fifo.Commit());
    ASSERT_TRUE (fifo.Read (out.Pointers(), 12));

    // Ten frames committed from index 12: they wrap to index 0.
    Block second (2, 10, 12);
    ASSERT_TRUE (fifo.SetInput (second.Pointers(), 10));
    ASSERT_TRUE (fifo.Commit());
    // 12 + 10 = 22, and 22 & 15 = 6: four frames went to slots 12 to 15 and six to slots 0 to 5.
    EXPECT_EQ (fifo.GetRing (1)->write, 6);

    Block third (2, 5, 22);
    ASSERT_TRUE (fifo.SetInput (third.Pointers(), 5));
    EXPECT_EQ (fifo.GetFramesAvailable(), 15);
    // Peek consumes nothing, so the Read that follows starts at frame 12 again. Both have to join
    // three pieces: the ring's tail, its start and the staged input.
    ASSERT_TRUE (fifo.Peek (out.Pointers(), 15));
    ExpectFrames (out, 15, 12);
    ASSERT_TRUE (fifo.Read (out.Pointers(), 13)); // 10 from the rings, 3 staged
    ExpectFrames (out, 13, 12);
    // Only the last two staged frames are left, 25 and 26, because 12 + 13 = 25.
    ASSERT_TRUE (fifo.Read (out.Pointers(), 2));
    ExpectFrames (out, 2, 25);

    // A copy ending exactly at the ring's end: read index 6, 10 frames.
    Block fourth (2, 10, 27);
    // The third block was read to its end, so staging this one has nothing to commit and the write
    // index is still 6.
    ASSERT_TRUE (fifo.SetInput (fourth.Pointers(), 10));
    ASSERT_TRUE (fifo.Commit());
    // 6 + 10 = 16 wraps to 0. The read below ends at the last slot and must not go on to copy a
    // second piece from the start.
    EXPECT_EQ (fifo.GetRing (0)->write, 0);
    EXPECT_EQ (fifo.ReadAll (out.Pointers()), 10);
    ExpectFrames (out, 10, 27);
}

TEST (CBuffSrc, RefusedReadsWriteAndConsumeNothing)
{
    CBuffSrc fifo;
    // A valid pointer array whose only channel is null, as distinct from a null array; both are
    // refused further down.
    float* none[1] = { nullptr };
    EXPECT_FALSE (fifo.Peek (none, 1)); // never sized
    EXPECT_FALSE (fifo.Advance (1));
    EXPECT_EQ (fifo.ReadAll (none), 0);

    ASSERT_TRUE (fifo.Resize (1, 64, 0, true));
    Block in (1, 10, 0);
    ASSERT_TRUE (fifo.SetInput (in.Pointers(), 10));
    // One slot more than the 10 frames available, filled with -1, so that a partial copy by a
    // refused call would be visible.
    GuardedBuffer<float> out (11, -1.0f);
    float* outPointers[1] = { out.data() };
    EXPECT_FALSE (fifo.Peek (outPointers, 11));
    EXPECT_FALSE (fifo.Read (outPointers, 11));
    EXPECT_FALSE (fifo.Peek (nullptr, 1));
    EXPECT_FALSE (fifo.Peek (none, 1));
    // A negative count must be refused before it can serve as a copy length or move an index
    // backwards.
    EXPECT_FALSE (fifo.Peek (outPointers, -1));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], -1.0f);
    EXPECT_EQ (fifo.GetFramesAvailable(), 10);

    ASSERT_TRUE (fifo.Read (outPointers, 10));
    EXPECT_TRUE (out.GuardsIntact());
    EXPECT_EQ (out[9], 9.0f);
    // Exactly 10 frames were asked for, so the eleventh slot keeps its fill.
    EXPECT_EQ (out[10], -1.0f);
}

TEST (CBuffSrc, AdvanceNeverMovesPastTheFramesAvailable)
{
    CBuffSrc fifo;
    ASSERT_TRUE (fifo.Resize (1, 32, 0, true));
    Block in (1, 8, 0);
    ASSERT_TRUE (fifo.SetInput (in.Pointers(), 8));
    ASSERT_TRUE (fifo.Commit());
    Block more (1, 4, 8);
    // Leaves 8 frames in the ring and 4 staged, so the oversized Advance has to cross from one to
    // the other.
    ASSERT_TRUE (fifo.SetInput (more.Pointers(), 4));

    // Unlike Read and Peek, which do nothing when asked for too much, Advance returns false but
    // still consumes all 12 frames there are.
    EXPECT_FALSE (fifo.Advance (20));
    EXPECT_EQ (fifo.GetFramesAvailable(), 0);
    ASSERT_TRUE (fifo.Commit()); // nothing unread to copy
    EXPECT_EQ (fifo.GetFramesAvailable(), 0);

    Block next (1, 5, 100);
    ASSERT_TRUE (fifo.SetInput (next.Pointers(), 5));
    Block out (1, 5, -1);
    // Getting frame 100 first shows that the indices and the staged offset were left consistent by
    // the clamped Advance.
    ASSERT_TRUE (fifo.Read (out.Pointers(), 5));
    ExpectFrames (out, 5, 100);
}

TEST (CBuffSrc, RefusedCommitKeepsTheStagedInputReadable)
{
    CBuffSrc fifo;
    ASSERT_TRUE (fifo.Resize (2, 100, 0, false));
    Block a (2, 60, 0);
    ASSERT_TRUE (fifo.SetInput (a.Pointers(), 60));
    ASSERT_TRUE (fifo.Commit());
    Block b (2, 50, 60);
    ASSERT_TRUE (fifo.SetInput (b.Pointers(), 50));
    Block out (2, 110, -1);
    // The rings hold 60 of 100 frames and 50 are staged. Reading 5 comes out of the rings, leaving
    // 55 + 50 = 105.
    ASSERT_TRUE (fifo.Read (out.Pointers(), 5)); // 55 + 50 is still too many

    EXPECT_FALSE (fifo.Commit());
    // The next input is refused too, and nothing changes: the old staged
    // frames keep their read offset and stay readable.
    Block c (2, 10, 1000);
    // The 10 new frames are not the problem: the 50 staged before them must move into the rings
    // first, and they do not fit.
    EXPECT_FALSE (fifo.SetInput (c.Pointers(), 10));
    EXPECT_EQ (fifo.GetFramesAvailable(), 105);
    ASSERT_TRUE (fifo.Read (out.Pointers(), 105));
    ExpectFrames (out, 105, 5);

    // The same block is accepted now, since the queue has been drained and nothing is left to
    // commit.
    ASSERT_TRUE (fifo.SetInput (c.Pointers(), 10));
    ASSERT_TRUE (fifo.Read (out.Pointers(), 10));
    ExpectFrames (out, 10, 1000);
}

TEST (CBuffSrc, ClearAndFreeDiscardStagedInputWithoutReadingIt)
{
    // The staged arrays are freed before Clear, Free and the destructor run:
    // reading them would be a use after free (caught under AddressSanitizer),
    // committing them would bring stale frames back.
    for (int mode = 0; mode < 4; ++mode)
    {
        auto fifo = std::make_unique<CBuffSrc>();
        ASSERT_TRUE (fifo->Resize (2, 64, 0, false));
        auto in = std::make_unique<Block> (2, 20, 0);
        ASSERT_TRUE (fifo->SetInput (in->Pointers(), 20));
        // Frees the arrays while the queue still holds their pointers, which is the state each of
        // the four modes starts from.
        in.reset();

        if (mode == 0)
        {
            EXPECT_TRUE (fifo->Clear (false));
            EXPECT_EQ (fifo->GetFramesAvailable(), 0);
            EXPECT_EQ (fifo->GetCapacity(), 64); // sizes and storage stay
            ASSERT_NE (fifo->GetRing (1), nullptr);
            // With the staged input forgotten, Commit has nothing to copy and succeeds; a count
            // above 0 afterwards would mean that stale frames came back.
            EXPECT_TRUE (fifo->Commit());
            EXPECT_EQ (fifo->GetFramesAvailable(), 0);
        }
        else if (mode == 1)
        {
            // With true, Clear gives up the channels as well, where false keeps the sizes and the
            // rings.
            EXPECT_TRUE (fifo->Clear (true));
            EXPECT_EQ (fifo->GetChannelCount(), 0);
            EXPECT_EQ (fifo->GetFramesAvailable(), 0);
        }
        else if (mode == 2)
        {
            fifo->Free();
            EXPECT_EQ (fifo->GetFramesAvailable(), 0);
            EXPECT_TRUE (fifo->Commit());
        }
        fifo.reset(); // mode 3: the destructor alone
    }
}

TEST (CBuffSrc, ResizeKeepsStorageForUnchangedSizesAndEmptiesTheRings)
{
    CBuffSrc fifo;
    ASSERT_TRUE (fifo.Resize (2, 100, 0, false));
    Block a (2, 30, 0);
    ASSERT_TRUE (fifo.SetInput (a.Pointers(), 30));
    ASSERT_TRUE (fifo.Commit());
    Block b (2, 7, 30);
    ASSERT_TRUE (fifo.SetInput (b.Pointers(), 7));
    // Kept to show that the next Resize reuses the same ring object. It is read again below, which
    // is valid only because the storage was not replaced.
    const BuffSrcRing* ring = fifo.GetRing (0);

    ASSERT_TRUE (fifo.Resize (2, 100, 0, true));
    EXPECT_EQ (fifo.GetRing (0), ring);
    // The 30 committed frames are gone and the 7 staged ones remain, since Resize empties only the
    // rings.
    EXPECT_EQ (fifo.GetFramesAvailable(), 7); // the staged input stays
    for (int i = 0; i < ring->capacity; ++i)
        ASSERT_EQ (ring->data[i], 0.0f);
    Block out (2, 7, -1);
    ASSERT_TRUE (fifo.Read (out.Pointers(), 7));
    ExpectFrames (out, 7, 30);

    // An initial fill is readable, zeros also without clear on new storage;
    // it is clamped to the capacity.
    ASSERT_TRUE (fifo.Resize (1, 8, 5, false));
    // Going from 2 channels to 1 brings new storage, and the 5 frames of fill count as available
    // at once.
    EXPECT_EQ (fifo.GetFramesAvailable(), 5);
    Block zeros (1, 5, -1);
    ASSERT_TRUE (fifo.Read (zeros.Pointers(), 5));
    for (float x : zeros.data[0])
        EXPECT_EQ (x, 0.0f);
    ASSERT_TRUE (fifo.Resize (1, 8, 50, true));
    // Same sizes as before, so the storage is kept; the 50 frames asked for are cut to the
    // capacity of 8, not to the ring's larger slot count.
    EXPECT_EQ (fifo.GetFramesAvailable(), 8);
}

TEST (CBuffSrc, BadArgumentsAreRefusedWithoutChange)
{
    CBuffSrc fifo;
    EXPECT_FALSE (fifo.Resize (0, 100, 0, true));
    EXPECT_FALSE (fifo.Resize (2, 0, 0, true));
    // With the spare slot this would need more than 2^30 slots, and no larger power of two fits an
    // int.
    EXPECT_FALSE (fifo.Resize (2, 1 << 30, 0, true));
    Block in (2, 4, 0);
    EXPECT_FALSE (fifo.SetInput (in.Pointers(), 4)); // never sized
    EXPECT_EQ (fifo.GetFramesAvailable(), 0);

    ASSERT_TRUE (fifo.Resize (2, 100, 0, true));
    EXPECT_FALSE (fifo.SetInput (nullptr, 4));
    EXPECT_FALSE (fifo.SetInput (in.Pointers(), -1));
    // The first channel is valid, so the refusal depends on every channel pointer being checked
    // before the input is staged.
    float* halfNull[2] = { in.Pointers()[0], nullptr };
    EXPECT_FALSE (fifo.SetInput (halfNull, 4));
    EXPECT_EQ (fifo.GetFramesAvailable(), 0);
    EXPECT_TRUE (fifo.SetInput (halfNull, 0)); // no frames: no channel is read

    // A dummy non-null value that is never dereferenced: finding null afterwards proves that the
    // failed call wrote its output.
    BuffSrcRing* ring = reinterpret_cast<BuffSrcRing*> (1);
    EXPECT_NE (CreateBuffSrcRing (&ring, 0), 0);
    EXPECT_EQ (ring, nullptr);
    EXPECT_NE (CreateBuffSrcRing (&ring, (1 << 30) + 1), 0);
    EXPECT_NE (CreateBuffSrcRing (nullptr, 8), 0);
    ASSERT_EQ (CreateBuffSrcRing (&ring, 5), 0);
    EXPECT_EQ (ring->capacity, 8);
    EXPECT_EQ (ring->mask, 7);
    // Takes the pointer's address so that it can null the caller's copy, which rules out a second
    // destroy of the same ring.
    DestroyBuffSrcRing (&ring);
    EXPECT_EQ (ring, nullptr);
}

TEST (CBuffSrc, EveryAllocationFailureOfResizeLeavesItEmptyAndLeaksNothing)
{
    ScopedAllocHooks hooks;
    {
        CBuffSrc probe;
        ASSERT_TRUE (probe.Resize (3, 100, 0, true));
    }
    const long n = hooks.Allocations();
    // Two requests for the queue itself and two for each of the three channels, 8 in all; the loop
    // below fails each one once.
    ASSERT_EQ (n, 2 + 3 * 2);
    for (long k = 1; k <= n; ++k)
    {
        hooks.Reset();
        {
            auto fifo = std::make_unique<CBuffSrc>();
            // Gives the queue existing content, so the failing Resize also has old storage to
            // release.
            ASSERT_TRUE (fifo->Resize (1, 10, 0, true));
            hooks.FailAt (k);
            EXPECT_THROW ((void) fifo->Resize (3, 100, 0, true), std::bad_alloc) << "failing allocation " << k;
            // After a failure the queue is empty and does not fall back to its former single
            // channel; callers must size it again before use.
            EXPECT_EQ (fifo->GetFramesAvailable(), 0);
            EXPECT_EQ (fifo->GetChannelCount(), 0);
            // The armed failure has been used up by the throw, so this Resize gets its memory.
            ASSERT_TRUE (fifo->Resize (2, 10, 0, true)); // usable again
        }
        EXPECT_EQ (hooks.LiveBlocks(), 0) << "failing allocation " << k;
    }
}

TEST (CBuffSrc, BehavesAsAQueueUnderRandomOperations)
{
    // The fixed seed repeats the same sequence in every run, so a reported step number can be
    // reproduced.
    std::mt19937 rng (12345);
    const int channels = 2;
    const int capacity = 37; // rings of 64 frames: many wraps
    CBuffSrc fifo;
    ASSERT_TRUE (fifo.Resize (channels, capacity, 0, true));
    std::deque<float> model; // channel 0's values; channel 1 holds their negatives
    int nextValue = 1;
    std::unique_ptr<Block> staged;
    // The split between rings and staged input matters because reads drain the rings first, while
    // the model holds both in one line.
    int stagedLeft = 0; // frames of `staged` not yet consumed
    std::vector<float> out0 (64), out1 (64);
    float* out[2] = { out0.data(), out1.data() };

    // Both bounds are included, so op runs from 0 to 4.
    auto uniform = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    for (int step = 0; step < 20000; ++step)
    {
        const int op = uniform (0, 4);
        const int available = static_cast<int> (model.size());
        if (op == 0)
        {
            // Stage a fresh block; the previous one's rest must fit into the rings.
            const int frames = uniform (0, 30);
            // frames may be 0, in which case the channel pointers may be null; the queue must
            // still accept such a block.
            auto block = std::make_unique<Block> (channels, frames, 0);
            for (int i = 0; i < frames; ++i)
            {
                block->data[0][static_cast<size_t> (i)] = static_cast<float> (nextValue + i);
                block->data[1][static_cast<size_t> (i)] = -static_cast<float> (nextValue + i);
            }
            const int ringFill = available - stagedLeft;
            // The size of the new block plays no part: 30 in the rings and 8 staged make 38 > 37,
            // a refusal, whereas 37 in all passes. The total can thus reach 37 + 30 = 67 frames.
            const bool fits = ringFill + stagedLeft <= capacity;
            ASSERT_EQ (fifo.SetInput (block->Pointers(), frames), fits) << "step " << step;
            if (fits)
            {
                for (int i = 0; i < frames; ++i)
                    model.push_back (static_cast<float> (nextValue + i));
                // Advances only for accepted blocks, so the queued values have no gaps. It grows
                // by at most 30 a step, 600,000 over the run, which a float still holds exactly.
                nextValue += frames;
                // Moving the pointer keeps the new arrays at the address the queue holds. The old
                // block is freed here, after SetInput has copied its rest.
                staged = std::move (block);
                stagedLeft = frames;
            }
        }
        else if (op == 1)
        {
            const bool fits = available <= capacity;
            ASSERT_EQ (fifo.Commit(), fits) << "step " << step;
            if (fits)
            {
                // Frees the arrays right after Commit, so a later read that still used them would
                // be a use after free.
                staged.reset();
                stagedLeft = 0;
            }
        }
        else
        {
            // At most 40, which fits the 64-slot output arrays, yet often more than is queued, so
            // refusals are exercised as well.
            const int frames = uniform (0, 40);
            const bool ok = frames <= available;
            bool result = false;
            if (op == 2)
                result = fifo.Peek (out, frames);
            else if (op == 3)
                result = fifo.Read (out, frames);
            else
                result = fifo.Advance (frames);
            ASSERT_EQ (result, ok) << "step " << step << " op " << op;
            if (op != 4 && ok)
                for (int i = 0; i < frames; ++i)
                {
                    ASSERT_EQ (out0[static_cast<size_t> (i)], model[static_cast<size_t> (i)]) << "step " << step;
                    ASSERT_EQ (out1[static_cast<size_t> (i)], -model[static_cast<size_t> (i)]) << "step " << step;
                }
            if (op != 2)
            {
                // A refused Read takes nothing, while a refused Advance takes everything
                // available.
                const int consumed = ok ? frames : (op == 4 ? available : 0);
                const int ringFill = available - stagedLeft;
                // Only what goes beyond the ring content comes off the staged part: with 10 in the
                // rings and 5 staged, consuming 13 leaves 2 staged.
                stagedLeft -= std::max (0, consumed - ringFill);
                model.erase (model.begin(), model.begin() + consumed);
            }
        }
        // Checked after every step, refused calls included, so a wrong count is caught at the
        // operation that caused it.
        ASSERT_EQ (fifo.GetFramesAvailable(), static_cast<int> (model.size())) << "step " << step;
    }
}

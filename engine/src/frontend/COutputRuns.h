#pragma once

#include <algorithm>
#include <vector>

// The output buffered in the front end, in runs of the frames one hop (or a
// row of hops alike) made: how many, the input each frame stands for, and
// whether they were made from a frozen frame with the input held (no input
// behind them). First made, first delivered. Storage is reserved up front;
// past it a new run is merged into the last one, which keeps the totals
// exact and only blurs where within them the input lies.
class COutputRuns
{
public:
    struct Taken
    {
        double input = 0.0;
        double followingFrames = 0.0;
    };

    void Reserve (int runs)
    {
        slots.assign (static_cast<size_t> (std::max (2, runs)), Run {});
        Clear();
    }

    void Clear()
    {
        first = 0;
        count = 0;
        frames = 0.0;
        input = 0.0;
        frozenFrames = 0.0;
    }

    void Push (double runFrames, double inputPerFrame, bool frozen)
    {
        if (! (runFrames > 0.0) || slots.empty())
            return;
        frames += runFrames;
        input += runFrames * inputPerFrame;
        if (frozen)
            frozenFrames += runFrames;
        if (count > 0)
        {
            Run& last = slots[Index (count - 1)];
            if (last.frozen == frozen && (last.inputPerFrame == inputPerFrame || count == static_cast<int> (slots.size())))
            {
                const double total = last.frames + runFrames;
                last.inputPerFrame = (last.frames * last.inputPerFrame + runFrames * inputPerFrame) / total;
                last.frames = total;
                return;
            }
            if (count == static_cast<int> (slots.size()))
            {
                // Full: a frozen run and a following one merge as following
                // frames that stand for the input of both.
                const double total = last.frames + runFrames;
                if (last.frozen)
                    frozenFrames -= last.frames;
                if (frozen)
                    frozenFrames -= runFrames;
                last.inputPerFrame = (last.frames * last.inputPerFrame + runFrames * inputPerFrame) / total;
                last.frames = total;
                last.frozen = false;
                return;
            }
        }
        slots[Index (count)] = { runFrames, inputPerFrame, frozen };
        ++count;
    }

    // Takes the first n frames off (as they are delivered).
    Taken Pop (double n)
    {
        Taken t;
        while (n > 0.0 && count > 0)
        {
            Run& r = slots[static_cast<size_t> (first)];
            const double part = std::min (n, r.frames);
            t.input += part * r.inputPerFrame;
            if (! r.frozen)
                t.followingFrames += part;
            else
                frozenFrames -= part;
            r.frames -= part;
            frames -= part;
            input -= part * r.inputPerFrame;
            n -= part;
            if (r.frames <= 0.0)
            {
                first = Index (1);
                --count;
            }
        }
        if (count == 0)
            Clear();
        return t;
    }

    // The input the buffered frames stand for.
    double GetInput() const { return count > 0 ? std::max (0.0, input) : 0.0; }
    // Buffered frames not made from a frozen frame with the input held.
    double GetFollowingFrames() const { return count > 0 ? std::max (0.0, frames - frozenFrames) : 0.0; }

private:
    struct Run
    {
        double frames = 0.0;
        double inputPerFrame = 0.0;
        bool frozen = false;
    };
    size_t Index (int i) const { return static_cast<size_t> ((first + i) % static_cast<int> (slots.size())); }

    std::vector<Run> slots;
    int first = 0;
    int count = 0;
    double frames = 0.0;
    double input = 0.0;
    double frozenFrames = 0.0;
};

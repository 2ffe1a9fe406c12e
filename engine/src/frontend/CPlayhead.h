#pragma once

#include "frontend/COutputRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The input position of the next output frame the caller will hear.
//
// Each hop's frames stand for the input the hop moved the core's position
// by, so the output buffered counts at the pace it was made at, not at a
// stretch set since. The core's position also moves when the factors change
// (its output latency, counted back to the input at the new factor); that
// step is real only once the output made after the change plays and the
// frames already in the core's overlap have played, so it is let in over
// the core's output latency from there on, and a step back no faster than
// the frames delivered move on. The position so never moves back while the
// stream runs.
class CPlayhead
{
public:
    void Reserve (int runs, int steps)
    {
        outputRuns.Reserve (runs);
        pending.assign (static_cast<size_t> (std::max (1, steps)), Step {});
        Clear();
    }

    void Clear()
    {
        outputRuns.Clear();
        count = 0;
        unreleased = 0.0;
        made = 0.0;
        delivered = 0.0;
        known = false;
        hopPosition = 0;
    }

    // After a hop: the core's position before and after it, the frames it
    // made and how many of them were kept (the rest fell to the start-up
    // latency), the core's output latency, and whether the frames come from
    // a frozen frame with the input held.
    void NoteHop (int64_t before, int64_t after, int produced, int kept, int latency, bool frozen)
    {
        if (! known)
        {
            hopPosition = before;
            known = true;
        }
        double moved = static_cast<double> (after - before);
        double step = static_cast<double> (before - hopPosition);
        if (moved < 0.0)
        {
            step += moved;
            moved = 0.0;
        }
        if (step != 0.0)
            AddStep (step, std::max (1, latency));
        hopPosition = after;
        if (kept > 0)
        {
            outputRuns.Push (kept, produced > 0 ? moved / produced : 0.0, frozen);
            made += kept;
        }
    }

    // The first n buffered frames were delivered. Returns what they stand
    // for (the frames that follow the input among them, and their input).
    COutputRuns::Taken Deliver (int n)
    {
        if (n <= 0)
            return {};
        const COutputRuns::Taken t = outputRuns.Pop (n);
        const double start = delivered;
        delivered += n;
        // Steps forward first: a step back is let in no faster than the
        // frames delivered and the steps forward move the position on.
        double room = t.input;
        for (const bool forward : { true, false })
            for (int i = 0; i < count; ++i)
            {
                Step& s = pending[static_cast<size_t> (i)];
                const double span = delivered - std::max (start, s.from);
                if (span <= 0.0 || (s.left > 0.0) != forward)
                    continue;
                double part = std::min (std::fabs (s.left), std::fabs (s.size) * span / s.over);
                if (! forward)
                    part = std::min (part, room);
                room += forward ? part : -part;
                part = forward ? part : -part;
                s.left -= part;
                unreleased -= part;
                if (std::fabs (s.left) <= 1.0e-9)
                    s.left = 0.0;
            }
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (pending[static_cast<size_t> (i)].left != 0.0)
                pending[static_cast<size_t> (kept++)] = pending[static_cast<size_t> (i)];
        count = kept;
        if (count == 0)
            unreleased = 0.0;
        return t;
    }

    // Drops what is buffered unheard (the frames never play).
    void DropBuffered()
    {
        outputRuns.Clear();
        made = delivered;
    }

    // The core's position moved on by frames between hops with no output
    // behind it (tests reach long streams' arithmetic this way).
    void SkipForTesting (int64_t frames) { hopPosition += frames; }

    bool IsKnown() const { return known; }
    double GetPosition() const { return static_cast<double> (hopPosition) - unreleased - outputRuns.GetInput(); }
    double GetFollowingFrames() const { return outputRuns.GetFollowingFrames(); }

private:
    void AddStep (double size, int over)
    {
        // Before any frame was heard the position has nothing to keep
        // continuous with.
        if (delivered <= 0.0)
            return;
        unreleased += size;
        if (count == static_cast<int> (pending.size()))
        {
            Step& last = pending[static_cast<size_t> (count - 1)];
            last.left += size;
            last.size = last.left;
            last.over = std::max (last.over, static_cast<double> (over));
            return;
        }
        pending[static_cast<size_t> (count++)] = { made, size, size, static_cast<double> (over) };
    }

    struct Step
    {
        // Let in from this output frame on, over this many frames.
        double from = 0.0;
        double size = 0.0;
        double left = 0.0;
        double over = 1.0;
    };

    COutputRuns outputRuns;
    std::vector<Step> pending;
    int count = 0;
    double unreleased = 0.0;
    double made = 0.0;
    double delivered = 0.0;
    bool known = false;
    int64_t hopPosition = 0;
};

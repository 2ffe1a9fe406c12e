#pragma once

#include "CMorvatineProV3If.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Runs an engine through a sequence of stretch changes, fed exactly the input
// it asks for, and measures through the public header how far the input taken
// and the input position get from what the reported stretches ask for (each
// output block counted at the stretch in force when it was delivered), the
// longest run of silent output frames of a continuous tone, and whether the
// engine ever asked for its whole maximum. Shared by the fast engine tests
// and the long ones.
namespace stretchfollow
{
constexpr int kBlock = 512;

struct EngineDeleter
{
    void operator() (CMorvatineProV3If* e) const { (void) CMorvatineProV3If::DestroyEngine (e); }
};
using EnginePtr = std::unique_ptr<CMorvatineProV3If, EngineDeleter>;

// The unit the figures are given in: 1024 frames below 64 kHz, 2048 below
// 128 kHz, doubling per octave up to 8192.
inline double UnitH (float rate)
{
    double h = 1024.0;
    for (float r = 64000.0f; r <= rate && h < 8192.0; r *= 2.0f)
        h *= 2.0;
    return h;
}

// Frame size of modes 0 to 2 at a rate.
inline double FrameOf (float rate)
{
    double f = 2048.0;
    for (float r = 32000.0f; r <= rate && f < 32768.0; r *= 2.0f)
        f *= 2.0;
    return f;
}

// Share of the combined factor one hop carries: the factor itself up to 6,
// else the factor over the smallest count from 2 on that brings it to at
// most 4 without being whole.
inline double FactorPerHop (double factor)
{
    if (factor <= 6.0)
        return factor;
    for (int n = 2; n < 1 << 20; ++n)
    {
        const double q = static_cast<double> (static_cast<float> (factor) / static_cast<float> (n));
        if (q <= 4.0 && q != std::trunc (q))
            return q;
    }
    return 4.0;
}

// What the output delivered and buffered stands for, tracked from outside:
// the output in runs of the frames each block's hops made, with the stretch
// in force when they were made (delivered first made, first out), and the
// output latency modes 0 and 1 count back to the input (half a frame over
// the factor one hop carries). A change of that latency shows in the input
// position only as the output made after the change plays, over the core's
// output latency (half a frame over the pitch): the frames already in the
// core's overlap were laid at the factors before.
class OutputLedger
{
public:
    OutputLedger (MorvatineMode_t mode, float rate) : modeIn (mode), frame (FrameOf (rate)) {}

    double LatencyOf (double stretch, double pitch) const
    {
        return modeIn == kModeMobile ? 0.0 : 0.5 * frame / FactorPerHop (stretch * pitch);
    }
    // Before the stream starts: the factors in force.
    void Start (double stretch, double pitch)
    {
        latencyStart = LatencyOf (stretch, pitch);
        latencyTarget = latencyStart;
    }
    // A factor change took effect.
    void Change (double stretch, double pitch)
    {
        const double target = LatencyOf (stretch, pitch);
        const double from = delivered + madeFrames;
        const double over = std::max (1.0, 0.5 * frame / pitch);
        // Changes with no output made between them take effect together,
        // at the pitch of the last.
        if (! steps.empty() && steps.back().from == from)
        {
            steps.back().size += target - latencyTarget;
            steps.back().over = over;
        }
        else if (target != latencyTarget)
            steps.push_back ({ from, target - latencyTarget, over });
        latencyTarget = target;
    }
    // After a block of `size` frames (made at `stretch`, `frozen`: from a
    // frozen frame with the input held) with `buffered` frames left
    // buffered. Returns the input the delivered frames stand for at the
    // stretches they were made at.
    struct Heard
    {
        // The input the frames delivered stand for at the stretches they
        // were made at, and how many of them were not made frozen.
        double input = 0.0;
        double following = 0.0;
    };
    Heard TrackHeard (int size, double buffered, double stretch, bool frozen)
    {
        following = 0.0;
        const double input = Track (size, buffered, stretch, frozen);
        return { input, following };
    }
    double Track (int size, double buffered, double stretch, bool frozen)
    {
        const double fresh = buffered + size - madeFrames;
        if (fresh > 0.0)
        {
            made.push_back ({ fresh, stretch, frozen });
            madeFrames += fresh;
        }
        // A block cut short delivers less than its size: what is left over
        // the frames buffered goes too.
        double out = std::max (static_cast<double> (size), madeFrames - buffered);
        double input = 0.0;
        // Steps of the latency fully in fold into its start.
        size_t in = 0;
        while (in < steps.size() && delivered >= steps[in].from + steps[in].over)
            latencyStart += steps[in++].size;
        steps.erase (steps.begin(), steps.begin() + static_cast<std::ptrdiff_t> (in));
        while (out > 0.0 && ! made.empty())
        {
            Made& m = made.front();
            const double t = std::min (out, m.frames);
            input += m.frozen ? 0.0 : t / m.stretch;
            following += m.frozen ? 0.0 : t;
            m.frames -= t;
            madeFrames -= t;
            delivered += t;
            out -= t;
            if (m.frames <= 0.0)
                made.pop_front();
        }
        return input;
    }
    // The buffered output counted at `stretch` against the stretches it was
    // made at.
    double Recounted (double stretch) const
    {
        double r = 0.0;
        for (const Made& m : made)
            if (! m.frozen)
                r += m.frames / m.stretch - m.frames / stretch;
        return r;
    }
    double MadeInput() const
    {
        double r = 0.0;
        for (const Made& m : made)
            r += m.frozen ? 0.0 : m.frames / m.stretch;
        return r;
    }
    double Buffered() const { return madeFrames; }
    // The latency the input position counts now.
    double Latency() const
    {
        double l = latencyStart;
        for (const Step& st : steps)
            l += st.size * std::clamp ((delivered - st.from) / st.over, 0.0, 1.0);
        return l;
    }

private:
    struct Made
    {
        double frames;
        double stretch;
        bool frozen;
    };
    struct Step
    {
        double from;
        double size;
        double over;
    };
    MorvatineMode_t modeIn;
    double frame;
    std::deque<Made> made;
    std::vector<Step> steps;
    double madeFrames = 0.0;
    double delivered = 0.0;
    double following = 0.0;
    double latencyStart = 0.0;
    double latencyTarget = 0.0;
};

struct FollowRun
{
    MorvatineMode_t mode = kModeEfficient;
    float rate = 44100.0f;
    float minFactor = 0.1f;
    int channels = 1;
    // Stretch of change i (i from 0); the stretch before the first change
    // is stretchAt (-1).
    std::function<float (int)> stretchAt;
    float pitch = 1.0f;
    int changes = 100;
    int blocksPerChange = 1;
    // Blocks at the last stretch after the changes; the settled figures are
    // taken over the 20 blocks after the first 60 of them.
    int holdBlocks = 80;
    // Tone fed to the engine, in Hz, with its partials 1 to `partials` of
    // 0.5 / k in sine phase (1: a sine).
    double toneHz = 60.0;
    int partials = 1;
    // Stop at the first fault (a need at the maximum).
    bool stopAtFault = true;
};

struct Figures
{
    bool created = false;
    // The whole sequence ran (every setter and block accepted, no need at
    // the maximum when stopping at faults).
    bool completed = false;
    // Largest |taken - asked| and |position - asked| over the run, and over
    // the settled blocks, in frames. The position is counted less the change
    // of the latency the factors imply (half a frame over the factor one hop
    // carries), as the output made after each change plays (OutputLedger).
    double worstTaken = 0.0;
    double worstPosition = 0.0;
    double settledTaken = 0.0;
    double settledPosition = 0.0;
    // Counted strictly beyond what the output buffered at the last change
    // explains (those frames, each made at the stretch in force when its hop
    // ran, counted at the new one): |taken - asked - explained|, and for the
    // position, which counts that output at the stretch it was made at, the
    // part of it that has played in place of the whole.
    double worstBeyondTaken = 0.0;
    double worstBeyondPosition = 0.0;
    // Longest run of output frames below 1e-3 (a sine has peak 0.5) after
    // the start-up blocks.
    long longestSilence = 0;
    // The output's level after the start-up blocks, channel 0, in windows
    // of two periods of the output tone laid end to end: how many lie more
    // than 3 dB under the tone's RMS (0.5 / sqrt 2 for a sine), and the
    // lowest of them in dB against it.
    long quietWindows = 0;
    long levelWindows = 0;
    double lowestWindowDb = 0.0;
    // Largest need, the maximum, and whether a need reached it: the engine
    // never asks more than the maximum (a block's hops stop where their
    // input would pass it), so a need at the maximum is one the maximum did
    // not hold.
    int largestNeed = 0;
    int maxInput = 0;
    bool needAtMax = false;
    int refusedBlocks = 0;
    std::string Describe (float rate) const
    {
        const double h = UnitH (rate);
        return "taken " + std::to_string (worstTaken / h) + " H (settled " + std::to_string (settledTaken / h) + " H), position "
               + std::to_string (worstPosition / h) + " H (settled " + std::to_string (settledPosition / h) + " H), beyond the buffered output "
               + std::to_string (worstBeyondTaken / h) + " / " + std::to_string (worstBeyondPosition / h) + " H, silence "
               + std::to_string (longestSilence) + " frames, need " + std::to_string (largestNeed) + " of "
               + std::to_string (maxInput);
    }
};

inline Figures Measure (const FollowRun& run)
{
    Figures fig;
    CMorvatineProV3If* raw = nullptr;
    if (CMorvatineProV3If::CreateEngine (&raw, kBlock, run.channels, run.rate, run.mode, run.minFactor) != kNoError)
        return fig;
    EnginePtr engine (raw);
    fig.created = true;
    CMorvatineProV3If& e = *engine;
    fig.maxInput = e.GetMaxInputFramesNeeded();
    const size_t capacity = static_cast<size_t> (std::max (fig.maxInput, kBlock));
    std::vector<std::vector<float>> in (static_cast<size_t> (run.channels), std::vector<float> (capacity, 0.0f));
    std::vector<std::vector<float>> out (static_cast<size_t> (run.channels), std::vector<float> (kBlock, 0.0f));
    std::vector<float*> inPtr;
    std::vector<float*> outPtr;
    for (int c = 0; c < run.channels; ++c)
    {
        inPtr.push_back (in[static_cast<size_t> (c)].data());
        outPtr.push_back (out[static_cast<size_t> (c)].data());
    }

    const double w = 2.0 * M_PI * run.toneHz / static_cast<double> (run.rate);
    int64_t fed = 0;
    long silentRun = 0;
    const long levelWindow = std::max (1L, static_cast<long> (2.0 * static_cast<double> (run.rate) / (run.toneHz * run.pitch)));
    double levelSum = 0.0;
    long levelFill = 0;
    double partialPower = 0.0;
    for (int k = 1; k <= run.partials; ++k)
        partialPower += 1.0 / (k * k);
    const double toneRms = 0.5 / std::sqrt (2.0) * std::sqrt (partialPower);
    bool countSilence = false;
    float stretch = run.stretchAt (-1);
    OutputLedger ledger (run.mode, run.rate);
    // The input the frames delivered since the start of the changes stand
    // for, each at the stretch it was made at.
    double heard = 0.0;
    // One block of exactly the input asked for; false on a fault.
    auto block = [&]() -> bool
    {
        const int need = e.GetInputFramesNeeded();
        fig.largestNeed = std::max (fig.largestNeed, need);
        if (need >= fig.maxInput || need < 0)
        {
            fig.needAtMax = true;
            if (run.stopAtFault)
                return false;
        }
        const int give = std::min (std::max (need, 0), static_cast<int> (capacity));
        for (int c = 0; c < run.channels; ++c)
            for (int i = 0; i < give; ++i)
            {
                double v = 0.5 * std::sin (w * static_cast<double> (fed + i));
                for (int k = 2; k <= run.partials; ++k)
                    v += 0.5 / k * std::sin (k * w * static_cast<double> (fed + i));
                in[static_cast<size_t> (c)][static_cast<size_t> (i)] = static_cast<float> (v);
            }
        if (e.ProcessBlock (inPtr.data(), give, outPtr.data()) != 0)
        {
            ++fig.refusedBlocks;
            return false;
        }
        fed += give;
        heard += ledger.Track (kBlock, e.GetBufferedOutputFrames(), stretch, false);
        if (countSilence)
            for (int i = 0; i < kBlock; ++i)
            {
                float peak = 0.0f;
                for (int c = 0; c < run.channels; ++c)
                    peak = std::max (peak, std::fabs (out[static_cast<size_t> (c)][static_cast<size_t> (i)]));
                silentRun = peak < 1.0e-3f ? silentRun + 1 : 0;
                fig.longestSilence = std::max (fig.longestSilence, silentRun);
                const double v = out[0][static_cast<size_t> (i)];
                levelSum += v * v;
                if (++levelFill == levelWindow)
                {
                    const double db = 20.0 * std::log10 (std::max (std::sqrt (levelSum / static_cast<double> (levelWindow)), 1e-12) / toneRms);
                    fig.lowestWindowDb = std::min (fig.lowestWindowDb, db);
                    fig.quietWindows += db < -3.0 ? 1 : 0;
                    ++fig.levelWindows;
                    levelSum = 0.0;
                    levelFill = 0;
                }
            }
        return true;
    };

    if (e.SetFactorsAdjustStretch (&stretch, run.pitch, false) != 0)
        return fig;
    ledger.Start (stretch, run.pitch);
    for (int b = 0; b < 20; ++b)
        if (! block())
            return fig;
    countSilence = true;
    const double latencyAtStart = ledger.Latency();
    const double recountedAtStart = ledger.Recounted (stretch);
    const double positionAtStart = static_cast<double> (e.GetInputPosition());
    const double fedAtStart = static_cast<double> (fed);
    heard = 0.0;
    double asked = 0.0;
    double explained = 0.0;
    auto account = [&] (bool settled)
    {
        asked += kBlock / static_cast<double> (stretch);
        // The input taken against what the reported stretches ask; the
        // position against what the frames heard stand for.
        const double taken = static_cast<double> (fed) - fedAtStart - asked;
        const double moved = static_cast<double> (e.GetInputPosition()) - positionAtStart;
        const double position = moved - asked + ledger.Latency() - latencyAtStart;
        // The position counts the output still buffered at the stretches it
        // was made at: what is explained by the output buffered at the last
        // change it shows only as those frames play.
        const double played = explained - (ledger.Recounted (stretch) - recountedAtStart);
        fig.worstTaken = std::max (fig.worstTaken, std::fabs (taken));
        fig.worstPosition = std::max (fig.worstPosition, std::fabs (position));
        fig.worstBeyondTaken = std::max (fig.worstBeyondTaken, std::fabs (taken - explained));
        fig.worstBeyondPosition = std::max (fig.worstBeyondPosition, std::fabs (position - played));
        if (settled)
        {
            fig.settledTaken = std::max (fig.settledTaken, std::fabs (taken));
            fig.settledPosition = std::max (fig.settledPosition, std::fabs (position));
        }
    };
    for (int change = 0; change < run.changes; ++change)
    {
        stretch = run.stretchAt (change);
        if (e.SetFactorsAdjustStretch (&stretch, run.pitch, false) != 0)
        {
            ++fig.refusedBlocks;
            return fig;
        }
        ledger.Change (stretch, run.pitch);
        explained = ledger.Recounted (stretch);
        for (int b = 0; b < run.blocksPerChange; ++b)
        {
            if (! block())
                return fig;
            account (false);
        }
    }
    for (int b = 0; b < run.holdBlocks; ++b)
    {
        if (! block())
            return fig;
        account (b >= 60);
    }
    fig.completed = true;
    return fig;
}

// Two stretches taken in turn, starting with the second (the first is in
// force before the changes).
inline std::function<float (int)> Alternate (float a, float b)
{
    return [a, b] (int i) { return i < 0 || i % 2 == 1 ? a : b; };
}

inline std::string ModeRate (MorvatineMode_t mode, float rate)
{
    return "mode " + std::to_string (mode) + " at " + std::to_string (static_cast<int> (rate)) + " Hz";
}

// "a <-> b every n blocks", for the rows that alternate two stretches.
inline std::string Alternation (float a, float b, int blocksPerChange)
{
    return std::to_string (a) + " <-> " + std::to_string (b) + " every " + std::to_string (blocksPerChange) + " blocks";
}
} // namespace stretchfollow

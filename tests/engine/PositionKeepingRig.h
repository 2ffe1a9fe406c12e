#pragma once

#include "StretchFollowRig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

// Call sequences outside the stretch-following tests' own settings (rates,
// block sizes fixed or random from 1 to 1024, a pitch fixed or moving,
// minimum factors, stereo, freezes of either kind, empty blocks), fed exactly
// what the engine asks, measured through the public header against the two
// position targets: (a) settled, once a stretch has held 60 blocks, the input
// taken and the input position against what the reported stretches ask;
// (b) at any time, the input taken against that less what the output
// buffered at the last change explains (those frames, each made at the
// stretch in force when its hop ran, counted at the new one), counted
// strictly as |difference - explained|, and the input position (which
// counts the output buffered at the stretches it was made at) against it
// less what of that output has played. Shared by the fast engine tests and
// the long ones.
namespace positionkeeping
{
using stretchfollow::EnginePtr;
using stretchfollow::FactorPerHop;
using stretchfollow::FrameOf;
using stretchfollow::UnitH;

struct Sequence
{
    MorvatineMode_t mode = kModeEfficient;
    float rate = 44100.0f;
    int channels = 1;
    float minFactor = 0.1f;
    // Output block size; 0 draws each block from 1 to 1024.
    int block = 512;
    std::vector<float> stretches;
    // Changes, one every `every` blocks, the stretch drawn from the list.
    int changes = 60;
    int every = 1;
    // Pitch fixed, or drawn from 0.5 to 2 at every change.
    float pitch = 1.0f;
    bool movingPitch = false;
    // Every 10th change runs a freeze of 8 blocks (1: without the input
    // running on, 2: with it), and one block in 9 is an empty one.
    int freeze = 0;
    bool emptyBlocks = false;
    // Blocks at the last stretch; (a) is taken over those from the 60th on
    // once the output buffered at the last change and the core's overlap
    // (half a frame at the output) have been delivered (blocks so short that
    // they outlast the hold leave (a) untaken; (b) holds there).
    int holdBlocks = 90;
    uint32_t seed = 1;
};

struct Result
{
    bool ran = false;
    std::string failure;
    // Largest excess over (b)'s allowance during the run, and the largest
    // distance over the settled blocks, in H; input taken and position.
    double worstTakenH = 0.0;
    double worstPositionH = 0.0;
    double settledTakenH = 0.0;
    double settledPositionH = 0.0;
    // The same excess as worstTakenH and worstPositionH, but beyond what all
    // the output delivered since the stream followed the stretches explains
    // (each frame counted at the stretch in force when it was delivered
    // against the one its hop ran at, across every change) together with
    // the output still buffered, counted at the stretch now in force: the
    // difference a hop's output builds while it plays over several changes
    // is then not lost at the next change.
    double worstTakenOverAllH = 0.0;
    double worstPositionOverAllH = 0.0;
    // Blocks (a) was taken over.
    int settledBlocks = 0;
    // The stretch and pitch held at the end.
    float finalStretch = 1.0f;
    float finalPitch = 1.0f;
    std::string Describe() const
    {
        return failure + "(held " + std::to_string (finalStretch) + " x " + std::to_string (finalPitch) + ") beyond the buffered output taken " + std::to_string (worstTakenH) + " H, position "
               + std::to_string (worstPositionH) + " H; settled taken " + std::to_string (settledTakenH) + " H, position "
               + std::to_string (settledPositionH) + " H; beyond all the output delivered and buffered taken " + std::to_string (worstTakenOverAllH)
               + " H, position " + std::to_string (worstPositionOverAllH) + " H";
    }
};

// Whether (a) holds for the stretch held at the end: everywhere but at a
// factor (stretch x pitch) within kNearMinimum of the minimum factor. No hop
// takes input faster than the minimum allows, so there an input shortfall
// left by the changes is taken up at only a small share of the stretch's
// own rate.
constexpr double kNearMinimum = 1.25;
inline bool Settles (const Sequence& seq, const Result& r)
{
    return static_cast<double> (r.finalStretch) * r.finalPitch >= kNearMinimum * seq.minFactor;
}

inline Result Run (const Sequence& seq)
{
    Result res;
    const int maxBlock = seq.block > 0 ? seq.block : 1024;
    CMorvatineProV3If* raw = nullptr;
    if (CMorvatineProV3If::CreateEngine (&raw, maxBlock, seq.channels, seq.rate, seq.mode, seq.minFactor) != kNoError)
    {
        res.failure = "not created";
        return res;
    }
    EnginePtr engine (raw);
    CMorvatineProV3If& e = *engine;
    const int maxIn = e.GetMaxInputFramesNeeded();
    std::vector<std::vector<float>> in (static_cast<size_t> (seq.channels), std::vector<float> (static_cast<size_t> (maxIn) + 1));
    std::vector<std::vector<float>> out (static_cast<size_t> (seq.channels), std::vector<float> (static_cast<size_t> (maxBlock)));
    std::vector<float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < seq.channels; ++c)
    {
        ip.push_back (in[static_cast<size_t> (c)].data());
        op.push_back (out[static_cast<size_t> (c)].data());
    }
    std::mt19937 rng (seq.seed);
    auto uniform = [&rng] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (rng); };
    auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };

    const double h = UnitH (seq.rate);
    const double w = 2.0 * M_PI * 220.0 / static_cast<double> (seq.rate);
    int64_t fed = 0;
    float stretch = seq.stretches.empty() ? 1.0f : seq.stretches[0];
    float pitch = seq.pitch;
    stretchfollow::OutputLedger ledger (seq.mode, seq.rate);

    // The baseline: the input taken, the position and the latency term at a
    // point where the stream follows the stretches; asked counts from it.
    double fedBase = 0.0;
    double positionBase = 0.0;
    double latencyBase = 0.0;
    double asked = 0.0;
    // What the output buffered at the last change explains.
    double explained = 0.0;
    bool frozen = false;
    bool measuring = false;
    // Output frames delivered, and the output buffered at the last change
    // that is still to be delivered after the frames delivered by then.
    int64_t delivered = 0;
    int64_t owedUntil = 0;
    // What all the frames delivered since the baseline explain: each at the
    // stretch it was made at against the one in force when delivered.
    double deliveredExplains = 0.0;
    auto rebase = [&]
    {
        fedBase = static_cast<double> (fed);
        positionBase = static_cast<double> (e.GetInputPosition());
        latencyBase = ledger.Latency();
        asked = 0.0;
        explained = 0.0;
        deliveredExplains = 0.0;
        measuring = true;
    };

    auto block = [&] (bool settled, bool allowEmpty) -> bool
    {
        int size = seq.block > 0 ? seq.block : 1 + pick (1024);
        if (allowEmpty && seq.emptyBlocks && pick (9) == 0)
            size = 0;
        if (e.SetOutputBlockSize (size) < 0)
        {
            res.failure = "block size refused";
            return false;
        }
        const int need = e.GetInputFramesNeeded();
        if (need < 0 || need > maxIn)
        {
            res.failure = "need " + std::to_string (need) + " outside 0 to " + std::to_string (maxIn);
            return false;
        }
        for (int c = 0; c < seq.channels; ++c)
            for (int i = 0; i < need; ++i)
                in[static_cast<size_t> (c)][static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (w * static_cast<double> (fed + i)));
        if (e.ProcessBlock (ip.data(), need, op.data()) != 0)
        {
            res.failure = "block refused";
            return false;
        }
        fed += need;
        delivered += size;
        // Frozen without the input running on, the output made stands for
        // no input (what was buffered before the freeze still does); with
        // it, the input moves on as the stretch asks.
        const auto heard = ledger.TrackHeard (size, e.GetBufferedOutputFrames(), stretch, frozen && seq.freeze == 1);
        if (! measuring)
            return true;
        asked += heard.following / static_cast<double> (stretch);
        deliveredExplains += heard.input - heard.following / static_cast<double> (stretch);
        if (frozen)
            return true;
        // (b) strictly: the input taken against what the reported stretches
        // ask, less what the output buffered at the last change explains;
        // the position (which counts the output buffered at the stretches
        // it was made at) less what of that has played.
        const double taken = static_cast<double> (fed) - fedBase - asked;
        const double position = static_cast<double> (e.GetInputPosition()) - positionBase - asked + ledger.Latency() - latencyBase;
        const double recounted = ledger.Recounted (stretch);
        const double played = explained - recounted;
        res.worstTakenH = std::max (res.worstTakenH, std::fabs (taken - explained) / h);
        res.worstPositionH = std::max (res.worstPositionH, std::fabs (position - played) / h);
        // Over every change: the output delivered and buffered may explain
        // a difference of either sign (the position counted as if the
        // output buffered had been made at the stretch now in force).
        const double overAll = std::fabs (deliveredExplains + recounted);
        res.worstTakenOverAllH = std::max (res.worstTakenOverAllH, (std::fabs (taken) - overAll) / h);
        res.worstPositionOverAllH = std::max (res.worstPositionOverAllH, (std::fabs (position + recounted) - overAll) / h);
        if (settled)
        {
            res.settledTakenH = std::max (res.settledTakenH, std::fabs (taken) / h);
            res.settledPositionH = std::max (res.settledPositionH, std::fabs (position) / h);
        }
        return true;
    };

    // The first stretch of the list the minimum factor takes at this pitch.
    bool started = false;
    for (size_t i = 0; i < seq.stretches.size() && ! started; ++i)
    {
        stretch = seq.stretches[i];
        started = e.SetFactorsAdjustStretch (&stretch, pitch, false) == 0;
    }
    if (! started)
    {
        res.failure = "first factors refused";
        return res;
    }
    ledger.Start (stretch, pitch);
    for (int b = 0; b < 20; ++b)
        if (! block (false, false))
            return res;
    rebase();
    for (int change = 0; change < seq.changes; ++change)
    {
        float next = seq.stretches[static_cast<size_t> (pick (static_cast<int> (seq.stretches.size())))];
        if (seq.movingPitch)
            pitch = static_cast<float> (std::exp (uniform (std::log (0.5), std::log (2.0))));
        const double buffered = e.GetBufferedOutputFrames();
        if (e.SetFactorsAdjustStretch (&next, pitch, false) != 0)
            continue;
        stretch = next;
        ledger.Change (stretch, pitch);
        explained = ledger.Recounted (stretch);
        // And the half frame the core's overlap holds, at the output: the
        // latency the position counts moves to the new factors as it plays.
        const double overlap = seq.mode == kModeMobile ? 0.0 : 0.5 * FrameOf (seq.rate) / static_cast<double> (pitch);
        owedUntil = delivered + static_cast<int64_t> (buffered + overlap);
        const bool freezeNow = seq.freeze != 0 && change % 10 == 9;
        if (freezeNow && e.SetVocoderFlags (true, seq.freeze == 2) == 0)
            frozen = true;
        for (int b = 0; b < seq.every || (frozen && b < 8); ++b)
            if (! block (false, true))
                return res;
        if (frozen)
        {
            (void) e.SetVocoderFlags (false, false);
            frozen = false;
        }
    }
    for (int b = 0; b < seq.holdBlocks; ++b)
    {
        const bool settled = b >= 60 && delivered >= owedUntil;
        if (! block (settled, false))
            return res;
        res.settledBlocks += settled ? 1 : 0;
    }
    res.finalStretch = stretch;
    res.finalPitch = pitch;
    res.ran = true;
    return res;
}
} // namespace positionkeeping

#include "frontend/CTempoSteering.h"

#include <algorithm>
#include <cmath>

void CTempoSteering::Configure (double band, int shortest)
{
    deadBand = band;
    shortestHop = shortest;
}

void CTempoSteering::Clear()
{
    trim = Trim {};
    correcting = false;
    settlePending = false;
    blocksSinceChange = 0;
    changeInterval = kSettleAfterBlocks;
    stepInput = stepInputBefore = 0.0;
    stretchBefore = 0.0;
}

void CTempoSteering::FactorsChanged (double stretchBeforeChange, double newStepInput, bool following)
{
    trim = Trim {};
    stretchBefore = stretchBeforeChange;
    // The output already buffered now counts at the new stretch; changes
    // that come every block still get the error worked off past the band,
    // and once the factors stay, down to a quarter of it (factors set before
    // the stream follows them change nothing to work off).
    settlePending = following;
    changeInterval = blocksSinceChange;
    blocksSinceChange = 0;
    stepInputBefore = stepInput;
    stepInput = newStepInput;
}

void CTempoSteering::BlockDelivered (int frames)
{
    if (frames > 0 && blocksSinceChange < kSettleAfterBlocks)
        ++blocksSinceChange;
}

CTempoSteering::Trim CTempoSteering::Halt()
{
    trim = Trim {};
    correcting = false;
    return trim;
}

CTempoSteering::Trim CTempoSteering::Steer (double error, const HopFacts& facts)
{
    // The input one hop takes on average: a subdivided group takes one
    // analysis hop over all its hops.
    const double hopInput = facts.chosenAnalysisHop / std::max (1, facts.subdivisions);
    // A frozen frame is re-synthesised at the hop the factors chose.
    if (! facts.following || ! (hopInput > 0.0) || facts.frozen)
        return Halt();
    // Nothing runs while the error stays within what the hops' own grain
    // moves it by at constant factors: the output is then exactly the
    // untrimmed engine's, at its cost. Once past the band, or once the
    // factors have stayed a few blocks after a change, the error is worked
    // off to a quarter of the band and the hops go back to the factors' own.
    if (settlePending && blocksSinceChange >= kSettleAfterBlocks)
    {
        settlePending = false;
        correcting = true;
    }
    const double magnitude = std::fabs (error);
    const bool everyBlock = blocksSinceChange <= 1 && changeInterval <= 1;
    const bool afterRicherHops = everyBlock && stepInput * kStepInputRatio < stepInputBefore;
    // Subdivided groups: one analysis hop over several outputs, the hops
    // whose work the trims below multiply most for the input they take.
    const bool cheapInput = afterRicherHops && facts.subdivisions > 1;
    // Hops sized to cover blocks act within the band as well: their length,
    // not an error, is what they set.
    const double coverSteps = cheapInput ? StepsToCoverBlocks (error, facts) : kNoCover;
    const bool withinBand = correcting ? magnitude <= kSettledShare * deadBand : magnitude <= deadBand;
    if (withinBand && coverSteps == kNoCover)
    {
        correcting = false;
        trim = Trim {};
        return trim;
    }
    if (! withinBand)
        correcting = true;
    const double perStep = kTrimStep * hopInput;
    double steps = std::nearbyint (error / (2.0 * perStep));
    steps = std::max (-static_cast<double> (kMaxShorterSteps), std::min (static_cast<double> (kMaxLongerSteps), steps));
    // Shortening a subdivided group's hops adds synthesis steps for little
    // input each: when the factors change every block and those before took
    // several times more input per step, such hops are shortened only a few
    // steps while the error is small (the other factor's hops take it back
    // a block later at a fraction of the work), and no deeper than one hop
    // still fills the block; where those hops take their input in several
    // hops a block, the hops after them are sized to cover this block and
    // the next ones instead.
    if (coverSteps != kNoCover)
        steps = coverSteps;
    else
    {
        if (afterRicherHops && error > -kLeftErrorBands * deadBand)
            steps = std::max (-static_cast<double> (kMaxShorterStepsAfterRicherHops), steps);
        if (cheapInput && steps < 0)
            steps = std::max (-StepsToFillBlock (facts), steps);
        // Half the error per hop, but the trim runs on every hop of the next
        // block: over a block of many hops it is held to half the error, or
        // the next block swings back as far. That holds with the factors
        // changed every block too: a hop shortened for the whole error there
        // takes many hops' input in one block (or, after blocks that ran no
        // hop, on every hop of the first that does), and the error swings
        // past the other side, which the longest hops then work back.
        steps = std::max (-LimitStepsToBlock (magnitude, false, facts),
                          std::min (LimitStepsToBlock (magnitude, true, facts), steps));
    }
    int want = static_cast<int> (steps);
    // A shorter hop asks more input per output frame: the trimmed stretch
    // may not fall below the smallest factor (the input a block can need is
    // sized for it, and beyond it hops would run on input never passed),
    // nor the factor one hop carries, nor the hop below the shortest trimmed
    // hop. Only an error of several hops, which the changes outrun otherwise,
    // may take the hop to half of that.
    const double reported = facts.stretch;
    const double perHopFactor = facts.combinedFactor;
    const double analysisHop = trim.onAnalysis ? facts.chosenAnalysisHop : facts.analysisHop;
    const double shortest = error < -kDeepErrorHops * hopInput ? 0.5 * shortestHop : shortestHop;
    const auto scaled = [&want] (double x) { return x * (1.0 + want * kTrimStep); };
    while (want < 0 && (scaled (reported) < facts.minFactor || scaled (perHopFactor) < facts.minFactor || scaled (perHopFactor) * analysisHop < shortest))
        ++want;
    // Taking less input works the same error off as a longer synthesis hop
    // but leaves the output each hop yields as it is; a longer hop would add
    // to the output buffered at the next change, which counts at the new
    // stretch. Cores that follow a shorter analysis hop take it, up to half
    // the hop and within the largest factor.
    if (want > 0 && coverSteps == kNoCover && ! (trim.steps > 0 && ! trim.onAnalysis))
    {
        while (want > 0 && scaled (perHopFactor) > facts.maxFactor)
            --want;
        if (want > 0 && facts.takesAnalysisTrim)
        {
            trim = Trim { want, true };
            return trim;
        }
        if (trim.onAnalysis)
            trim = Trim {};
        want = static_cast<int> (steps);
    }
    else if (want <= 0 && trim.onAnalysis)
        trim = Trim {};
    // Beyond a quarter, a longer hop may neither carry more than a hop
    // carries at the largest factor (the buffers are sized for it) nor lay
    // fewer than four frames over each other; an error of several hops may
    // take it to three eighths of the frame, twice the hop of a stretch of 3.
    // Not further: between frames further apart the sum of the window
    // products that the overlap-add divides by falls steeply, and the gain
    // lifts whatever the frames do not share far past the input.
    const bool deep = error > kDeepErrorHops * hopInput;
    const double longestHop = (deep ? kDeepLongestHopShare : kLongestHopShare) * facts.fftSize;
    while (want > kMaxQuarterSteps && (scaled (perHopFactor) > facts.maxFactor || scaled (perHopFactor) * analysisHop > longestHop))
        --want;
    trim = Trim { want, false };
    return trim;
}

double CTempoSteering::UntrimmedHopOutput (const HopFacts& facts) const
{
    double hop = facts.synthesisHop;
    if (trim.steps != 0 && ! trim.onAnalysis)
        hop /= 1.0 + trim.steps * kTrimStep;
    return facts.resampleRate > 0.0 ? hop / facts.resampleRate : 0.0;
}

double CTempoSteering::StepsToCoverBlocks (double error, const HopFacts& facts) const
{
    // With the factors changed every block, a large stretch after a small
    // one costs what its hops cost: the small stretch's hops take the input
    // at a fraction of the work per frame, however the large stretch's hops
    // run. Sized to the next two blocks as well, one such hop serves two
    // blocks of each factor. That pays only while the small stretch's blocks
    // take their input in several hops, while the shortfall stays within a
    // few bands (past that the hops fill this block only), and within a
    // quarter longer.
    const double need = facts.blockSize - facts.bufferedOutput;
    const double hop = UntrimmedHopOutput (facts);
    if (! (need > 0.0) || ! (hop > 0.0) || error <= -kCoverErrorBands * deadBand)
        return kNoCover;
    if (! (stretchBefore > 0.0) || ! (facts.blockSize / stretchBefore > kCoverHopsBefore * stepInputBefore))
        return kNoCover;
    const double steps = std::ceil (((need + kCoverBlocks * facts.blockSize) / hop - 1.0) / kTrimStep);
    if (steps > kMaxQuarterSteps)
        return kNoCover;
    // A hop that covers them untrimmed is left as it is.
    return std::max (0.0, steps);
}

double CTempoSteering::StepsToFillBlock (const HopFacts& facts) const
{
    const double need = facts.blockSize - facts.bufferedOutput;
    const double hop = UntrimmedHopOutput (facts);
    // Hops too short to fill it untrimmed (the efficient and mobile modes'
    // steps) keep the deeper trims: they add work a step at a time.
    if (! (need > 0.0) || ! (hop > need))
        return kMaxShorterSteps;
    return std::floor ((1.0 - need / hop) / kTrimStep);
}

double CTempoSteering::LimitStepsToBlock (double error, bool longer, const HopFacts& facts) const
{
    // Over a block that asks A input frames a trim of w steps moves the
    // error by A x (w / 32) / (1 + w / 32). After an empty block the next
    // one's size is not known yet: it is taken as the longest (a shorter
    // one works off less).
    const int planned = facts.blockSize > 0 ? facts.blockSize : facts.maxBlock;
    if (! (planned > 0) || ! (facts.stretch > 0.0))
        return longer ? kMaxLongerSteps : kMaxShorterSteps;
    const double asked = planned / facts.stretch;
    const double share = kBlockShare * error / asked;
    if (longer && share >= 1.0)
        return kMaxLongerSteps;
    const double most = longer ? share / (1.0 - share) : share / (1.0 + share);
    return std::max (1.0, std::floor (most / kTrimStep));
}

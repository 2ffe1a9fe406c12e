#pragma once

// The position keeping of the fixed-block front end: from the measured
// input error (input frames the hops took beyond what the output stands
// for) and the core's hop facts, the trim the next block's hops run at.
//
// The error is worked off by running the synthesis hop longer or shorter
// than the factors chose, or, where too much input was taken and the core
// allows it, by running the analysis hop shorter: the tempo moves for a
// moment, the windows and everything else the factors chose stay. Skipping
// or repeating input instead would be heard (a jump of the analysis breaks
// the phase tracking).
//
// The unit holds its own state and touches nothing else: the front end
// applies the trim it returns and reports back when the core refuses it.
class CTempoSteering
{
public:
    // What the front end reads from the core (and its own rings) before
    // each decision.
    struct HopFacts
    {
        // The output follows the input (start-up latency dropped, not
        // flushed), and the core re-synthesises a frozen frame.
        bool following = false;
        bool frozen = false;
        // The analysis hop the factors chose, and the one the hops now run
        // (a shorter one while an analysis trim runs).
        double chosenAnalysisHop = 0.0;
        double analysisHop = 0.0;
        int subdivisions = 1;
        // The synthesis hop as it runs now (trimmed), the resampling rate.
        double synthesisHop = 0.0;
        double resampleRate = 0.0;
        double minFactor = 0.0;
        double combinedFactor = 0.0;
        double maxFactor = 0.0;
        double fftSize = 0.0;
        // The core would run a shorter analysis hop now.
        bool takesAnalysisTrim = false;
        // The stretch reported to the caller, the block size in force, the
        // largest one, and the output frames already buffered.
        double stretch = 1.0;
        int blockSize = 0;
        int maxBlock = 0;
        double bufferedOutput = 0.0;
    };

    struct Trim
    {
        // The hop runs 1 + steps x kTrimStep times its length (the synthesis
        // hop), or takes 1 / (1 + steps x kTrimStep) of its input (the
        // analysis hop).
        int steps = 0;
        bool onAnalysis = false;
        bool operator== (const Trim& other) const { return steps == other.steps && onAnalysis == other.onAnalysis; }
        bool operator!= (const Trim& other) const { return ! (*this == other); }
        // The values the core's trim setters take.
        float SynthesisTrim() const { return static_cast<float> (steps * kTrimStep); }
        float AnalysisTrim() const { return static_cast<float> (1.0 / (1.0 + steps * kTrimStep) - 1.0); }
    };

    // deadBand: errors up to this many input frames are left alone.
    // shortestHop: the shortest synthesis hop a trim may run.
    void Configure (double deadBand, int shortestHop);
    // Back to the state of a stream not yet started.
    void Clear();

    // After a factor change (the core chose its hops afresh, untrimmed):
    // the stretch before it, the input one synthesis step takes at the new
    // hops, and whether the stream was following the stretches.
    void FactorsChanged (double stretchBefore, double stepInput, bool following);
    // After a block of this many frames was delivered.
    void BlockDelivered (int frames);

    // The trim the next hops run at; the unit takes it as applied.
    Trim Steer (double error, const HopFacts& facts);
    // No trim, and no correction running (the trims are switched off).
    Trim Halt();
    // The trim ends (a freeze, a flush, or the core refused the trim).
    void EndTrim() { trim = Trim {}; }

    Trim GetTrim() const { return trim; }
    double GetDeadBand() const { return deadBand; }

    // One step of the trim.
    static constexpr double kTrimStep = 1.0 / 32.0;

private:
    double LimitStepsToBlock (double error, bool longer, const HopFacts& facts) const;
    double UntrimmedHopOutput (const HopFacts& facts) const;
    double StepsToCoverBlocks (double error, const HopFacts& facts) const;
    double StepsToFillBlock (const HopFacts& facts) const;

    // The most steps each way (the core's own bounds); longer than a
    // quarter only within the hop sizes the factors themselves reach.
    static constexpr int kMaxLongerSteps = 32;
    static constexpr int kMaxQuarterSteps = 8;
    static constexpr int kMaxShorterSteps = 30;
    // The share of the error a trim may work off over one block.
    static constexpr double kBlockShare = 0.5;
    // An error of more than this many hops' input may trim deeper.
    static constexpr double kDeepErrorHops = 4.0;
    // The longest hop a trim beyond a quarter runs, as a share of the frame,
    // and for an error of more than kDeepErrorHops.
    static constexpr double kLongestHopShare = 0.25;
    static constexpr double kDeepLongestHopShare = 0.375;
    // Right after a change every block away from hops whose synthesis steps
    // take at least kStepInputRatio times as much input, a hop is shortened
    // by at most this many steps while the error is within kLeftErrorBands
    // dead bands (see Steer).
    static constexpr int kMaxShorterStepsAfterRicherHops = 6;
    static constexpr double kStepInputRatio = 4.0;
    static constexpr double kLeftErrorBands = 1.5;
    // Hops sized to cover blocks (StepsToCoverBlocks): the blocks after
    // this one they cover, the shortfall in dead bands up to which they
    // do, and the hops the other factor's block must take its input in
    // (more than this many) for it to pay; kNoCover where they do not.
    static constexpr double kCoverBlocks = 2.0;
    static constexpr double kCoverErrorBands = 3.0;
    static constexpr double kCoverHopsBefore = 2.0;
    static constexpr double kNoCover = 1.0e9;
    // A correction ends once the error is within this share of the band.
    static constexpr double kSettledShare = 0.25;
    // Factors unchanged for this many blocks after a change count as held:
    // the error is then worked down to kSettledShare of the band.
    static constexpr int kSettleAfterBlocks = 8;

    Trim trim;
    double deadBand = 1024.0;
    int shortestHop = 1;
    // A correction once begun runs until the error is kSettledShare of the
    // band.
    bool correcting = false;
    // A factor change came since the error was last worked down, and the
    // non-empty blocks since it (counted up to kSettleAfterBlocks).
    bool settlePending = false;
    int blocksSinceChange = 0;
    // Non-empty blocks between the last two factor changes, and the input
    // one synthesis step takes at the hops the factors chose, now and before
    // the last change.
    int changeInterval = kSettleAfterBlocks;
    double stepInput = 0.0;
    double stepInputBefore = 0.0;
    // The stretch of the factors before the last change (0 after a reset).
    double stretchBefore = 0.0;
};

// CPU time per second of stereo 44.1 kHz audio of the PSOLA stages: the
// analysis without the tracker (the pro core's upper band) and with it (the
// monophonic mode), and the synthesis at unit pitch, at pitch 1.5 with grain
// resampling, and at pitch 1.5 keeping the formants. Compare the rows as
// ratios measured in one run (the machine is shared).

#include "BenchSupport.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kSeconds = 4;

// Built at the first call and then shared by all benchmarks. Both callers fetch it before their
// timed loop, so generating the 44100 * 4 = 176400 samples is not measured.
const std::vector<float>& Tone()
{
    static const std::vector<float> tone = benchsupport::HarmonicTone (static_cast<int> (kRate) * kSeconds, 180.0, kRate, 10, 0.3);
    return tone;
}

// One iteration analyses the whole tone from a fresh start, so creating and deleting the two
// objects is part of the measured time.
void Analysis (benchmark::State& state)
{
    const bool tracker = state.range (0) != 0;
    const auto& x = Tone();
    for (auto _ : state)
    {
        CPitchMarks* marks = nullptr;
        CPSOLAAnalysis* analysis = nullptr;
        // The order matters: the list must exist before Reserve is called on it and before the
        // analysis receives it, and the short circuit stops at the first failure.
        if (CreatePitchMarks (&marks) != kNoError || marks->Reserve (2048) != kNoError
            || CreatePSOLAAnalysis (&analysis, marks, static_cast<float> (kRate), tracker ? 512 : -1, 2, tracker, 1, 0) != kNoError)
        {
            state.SkipWithError ("creation failed");
            delete marks;
            return;
        }
        // Whole blocks alone are fed: 176400 samples make 344 blocks of 512, and the last 272
        // samples are left out.
        for (size_t at = 0; at + kBlock <= x.size(); at += kBlock)
        {
            // Both channels point at the same samples of the shared tone. The cast drops const to
            // fit the interface, so the benchmarks depend on the analysis leaving its input
            // unchanged.
            float* in[2] = { const_cast<float*> (x.data() + at), const_cast<float*> (x.data() + at) };
            benchmark::DoNotOptimize (analysis->Analyse (in, kBlock));
            // The owners keep the list short the same way.
            if (marks->GetCount() > 1024)
                marks->KeepNewest (marks->GetCount() - 128);
        }
        // The analysis was given the list's pointer, so it goes first and cannot outlive the list.
        delete analysis;
        delete marks;
    }
    // The reported time covers all 4 seconds of tone; divide it by 4 for the cost of one second.
    state.SetLabel ("per " + std::to_string (kSeconds) + " s");
}

// The analysis runs once, untimed and in mono, and every iteration then synthesises from the same
// finished list of marks.
void Synthesis (benchmark::State& state)
{
    // Benchmark arguments are integers, so pitch is passed in hundredths: 150 becomes 1.5.
    const float pitch = static_cast<float> (state.range (0)) / 100.0f;
    const bool keepFormants = state.range (1) != 0;
    const auto& x = Tone();
    CPitchMarks* marks = nullptr;
    CPSOLAAnalysis* analysis = nullptr;
    if (CreatePitchMarks (&marks) != kNoError || CreatePSOLAAnalysis (&analysis, marks, static_cast<float> (kRate), -1, 1, false, 1, 0) != kNoError)
    {
        state.SkipWithError ("creation failed");
        delete marks;
        return;
    }
    for (size_t at = 0; at + kBlock <= x.size(); at += kBlock)
    {
        float* in = const_cast<float*> (x.data() + at);
        (void) analysis->Analyse (&in, kBlock);
    }
    (void) analysis->FinishInput();
    // 44100 * 3 / 512 rounds down to 258 blocks, or 132096 samples of output. That is 44304 fewer
    // than the tone holds, which leaves spare input for a synthesiser that reads ahead.
    const int outBlocks = static_cast<int> (kRate) * (kSeconds - 1) / kBlock;
    std::vector<float> left (kBlock), right (kBlock);
    for (auto _ : state)
    {
        PSOLASynthForMorvatineProV3::CPSOLASynthesis* synth = nullptr;
        if (CreatePSOLASynthesis (&synth, marks, kBlock, 2, static_cast<float> (kRate), 0) != kNoError)
        {
            state.SkipWithError ("creation failed");
            // Leaves the loop instead of returning, so that the analysis and the marks are still
            // deleted below.
            break;
        }
        synth->SetPitch (pitch);
        synth->SetPreserveFormants (keepFormants);
        int fed = 0;
        for (int b = 0; b < outBlocks; ++b)
        {
            // The synthesiser decides how much input the next output block takes, so this call has
            // to precede each Synthesize; a negative answer ends the pass.
            const int need = synth->SetBlockSize (kBlock);
            if (need < 0)
                break;
            // Limits the request to what is left of the tone. Once fed reaches the end, n is 0 and
            // the pointers stand just past the last sample, where nothing may be read.
            const int n = std::min (need, static_cast<int> (x.size()) - fed);
            float* in[2] = { const_cast<float*> (x.data() + fed), const_cast<float*> (x.data() + fed) };
            float* out[2] = { left.data(), right.data() };
            fed += n;
            if (synth->Synthesize (in, n, out) != 0)
                break;
            benchmark::DoNotOptimize (left.data());
        }
        delete synth;
    }
    state.SetLabel ("per " + std::to_string (kSeconds - 1) + " s of output");
    delete analysis;
    delete marks;
}
} // namespace

BENCHMARK (Analysis)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (Synthesis)->Args ({ 100, 0 })->Args ({ 150, 0 })->Args ({ 150, 1 })->Unit (benchmark::kMillisecond);

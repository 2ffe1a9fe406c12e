// CPU time per second of mono 44.1 kHz input: the whole pitch tracker (mix,
// resampling to 11025 Hz, equaliser, one frame analysis of three 8192-point
// FFTs every 128 tracker samples), fed hop by hop as the PSOLA analysis feeds
// it, and the resampler alone on the same input in 512-frame blocks. One
// iteration is one second of input; compare the rows as ratios.

#include "filter/CPitchTrack.h"
#include "resample/CResampleBase.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int kRate = 44100;

void BM_PitchTrackSecond (benchmark::State& state)
{
    CPitchTrack* tracker = nullptr;
    if (CreatePitchTrack (&tracker, kRate, 1, 1) != kNoError)
    {
        state.SkipWithError ("tracker not created");
        return;
    }
    const auto tone = benchsupport::HarmonicTone (kRate, 180.0, kRate, 8, 0.3);
    TrackResult result;
    for (auto _ : state)
    {
        for (int pos = 0; pos < kRate;)
        {
            const int n = std::min (tracker->GetInputFramesPerHop(), kRate - pos);
            benchmark::DoNotOptimize (tracker->Process (tone.data() + pos, n, &result));
            pos += n;
        }
        benchmark::DoNotOptimize (result.f0);
    }
    (void) DestroyPitchTrack (&tracker);
}
BENCHMARK (BM_PitchTrackSecond)->Unit (benchmark::kMillisecond);

void BM_ResampleSecond (benchmark::State& state)
{
    CResampleBase* resampler = nullptr;
    if (CreateResampler (&resampler, 3, 16384, 1, 0, true) != kNoError)
    {
        state.SkipWithError ("resampler not created");
        return;
    }
    const auto tone = benchsupport::HarmonicTone (kRate, 180.0, kRate, 8, 0.3);
    std::vector<float> out (512);
    for (auto _ : state)
    {
        for (int pos = 0; pos + 512 <= kRate; pos += 512)
            benchmark::DoNotOptimize (resampler->Resample (tone.data() + pos, out.data(), kRate, 11025.0f, 1, 512));
    }
    (void) DestroyResampler (&resampler);
}
BENCHMARK (BM_ResampleSecond)->Unit (benchmark::kMillisecond);
} // namespace

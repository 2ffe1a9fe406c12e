#include "common/EngineRelease.h"
#include "core/CMorvatineEffV3Core.h"
#include "core/CMorvatineProCore.h"
#include "frontend/CMorvatineV3Direct.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "formant/CFFTSplitV3.h"

#include "CMorvatineProV3If.h"
#include "TestSignals.h"
#include "api/CMorvatineProV3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
struct ProRig
{
    explicit ProRig (int channels, float rate = 44100.0f)
    {
        auto owned = std::make_unique<CMorvatineProCore> (channels, rate, 0.1f);
        core = owned.get();
        direct = std::make_unique<CMorvatineV3Direct> (std::move (owned), channels);
    }
    CMorvatineProCore* core = nullptr;
    std::unique_ptr<CMorvatineV3Direct> direct;
};
} // namespace

// At 44100 Hz: FFT 4096, a splitter of 1024 whose hop of 512 is the outer hop,
// latency half an FFT plus that hop.
TEST (ProCoreTest, SizesAt44100)
{
    ProRig rig (2);
    ASSERT_EQ (rig.direct->Init(), 0);
    CMorvatineProCore& core = *rig.core;
    EXPECT_EQ (core.GetFFTSize(), 4096);
    EXPECT_EQ (core.GetSplitterHop(), 512);
    EXPECT_EQ (core.GetSplitter()->GetFftSize(), 1024);
    EXPECT_EQ (core.GetSplitter()->GetCrossoverBin(), 34);
    EXPECT_EQ (core.GetLatency(), 2560);
    EXPECT_EQ (core.GetBlockGranularity(), 512);
    EXPECT_EQ (core.GetInputFramesPerHop(), 512);
    EXPECT_GT (core.GetMaxInputFramesNeeded(), 26000);

    // Stretch 2 at pitch 1: inner hops of 256 (factor above 1.8), so two
    // inner hops per outer hop, and an outer output hop of 1024.
    float s = 2.0f;
    ASSERT_EQ (rig.direct->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
    EXPECT_FLOAT_EQ (s, 2.0f);
    EXPECT_EQ (core.GetAnalysisHop(), 512);
    EXPECT_EQ (core.GetCurrentAnalysisHop(), 512);
    EXPECT_EQ (core.GetOutputFramesPerHop(), 1024);
    s = 3.0f;
    ASSERT_EQ (rig.direct->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
    EXPECT_EQ (core.GetAnalysisHop(), 256);
    EXPECT_EQ (core.GetCurrentAnalysisHop(), 512);
    EXPECT_EQ (core.GetOutputFramesPerHop(), 2 * 768);
}

TEST (ProCoreTest, VocoderCrossoverRisesWithLargeStretches)
{
    struct Case
    {
        float stretch, hz;
    };
    for (const Case& k : { Case { 1.0f, 1500.0f }, Case { 2.0f, 1500.0f }, Case { 2.5f, 5062.5f }, Case { 3.0f, 12000.0f }, Case { 10.0f, 22050.0f } })
        EXPECT_FLOAT_EQ (CMorvatineProCore::CrossoverFor (k.stretch, 44100.0f), k.hz) << k.stretch;
}

TEST (ProCoreTest, FactorsBelowTheMinimumAreRefusedAndChangeNothing)
{
    ProRig rig (1);
    ASSERT_EQ (rig.direct->Init(), 0);
    float s = 1.5f, p = 1.0f;
    ASSERT_EQ (rig.core->SetStretchPitch (&s, &p, false, false), 0);
    const float combined = rig.core->GetCombinedFactor();
    // 0.09 x 1.0 is below the minimum of 0.1, though the inner core could
    // realise it.
    for (const float bad : { 0.09f, 0.0f, -1.0f, NAN, INFINITY })
    {
        s = bad;
        p = 1.0f;
        EXPECT_EQ (rig.core->SetStretchPitch (&s, &p, false, false), 2) << bad;
        EXPECT_EQ (rig.core->GetCombinedFactor(), combined);
        EXPECT_EQ (rig.core->GetPitchFactor(), 1.0f);
    }
}

// A long run keeps the mark list bounded: the marks the synthesis has passed
// are dropped 128 at a time, and the output stays clean across the drops.
TEST (ProCoreTest, LongRunsKeepTheMarkListBounded)
{
    ProRig rig (1);
    ASSERT_EQ (rig.direct->Init(), 0);
    float s = 1.3f;
    ASSERT_EQ (rig.direct->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
    const int hop = rig.core->GetInputFramesPerHop();
    const auto tone = testsignals::HarmonicTone (hop * 400, 330.0, 44100.0, 10, 0.2);
    std::vector<float> work (static_cast<size_t> (rig.direct->GetWorkFrames()));
    float* w = work.data();
    const int latency = rig.direct->GetPendingInputLatency();
    std::vector<float> primer (tone.begin(), tone.begin() + latency);
    float* p = primer.data();
    (void) rig.direct->PrimeFirstHop (&p, latency, &w);
    int maxCount = 0;
    for (int pos = latency; pos + hop <= static_cast<int> (tone.size()); pos += hop)
    {
        float* in = const_cast<float*> (tone.data()) + pos;
        const int frames = rig.direct->ProcessHop (&in, rig.direct->GetInputFramesForNextHop(), &w);
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE (std::isfinite (work[static_cast<size_t> (i)]) && std::fabs (work[static_cast<size_t> (i)]) < 2.0f) << pos;
        maxCount = std::max (maxCount, rig.core->GetPitchMarks()->GetCount());
    }
    EXPECT_GT (maxCount, 200);
    EXPECT_LE (maxCount, 256 + 8);
}

// The PSOLA band of a stream that has run for close to 2^31 frames goes on
// across that count exactly as one from frame 0: the same output to the bit.
// Stretch 2 keeps the band's position in binary fractions.
TEST (ProCoreTest, BandRunsOnPastTwoToTheThirtyFirstFrames)
{
    const int skipped = std::numeric_limits<int>::max() - (1 << 15);
    ProRig plain (1);
    ProRig late (1);
    for (ProRig* rig : { &plain, &late })
    {
        ASSERT_EQ (rig->direct->Init(), 0);
        float s = 2.0f;
        ASSERT_EQ (rig->direct->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
    }
    late.core->SkipBandInputForTesting (skipped);
    const int hop = plain.core->GetInputFramesPerHop();
    const int hops = (1 << 16) / hop + 8;
    const auto tone = testsignals::HarmonicTone (hop * hops + 8192, 330.0, 44100.0, 10, 0.2);
    std::vector<float> workPlain (static_cast<size_t> (plain.direct->GetWorkFrames()));
    std::vector<float> workLate (workPlain.size());
    float* wp = workPlain.data();
    float* wl = workLate.data();
    const int latency = plain.direct->GetPendingInputLatency();
    std::vector<float> primer (tone.begin(), tone.begin() + latency);
    float* p = primer.data();
    (void) plain.direct->PrimeFirstHop (&p, latency, &wp);
    p = primer.data();
    (void) late.direct->PrimeFirstHop (&p, latency, &wl);
    double energy = 0.0;
    for (int pos = latency, h = 0; h < hops; pos += hop, ++h)
    {
        float* in = const_cast<float*> (tone.data()) + pos;
        const int frames = plain.direct->ProcessHop (&in, plain.direct->GetInputFramesForNextHop(), &wp);
        ASSERT_EQ (late.direct->ProcessHop (&in, late.direct->GetInputFramesForNextHop(), &wl), frames) << h;
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (workLate[static_cast<size_t> (i)], workPlain[static_cast<size_t> (i)]) << "hop " << h << " frame " << i;
        energy += testsignals::Rms (workLate.data(), frames);
    }
    // The band was taken up, not refused throughout.
    EXPECT_GT (plain.core->GetPitchMarks()->GetCount(), 20);
    EXPECT_GT (energy, 0.0);
}

namespace
{
// Stand-ins that work normally for `normalCalls` blocks, then refuse every
// block with a given status, taking nothing in.
class RefusingSynthesis : public PSOLASynthForMorvatineProV3::CPSOLASynthesis
{
public:
    RefusingSynthesis (CPitchMarks* marks, int normal, int status)
        : CPSOLASynthesis (marks, 512, 1, 4.0f * 44100.0f, 0), normalCalls (normal), refusal (status)
    {
    }
    int Synthesize (float** in, int frames, float** out) override
    {
        return normalCalls-- > 0 ? CPSOLASynthesis::Synthesize (in, frames, out) : refusal;
    }
    int normalCalls;
    int refusal;
};

class RefusingAnalysis : public CPSOLAAnalysis
{
public:
    RefusingAnalysis (CPitchMarks* marks, int normal) : CPSOLAAnalysis (marks, 44100.0f, -1, 1, false, 0), normalCalls (normal) {}
    int Analyse (float** in, int frames) override
    {
        return normalCalls-- > 0 ? CPSOLAAnalysis::Analyse (in, frames) : kInvalidArgumentError;
    }
    int normalCalls;
};

// A second of a tone reaching above the crossover, at stretch 1.7, through a
// pro core whose PSOLA stages are stand-ins: the analysis refuses after
// `analysisCalls` blocks, the synthesis with `status` after `synthesisCalls`.
std::vector<float> RunWithBandStages (int analysisCalls, int synthesisCalls, int status)
{
    ProRig rig (1);
    EXPECT_EQ (rig.direct->Init(), 0);
    auto* analysis = new RefusingAnalysis (rig.core->GetPitchMarks(), analysisCalls);
    EXPECT_EQ (analysis->Init(), kNoError);
    (void) DeleteInstance (rig.core->ExchangeAnalysis (analysis));
    auto* synthesis = new RefusingSynthesis (rig.core->GetPitchMarks(), synthesisCalls, status);
    EXPECT_EQ (synthesis->Init(), kNoError);
    (void) synthesis->SetPreserveFormants (true);
    synthesis->SetTransientThreshold (0.7f);
    (void) DeleteInstance (rig.core->ExchangeSynthesis (synthesis));

    float s = 1.7f;
    EXPECT_EQ (rig.direct->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
    const int hop = rig.core->GetInputFramesPerHop();
    const auto tone = testsignals::HarmonicTone (44100, 440.0, 44100.0, 10, 0.2);
    std::vector<float> work (static_cast<size_t> (rig.direct->GetWorkFrames()));
    float* w = work.data();
    const int latency = rig.direct->GetPendingInputLatency();
    std::vector<float> primer (tone.begin(), tone.begin() + latency);
    float* p = primer.data();
    (void) rig.direct->PrimeFirstHop (&p, latency, &w);
    std::vector<float> out;
    for (int pos = latency; pos + 2 * hop <= static_cast<int> (tone.size());)
    {
        float* in = const_cast<float*> (tone.data()) + pos;
        const int need = rig.direct->GetInputFramesForNextHop();
        const int frames = rig.direct->ProcessHop (&in, need, &w);
        out.insert (out.end(), work.begin(), work.begin() + std::max (0, frames));
        pos += need;
    }
    return out;
}
} // namespace

// From the moment a PSOLA stage refuses its block, whatever the refusal (the
// marks running out, -1; a refused call, 5000003; the analysis refusing the
// band), the vocoder keeps the upper band: the output is the same in every
// case, never the unstretched split nor a band stretched on stale marks, and
// differs from the output with the band.
TEST (ProCoreTest, RefusedBandStagesLeaveTheBandToTheVocoder)
{
    const int normal = 20;
    const int never = 1 << 30;
    const auto marksRunOut = RunWithBandStages (never, normal, -1);
    const auto refused = RunWithBandStages (never, normal, kInvalidArgumentError);
    const auto analysisRefused = RunWithBandStages (normal, never, 0);
    const auto withBand = RunWithBandStages (never, never, 0);

    ASSERT_GT (marksRunOut.size(), 44100u);
    EXPECT_GT (testsignals::Rms (marksRunOut.data(), static_cast<int> (marksRunOut.size())), 0.05);
    EXPECT_EQ (refused, marksRunOut);
    EXPECT_EQ (analysisRefused, marksRunOut);
    EXPECT_NE (withBand, marksRunOut);
}

// The envelope factor and order given to a pro engine reach its band
// splitter (the order as the splitter bounds it), and the factor shapes
// the output: a formant shift changes the upper band of a harmonic tone.
TEST (ProCoreTest, EnvelopeSettingsReachTheSplitterThroughTheEngine)
{
    CMorvatineProV3If* raw = nullptr;
    ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, 512, 1, 44100.0f, kModePro, 0.1f), kNoError);
    std::unique_ptr<CMorvatineProV3If, int (*) (CMorvatineProV3If*)> engine (raw, &CMorvatineProV3If::DestroyEngine);
    auto* core = dynamic_cast<CMorvatineProCore*> (static_cast<CMorvatineProV3*> (raw)->GetCore());
    ASSERT_NE (core, nullptr);
    CFFTSplitV3* splitter = core->GetSplitter();
    ASSERT_NE (splitter, nullptr);
    EXPECT_EQ (raw->SetEnvelopeFactor (1.3f), 0);
    EXPECT_FLOAT_EQ (splitter->GetEnvelopeFactor(), 1.3f);
    EXPECT_FLOAT_EQ (core->GetEnvelopeFactor(), 1.3f);
    EXPECT_EQ (raw->SetEnvelopeOrder (40), 0);
    EXPECT_EQ (splitter->GetEnvelopeOrder(), 40);
    EXPECT_EQ (core->GetEnvelopeOrder(), 40);

    auto run = [] (float factor)
    {
        CMorvatineProV3If* e = nullptr;
        EXPECT_EQ (CMorvatineProV3If::CreateEngine (&e, 512, 1, 44100.0f, kModePro, 0.1f), kNoError);
        float pitch = 1.0f;
        EXPECT_EQ (e->SetFactorsAdjustPitch (1.0f, &pitch, false), 0);
        EXPECT_EQ (e->SetEnvelopeFactor (factor), 0);
        const auto tone = testsignals::HarmonicTone (3 * 44100, 220.0, 44100.0, 30, 0.1);
        std::vector<float> in (static_cast<size_t> (e->GetMaxInputFramesNeeded()));
        std::vector<float> block (512);
        std::vector<float> out;
        size_t at = 0;
        for (;;)
        {
            const int need = e->GetInputFramesNeeded();
            if (at + static_cast<size_t> (need) > tone.size())
                break;
            std::copy (tone.begin() + static_cast<long> (at), tone.begin() + static_cast<long> (at) + need, in.begin());
            float* i = in.data();
            float* o = block.data();
            EXPECT_EQ (e->ProcessBlock (&i, need, &o), 0);
            out.insert (out.end(), block.begin(), block.end());
            at += static_cast<size_t> (need);
        }
        (void) CMorvatineProV3If::DestroyEngine (e);
        return out;
    };
    const auto plain = run (1.0f);
    const auto shifted = run (1.5f);
    ASSERT_EQ (plain.size(), shifted.size());
    ASSERT_GT (plain.size(), 65536u);
    // The harmonics above the split move in level.
    const float* a = plain.data() + 32768;
    const float* b = shifted.data() + 32768;
    double moved = 0.0;
    for (int h = 12; h <= 30; ++h)
        moved = std::max (moved, std::fabs (20.0 * std::log10 (testsignals::DtftMagnitude (b, 8192, 220.0 * h, 44100.0) / testsignals::DtftMagnitude (a, 8192, 220.0 * h, 44100.0))));
    EXPECT_GT (moved, 3.0);
}

// An outer hop whose full band never arrived (its split step skipped) finds
// the full-band FIFO short: its inner hops do nothing, the inner position
// stands, the final step still delivers the hop's output, and the next hop
// with input runs the inner hops again.
TEST (ProCoreTest, StarvedFullBandFifoSkipsTheInnerHops)
{
    ProRig rig (1);
    ASSERT_EQ (rig.direct->Init(), 0);
    float s = 1.3f;
    ASSERT_EQ (rig.direct->SetFactorsAdjustStretch (&s, 1.0f, false), 0);
    const int hop = rig.core->GetInputFramesPerHop();
    const auto tone = testsignals::HarmonicTone (hop * 60, 330.0, 44100.0, 10, 0.2);
    std::vector<float> work (static_cast<size_t> (rig.direct->GetWorkFrames()));
    float* w = work.data();
    const int latency = rig.direct->GetPendingInputLatency();
    std::vector<float> primer (tone.begin(), tone.begin() + latency);
    float* p = primer.data();
    (void) rig.direct->PrimeFirstHop (&p, latency, &w);
    int pos = latency;
    auto normalHop = [&]
    {
        float* in = const_cast<float*> (tone.data()) + pos;
        const int need = rig.direct->GetInputFramesForNextHop();
        pos += need;
        return rig.direct->ProcessHop (&in, need, &w);
    };
    for (int h = 0; h < 10; ++h)
        normalHop();

    const int64_t before = rig.core->GetPosition();
    std::vector<float> scratch (work.size());
    float* sc = scratch.data();
    const int n = rig.core->GetStepsForOutput (0);
    int delivered = 0;
    for (int step = 1; step < n; ++step)
        delivered = rig.core->ProcessStepSingle (&sc, &w, step);
    EXPECT_EQ (rig.core->GetPosition(), before);
    EXPECT_GT (delivered, 0);
    for (int i = 0; i < delivered; ++i)
        ASSERT_TRUE (std::isfinite (work[static_cast<size_t> (i)])) << i;

    EXPECT_GT (normalHop(), 0);
    EXPECT_GT (rig.core->GetPosition(), before);
}

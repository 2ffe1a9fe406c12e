#pragma once

#include "CBuffSrc.h"
#include "CTBuffer.h"
#include "core/CMorvatineCoreBase.h"
#include "resample/CFastResample.h"

#include <cstdint>

class CMorvatineEffV3Core;
class CMorvatineV3Direct;
class CPitchMarks;
class CPSOLAAnalysis;
class CFFTSplitV3;
namespace PSOLASynthForMorvatineProV3
{
class CPSOLASynthesis;
}

// The core of the pro mode: a band splitter feeds the full band to an inner
// phase vocoder (an efficient core driven by its own CMorvatineV3Direct) and
// the band above 1500 Hz to PSOLA analysis and synthesis; above a crossover
// frequency (1500 Hz, rising with large stretches) the vocoder takes its bins
// from the PSOLA band (its second input). Both stretch by the combined factor
// at pitch 1; this core then resamples each hop's output by the pitch.
//
// One outer hop is the splitter hop (FFT size / 8 frames of input) and holds
// 1 to 8 inner vocoder hops. Its steps: split, PSOLA analysis, PSOLA
// synthesis, the inner hops (their own sub-steps plus one fetch each), and the
// final step that resamples the hop's output and returns its frame count.
//
// Units and layout as CMorvatineCoreBase. Init allocates every part and
// returns 0, 1 or 1000001. Processing may throw std::bad_alloc: the pitch-mark
// list and the PSOLA synthesis grow their arrays when they run out of room.
// SetStretchPitch returns 0 or 2, SetVocoderFlags 0 or 5000003. One thread at
// a time.
class CMorvatineProCore : public CMorvatineCoreBase
{
public:
    CMorvatineProCore (int channels, float sampleRate, float minCombinedFactor);
    ~CMorvatineProCore() override;

    CMorvatineProCore (const CMorvatineProCore&) = delete;
    CMorvatineProCore& operator= (const CMorvatineProCore&) = delete;

    void Deinit() override;
    [[nodiscard]] int Init() override;
    [[nodiscard]] int InitVocoder() override;
    void UpdateVocoderParameters() override {}
    int ProcessStep (float** in, float** in2, float** out, int step) override;
    int ProcessStepSingle (float** in, float** out, int step) override;
    int ResampleOutput (float** in, int frames, float** out, float rate) override;
    void AnalyseInput (float** in) override;
    int GetStepsForOutput (int frames) override;
    int GetStepIndex() override { return stepIndex; }
    [[nodiscard]] int SetStretchPitch (float* stretch, float* pitch, bool adjustPitch, bool syncPosition) override;
    void SetIndependentChannels (bool on) override;
    void SetCutoffFrequency (float hz, bool keepStored) override;
    [[nodiscard]] int SetVocoderFlags (bool first, bool second) override;
    void Reset() override;
    int64_t GetPosition() override;
    int64_t GetPositionWithLatency() override;
    // 0, or 5000003 (nothing changes) outside kMinEnvelopeFactor to
    // kMaxEnvelopeFactor or for NaN.
    [[nodiscard]] int SetEnvelopeFactor (float factor) override;
    static constexpr float kMinEnvelopeFactor = 0.25f;
    static constexpr float kMaxEnvelopeFactor = 4.0f;
    float GetEnvelopeFactor() override;
    [[nodiscard]] int SetEnvelopeOrder (int order) override;
    int GetEnvelopeOrder() override;
    void RescaleHops (float factor) override;
    bool SetSynthesisTrim (float trim) override;
    int GetLatency() override;
    int GetInputFramesPerHop() override;
    int GetOutputFramesPerHop() override;
    int GetSubdivisionIndex() override;
    int GetSubdivisionCount() override;
    bool GetVocoderFlag1() override;
    bool GetVocoderFlag2() override;
    int GetOutputLatency() override;
    int GetMaxInputFramesNeeded() override;
    // An outer hop holds four inner hops (a splitter hop over the finest
    // inner analysis hop), and its band and output buffers hold a frame, so
    // an inner hop may carry at most a quarter frame of synthesis: 8 per
    // hop, half the vocoder cores' most (at 2e8 the band synthesis overran
    // its output).
    float GetLargestCombinedFactor() const override { return 134217728.0f; }
    void ChooseHops (float* factor) override;
    int GetStepsPerPartialHop() override;
    int GetStepsPerFullHop() override;
    int GetBlockGranularity() override;
    bool IsFullHop (int offset) override;
    void SetSyncMarker (int position, bool flag) override;
    bool IsSyncMarkerReached() override;

    // Read-outs for tests.
    CMorvatineEffV3Core* GetInnerCore() { return innerCore; }
    CPitchMarks* GetPitchMarks() { return marks; }
    PSOLASynthForMorvatineProV3::CPSOLASynthesis* GetSynthesis() { return synthesis; }
    CFFTSplitV3* GetSplitter() { return splitter; }
    int GetSplitterHop() const { return splitterFftSize / 2; }
    int GetInnerStepsPerHop() const { return innerStepsPerHop; }
    // Test seams: put another analysis or synthesis in place (the core owns
    // it from then on) and hand back the one held (the caller owns that).
    CPSOLAAnalysis* ExchangeAnalysis (CPSOLAAnalysis* replacement);
    PSOLASynthForMorvatineProV3::CPSOLASynthesis* ExchangeSynthesis (PSOLASynthForMorvatineProV3::CPSOLASynthesis* replacement);
    // Test seam: moves every position of the PSOLA band's stream on by
    // frames, as if that much input had gone before (right after a Reset).
    void SkipBandInputForTesting (int frames);

    // Own steps per outer hop: split, PSOLA analysis, PSOLA synthesis, final.
    static constexpr int kOwnSteps = 4;
    // The crossover of the band split, and of the vocoder up to stretch 2.
    static constexpr float kCrossoverHz = 1500.0f;

    // The vocoder's crossover for a stretch: 1500 Hz up to 2, then
    // (stretch - 1)^3 x 1500 Hz, at most half the sample rate.
    static float CrossoverFor (float stretch, float sampleRate);

private:
    void ReleaseParts();
    void ResetParts();
    void RefreshHops();
    // Steps of the inner hops of the outer hop hopOffset places ahead.
    int CountInnerStepsPerHop (int hopOffset = 0);
    int InnerHopsPerOuterHop();
    void DropUsedMarks();

    CMorvatineV3Direct* innerDirect = nullptr; // owns innerCore
    CMorvatineEffV3Core* innerCore = nullptr;
    CPitchMarks* marks = nullptr;
    CPSOLAAnalysis* analysis = nullptr;
    PSOLASynthForMorvatineProV3::CPSOLASynthesis* synthesis = nullptr;
    CFastResample outputResampler;
    CFFTSplitV3* splitter = nullptr;
    int splitterFftSize = 0;

    // Frames the PSOLA band's origin has moved back (RebasePSOLAStream): its
    // positions plus this are the inner vocoder's input positions.
    int64_t bandPositionBase = 0;
    int bandFrames = 0;
    int outputOffset = 0;
    int maxInput = 0;
    int innerSteps = 0;
    int innerStepsPerHop = 1;
    int innerStepBase = 3;
    float rescaleFactor = 1.0f;
    bool stop = false;
    bool partsReady = false;
    // The analysis refused this hop's band: no marks cover it.
    bool bandRefused = false;

    CTBuffer<float> workBuffer;
    CTBuffer<float> fullBandBuffer;
    CBuffSrc fullBandFifo;
};

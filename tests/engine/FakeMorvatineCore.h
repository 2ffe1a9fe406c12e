#pragma once

#include "CTBuffer.h"
#include "TrvError.h"
#include "core/CMorvatineCoreBase.h"
#include "core/CreateMorvatineCore.h"
#include "resample/CFastResample.h"

#include <cstring>
#include <string>
#include <vector>

// A core without a phase vocoder, for testing the hop layer and the front end.
//
// It follows the phase-vocoder cores' contract (hop grid, subdivisions, drift
// corrected output resampling, latency, position bookkeeping), but its
// "vocoder" is a delay line: each channel keeps the last FFT-size input
// samples, and a hop outputs the oldest synthesis-hop samples of that frame.
// At factor 1.0 the whole core is therefore a pure delay of FFT size / 2
// (the frame) plus 2 (the resampler), exactly its reported output latency.
//
// A hop runs two sub-steps per channel (0: take the hop in, 1: write the
// output); a partial hop of a subdivision group runs only step 1 per channel.
// It records what it was asked to do: a log of 'A' (analysis-only hop) and 'F'
// (full hop) events and every input sample of channel 0 it took in.
class FakeMorvatineCore : public CMorvatineCoreBase
{
public:
    FakeMorvatineCore (int channelCount, float rate, float minFactor)
        : CMorvatineCoreBase (channelCount, rate, minFactor),
          resampler (channelCount, 4096, 1)
    {
    }

    int Init() override
    {
        const int result = CMorvatineCoreBase::Init();
        if (result != 0)
            return result;
        if (resampler.Init (fftSize) != 0)
            return 1;
        resampler.Reset();
        stepsInHop = kStages * channels;
        return 0;
    }

    void Deinit() override
    {
        ++deinitCalls;
        ++deinitTotal;
    }

    int InitVocoder() override
    {
        frames.Resize (channels, fftSize, true);
        CMorvatineCoreBase::Reset();
        return 0;
    }

    void UpdateVocoderParameters() override { frames.Clear(); }

    void Reset() override
    {
        CMorvatineCoreBase::Reset();
        resampler.Reset();
        stepsInHop = kStages * channels;
    }

    int ProcessStep (float** in, float**, float** out, int k) override
    {
        const int total = kStages * channels;
        stepIndex = k;
        if (k == 0)
        {
            position += currentAnalysisHop;
            Record (in, currentAnalysisHop);
            log += 'F';
            EncodeChannels (in, currentAnalysisHop);
        }

        const int channel = k / kStages;
        if (k % kStages == 0)
            Shift (channel, in[channel], currentAnalysisHop);
        else
            std::memcpy (out[channel], frames.channels[channel], sizeof (float) * static_cast<size_t> (currentSynthesisHop));

        if (k % total == total - 1)
            subdivisionIndex = (subdivisionIndex + 1) % subdivisionCount;
        if (subdivisionIndex != 0)
        {
            if (k % kStages == kStages - 1)
                k += kSkip;
            skippedSteps = kSkip;
        }
        else
        {
            skippedSteps = 0;
        }
        k = (k + 1) % total;
        stepIndex = k;

        if (k != skippedSteps || yieldNothing)
            return 0;
        stepsInHop = (kStages - skippedSteps) * channels;
        const float rate = GetResampleRateFor (actualOutput - idealOutput);
        firstHop = false;
        outputRate = rate;
        const float d = static_cast<float> (currentSynthesisHop) / pitch;
        emitted += d;
        idealOutput += d;
        actualOutput += static_cast<double> (static_cast<float> (currentSynthesisHop) / rate);
        DecodeChannels (out);
        if (resamplerBypass)
            return currentSynthesisHop;
        return ResampleOutput (out, currentSynthesisHop, out, rate);
    }

    int ProcessStepSingle (float** in, float** out, int step) override { return ProcessStep (in, nullptr, out, step); }

    int ResampleOutput (float** in, int count, float** out, float rate) override { return resampler.Process (in, count, out, rate); }

    void AnalyseInput (float** in) override
    {
        Record (in, currentAnalysisHop);
        log += 'A';
        EncodeChannels (in, analysisHop);
        position += currentAnalysisHop;
        for (int c = 0; c < channels; ++c)
            Shift (c, in[c], currentAnalysisHop);
    }

    int GetStepsForOutput (int) override { return stepsInHop; }
    int GetStepIndex() override { return stepIndex; }

    int SetStretchPitch (float* stretch, float* newPitch, bool adjustPitch, bool syncPosition) override
    {
        const float f = *stretch * *newPitch;
        if (f < minCombinedFactor)
            return 2;
        int n = 1;
        if (f > maxFactor)
            n = GetSubdivisionCountFor (f);
        if (n != subdivisionCount)
        {
            subdivisionIndex = 0;
            stepIndex = 0;
            stepsInHop = kStages * channels;
        }
        subdivisionCount = n;
        pitch = *newPitch;
        inversePitch = 1.0f / *newPitch;
        combinedFactor = *newPitch * *stretch / static_cast<float> (n);
        ChooseHops (&combinedFactor);
        inverseCombinedFactor = 1.0f / combinedFactor;
        if (adjustPitch)
        {
            pitch = static_cast<float> (n) * combinedFactor / *stretch;
            inversePitch = 1.0f / pitch;
            *newPitch = pitch;
        }
        else
        {
            *stretch = combinedFactor * inversePitch * static_cast<float> (n);
        }
        if (firstHop)
            position = -(fftSize / 2);
        currentAnalysisHop = analysisHop;
        currentSynthesisHop = synthesisHop;
        const double shift = (fftSize / 2) * static_cast<double> (inversePitch) - (fftSize / 2);
        if (syncPosition && ! firstHop)
        {
            idealOutput = emitted - shift;
            outputRate = GetResampleRateFor (actualOutput - idealOutput);
        }
        else
        {
            actualOutput = idealOutput = emitted - shift;
            outputRate = pitch;
        }
        return 0;
    }

    void SetCutoffFrequency (float hz, bool keepStored) override
    {
        if (! keepStored)
            cutoff = hz;
    }

    int SetVocoderFlags (bool first, bool second) override
    {
        if (first && subdivisionCount > 1)
        {
            vocoderFlag1 = vocoderFlag2 = false;
            return kInvalidArgumentError;
        }
        vocoderFlag1 = first;
        vocoderFlag2 = first && second;
        return 0;
    }

    int SetEnvelopeFactor (float) override { return 0; }
    float GetEnvelopeFactor() override { return 0.0f; }
    int SetEnvelopeOrder (int) override { return 0; }
    int GetEnvelopeOrder() override { return 0; }
    void RescaleHops (float) override {}
    int GetLatency() override { return fftSize / 2; }

    int GetOutputFramesPerHop() override
    {
        if (resamplerBypass)
            return currentSynthesisHop;
        return static_cast<int> (currentSynthesisHop - resampler.GetPosition());
    }

    int GetOutputLatency() override { return GetVocoderOutputLatency (2); }

    int GetMaxInputFramesNeeded() override
    {
        float saved = combinedFactor;
        float smallest = minCombinedFactor;
        ChooseHops (&smallest);
        const int latency = GetLatency();
        const int s = currentSynthesisHop;
        const int h = GetInputFramesPerHop();
        ChooseHops (&saved);
        return static_cast<int> (h * ((latency + s) / (h * minCombinedFactor) + 1.0f));
    }

    // The efficient core's grid.
    void ChooseHops (float* factor) override
    {
        const int f = fftSize;
        analysisHop = f / 4;
        const double x = *factor;
        if (subdivisionCount > 1 || *factor > maxFactor)
            analysisHop = f / 32;
        else if (x <= 2.2)
            analysisHop = f / 8;
        else if (x <= 3.2)
            analysisHop = f / 16;
        else if (x <= 5.2)
            analysisHop = f / 32;
        else if (*factor <= 10.0f)
            analysisHop = f / 64;
        synthesisHop = static_cast<int> (analysisHop * *factor);
        *factor = static_cast<float> (synthesisHop) / static_cast<float> (analysisHop);
    }

    int GetStepsPerPartialHop() override { return (kStages - kSkip) * channels; }
    int GetStepsPerFullHop() override { return kStages * channels; }

    bool IsFullHop (int offset) override
    {
        if ((subdivisionIndex + offset) % subdivisionCount == 0)
            return true;
        return vocoderFlag2;
    }

    // For the base-class tests: reach the shared state directly.
    void SetCurrentSynthesisHop (int hop) { currentSynthesisHop = hop; }
    void SetPitch (float p)
    {
        pitch = p;
        inversePitch = 1.0f / p;
    }
    float GetDriftPeak() const { return driftPeak; }

    std::string log;
    // Every hop completes without output, as a core in a broken state would.
    bool yieldNothing = false;
    std::vector<float> received;
    int deinitCalls = 0;
    static inline int deinitTotal = 0;

private:
    static constexpr int kStages = 2;
    static constexpr int kSkip = 1;

    void Record (float** in, int count)
    {
        received.insert (received.end(), in[0], in[0] + count);
    }

    void Shift (int channel, const float* in, int count)
    {
        float* frame = frames.channels[channel];
        std::memmove (frame, frame + count, sizeof (float) * static_cast<size_t> (fftSize - count));
        std::memcpy (frame + fftSize - count, in, sizeof (float) * static_cast<size_t> (count));
    }

    CTBuffer<float> frames;
    CFastResample resampler;
};

// Installs a core factory that builds FakeMorvatineCore for every mode and
// remembers the last core and mode; restores the built-in factory when done.
class ScopedFakeCoreFactory
{
public:
    ScopedFakeCoreFactory() { SetMorvatineCoreFactoryForTesting (&Create); }
    ~ScopedFakeCoreFactory()
    {
        SetMorvatineCoreFactoryForTesting (nullptr);
        lastCore = nullptr;
    }

    static TrvError_t Create (CMorvatineCoreBase** out, MorvatineMode_t mode, int channels, float rate, float minFactor)
    {
        lastMode = mode;
        auto* core = new FakeMorvatineCore (channels, rate, minFactor);
        lastCore = core;
        *out = core;
        return kNoError;
    }

    static inline FakeMorvatineCore* lastCore = nullptr;
    static inline MorvatineMode_t lastMode = -100;
};

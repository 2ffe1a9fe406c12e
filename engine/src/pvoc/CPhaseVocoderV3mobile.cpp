#include "pvoc/CPhaseVocoderV3mobile.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"
#include "pvoc/PhaseVocoderCommon.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>

using namespace pvoc;

namespace
{

// Smallest overlap-add sum the first half of the gain table inverts; a
// smaller sum (only possible with windows that vanish) is inverted at this
// value instead of giving an infinite gain.
constexpr float kSmallestSum = 1e-6f;
} // namespace

int CPhaseVocoderV3mobile::GetStageCount()
{
    return kStageCount;
}

CPhaseVocoderV3mobile::CPhaseVocoderV3mobile()
{
    SetupVectorOps (-1);
}

CPhaseVocoderV3mobile::~CPhaseVocoderV3mobile() = default;

TrvError_t CPhaseVocoderV3mobile::Init (int newFrameSize, int newAnalysisHop, int newSynthesisHop, float factor, int newChannels)
{
    SetupVectorOps (-1);
    if (! IsValidSetup (newFrameSize, newAnalysisHop, newSynthesisHop, newChannels))
        return kInvalidArgumentError;

    // Until the transform exists every operation does nothing.
    channels = 0;
    frameSize = newFrameSize;
    halfFrame = frameSize / 2;
    analysisHop = newAnalysisHop;
    synthesisHop = newSynthesisHop;
    targetFactor = factor;
    currentFactor = 0.0f;
    shapeFactor = 0.0f;
    shapeTarget = factor;
    fftSize = NextPowerOfTwo (frameSize);
    cutoffBin = fftSize / 2;
    frameCount = peakCount = stage = lastStage = 0;
    markerCountdown = markerOffset = 0;
    everyBinPeak = false;
    historyHead = 0;
    windowPower = 0;
    lastShift = 0;
    weightCountdown = newFrameSize;
    inStep = true;

    const int F = frameSize;
    const int N = fftSize;
    const int K = N / 2;
    const int C = newChannels;
    inFrame.Resize (C, F, true);
    spectrum.Resize (C, N + 1, true);
    outAcc.Resize (C, F, true);
    anaPhase.Resize (1, K + 1, true);
    synPhase.Resize (1, K + 1, true);
    magnitude.Resize (1, K + 1, true);
    magHistory.Resize (kHistoryRows, K + 1, true);
    synSpectrum.Resize (1, N, true);
    transientState.Resize (1, K, true);
    refAnaPhase.Resize (1, K + 1, true);
    refSynPhase.Resize (1, K + 1, true);
    phaseWork.Resize (1, K + 1, true);
    regionFlux.Resize (1, K, true);
    peakRotation.Resize (1, K, true);
    peakCos.Resize (1, K, true);
    peakSin.Resize (1, K, true);
    phaseAdvance.Resize (1, K, true);
    scratch.Resize (2, N, true);
    expectedAdvance.Resize (1, N, true);
    analysisWindow.Resize (1, F, true);
    synthesisWindow.Resize (1, F, true);
    olaGain.Resize (1, F, true);
    olaWeight.Resize (2, F, true);
    peakTrig.Resize (3, K, true);
    cosTable.Resize (1, F, true);
    peakNewPhase.Resize (1, K, true);
    peaks.Resize (1, K, true);
    owner.Resize (1, K, true);
    peakWork.Resize (1, K, true);

    // Window table: cos(2 pi i / (F-1)).
    BuildCosTable (cosTable.channels[0], scratch.channels[0], scratch.channels[1], F);
    TrvfVectorOps.SetZero (scratch.channels[0], N);
    TrvfVectorOps.SetZero (scratch.channels[1], N);

    // A vocoder without its transform could only output silence or stale
    // data, so a failed creation fails the initialisation.
    CFFT* holder = new CFFT();
    fft.Reset (holder);
    if (holder->Create (N) != kNoError || holder->Get() == nullptr)
        return kMemAllocError;

    channels = C;
    currentFactor = shapeFactor = factor;
    return kNoError;
}

void CPhaseVocoderV3mobile::Reset()
{
    if (channels == 0)
        return;
    halfFrame = frameSize / 2;
    cutoffBin = fftSize / 2;
    analysisHop = synthesisHop = 0;
    lastStage = 0;
    currentFactor = shapeFactor = 0.0f;
    frameCount = peakCount = stage = 0;
    markerCountdown = markerOffset = 0;
    everyBinPeak = false;
    historyHead = 0;
    lastShift = 0;
    inStep = true;

    // The first frames overlap less than the table counts (the priming only
    // shifts the first hops in): their gains come from the running sum.
    weightCountdown = frameSize;

    inFrame.Clear();
    olaWeight.Clear();
    spectrum.Clear();
    outAcc.Clear();
    anaPhase.Clear();
    synPhase.Clear();
    magnitude.Clear();
    magHistory.Clear();
    synSpectrum.Clear();
    transientState.Clear();
    refAnaPhase.Clear();
    refSynPhase.Clear();
    phaseWork.Clear();
    regionFlux.Clear();
    peakRotation.Clear();
    peakCos.Clear();
    peakSin.Clear();
    phaseAdvance.Clear();
    scratch.Clear();
    peakTrig.Clear();
    peakNewPhase.Clear();
    peaks.Clear();
    owner.Clear();
    peakWork.Clear();
}

void CPhaseVocoderV3mobile::ComputeOverlapAddNorm (float* gain, const float* wa, const float* ws, int L, int h)
{
    if (gain == nullptr || wa == nullptr || ws == nullptr || L <= 0)
        return;
    if (h < 1)
        h = 1;
    // Each position sums, in float, its own product and then the products
    // one, two, ... hops on, in that order: the table's bits depend on it
    // (summing each chain of positions once from its far end would round
    // differently). The sums run a hop at a time over all positions at
    // once, which adds the same terms to each position in the same order
    // but as whole rows the vector kernels take.
    const int m = static_cast<int> (static_cast<float> (L) / static_cast<float> (h) + 0.5f);
    CopyFloats (gain, wa, L);
    TrvfVectorOps.MulInPlace (gain, ws, L);
    for (int k = 1; k <= m; ++k)
    {
        const int64_t offset = static_cast<int64_t> (k) * h;
        if (offset > L)
            break;
        const int n = L - static_cast<int> (offset);
        // Positions whose k-th frame on lies inside the window...
        TrvfVectorOps.MulAddInPlace (gain, wa + offset, ws + offset, n);
        // ...and the one whose frame ends exactly at the window's end: it
        // counts that frame's first sample (the sum over a whole number of
        // hops includes it).
        gain[n] += wa[0] * ws[0];
    }
    for (int i = 0; i < L; ++i)
    {
        const float s = gain[i];
        if (i <= L / 2)
            gain[i] = 1.0f / (s >= kSmallestSum ? s : kSmallestSum);
        else
            gain[i] = s < kSmallestSum ? 1.0f : (wa[i] * ws[i]) / s;
    }
}

void CPhaseVocoderV3mobile::PastOverlapSums (float* sums, const float* wa, const float* ws, int L, int h)
{
    // Each position's products one, two, ... hops on, summed in that order,
    // a hop at a time over all positions (as the gain table above).
    std::fill (sums, sums + L, 0.0f);
    if (h < 1)
        return;
    for (int64_t offset = h; offset < L; offset += h)
        TrvfVectorOps.MulAddInPlace (sums, wa + offset, ws + offset, L - static_cast<int> (offset));
}

void CPhaseVocoderV3mobile::SetHopSizes (int newFrameSize, int newAnalysisHop, int newSynthesisHop, float factor)
{
    // The frame size is fixed by Init: every buffer is sized for it.
    (void) newFrameSize;
    if (channels == 0 || newAnalysisHop < 1 || newAnalysisHop > halfFrame || newSynthesisHop < 1
        || newSynthesisHop > halfFrame)
        return;
    // Windows never built (no SetHopSizes since Init) are built whatever the
    // hops: zero windows would silence the output.
    const bool built = windowPower != 0;
    if (built && newSynthesisHop == synthesisHop && newAnalysisHop == analysisHop)
        return;
    // Hamming cubed for stretching by 1.5 or more (wider synthesis hops need
    // the smoother tails), squared below; kept while the current factor is
    // already on the same side of 1.5 (as it runs without an analysis trim:
    // see shapeFactor).
    int power = windowPower;
    if (factor >= 1.5f)
    {
        if (! built || ! (shapeFactor >= 1.5f))
            power = 3;
    }
    else if (! built || ! (shapeFactor > 0.0f && shapeFactor < 1.5f))
        power = 2;
    ApplyHops (newAnalysisHop, newSynthesisHop, factor, power, false);
}

void CPhaseVocoderV3mobile::SetSynthesisHopKeepingShape (int newSynthesisHop)
{
    if (channels == 0 || windowPower == 0 || analysisHop < 1 || newSynthesisHop < 1 || newSynthesisHop > halfFrame
        || newSynthesisHop == synthesisHop)
        return;
    ApplyHops (analysisHop, newSynthesisHop, static_cast<float> (newSynthesisHop) / static_cast<float> (analysisHop), windowPower, false);
}

void CPhaseVocoderV3mobile::SetAnalysisHopKeepingShape (int newAnalysisHop)
{
    if (channels == 0 || windowPower == 0 || synthesisHop < 1 || newAnalysisHop < 1 || newAnalysisHop > halfFrame
        || newAnalysisHop == analysisHop)
        return;
    ApplyHops (newAnalysisHop, synthesisHop, static_cast<float> (synthesisHop) / static_cast<float> (newAnalysisHop), windowPower, true);
}

void CPhaseVocoderV3mobile::ApplyHops (int newAnalysisHop, int newSynthesisHop, float factor, int power, bool analysisTrim)
{
    const int F = frameSize;
    const int N = fftSize;
    if (newAnalysisHop != analysisHop)
    {
        BuildExpectedAdvance (expectedAdvance.channels[0], N, newAnalysisHop);
    }

    // The output already laid into the accumulators was weighted by the old
    // windows at the old hop; until it has left them, the gains are the
    // inverse of the running sum of the window products actually laid at
    // each position (a rescale of the pending output to the new table would
    // divide by the old windows' thin tails where the new ones are wide,
    // and blow up whatever those tails hold). Outside a transition that sum
    // is what the steady state at the old hop leaves pending.
    if (frameCount != 0)
    {
        if (weightCountdown <= 0)
            PastOverlapSums (olaWeight.channels[0], analysisWindow.channels[0], synthesisWindow.channels[0], F, synthesisHop);
        weightCountdown = F;
    }

    if (power != windowPower)
    {
        float* h = scratch.channels[0];
        BuildHamming (h, cosTable.channels[0], F);
        float* wa = analysisWindow.channels[0];
        CopyFloats (wa, h, F);
        for (int p = 1; p < power; ++p)
            TrvfVectorOps.MulInPlace (wa, h, F);
        windowPower = power;
    }
    CopyFloats (synthesisWindow.channels[0], analysisWindow.channels[0], F);
    ComputeOverlapAddNorm (olaGain.channels[0], analysisWindow.channels[0], synthesisWindow.channels[0], F, newSynthesisHop);

    targetFactor = factor;
    synthesisHop = newSynthesisHop;
    analysisHop = newAnalysisHop;
    if (frameCount == 0 || lastShift <= 0)
        currentFactor = factor;
    else
    {
        // The accumulators already moved by the old synthesis hop after the
        // last frame, so the next frame lands that far after it while its
        // input lies A' further on: its phases advance by old S / A'. The
        // new factor takes over after it (end of channel 0's stage 3).
        currentFactor = static_cast<float> (lastShift) / static_cast<float> (newAnalysisHop);
    }
    if (! analysisTrim)
    {
        shapeFactor = currentFactor;
        shapeTarget = targetFactor;
    }
}

void CPhaseVocoderV3mobile::SetCutoffBin (int bin)
{
    cutoffBin = LimitCutoffBin (bin, fftSize);
}

void CPhaseVocoderV3mobile::SetSyncMarker (int position)
{
    markerCountdown = position;
    markerOffset = MarkerOffset (position, analysisHop);
}

float* CPhaseVocoderV3mobile::HistoryRow (int back) const
{
    return magHistory.channels[(historyHead + back) % kHistoryRows];
}

int CPhaseVocoderV3mobile::ProcessSubStep (float** in, float** out, int step)
{
    if (channels == 0)
        return synthesisHop;
    if (step < 0)
    {
        if (step <= -512)
        {
            stage = -512;
            lastStage = 512;
            return synthesisHop;
        }
        stage = 0;
        const int c = ~step;
        if (c < channels)
            ShiftInput (in, c);
        lastStage = 512;
        return synthesisHop;
    }
    // Before SetHopSizes there are no hops to work with.
    if (analysisHop <= 0 || synthesisHop <= 0)
        return synthesisHop;
    const int c = step / kStageCount;
    if (c >= channels)
        return synthesisHop;
    stage = step % kStageCount;
    switch (stage)
    {
        case 0:
            ShiftInput (in, c);
            TransformFrame (c);
            break;
        case 1:
            ComputeMagnitudePhase (c);
            break;
        case 2:
            if (c == 0)
            {
                peakCount = FindPeaks();
                ++frameCount;
            }
            break;
        case 3:
            PropagatePhases (c);
            break;
        default:
            SynthesizeFrame (c, out);
            break;
    }
    lastStage = stage;
    return synthesisHop;
}

void CPhaseVocoderV3mobile::ShiftInput (float** in, int c)
{
    const int A = analysisHop;
    if (A <= 0)
        return;
    ShiftInFrame (inFrame.channels[c], frameSize, A, in != nullptr ? in[c] : nullptr);
    if (c == 0 && markerCountdown > -halfFrame)
        markerCountdown -= A;
}

void CPhaseVocoderV3mobile::TransformFrame (int c)
{
    CtrvfFFT_If* transform = fft.Get() != nullptr ? fft->Get() : nullptr;
    if (transform == nullptr)
        return;
    TransformZeroPhase (*transform, spectrum.channels[c], scratch.channels[0], inFrame.channels[c], analysisWindow.channels[0], frameSize, fftSize);
}

void CPhaseVocoderV3mobile::ComputeMagnitudePhase (int c)
{
    const int K = fftSize / 2;
    const float* bins = spectrum.channels[c];
    if (c != 0)
    {
        // Peaks, flux and rotations come from channel 0; the other channels
        // need only their analysis phases, from which stage 3 takes channel
        // 0's rotation at each peak.
        float* phase = phaseWork.channels[0];
        TrvfVectorOps.ComputePhase (phase, bins, K);
        phase[0] = bins[0] >= 0.0f ? 0.0f : kPi;
        phase[K] = bins[1] >= 0.0f ? 0.0f : kPi;
        return;
    }
    ComputeMagnitudes (magnitude.channels[0], bins, K);

    AnalysePhases (phaseWork.channels[0], phaseAdvance.channels[0], anaPhase.channels[0], expectedAdvance.channels[0], bins, K);
    historyHead = (historyHead + kHistoryRows - 1) % kHistoryRows;
    CopyFloats (HistoryRow (0), magnitude.channels[0], K + 1);
}

int CPhaseVocoderV3mobile::FindPeaks()
{
    const int cutoff = cutoffBin;
    int* peakList = peaks.channels[0];
    int* ownerList = owner.channels[0];
    if (everyBinPeak)
        return EveryBinPeaks (peakList, ownerList, cutoff);
    const int N = fftSize;
    const int K = N / 2;
    EstimateBinFrequencies (ownerList, phaseAdvance.channels[0], cutoff, N, analysisHop, K);

    PeakPickSetup<TrvTransientState_t> setup;
    setup.mag = magnitude.channels[0];
    setup.freq = ownerList;
    setup.cutoff = cutoff;
    setup.N = N;
    setup.K = K;
    setup.forced = nullptr;
    setup.twoRanges = false;
    setup.ownerBacktrack = 1;
    // Going back one place per bin, a quiet bin whose estimate points far up
    // handed the main lobe of a low partial next to it to as many peaks
    // above it (every bin below N/64 is a peak), whose own rotations tore
    // the lobe apart: a steady tone cancelled for a frame at a time.
    setup.ownerFollowsBack = true;
    return PickPeaks (setup, peakList, ownerList, peakWork.channels[0]);
}

void CPhaseVocoderV3mobile::ComputeRegionFlux()
{
    const int F = frameSize;
    const int A = analysisHop;
    const int cutoff = cutoffBin;
    TrvTransientState_t* state = transientState.channels[0];
    const int* peakList = peaks.channels[0];
    const int* ownerList = owner.channels[0];
    const float* mag = magnitude.channels[0];
    float* flux = regionFlux.channels[0];
    state[0] = kTransientNone;

    // One comparison frame about F/4 back: the previous frame at the largest
    // hop, two frames back at smaller ones.
    const int quarterHops = (F / A) / 4;
    const float* old = HistoryRow (quarterHops < 2 ? quarterHops : 2);

    // Each bin counts for the peak that owns it. Owners need not rise with
    // the bin: a quiet bin whose frequency estimate points far away belongs
    // to a distant peak, so the sums are gathered by owner rather than by
    // walking runs of bins, which would credit whole regions to the wrong
    // peak and reset the phases of steady partials.
    float* sum = scratch.channels[0];
    float* energy = scratch.channels[1];
    for (int j = 0; j < peakCount; ++j)
    {
        sum[peakList[j]] = 0.0f;
        energy[peakList[j]] = 1e-24f;
    }
    for (int b = 0; b < cutoff; ++b)
    {
        const int p = ownerList[b];
        energy[p] += old[b] * old[b];
        const float d = mag[b] - old[b];
        const float term = d * d;
        if (term > 1e-14f)
            sum[p] += term;
    }
    for (int j = 0; j < peakCount; ++j)
        flux[j] = sum[peakList[j]] / energy[peakList[j]];

    // While the comparison row still predates the first frame, only the
    // first frame resets.
    const bool early = 1 < frameCount && frameCount <= (F / 8) / A;
    for (int j = 0; j < peakCount; ++j)
        state[peakList[j]] = (! early && flux[j] > 1.0f) ? kTransientReset : kTransientNone;
}

void CPhaseVocoderV3mobile::PropagatePhases (int c)
{
    const int N = fftSize;
    const int K = N / 2;
    const int cutoff = cutoffBin;
    const bool newFrame = lastStage < stage;
    if (c == 0 && peakCount != 0 && newFrame)
        ComputeRegionFlux();

    float* Y = synSpectrum.channels[0];
    TrvfVectorOps.SetZero (Y, N);
    if (peakCount != 0)
    {
        const int* ownerList = owner.channels[0];
        if (c == 0)
        {
            float* rotation = peakRotation.channels[0];
            ComputePeakRotations (peaks.channels[0],
                                  peakCount,
                                  transientState.channels[0],
                                  newFrame,
                                  phaseAdvance.channels[0],
                                  anaPhase.channels[0],
                                  synPhase.channels[0],
                                  expectedAdvance.channels[0],
                                  currentFactor,
                                  peakNewPhase.channels[0],
                                  peakTrig.channels[0],
                                  peakTrig.channels[1],
                                  peakTrig.channels[2],
                                  rotation,
                                  peakCos.channels[0],
                                  peakSin.channels[0]);
            // In step with the analysis when every peak's rotation is a
            // whole number of turns to within a thousandth of a radian. The
            // rotations are then set to exactly 0, so that the rounding of
            // large phase advances cannot build up from frame to frame.
            const float* sn = peakTrig.channels[1];
            const float* cs = peakTrig.channels[2];
            inStep = true;
            for (int j = 0; j < peakCount && inStep; ++j)
                inStep = std::fabs (sn[j]) < 1e-3f && cs[j] > 0.0f;
            if (inStep)
            {
                const int* peakList = peaks.channels[0];
                for (int j = 0; j < peakCount; ++j)
                {
                    const int p = peakList[j];
                    rotation[p] = 0.0f;
                    peakCos.channels[0][p] = 1.0f;
                    peakSin.channels[0][p] = 0.0f;
                }
            }
            float* syn = synPhase.channels[0];
            CopyFloats (syn, anaPhase.channels[0], K + 1);
            for (int i = 1; i < cutoff; ++i)
                syn[i] += rotation[ownerList[i]];
        }
        else
        {
            // Each peak turns by channel 0's synthesis phase less its analysis
            // phase at the peak's bin, taken through the phase of the channel
            // analysed last (this channel's own, except in a repeated synthesis,
            // which skips the analysis): the rotation of the channel-0 region
            // that holds the bin, to within rounding either way.
            const int* peakList = peaks.channels[0];
            const float* phase = phaseWork.channels[0];
            const float* refAna = refAnaPhase.channels[0];
            const float* refSyn = refSynPhase.channels[0];
            float* rotation = peakRotation.channels[0];
            float* trig0 = peakTrig.channels[0];
            for (int j = 0; j < peakCount; ++j)
            {
                const int p = peakList[j];
                const float v = (phase[p] - refAna[p]) + refSyn[p];
                const float r = v - phase[p];
                rotation[p] = r;
                trig0[j] = r;
            }
            const float* sn = peakTrig.channels[1];
            const float* cs = peakTrig.channels[2];
            TrvfVectorOps.ComputeSinCos (peakTrig.channels[1], peakTrig.channels[2], trig0, peakCount);
            for (int j = 0; j < peakCount; ++j)
            {
                const int p = peakList[j];
                peakSin.channels[0][p] = sn[j];
                peakCos.channels[0][p] = cs[j];
            }
        }
        // Every bin turns with the peak that owns it, so the phase relations
        // between the bins of a region stay as analysed.
        const float* X = spectrum.channels[c];
        RotateBins (Y, X, ownerList, peakCos.channels[0], peakSin.channels[0], 1, cutoff);
        // DC and Nyquist keep their analysed values.
        Y[0] = X[0];
        Y[1] = X[1];
    }
    if (c == 0)
    {
        CopyFloats (refAnaPhase.channels[0], anaPhase.channels[0], K + 1);
        CopyFloats (refSynPhase.channels[0], synPhase.channels[0], K + 1);
    }
    currentFactor = targetFactor;
    shapeFactor = shapeTarget;
}

void CPhaseVocoderV3mobile::SynthesizeFrame (int c, float** out)
{
    const int F = frameSize;
    const int N = fftSize;
    const int S = synthesisHop;
    float* Y = synSpectrum.channels[0];
    CtrvfFFT_If* transform = fft.Get() != nullptr ? fft->Get() : nullptr;
    if (transform != nullptr)
    {
        if (IsPassThrough())
            SynthesizePassThrough (*transform, Y, spectrum.channels[c], inFrame.channels[c], analysisWindow.channels[0], cutoffBin, F, N);
        else
            transform->TransformInverse (Y, Y);
    }

    float* acc = outAcc.channels[c];
    OverlapAddZeroPhase (acc, Y, synthesisWindow.channels[0], F, N);
    if (weightCountdown > 0)
    {
        // After a Reset or a hop change: the gains of this hop (shared by
        // every channel) from the running sum of the window products laid.
        float* weight = olaWeight.channels[0];
        float* gains = olaWeight.channels[1];
        if (c == 0)
        {
            const float* wa = analysisWindow.channels[0];
            const float* ws = synthesisWindow.channels[0];
            for (int i = 0; i < F; ++i)
                weight[i] += wa[i] * ws[i];
            for (int i = 0; i < S; ++i)
                gains[i] = 1.0f / (weight[i] >= kSmallestSum ? weight[i] : kSmallestSum);
            ShiftLeft (weight, F, S);
        }
        TrvfVectorOps.MulInPlace (acc, gains, S);
        // Once the last pending position has been output, every position
        // holds the steady-state sum the table inverts.
        if (c == channels - 1)
            weightCountdown -= S;
    }
    else
        TrvfVectorOps.MulInPlace (acc, olaGain.channels[0], S);
    if (out != nullptr && out[c] != nullptr)
        CopyFloats (out[c], acc, S);
    ShiftLeft (acc, F, S);
    lastShift = S;
}

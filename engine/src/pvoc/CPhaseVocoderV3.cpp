#include "pvoc/CPhaseVocoderV3.h"

#include "CtrvfFFT_If.h"
#include "TrvfVectorOps.h"
#include "common/PeakMagnitude.h"
#include "pvoc/PhaseVocoderCommon.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

using namespace pvoc;

namespace
{
// A row the size of three frames along which F values slide (see
// SynthesizeFrame): once they start at `start` (F or more), they move back
// to the row's start and the row past them is zeroed again.
void RewindRow (float* row, int start, int F)
{
    std::memmove (row, row + start, static_cast<size_t> (F) * sizeof (float));
    TrvfVectorOps.SetZero (row + F, start);
}

// Of the blends 1/steps to 1, the one whose measure is highest above the
// measure without a blend; 0 where none is. measure returns a negative value
// for a blend it does not allow.
template <typename Measure>
float PickBlend (Measure measure, int steps)
{
    float bestQuiet = measure (0.0f);
    float best = 0.0f;
    for (int k = 1; k <= steps; ++k)
    {
        const float to = static_cast<float> (k) / static_cast<float> (steps);
        const float quiet = measure (to);
        if (quiet > bestQuiet)
        {
            bestQuiet = quiet;
            best = to;
        }
    }
    return best;
}
} // namespace

CPhaseVocoderV3::CPhaseVocoderV3()
{
    SetupVectorOps (-1);
}

CPhaseVocoderV3::~CPhaseVocoderV3() = default;

TrvError_t CPhaseVocoderV3::Init (int newFrameSize, int newAnalysisHop, int newSynthesisHop, float factor, int newChannels)
{
    SetupVectorOps (-1);
    if (!IsValidSetup (newFrameSize, newAnalysisHop, newSynthesisHop, newChannels))
        return kInvalidArgumentError;

    frameSize = newFrameSize;
    halfFrame = frameSize / 2;
    analysisHop = newAnalysisHop;
    synthesisHop = newSynthesisHop;
    channels = newChannels;
    targetFactor = shapeFactor = factor;
    currentFactor = shapeCurrent = 0.0f;
    shapeSynthesisHop = newSynthesisHop;
    fftSize = NextPowerOfTwo (frameSize);
    cutoffBin = crossoverBin = wantedCrossoverBin = fftSize / 2;
    frameCount = peakCount = stage = lastStage = 0;
    everyBinPeak = taperFlag = secondInput = false;
    secondTail = 0;
    sinceBandFrame = sinceFreeFrame = sinceSynthesisedFree = sinceCrossoverMove = sinceWantedCrossover = frameSize;
    bandCrossoverBin = -1;
    priorFraction = 1.0f;
    lastBandFall = 0;
    bandSumStart = 0;
    bandFraction = 1.0f;
    sharingBand = false;
    bandTaperPower = 0.0f;
    secondFed = false;
    markerFlag = true;
    historyHead = 0;
    lastShift = 0;
    firstFrameFactor = 0.0f;

    const int F = frameSize;
    const int N = fftSize;
    const int K = N / 2;
    const int C = channels;
    // Every row starts zeroed: a synthesis after a factor change can reach
    // bins whose owner was never a peak of an analysed frame (the cutoff
    // rose in between), and a row left as allocated would feed whatever the
    // memory held into the output.
    inFrame.Resize (C, F, true);
    spectrum.Resize (C, N + 1, true);
    in2Frame.Resize (C, F, true);
    // Three frames long: the accumulator slides along it (see SynthesizeFrame).
    outAcc.Resize (C, 3 * F, true);
    accStart.assign (static_cast<size_t> (C), 0);
    anaPhase.Resize (1, K + 1, true);
    synPhase.Resize (1, K + 1, true);
    heldMag.Resize (C, K + 1, true);
    in2Acc.Resize (C, F, true);
    magnitude.Resize (C, K + 1, true);
    magHistory.Resize (kHistoryRows, K + 1, true);
    synSpectrum.Resize (1, N, true);
    transientState.Resize (1, K, true);
    prevTransientState.Resize (1, K, true);
    phaseWork.Resize (1, K + 1, true);
    regionFlux.Resize (1, K, true);
    regionCentroid.Resize (1, K, true);
    peakRotation.Resize (1, K, true);
    peakCos.Resize (1, K, true);
    peakSin.Resize (1, K, true);
    phaseAdvance.Resize (1, K, true);
    timeWeighted.Resize (1, N, true);
    regionEnergy.Resize (1, K, true);
    scratch.Resize (2, N, true);
    expectedAdvance.Resize (1, N, true);
    analysisWindow.Resize (1, F, true);
    synthesisWindow.Resize (1, F, true);
    windowProduct.Resize (1, F, true);
    olaNorm.Resize (2, F, true);
    bandWeight.Resize (1, halfFrame, true);
    // Two channels: their hop and second band, then the output channels
    // without the second band and the second band alone; more: per channel
    // its hop, its second band and the second band as heard.
    blendRows.Resize (C == 2 ? 6 : C > 2 ? 3 * C : 0, halfFrame, true);
    blendStats.Resize (C > 1 ? 6 + kBlendParts : 0, C, true);
    blendRamp.Resize (1, halfFrame, true);
    heldPeaks.Resize (1, C, true);
    // The two running sums slide along rows of three frames as outAcc does.
    bandSums.Resize (3, 3 * F, true);
    vocoderBand.Resize (C, F, true);
    vocoderBandSpectrum.Resize (1, N, true);
    liftGain.Resize (1, halfFrame, true);
    secondBandPeaks.Resize (1, C, true);
    peakTrig.Resize (3, K, true);
    cosTable.Resize (1, F, true);
    peakNewPhase.Resize (1, K, true);
    taper.Resize (1, N, true);
    in2Mask.Resize (1, N, true);
    vocoderMask.Resize (1, N, true);
    timeRamp.Resize (1, N, true);
    peaks.Resize (1, K, true);
    owner.Resize (1, K, true);
    peakWork.Resize (1, K, true);

    // Window tables: cos(2 pi i / (F-1)).
    BuildCosTable (cosTable.channels[0], scratch.channels[0], scratch.channels[1], F);

    // The analysis windows a hop change chooses from, with the running sums
    // of their second halves (summed in the order the reset gain sums them).
    const int H = halfFrame;
    windowPowers.Resize (3, F, true);
    windowHalfSums.assign (static_cast<size_t> (3 * (H + 1)), 0.0);
    {
        float* h = scratch.channels[0];
        BuildHamming (h, cosTable.channels[0], F);
        const int powers[3] = { 1, 3, 4 };
        for (int row = 0; row < 3; ++row)
        {
            float* w = windowPowers.channels[row];
            CopyFloats (w, h, F);
            for (int p = 1; p < powers[row]; ++p)
                TrvfVectorOps.MulInPlace (w, h, F);
            double* sums = windowHalfSums.data() + row * (H + 1);
            double sum = 0.0;
            for (int i = 0; i < H; ++i)
            {
                sum += w[H + i];
                sums[i + 1] = sum;
            }
        }
    }
    windowPowerRow = -1;
    spareExpected.Resize (1, N, true);
    expectedHop = spareExpectedHop = 0;
    taperHalves.Resize (2, N / 2, true);
    taperHalfLength[0] = taperHalfLength[1] = -1;
    taperHalfNext = 0;

    // A vocoder without its transform would only ever output silence or
    // stale data, so a failed creation fails the initialisation.
    CFFT* holder = new CFFT();
    fft.Reset (holder);
    if (holder->Create (N) != kNoError || holder->Get() == nullptr)
        return kMemAllocError;

    float* ramp = timeRamp.channels[0];
    const float rampStep = 2.0f / static_cast<float> (N);
    for (int i = 0; i < N; ++i)
        ramp[i] = static_cast<float> (i) * rampStep - 1.0f;

    BuildTaper (synthesisHop, false);
    BuildTaper (synthesisHop, true);
    currentFactor = shapeCurrent = factor;
    return kNoError;
}

void CPhaseVocoderV3::Reset()
{
    if (channels == 0)
        return;
    halfFrame = frameSize / 2;
    cutoffBin = crossoverBin = wantedCrossoverBin = fftSize / 2;
    analysisHop = synthesisHop = 0;
    normCountdown = 0;
    currentFactor = shapeCurrent = 0.0f;
    shapeSynthesisHop = 0;
    frameCount = peakCount = stage = lastStage = 0;
    markerCountdown = markerOffset = 0;
    identity = true;
    markerFlag = true;
    everyBinPeak = taperFlag = secondInput = false;
    secondTail = 0;
    sinceBandFrame = sinceFreeFrame = sinceSynthesisedFree = sinceCrossoverMove = sinceWantedCrossover = frameSize;
    bandCrossoverBin = -1;
    priorFraction = 1.0f;
    lastBandFall = 0;
    bandSumStart = 0;
    bandFraction = 1.0f;
    sharingBand = false;
    bandTaperPower = 0.0f;
    heldPeaks.Clear();
    secondFed = false;
    historyHead = 0;
    lastShift = 0;
    firstFrameFactor = 0.0f;

    inFrame.Clear();
    in2Frame.Clear();
    outAcc.Clear();
    std::fill (accStart.begin(), accStart.end(), 0);
    anaPhase.Clear();
    synPhase.Clear();
    heldMag.Clear();
    in2Acc.Clear();
    olaNorm.Clear();
    bandWeight.Clear();
    bandSums.Clear();
    vocoderBand.Clear();
    liftGain.Clear();
    liftFrame = liftActive = false;
    secondBandPeaks.Clear();
    liftScale = 1.0f;
    liftGate = 0.0f;
    transientState.Clear();
    prevTransientState.Clear();
    magHistory.Clear();
    peaks.Clear();
    owner.Clear();
    peakWork.Clear();
    // The running window sum starts just above zero so that its inverse is finite.
    float* sum = olaNorm.channels[1];
    for (int i = 0; i < frameSize; ++i)
        sum[i] = FLT_MIN;

    BuildTaper (0, false);
    BuildTaper (0, true);
}

void CPhaseVocoderV3::BuildTaper (int len, bool mirror)
{
    const int N = fftSize;
    const int half = N / 2;
    if (half - len <= 0)
        return;
    float* t = taper.channels[0];
    if (mirror)
        taperRise = len;
    else
        taperFall = len;
    if (!mirror)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            if (taperHalfLength[slot] == len)
            {
                CopyFloats (t + half, taperHalves.channels[slot], half);
                return;
            }
        }
        TrvfVectorOps.SetZero (t + half, half);
        const float denom = static_cast<float> (2 * len - 1);
        for (int k = 0; k < len; ++k)
            t[half + len - 1 - k] = std::sin (static_cast<float> (k) * kPi / denom);
        if (taperHalves.channelCount == 2 && taperHalves.length == half)
        {
            CopyFloats (taperHalves.channels[taperHalfNext], t + half, half);
            taperHalfLength[taperHalfNext] = len;
            taperHalfNext = 1 - taperHalfNext;
        }
    }
    else
    {
        TrvfVectorOps.SetZero (t, half);
        for (int i = half - len; i < half; ++i)
            t[i] = t[N - 1 - i];
    }
}

float CPhaseVocoderV3::SetHopSizes (int newFrameSize, int newAnalysisHop, int newSynthesisHop, float factor)
{
    (void) newFrameSize; // the frame size is fixed by Init
    const int F = frameSize;
    const int H = halfFrame;
    const int N = fftSize;
    if (channels == 0 || newAnalysisHop < 1 || newAnalysisHop > H || newSynthesisHop < 1 || newSynthesisHop > H)
        return targetFactor;

    if (newSynthesisHop != synthesisHop || newAnalysisHop != analysisHop || (IsHopTrimmed() && factor != shapeFactor))
    {
        if (newAnalysisHop != analysisHop)
        {
            // The advances of the hop before are kept as the spare row, so
            // switching back and forth between two hops builds neither again.
            if (newAnalysisHop != expectedHop)
            {
                const bool spareFits = newAnalysisHop == spareExpectedHop;
                std::swap (expectedAdvance.channels[0], spareExpected.channels[0]);
                std::swap (expectedHop, spareExpectedHop);
                if (! spareFits)
                {
                    BuildExpectedAdvance (expectedAdvance.channels[0], N, newAnalysisHop);
                    expectedHop = newAnalysisHop;
                }
            }
        }

        // Analysis window: Hamming to the power 4 below a factor of 1.5
        // (sharper frequency resolution for small hops), 3 above.
        const float c = shapeCurrent;
        int power = 1;
        bool rebuild = true;
        if (newAnalysisHop > F / 8)
            power = 1;
        else if (factor < 1.5f)
        {
            power = 4;
            rebuild = !(c > 0.0f && c < 1.5f && analysisHop < F / 4);
        }
        else
        {
            power = 3;
            rebuild = !(c >= 1.5f && analysisHop < F / 4);
        }
        if (rebuild)
        {
            windowPowerRow = power == 1 ? 0 : (power == 3 ? 1 : 2);
            CopyFloats (analysisWindow.channels[0], windowPowers.channels[windowPowerRow], F);
        }

        // Synthesis window: for strong compression an asymmetric shape that
        // lets the older half fade fast (Hann^10 / Hann^3).
        const float* cosT = cosTable.channels[0];
        float* ws = synthesisWindow.channels[0];
        if (factor < 0.75f)
        {
            if (!(c > 0.0f && c < 1.0f))
            {
                for (int i = 0; i < F / 2; ++i)
                {
                    const float v = 0.5f - 0.5f * cosT[i];
                    float w = v;
                    for (int k = 0; k < 9; ++k)
                    {
                        w *= v;
                        if (w < 1e-20f)
                        {
                            w = 0.0f;
                            break;
                        }
                    }
                    ws[i] = w;
                    ws[F - 1 - i] = v * v * v;
                }
            }
        }
        else if (!(c >= 0.75f))
            CopyFloats (ws, analysisWindow.channels[0], F);

        CopyFloats (windowProduct.channels[0], analysisWindow.channels[0], F);
        TrvfVectorOps.MulInPlace (windowProduct.channels[0], ws, F);

        targetFactor = shapeFactor = factor;
        shapeSynthesisHop = newSynthesisHop;
        analysisHop = newAnalysisHop;
        ApplySynthesisHop (newSynthesisHop);

        markerOffset = MarkerOffset (markerCountdown, analysisHop);
        if (frameCount == 0)
            currentFactor = shapeCurrent = factor;
        else if (lastShift > 0)
        {
            // The accumulators already moved by the old synthesis hop after
            // the last frame, so the next frame lands that far after it while
            // its input lies A' further on: its phases advance by old S / A'.
            // The new factor takes over after that frame.
            firstFrameFactor = static_cast<float> (lastShift) / static_cast<float> (newAnalysisHop);
        }
    }

    if (!(targetFactor == 1.0f))
        identity = false;
    return targetFactor;
}

void CPhaseVocoderV3::ApplySynthesisHop (int newSynthesisHop)
{
    const int H = halfFrame;
    // The overlap-add gains follow the new hop.
    normCountdown = H + newSynthesisHop;
    if (taperFlag)
        BuildTaper (newSynthesisHop, false);
    synthesisHop = newSynthesisHop;

    // Gain of a phase-reset region: the whole window half over the part
    // that one hop covers.
    double sumAll = 0.0;
    double sumHop = 0.0;
    if (windowPowerRow >= 0)
    {
        const double* sums = windowHalfSums.data() + windowPowerRow * (H + 1);
        sumAll = sums[H];
        sumHop = sums[std::max (0, std::min (newSynthesisHop, H))];
    }
    else
    {
        const float* wa = analysisWindow.channels[0] + H;
        for (int i = 0; i < H; ++i)
        {
            sumAll += wa[i];
            if (i < newSynthesisHop)
                sumHop += wa[i];
        }
    }
    const double ratio = sumHop > 0.0 ? sumAll / sumHop : 4.0;
    resetGain = static_cast<float> (ratio < 4.0 ? ratio : 4.0);
}

void CPhaseVocoderV3::SetSynthesisHopKeepingShape (int newSynthesisHop)
{
    if (channels == 0 || analysisHop < 1 || newSynthesisHop < 1 || newSynthesisHop > halfFrame || newSynthesisHop == synthesisHop)
        return;
    ApplySynthesisHop (newSynthesisHop);
    targetFactor = IsHopTrimmed() ? static_cast<float> (newSynthesisHop) / static_cast<float> (analysisHop) : shapeFactor;
    // The next synthesis lands the old hop after the last one; with the
    // analysis hop unchanged that is the current factor, which it runs at
    // whether it is a new frame or a repeated one. (A factor kept for "the
    // next new frame" would, in a subdivided group, reach that frame several
    // syntheses later, long after the accumulators moved by the new hop,
    // and put its partials out of phase with each other.)
    if (!(targetFactor == 1.0f))
        identity = false;
}

void CPhaseVocoderV3::SetEveryBinPeak (bool on)
{
    everyBinPeak = on;
    if (on)
        identity = false;
}

void CPhaseVocoderV3::SetCutoffBin (int bin)
{
    cutoffBin = LimitCutoffBin (bin, fftSize);
}

void CPhaseVocoderV3::SetSyncMarker (int position, bool flag)
{
    markerCountdown = position;
    markerFlag = flag;
    markerOffset = MarkerOffset (position, analysisHop);
}

float* CPhaseVocoderV3::HistoryRow (int back) const
{
    return magHistory.channels[(historyHead + back) % kHistoryRows];
}

int CPhaseVocoderV3::ProcessSubStep (float** in, float** in2, float** out, int step)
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
    const int c = step / kStageCount;
    if (c >= channels)
        return synthesisHop;
    stage = step % kStageCount;
    const bool withSecond = secondInput && in2 != nullptr;
    switch (stage)
    {
        case 0:
            ShiftInput (in, c);
            TransformFrame (c);
            break;
        case 1:
            ComputeMagnitudePhase (c);
            secondFed = withSecond;
            if (withSecond)
                TransformSecondInput (in2, c);
            break;
        case 2:
            if (c == 0)
            {
                peakCount = FindPeaks();
                ++frameCount;
            }
            break;
        case 3:
            // A repeated synthesis reads no new frame, but the second input
            // still gives this hop's samples: they move its frame on, so
            // that it holds the second input as it ran when the band comes
            // back after a subdivided run (missing them, its frame joined
            // hops far apart and the first band frames carried the step).
            if (withSecond && ! secondFed)
                TakeSecondInputHop (in2, c);
            if (c == 0 && withSecond && taperFlag)
                HoldCrossover();
            PropagatePhases (c, withSecond && taperFlag);
            if (withSecond && taperFlag)
            {
                // Near hops that leave the band to the vocoder, how much of
                // it this frame takes from the second input (see
                // TrackBandFrames); the masks may leave bins to the vocoder.
                const bool weigh = c == 0 && bandWeighting && ! (identity && ! everyBinPeak) && NoteBandCrossover();
                const float whole = weigh ? BandEnergy (lowBandBin) : 0.0f;
                TrvfVectorOps.MulInPlace (scratch.channels[0], in2Mask.channels[0], fftSize);
                TrvfVectorOps.MulInPlace (synSpectrum.channels[0], vocoderMask.channels[0], fftSize);
                if (weigh)
                    bandFraction = whole > 0.0f ? std::min (1.0f, BandEnergy (lowBandBin) / whole) : 1.0f;
                else if (c == 0)
                    bandFraction = 1.0f;
            }
            break;
        default:
            SynthesizeFrame (c, withSecond && taperFlag, out);
            break;
    }
    lastStage = stage;
    return synthesisHop;
}

void CPhaseVocoderV3::ShiftInput (float** in, int c)
{
    const int A = analysisHop;
    if (A <= 0)
        return;
    ShiftInFrame (inFrame.channels[c], frameSize, A, in != nullptr ? in[c] : nullptr);
    if (c == 0 && markerCountdown > -halfFrame)
        markerCountdown -= A;
}

void CPhaseVocoderV3::TransformFrame (int c)
{
    CtrvfFFT_If* transform = fft.Get() != nullptr ? fft->Get() : nullptr;
    if (transform == nullptr)
        return;
    const int F = frameSize;
    const int H = halfFrame;
    const int N = fftSize;
    const float invN = 1.0f / static_cast<float> (N);
    float* work = scratch.channels[0];
    TransformZeroPhase (*transform, spectrum.channels[c], work, inFrame.channels[c], analysisWindow.channels[0], F, N);
    if (c != 0)
        return;

    // Spectrum of the frame weighted by time (-1 oldest .. +1 newest): its
    // product with the frame's spectrum, summed over a region, tells how late
    // in the frame the region's energy lies.
    CopyFloats (scratch.channels[1], work, F);
    const float* ramp = timeRamp.channels[0];
    TrvfVectorOps.MulInPlace (work, ramp + H, H);
    TrvfVectorOps.MulInPlace (work + H, ramp, H);
    float* tw = timeWeighted.channels[0];
    transform->TransformForward (tw, work);
    TrvfVectorOps.MulScalar (tw, invN, N);
    TrvfVectorOps.MulInPlace (tw, spectrum.channels[0], N);
    const int K = N / 2;
    for (int k = 1; k < K; ++k)
        tw[k] = tw[2 * k + 1] + tw[2 * k];
}

void CPhaseVocoderV3::ComputeMagnitudePhase (int c)
{
    const int K = fftSize / 2;
    const float* bins = spectrum.channels[c];
    ComputeMagnitudes (magnitude.channels[c], bins, K);
    if (c != 0)
        return;

    AnalysePhases (phaseWork.channels[0], phaseAdvance.channels[0], anaPhase.channels[0], expectedAdvance.channels[0], bins, K);
    historyHead = (historyHead + kHistoryRows - 1) % kHistoryRows;
    CopyFloats (HistoryRow (0), magnitude.channels[0], K + 1);
}

int CPhaseVocoderV3::FindPeaks()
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
    setup.forced = prevTransientState.channels[0];
    setup.twoRanges = true;
    setup.ownerBacktrack = 3;
    return PickPeaks (setup, peakList, ownerList, peakWork.channels[0]);
}

void CPhaseVocoderV3::SetStates (TrvTransientState_t from, TrvTransientState_t to)
{
    TrvTransientState_t* state = transientState.channels[0];
    const int* peakList = peaks.channels[0];
    for (int j = 0; j < peakCount; ++j)
        if (state[peakList[j]] == from)
            state[peakList[j]] = to;
}

void CPhaseVocoderV3::DetectTransients()
{
    const int F = frameSize;
    const int H = halfFrame;
    const int N = fftSize;
    const int A = analysisHop;
    const int cutoff = cutoffBin;
    const int M = N / 256 > 1 ? N / 256 : 1;
    const float J = std::fmin (1.0f, static_cast<float> (A) / static_cast<float> (F / 8));
    const float tLow = everyBinPeak ? -0.5f : -0.2f;
    const float tHigh = everyBinPeak ? 0.5f : 0.1f;
    const float G = everyBinPeak ? -0.5f : (shapeFactor >= 1.5f ? -0.25f : -0.225f);

    int row = frameCount - 1 > 2 ? frameCount - 1 : 2;
    const int far = (F / A) / 4 + 1;
    if (row > far)
        row = far;
    if (row > kHistoryRows - 1)
        row = kHistoryRows - 1;
    const float* old = HistoryRow (row);
    const float* mag = magnitude.channels[0];
    const float* R = timeWeighted.channels[0];
    const int* peakList = peaks.channels[0];
    const int* ownerList = owner.channels[0];
    const TrvTransientState_t* prev = prevTransientState.channels[0];
    TrvTransientState_t* state = transientState.channels[0];
    float* flux = regionFlux.channels[0];
    float* centroid = regionCentroid.channels[0];
    float* energy = regionEnergy.channels[0];
    state[0] = kTransientNone;

    // Sums in double: they run over thousands of bins of very different size.
    double totE = 1e-24;
    double totR = 0.0;
    double lowE = 0.0;
    if (M > 1)
    {
        double f = 0.0;
        double eOld = 1e-24;
        double e = 1e-24;
        double rs = 0.0;
        for (int i = 1; i < M; ++i)
        {
            const double d = static_cast<double> (mag[i]) - old[i];
            if (d * d > 1e-14)
                f += d * d;
            eOld += static_cast<double> (old[i]) * old[i];
            const double m2 = static_cast<double> (mag[i]) * mag[i];
            e += m2;
            rs -= R[i];
            if (i <= M / 2)
                lowE += m2;
            else
            {
                totE += m2;
                totR -= R[i];
            }
        }
        for (int j = 0; j < M - 1 && j < peakCount; ++j)
        {
            flux[j] = static_cast<float> (f / eOld);
            centroid[j] = static_cast<float> (rs / e);
            energy[j] = static_cast<float> (lowE / (M - 1));
        }
    }

    // The regions from peak M-2 on. Each bin counts for the peak that owns
    // it: owners need not rise with the bin (a quiet bin whose frequency
    // estimate points far away belongs to a distant peak), so the sums are
    // gathered by owner rather than by walking runs of bins, which would
    // credit whole regions to the wrong peak and reset the phases of steady
    // partials. Bins owned by a peak of the low group below count for the
    // first of these regions. The per-peak sums live at the peak bins of the
    // trig rows, which are free until the rotations are computed.
    const int first = M - 2 > 0 ? M - 2 : 0;
    if (first < peakCount)
    {
        float* fluxSum = peakTrig.channels[0];
        float* oldSum = peakTrig.channels[1];
        float* energySum = peakTrig.channels[2];
        float* rsSum = centroid;
        for (int j = first; j < peakCount; ++j)
        {
            const int p = peakList[j];
            fluxSum[p] = oldSum[p] = energySum[p] = rsSum[p] = 0.0f;
        }
        const int lowest = peakList[first];
        for (int b = first; b < cutoff; ++b)
        {
            const int p = ownerList[b] > lowest ? ownerList[b] : lowest;
            oldSum[p] += old[b] * old[b];
            const float d = mag[b] - old[b];
            if (d * d > 1e-14f)
                fluxSum[p] += d * d;
            rsSum[p] -= R[b];
            energySum[p] += mag[b] * mag[b];
        }
        for (int j = first; j < peakCount; ++j)
        {
            const int p = peakList[j];
            const double e = 1e-24 + energySum[p];
            energy[j] = static_cast<float> (e);
            totR += rsSum[p];
            totE += e;
            flux[j] = static_cast<float> (fluxSum[p] / (1e-24 + oldSum[p]));
            centroid[p] = static_cast<float> (rsSum[p] / e);
        }
    }

    const double D = totE + lowE;
    const double l = totR / (totE + 1e-24);

    // The centroid thresholds scale with the hop (J): at small hops (large
    // factors) a frame moves on only a little, so an onset is caught as
    // approaching while it is still near the centre, and its region holds
    // the earlier magnitude until the reset instead of smearing ahead of it.
    double sumApproach = 0.0;
    double sumReset = 0.0;
    double sumPassed = 0.0;
    bool anyReset = false;
    for (int j = 0; j < peakCount; ++j)
    {
        const int p = peakList[j];
        const float x = flux[j];
        const float c = centroid[p];
        const double e = energy[j];
        const TrvTransientState_t q = prev[p];
        if (!(x > 0.75f))
            state[p] = kTransientNone;
        else if (c <= J * tLow || l <= G)
        {
            // The region's energy lies in the newer half: an onset approaches.
            state[p] = frameCount == 1 ? kTransientReset : kTransientApproaching;
            sumApproach += e;
        }
        else if (c < J * tHigh || q == kTransientApproaching)
        {
            // The onset has reached the frame centre.
            if (((x <= 5.0f && q == kTransientApproaching) || (x > 5.0f && q != kTransientReset))
                && A / (F / 4) < frameCount)
            {
                state[p] = kTransientReset;
                sumReset += e;
                anyReset = true;
            }
            else
                state[p] = kTransientNone;
        }
        else
        {
            if (targetFactor != currentFactor && q == kTransientReset)
            {
                state[p] = kTransientApproaching;
                sumApproach += e;
            }
            else if (currentFactor >= 0.5f)
                state[p] = frameCount == 1 ? kTransientReset : kTransientNone;
            else
            {
                state[p] = kTransientPassed;
                sumPassed += e;
            }
        }
    }

    // Where in the frame the onset lies: the largest sample of the windowed
    // frame near the centre.
    transientOffset = 0;
    if (anyReset)
    {
        float* frame = scratch.channels[1];
        TrvfVectorOps.AbsInPlace (frame, F);
        float maxValue = 0.0f;
        int i = 0;
        TrvfVectorOps.FindMax (frame, &maxValue, &i, F);
        transientOffset = i <= A ? i : (i > F - A ? i - F : 0);
    }

    if (markerCountdown <= H && markerFlag && markerCountdown >= markerOffset - A / 2)
    {
        if (markerCountdown <= markerOffset + A / 2)
        {
            transientOffset = markerOffset;
            SetStates (kTransientApproaching, kTransientReset);
        }
        else
        {
            SetStates (kTransientReset, kTransientApproaching);
            if (targetFactor == 1.0f)
                identity = true;
        }
        return;
    }

    bool resync = false;
    if (sumReset / D > 0.2)
    {
        SetStates (kTransientApproaching, kTransientReset);
        resync = targetFactor == 1.0f && markerCountdown > -H;
    }
    if (sumApproach / D > 0.2 && l < J * tLow && sumReset < sumApproach)
    {
        SetStates (kTransientReset, kTransientApproaching);
        return;
    }
    if (sumPassed / D > 0.4)
        SetStates (kTransientNone, kTransientPassed);
    if (resync)
        identity = true;
}

void CPhaseVocoderV3::PropagatePhases (int c, bool withSecond)
{
    const int F = frameSize;
    const int H = halfFrame;
    const int N = fftSize;
    const int K = N / 2;
    const int cutoff = cutoffBin;
    const bool newFrame = lastStage < stage;
    if (c == 0 && peakCount != 0 && newFrame)
        DetectTransients();

    int t0 = transientOffset;
    if (frameCount == 1)
    {
        transientOffset = 0;
        t0 = 0;
    }
    const float shift = static_cast<float> (t0) - static_cast<float> (t0) * currentFactor;

    float* Y = synSpectrum.channels[0];
    TrvfVectorOps.SetZero (Y, N);
    TrvTransientState_t* state = transientState.channels[0];
    TrvTransientState_t* prev = prevTransientState.channels[0];
    const int* ownerList = owner.channels[0];
    int counted = 0;

    if (peakCount != 0)
    {
        float* rotation = peakRotation.channels[0];
        const float* pc = peakCos.channels[0];
        const float* ps = peakSin.channels[0];
        if (c == 0)
        {
            ComputePeakRotations (peaks.channels[0],
                                  peakCount,
                                  state,
                                  newFrame,
                                  phaseAdvance.channels[0],
                                  anaPhase.channels[0],
                                  synPhase.channels[0],
                                  expectedAdvance.channels[0],
                                  newFrame && firstFrameFactor > 0.0f ? firstFrameFactor : currentFactor,
                                  peakNewPhase.channels[0],
                                  peakTrig.channels[0],
                                  peakTrig.channels[1],
                                  peakTrig.channels[2],
                                  rotation,
                                  peakCos.channels[0],
                                  peakSin.channels[0]);
            CopyFloats (synPhase.channels[0], anaPhase.channels[0], K + 1);
        }
        float* syn = c == 0 ? synPhase.channels[0] : nullptr;

        // Onset gain of a reset region, making up for the window's
        // attenuation at the onset and for the frames that did not carry it.
        // The first frame after a reset has no frames before it to make up
        // for: the overlap-add sum holds its window alone, so the gain would
        // lift the start of every stream above the input.
        const float* wp = windowProduct.channels[0];
        int at = H + transientOffset;
        at = at < 0 ? 0 : (at > F - 1 ? F - 1 : at);
        float g = wp[H] / wp[at];
        if (!(g <= 1.5f))
            g = 1.5f;
        const float resetScale = frameCount == 1 ? g : g * resetGain;
        const float delta = shift * kTwoPi / static_cast<float> (F);

        const float* X = spectrum.channels[c];
        const float* mag = magnitude.channels[c];
        float* held = heldMag.channels[c];
        const float* centroid = regionCentroid.channels[0];
        float* in2m = in2Mask.channels[0];
        float* vocm = vocoderMask.channels[0];
        int* shiftBins = peakWork.channels[0];
        float* shiftPhase = peakTrig.channels[0];
        int shifted = 0;
        // A bin counts for the second band by its region's state. The state
        // at the bin's own index (the rule without the weighting) is what it
        // held when the bin was last a peak: it left holes in a steady tone's
        // main lobe, whose bins then came from the two sources at once and
        // cancelled, in the frames where too few bins count to hand the
        // whole band over.
        const bool countByRegion = bandWeighting;
        for (int i = 1; i < cutoff; ++i)
        {
            const int p = ownerList[i];
            const float co = pc[p];
            const float si = ps[p];
            const float re = X[2 * i];
            const float im = X[2 * i + 1];
            const float rre = re * co - im * si;
            const float rim = im * co + re * si;
            if (syn != nullptr)
                syn[i] += rotation[p];
            switch (state[p])
            {
                case kTransientApproaching:
                {
                    // Held magnitude on the propagated phase (no pre-echo).
                    const float m = mag[i];
                    if (m > 0.0f)
                    {
                        const float k = held[i] / m;
                        Y[2 * i] = rre * k;
                        Y[2 * i + 1] = rim * k;
                    }
                    else
                    {
                        Y[2 * i] = held[i] * co;
                        Y[2 * i + 1] = held[i] * si;
                    }
                    break;
                }
                case kTransientReset:
                    Y[2 * i] = rre * resetScale;
                    Y[2 * i + 1] = rim * resetScale;
                    if (shift != 0.0f)
                    {
                        // Linear phase that moves the onset to its stretched place.
                        const float extra = static_cast<float> (i) * delta;
                        if (syn != nullptr)
                            syn[i] += extra;
                        shiftBins[shifted] = i;
                        shiftPhase[shifted] = extra;
                        ++shifted;
                    }
                    break;
                default:
                    if (prev[i] != kTransientReset)
                        held[i] = mag[i];
                    Y[2 * i] = rre;
                    Y[2 * i + 1] = rim;
                    if (withSecond && c == 0 && i >= crossoverBin && prev[i] != kTransientReset && centroid[p] < 0.3f
                        && state[countByRegion ? p : i] != kTransientPassed)
                    {
                        ++counted;
                        in2m[2 * i] = in2m[2 * i + 1] = 1.0f;
                        vocm[2 * i] = vocm[2 * i + 1] = 0.0f;
                    }
                    break;
            }
        }
        if (shifted > 0)
        {
            float* sn = peakTrig.channels[1];
            float* cs = peakTrig.channels[2];
            TrvfVectorOps.ComputeSinCos (sn, cs, shiftPhase, shifted);
            for (int j = 0; j < shifted; ++j)
            {
                const int i = shiftBins[j];
                const float re = Y[2 * i];
                const float im = Y[2 * i + 1];
                Y[2 * i] = re * cs[j] - im * sn[j];
                Y[2 * i + 1] = im * cs[j] + re * sn[j];
            }
        }

        // DC and Nyquist keep their analysed values.
        Y[0] = X[0];
        Y[1] = X[1];
    }

    if (withSecond && c == 0 && crossoverBin < cutoff)
    {
        const float span = static_cast<float> (cutoff - crossoverBin);
        if ((span - static_cast<float> (counted)) / span < 0.25f)
        {
            float* in2m = in2Mask.channels[0];
            float* vocm = vocoderMask.channels[0];
            for (int i = crossoverBin > 0 ? crossoverBin : 0; i < cutoff; ++i)
            {
                in2m[2 * i] = in2m[2 * i + 1] = 1.0f;
                vocm[2 * i] = vocm[2 * i + 1] = 0.0f;
            }
        }
    }

    if (c == channels - 1)
    {
        for (int i = 1; i < cutoff; ++i)
            prev[i] = state[ownerList[i]];
        currentFactor = targetFactor;
        shapeCurrent = shapeFactor;
        if (newFrame)
            firstFrameFactor = 0.0f;
    }
}

void CPhaseVocoderV3::TakeSecondInputHop (float** in2, int c)
{
    // The hop's S samples of the second input go to the upper half of its
    // frame, which SynthesizeFrame then moves on by the hop.
    const int H = halfFrame;
    const int S = synthesisHop;
    if (in2[c] != nullptr && S > 0 && H + S <= frameSize)
        CopyFloats (in2Frame.channels[c] + H, in2[c], S);
    secondFed = true;
}

void CPhaseVocoderV3::TransformSecondInput (float** in2, int c)
{
    const int N = fftSize;
    if (c == 0)
    {
        float* in2m = in2Mask.channels[0];
        TrvfVectorOps.SetZero (in2m, N);
        in2m[0] = in2m[1] = 1.0f;
        float* vocm = vocoderMask.channels[0];
        TrvfVectorOps.SetZero (vocm, N);
        TrvfVectorOps.AddScalar (vocm, 1.0f, N);
    }
    TakeSecondInputHop (in2, c);
    // Without the taper this frame's phases and synthesis leave the second
    // band out (ProcessSubStep passes withSecond && taperFlag), so its
    // spectrum would go unread: only the input frame above moves on. The
    // flag stays as it is for all of a frame's stages.
    if (! taperFlag)
        return;
    float* work = scratch.channels[0];
    CopyFloats (work, in2Frame.channels[c], frameSize);
    TrvfVectorOps.MulInPlace (work, taper.channels[0], N);
    CtrvfFFT_If* transform = fft.Get() != nullptr ? fft->Get() : nullptr;
    if (transform == nullptr)
        return;
    transform->TransformForward (work, work);
    TrvfVectorOps.MulScalar (work, 1.0f / static_cast<float> (N), N);
}

void CPhaseVocoderV3::SynthesizeFrame (int c, bool withSecond, float** out)
{
    const int F = frameSize;
    const int H = halfFrame;
    const int N = fftSize;
    const int S = synthesisHop;
    float* Y = synSpectrum.channels[0];
    CtrvfFFT_If* transform = fft.Get() != nullptr ? fft->Get() : nullptr;
    // A synthesis in pass-through carries the band in its own frame.
    if (c == 0)
        TrackBandFrames (withSecond && !(identity && !everyBinPeak), identity && !everyBinPeak);
    if (transform != nullptr)
    {
        // Every-bin mode (the freeze) re-synthesises one frame; passing that
        // frame through unchanged would repeat it without moving its phases
        // on, so the transient logic's resync does not apply there.
        if (identity && !everyBinPeak)
            SynthesizePassThrough (*transform, Y, spectrum.channels[c], inFrame.channels[c], analysisWindow.channels[0], cutoffBin, F, N);
        else
        {
            if (liftFrame)
                TakeVocoderBand (*transform, Y, c);
            transform->TransformInverse (Y, Y);
        }
    }

    float* acc = outAcc.channels[c] + accStart[c];
    OverlapAddZeroPhase (acc, Y, synthesisWindow.channels[0], F, N);

    float* gains = olaNorm.channels[0];
    if (c == 0 && normCountdown > -H)
    {
        float* sum = olaNorm.channels[1];
        TrvfVectorOps.AddInPlace (sum, windowProduct.channels[0], F);
        for (int i = 0; i < S; ++i)
            gains[i] = 1.0f;
        TrvfVectorOps.ReplaceBelow (sum, 1e-5f, 1e-5f, S);
        TrvfVectorOps.DivInPlace (gains, sum, S);
        ShiftLeft (sum, F, S);
        normCountdown -= S;
    }
    TrvfVectorOps.MulInPlace (acc, gains, S);
    if (c == 0)
        ShareBand (gains, S);
    if (liftActive)
        LiftVocoderBand (acc, gains, c, S);

    if (withSecond)
    {
        float* work = scratch.channels[0];
        if (transform != nullptr)
            transform->TransformInverse (work, work);
        TrvfVectorOps.MulInPlace (work, taper.channels[0], N);
        float* acc2 = in2Acc.channels[c];
        // A pass-through frame already carries the upper band; second-input
        // frames laid meanwhile would come out on top of its tails once the
        // pass-through ends, doubling the band for a frame's length.
        if (identity && !everyBinPeak)
            TrvfVectorOps.SetZero (acc2, F);
        else
        {
            TrvfVectorOps.AddInPlace (acc2, work, F);
            lastBandFall = taperFall;
            if (sharingBand)
            {
                NoteBandPeak (acc2, S, c);
                WeighSecondBand (acc, acc2, S, c, out);
            }
            TrvfVectorOps.AddInPlace (acc, acc2, S);
        }
        ShiftLeft (acc2, F, S);
        TrvfVectorOps.SetZero (acc2 + H, H);
        if (c == channels - 1)
            secondTail = F;
    }
    else if (secondTail > 0)
    {
        // The second band's frames already laid still owe their tails; dropping
        // them would leave the band silent until the vocoder's own frames, which
        // take it over from here, have built up: play them out underneath.
        float* acc2 = in2Acc.channels[c];
        if (sharingBand)
        {
            NoteBandPeak (acc2, S, c);
            WeighSecondBand (acc, acc2, S, c, out);
        }
        TrvfVectorOps.AddInPlace (acc, acc2, S);
        ShiftLeft (acc2, F, S);
        TrvfVectorOps.SetZero (acc2 + H, H);
        if (c == channels - 1)
            secondTail -= S;
    }
    if (secondFed)
    {
        // The second band's input frame moves on whenever it was fed, also while
        // the band is not taken, so that it is whole when the band comes back.
        float* frame2 = in2Frame.channels[c];
        std::memmove (frame2 + (H - S), frame2 + H, static_cast<size_t> (H) * sizeof (float));
        TrvfVectorOps.SetZero (frame2 + H, H);
        secondFed = false;
    }

    if (c == channels - 1 && secondInput && (c == 0 || HasOutputsBefore (out, c)))
    {
        // Each output channel's recent peak where one source alone carries
        // the band, once the last channel's hop is made: the level the blend
        // may bring a crossover's sum up to.
        const float decay = std::max (0.0f, 1.0f - static_cast<float> (S) / static_cast<float> (kHeldPeakFrames * F));
        float* held = heldPeaks.channels[0];
        for (int j = 0; j < channels; ++j)
            held[j] *= decay;
        if (S > 0 && (! sharingBand || bandTaperPower <= kBlendCleanFloor * static_cast<float> (S)))
        {
            // The blend's rows are free once the last channel's blend is made.
            float* alone[1] = { acc };
            float* const* rows = channels == 1 ? alone : blendRows.channels;
            if (channels == 2)
                DecodePair (out[0], acc, rows[0], rows[1], S);
            else if (channels > 2)
            {
                for (int j = 0; j < c; ++j)
                    CopyFloats (rows[j], out[j], S);
                CopyFloats (rows[c], acc, S);
                DecodeSums (rows, rows, S);
            }
            for (int j = 0; j < channels; ++j)
                held[j] = std::max (held[j], PeakMagnitude (rows[j], S));
        }
    }
    if (out != nullptr && out[c] != nullptr)
        CopyFloats (out[c], acc, S);
    // The accumulator moves on by the hop: rather than moving its F samples
    // down every hop it slides along its row, which is kept zero past its
    // end, so that the samples it takes in at the end are zeros as a shift
    // would bring in. Once it has slid a whole frame it moves back to the
    // row's start (and the row past it is zeroed again).
    accStart[c] += S;
    if (accStart[c] >= F)
    {
        RewindRow (outAcc.channels[c], accStart[c], F);
        accStart[c] = 0;
    }
    lastShift = S;

    if (c == channels - 1 && normCountdown == H)
        BuildTaper (S, true);
}

void CPhaseVocoderV3::TrackBandFrames (bool laysBand, bool passThrough)
{
    // The upper band comes out of two overlap-adds: the second input's
    // frames, weighted by their tapers, which sum to one along a run of
    // syntheses that all take the band, and the vocoder's own frames, which
    // carry it wherever their windows reach, normalised by the window sum of
    // all frames. Where the two meet (a synthesis that takes the band among
    // ones that do not, or the ends of a run) the tapers may hold far more
    // than the band frames' share of that sum: a lone band frame between
    // deeply trimmed hops came out on top of the vocoder's band at full
    // level, twice the input. So while both kinds are within reach, the
    // tapers' sum and the window sum of the frames that left the band to the
    // vocoder are kept, and the second band is held to what ShareBand allows
    // next to the vocoder's share. Along a run of either kind nothing
    // changes.
    const int F = frameSize;
    const int H = halfFrame;
    const bool bandInReach = sinceBandFrame < F;
    const bool freeInReach = sinceFreeFrame < F;
    if (laysBand)
        sinceBandFrame = 0;
    else
        sinceFreeFrame = 0;
    if (! laysBand && ! passThrough)
        sinceSynthesisedFree = 0;
    const bool moveInReach = sinceCrossoverMove < F;
    liftFrame = false;
    if (! bandWeighting || ! (laysBand ? freeInReach || moveInReach : bandInReach))
    {
        sharingBand = liftActive = false;
        liftScale = 1.0f;
        liftGate = 0.0f;
        return;
    }
    if (! sharingBand)
    {
        // The rows start afresh at their beginning; past their end they
        // must hold zeros (see ShareBand).
        if (bandSumStart > 0)
        {
            for (int row = 0; row < 3; ++row)
                TrvfVectorOps.SetZero (bandSums.channels[row] + F, bandSumStart);
            bandSumStart = 0;
        }
        TrvfVectorOps.SetZero (bandSums.channels[2], F);
        vocoderBand.Clear();
        // The second band's level so far: its input frame's.
        secondBandPeaks.Clear();
        for (int k = 0; k < channels; ++k)
            NoteBandPeak (in2Frame.channels[k], F, k);
        float* freeSum = bandSums.channels[0];
        float* taperSum = bandSums.channels[1];
        // Until now one kind held the output. Frames that left the band to
        // the vocoder: the running window sum holds them (kept or not, it is
        // the one of the hop in force). Band frames: their tapers summed to
        // one up to the last one's centre, which the last hop has moved on,
        // and its falling half follows.
        // Band frames of a crossover above this frame's count for the share
        // of the band below it as frames that left it.
        const float prior = bandInReach ? priorFraction : 1.0f;
        if (freeInReach)
            CopyFloats (freeSum, olaNorm.channels[1], F);
        else if (prior < 1.0f)
        {
            CopyFloats (freeSum, olaNorm.channels[1], F);
            TrvfVectorOps.MulScalar (freeSum, 1.0f - prior, F);
        }
        else
            TrvfVectorOps.SetZero (freeSum, F);
        TrvfVectorOps.SetZero (taperSum, F);
        if (bandInReach)
        {
            const int centre = std::max (0, H - lastShift);
            for (int i = 0; i < centre; ++i)
                taperSum[i] = prior;
            const float denom = static_cast<float> (2 * lastBandFall - 1);
            for (int k = 0; k < lastBandFall && centre + k < F; ++k)
            {
                const float t = std::sin (static_cast<float> (lastBandFall - 1 - k) * kPi / denom);
                taperSum[centre + k] = prior * t * t;
            }
        }
        sharingBand = true;
    }
    float* freeSum = bandSums.channels[0] + bandSumStart;
    float* taperSum = bandSums.channels[1] + bandSumStart;
    // A band frame whose masks left part of the band to the vocoder counts
    // for that part as a frame that left it all.
    const float f = laysBand ? bandFraction : 0.0f;
    if (f > 0.0f)
    {
        const float* t = taper.channels[0];
        for (int i = std::max (0, H - taperRise); i < std::min (F, H + taperFall); ++i)
            taperSum[i] += f * t[i] * t[i];
    }
    if (f == 0.0f)
        TrvfVectorOps.AddInPlace (freeSum, windowProduct.channels[0], F);
    if (f == 0.0f && ! passThrough)
    {
        // A synthesis that left the band to the vocoder carries it only at
        // its window's share of the sum, which frames of a dense run that
        // took it from the second input can hold down to a tenth, past the
        // reach of their tapers: its band is laid apart and lifted to what
        // the second band leaves (see ShareBand).
        TrvfVectorOps.AddInPlace (bandSums.channels[2] + bandSumStart, windowProduct.channels[0], F);
        liftFrame = liftActive = true;
    }
    else if (f < 1.0f && f > 0.0f)
    {
        const float* w = windowProduct.channels[0];
        for (int i = 0; i < F; ++i)
            freeSum[i] += (1.0f - f) * w[i];
    }
}

void CPhaseVocoderV3::TakeVocoderBand (CtrvfFFT_If& transform, const float* Y, int c)
{
    const int N = fftSize;
    float* band = vocoderBandSpectrum.channels[0];
    TrvfVectorOps.SetZero (band, N);
    const int from = std::max (1, crossoverBin);
    if (cutoffBin > from)
        CopyFloats (band + 2 * from, Y + 2 * from, 2 * (cutoffBin - from));
    transform.TransformInverse (band, band);
    OverlapAddZeroPhase (vocoderBand.channels[c], band, synthesisWindow.channels[0], frameSize, N);
}

void CPhaseVocoderV3::NoteBandPeak (const float* acc2, int S, int c)
{
    float& peak = secondBandPeaks.channels[0][c];
    peak = std::max (peak, PeakMagnitude (acc2, S));
}

void CPhaseVocoderV3::LiftVocoderBand (float* acc, const float* gains, int c, int S)
{
    const int F = frameSize;
    float* row = vocoderBand.channels[c];
    float* lift = liftGain.channels[0];
    if (c == 0)
    {
        // The lift assumes the lifted frames carry the band at their
        // window's share, as a steady tone does. The first frames after a
        // start do not, nor does a transient the vocoder spread over its
        // frames, and lifted they would pass the band's level. So the hop's
        // lift is scaled back where it would take the lifted frames' band on
        // any channel past kBandPeak times that channel's recent second-band
        // peak. All channels take one scale (the coupled ones decode only
        // so); the other channels' rows still lack this hop's frame, which
        // reaches their first S samples only at its window's edge. The hop
        // moves from the last hop's scale to its own (a new scale taken at
        // once stepped the waveform at the hop's start): along the hop where
        // it rises, within its first kLiftFallFraction-th where it falls, as
        // the limit it then meets holds a burst down.
        const float from = liftScale;
        liftScale = 1.0f;
        for (int k = 0; k < channels; ++k)
        {
            const float* r = vocoderBand.channels[k];
            const float limit = kBandPeak * secondBandPeaks.channels[0][k];
            for (int i = 0; i < S; ++i)
            {
                const float a = std::fabs (r[i]);
                if (lift[i] > 0.0f && a * (gains[i] + liftScale * lift[i]) > limit)
                    liftScale = std::max (0.0f, (limit / a - gains[i]) / lift[i]);
            }
        }
        const int R = liftScale < from ? std::max (1, S / kLiftFallFraction) : S;
        const float invR = 1.0f / static_cast<float> (R);
        // The row then holds the lift as every channel applies it.
        for (int i = 0; i < S; ++i)
            lift[i] *= from + (liftScale - from) * std::min (1.0f, static_cast<float> (i + 1) * invR);
    }
    for (int i = 0; i < S; ++i)
        acc[i] += row[i] * lift[i];
    ShiftLeft (row, F, S);
}

void CPhaseVocoderV3::SetCrossoverBin (int bin)
{
    // Taken at the next frame that lays the band (the owning core may set
    // factors only to query them and set them back between frames).
    wantedCrossoverBin = bin;
    if (! bandWeighting)
        crossoverBin = bin;
}

void CPhaseVocoderV3::HoldCrossover()
{
    // A crossover that moves hands the partials between the two from one
    // source to the other: the frames of the source taking them over carry
    // them only at the share their windows hold in the overlap-add sum, the
    // band's frames only as far as their tapers reach, and the partials drop
    // out between, for up to half a frame next to a dense run of hops (or
    // double where both reach). So the crossover in force moves only once
    // no frame the factors laid at it is within reach; with the factors
    // changing every few blocks it stays where it is.
    if (! bandWeighting || sinceWantedCrossover >= frameSize)
        crossoverBin = wantedCrossoverBin;
    if (crossoverBin == wantedCrossoverBin)
        sinceWantedCrossover = 0;
}

bool CPhaseVocoderV3::NoteBandCrossover()
{
    // A band frame takes the band from its own crossover up, which moves
    // with the stretch: where frames of two crossovers meet, the band
    // between them came from the vocoder in the frames of the higher one,
    // which count for it as frames that left the band to the vocoder. The
    // band is then measured from the lowest crossover within reach.
    const int F = frameSize;
    const bool moved = bandCrossoverBin >= 0 && crossoverBin != bandCrossoverBin && sinceBandFrame < F;
    priorFraction = 1.0f;
    if (moved)
    {
        const int before = bandCrossoverBin;
        lowBandBin = std::min (crossoverBin, sinceCrossoverMove < F ? lowBandBin : before);
        sinceCrossoverMove = 0;
        // The frames before took the band from their crossover only; this
        // frame's band tells what share that was.
        if (! sharingBand && before > lowBandBin)
        {
            const float whole = BandEnergy (lowBandBin);
            priorFraction = whole > 0.0f ? std::min (1.0f, BandEnergy (before) / whole) : 1.0f;
        }
    }
    else if (sinceCrossoverMove >= F)
        lowBandBin = crossoverBin;
    bandCrossoverBin = crossoverBin;
    return sinceFreeFrame < F || sinceCrossoverMove < F;
}

float CPhaseVocoderV3::BandEnergy (int fromBin) const
{
    // The second input's spectrum (scratch row 0) from the given bin to the cutoff.
    const float* x = scratch.channels[0];
    const int from = std::max (1, fromBin);
    const int to = std::min (cutoffBin, fftSize / 2);
    float e = 0.0f;
    if (to > from)
        TrvfVectorOps.DotProduct (x + 2 * from, x + 2 * from, &e, 2 * (to - from));
    return e;
}

void CPhaseVocoderV3::ShareBand (const float* gains, int S)
{
    const int F = frameSize;
    if (sharingBand)
    {
        float* weight = bandWeight.channels[0];
        const float* freeSum = bandSums.channels[0] + bandSumStart;
        const float* taperSum = bandSums.channels[1] + bandSumStart;
        const float* liftedSum = bandSums.channels[2] + bandSumStart;
        float* lift = liftGain.channels[0];
        // Frames that the vocoder synthesised carry the band with phases of
        // their own, unrelated to the second band's: the two add or cancel
        // by turns. Where they meet, the second band is held so that the
        // two together stay under kBandPeak whatever their phases, and, of
        // what that allows, to what keeps their worst sum (when they cancel)
        // highest: all it may have while the vocoder's share v is small (the
        // worst sum kBandPeak - 2v), nothing once v is large (the worst sum
        // v alone), with a short ramp between. Frames passed through carry
        // the input itself, which the second band follows in phase near the
        // unity factor: there the two shares add to one.
        const bool unrelated = sinceSynthesisedFree < F;
        const float gateStep = static_cast<float> (kLiftFadeFraction) / static_cast<float> (F);
        float taperPower = 0.0f;
        for (int i = 0; i < S; ++i)
        {
            const float v = freeSum[i] * gains[i];
            float most = 1.0f - v;
            if (unrelated)
                most = v <= kBandKeptBelow ? kBandPeak - v
                       : v >= kBandLeftAbove ? 0.0f
                                             : (kBandPeak - kBandKeptBelow) * (kBandLeftAbove - v) / (kBandLeftAbove - kBandKeptBelow);
            const float b = taperSum[i];
            weight[i] = b > most ? (most > 0.0f ? most / b : 0.0f) : 1.0f;
            taperPower += b * b;
            // The band the lifted syntheses carry (their share vh of v) is
            // raised so that the vocoder's band makes up what the second
            // band (share s) leaves, as far as kLiftMost allows. With the two
            // in opposite phase a lift to 1 - s lowers their sum unless
            // 1 - s - s >= s - v: only there is it lifted, and then the sum
            // rises for any phase between them. It fades in over the first
            // kLiftGateRamp of that margin (taken at full strength where the
            // margin opens within a hop, it stepped the waveform there), and
            // opens by at most 1 over a kLiftFadeFraction-th of a frame: next
            // to trimmed hops the margin opens within a few samples, and the
            // lift bent the waveform there.
            const float vh = liftedSum[i] * gains[i];
            const float s = b * weight[i];
            const float wanted = 1.0f - s;
            const float margin = 1.0f + v - 3.0f * s;
            const float open = liftActive && vh > 0.0f && margin >= 0.0f ? std::min (1.0f, margin / kLiftGateRamp) : 0.0f;
            liftGate = std::min (open, liftGate + gateStep);
            lift[i] = vh > 0.0f ? gains[i] * std::max (0.0f, std::min (kLiftMost - 1.0f, (wanted - v) / vh)) * liftGate : 0.0f;
        }
        bandTaperPower = taperPower;
        BuildBlendRamp (S);
        TrvfVectorOps.MulScalar (secondBandPeaks.channels[0], std::max (0.0f, 1.0f - static_cast<float> (S) / static_cast<float> (kHeldPeakFrames * F)), channels);
        // Both sums move on by the hop: they slide along their rows, which
        // hold zeros past their F values, and move back to the start once
        // they have slid a whole frame.
        bandSumStart += S;
        if (bandSumStart >= F)
        {
            for (int row = 0; row < 3; ++row)
                RewindRow (bandSums.channels[row], bandSumStart, F);
            bandSumStart = 0;
        }
    }
    sinceBandFrame = std::min (F, sinceBandFrame + S);
    sinceFreeFrame = std::min (F, sinceFreeFrame + S);
    sinceSynthesisedFree = std::min (F, sinceSynthesisedFree + S);
    sinceCrossoverMove = std::min (F, sinceCrossoverMove + S);
    sinceWantedCrossover = std::min (F, sinceWantedCrossover + S);
}

void CPhaseVocoderV3::WeighSecondBand (const float* acc, float* acc2, int S, int c, float** out)
{
    float* weight = bandWeight.channels[0];
    if (channels == 1)
    {
        BlendBandWeight (acc, acc2, S);
        TrvfVectorOps.MulInPlace (acc2, weight, S);
        return;
    }
    // All channels take one weight (the coupled channels decode into the
    // output channels only so), and the blend must hold on each output
    // channel, which one channel's hop alone does not tell: the channels
    // before the last go out at the share, and take the blend once the last
    // channel's hop is made.
    const int C = channels;
    const bool last = c == C - 1 && HasOutputsBefore (out, c);
    if (C == 2)
    {
        if (c == 0)
        {
            CopyFloats (blendRows.channels[0], acc, S);
            CopyFloats (blendRows.channels[1], acc2, S);
        }
        else if (last)
            BlendBandWeightPair (acc, acc2, S, out[0]);
    }
    else
    {
        // Per channel its hop without the second band and the second band
        // alone as the vocoder makes them (the running sums, see
        // DecodeSums); then the output channels without the second band (in
        // place of the first) and the second band each will hear.
        float** fixed = blendRows.channels;
        float** band = blendRows.channels + C;
        float** heard = blendRows.channels + 2 * C;
        CopyFloats (fixed[c], acc, S);
        CopyFloats (band[c], acc2, S);
        if (last && bandTaperPower > kBlendTaperFloor * static_cast<float> (S))
        {
            DecodeSums (fixed, fixed, S);
            DecodeSums (band, heard, S);
            const float best = PickChannelBlend<0> (fixed, heard, C, S);
            ApplyBlend (best, S, out, band, C - 1);
        }
    }
    TrvfVectorOps.MulInPlace (acc2, weight, S);
}

bool CPhaseVocoderV3::HasOutputsBefore (float* const* out, int c)
{
    if (out == nullptr)
        return false;
    for (int j = 0; j < c; ++j)
        if (out[j] == nullptr)
            return false;
    return true;
}

void CPhaseVocoderV3::DecodePair (const float* y0, const float* y1, float* left, float* right, int S) const
{
    // The core decodes with (y0 + y1) / 1.2 and (y0 - y1) / 0.8; for the
    // measures their reciprocals do.
    if (! channelsCoupled)
    {
        CopyFloats (left, y0, S);
        CopyFloats (right, y1, S);
        return;
    }
    CopyFloats (left, y0, S);
    TrvfVectorOps.AddInPlace (left, y1, S);
    TrvfVectorOps.MulScalar (left, 1.0f / 1.2f, S);
    CopyFloats (right, y0, S);
    TrvfVectorOps.SubInPlace (right, y1, S);
    TrvfVectorOps.MulScalar (right, 1.0f / 0.8f, S);
}

void CPhaseVocoderV3::DecodeSums (const float* const* y, float* const* x, int S) const
{
    // The core decodes channel k as y[k] - y[k + 1] and the last as it is;
    // in increasing k that may be done in place.
    for (int k = 0; k < channels; ++k)
    {
        if (x[k] != y[k])
            CopyFloats (x[k], y[k], S);
        if (k + 1 < channels)
            TrvfVectorOps.SubInPlace (x[k], y[k + 1], S);
    }
}

void CPhaseVocoderV3::BlendBandWeightPair (const float* acc1, const float* acc21, int S, float* out0)
{
    // The pair's blend is chosen on what it decodes to.
    const float* acc0 = blendRows.channels[0];
    const float* acc20 = blendRows.channels[1];
    if (bandTaperPower <= kBlendTaperFloor * static_cast<float> (S))
        return;
    // The output channels without the second band and the second band alone.
    float* fixed[2] = { blendRows.channels[2], blendRows.channels[3] };
    float* band[2] = { blendRows.channels[4], blendRows.channels[5] };
    DecodePair (acc0, acc1, fixed[0], fixed[1], S);
    DecodePair (acc20, acc21, band[0], band[1], S);
    const float best = PickChannelBlend<2> (fixed, band, 2, S);
    float* outs[1] = { out0 };
    const float* bands[1] = { acc20 };
    ApplyBlend (best, S, outs, bands, 1);
}

template <int kChannels>
float CPhaseVocoderV3::PickChannelBlend (float* const* fixed, float* const* band, int channelCount, int S)
{
    const int M = kChannels > 0 ? kChannels : channelCount;
    // As BlendBandWeight, on M output channels at once: a blend is taken
    // only where no quarter of any comes out quieter and the peak of each
    // stays under its own limit (or, where the share alone passes it, no
    // higher), all within kPairTolerance, which lets a channel the band
    // hardly reaches pass; of those, the one that lifts the channels'
    // quietest quarters' sum the most.
    const float* weight = bandWeight.channels[0];
    float* bandPower = blendStats.channels[0];
    float* limit = blendStats.channels[1];
    float* fixedPeak = blendStats.channels[2];
    float* quietest = blendStats.channels[3];
    float* peak = blendStats.channels[4];
    float* power = blendStats.channels[5];
    // Per quarter of the hop each channel's power without the blend.
    float* const* fixedParts = blendStats.channels + 6;
    bool reached = false;
    for (int j = 0; j < M; ++j)
    {
        bandPower[j] = 0.0f;
        TrvfVectorOps.DotProduct (band[j], band[j], &bandPower[j], S);
        reached = reached || bandPower[j] > 0.0f;
    }
    if (! reached)
        return 0.0f;
    for (int j = 0; j < M; ++j)
        limit[j] = bandPower[j] > 0.0f ? kBlendPeak * std::min (heldPeaks.channels[0][j], std::sqrt (2.0f * bandPower[j] / bandTaperPower)) : 3.0e38f;
    const float* ramp = blendRamp.channels[0];
    // At a blend `to` each output channel is fixed + to x band, the share's
    // output and what the full blend adds to it (the ramped rise of the
    // weight times the band, which band holds from here on).
    for (int i = 0; i < S; ++i)
    {
        const float rise = ramp[i] * (1.0f - weight[i]);
        for (int j = 0; j < M; ++j)
        {
            fixed[j][i] += weight[i] * band[j][i];
            band[j][i] *= rise;
        }
    }
    for (int j = 0; j < M; ++j)
        fixedPeak[j] = 0.0f;
    // The channels' quietest quarters summed at a blend, -1 where it is not
    // allowed.
    const auto measure = [&] (float to)
    {
        for (int j = 0; j < M; ++j)
        {
            quietest[j] = 3.0e38f;
            peak[j] = 0.0f;
        }
        bool lower = false;
        for (int q = 0; q < kBlendParts; ++q)
        {
            const int begin = S * q / kBlendParts;
            const int end = S * (q + 1) / kBlendParts;
            for (int j = 0; j < M; ++j)
            {
                const float* x = fixed[j];
                const float* d = band[j];
                float p = 0.0f;
                float most = peak[j];
                for (int i = begin; i < end; ++i)
                {
                    const float y = x[i] + to * d[i];
                    p += y * y;
                    most = std::max (most, std::fabs (y));
                }
                power[j] = p;
                peak[j] = most;
            }
            for (int j = 0; j < M; ++j)
            {
                quietest[j] = std::min (quietest[j], power[j]);
                float& part = fixedParts[q][j];
                if (to == 0.0f)
                    part = power[j];
                else if (power[j] < part * kPairTolerance)
                    lower = true;
            }
        }
        if (to == 0.0f)
            for (int j = 0; j < M; ++j)
                fixedPeak[j] = peak[j];
        if (to > 0.0f && lower)
            return -1.0f;
        for (int j = 0; j < M; ++j)
            if (to > 0.0f && peak[j] > std::max (limit[j], fixedPeak[j] / kPairTolerance))
                return -1.0f;
        float sum = 0.0f;
        for (int j = 0; j < M; ++j)
            sum += quietest[j];
        return sum;
    };
    return PickBlend (measure, kBlendSteps);
}

void CPhaseVocoderV3::BuildBlendRamp (int S)
{
    // The blend rises from the share at the hop's start and falls back to
    // it at its end, each within a kBlendRampFraction-th of the hop, along a
    // raised cosine, whose slope starts and ends at zero: straight ramps of
    // an eighth of the hop bent a loud band's waveform at both ends of every
    // short hop the blend raised.
    float* ramp = blendRamp.channels[0];
    const float invR = 1.0f / static_cast<float> (std::max (1, S / kBlendRampFraction));
    for (int i = 0; i < S; ++i)
        ramp[i] = 0.5f - 0.5f * std::cos (kPi * std::min (1.0f, static_cast<float> (std::min (i + 1, S - i)) * invR));
}

void CPhaseVocoderV3::ApplyBlend (float best, int S, float* const* outs, const float* const* bands, int count)
{
    // The hops already out take the blend's rise of the weight times their
    // second band.
    if (best <= 0.0f)
        return;
    float* weight = bandWeight.channels[0];
    const float* ramp = blendRamp.channels[0];
    for (int i = 0; i < S; ++i)
    {
        const float a = best * ramp[i];
        const float raise = a * (1.0f - weight[i]);
        for (int j = 0; j < count; ++j)
            outs[j][i] += raise * bands[j][i];
        weight[i] += raise;
    }
}

void CPhaseVocoderV3::BlendBandWeight (const float* acc, const float* acc2, int S)
{
    // The share above holds the two sources under kBandPeak whatever their
    // phases, which leaves the band at the vocoder's share where they would
    // have added up. Here the hop's sum is at hand (one channel; more are
    // weighed together, see PickChannelBlend): the second band is given
    // back as much of its own weight as lifts the sum's quietest quarter of
    // the hop without lowering any quarter, while the sum's peak stays under
    // kBlendPeak times the band's level, which is taken as the lower of the
    // output's recent peak where one source carried the band and the second
    // band over its tapers' sum (that one alone overstates it where frames
    // laid before the crossover are not in the sum). The blend rises from the
    // share at the hop's start and falls back to it at its end, so that no
    // hop inherits a blend its own sum was not measured with.
    float* weight = bandWeight.channels[0];
    float bandPower = 0.0f;
    TrvfVectorOps.DotProduct (acc2, acc2, &bandPower, S);
    if (bandTaperPower <= kBlendTaperFloor * static_cast<float> (S) || bandPower <= 0.0f)
        return;
    const float limit = kBlendPeak * std::min (heldPeaks.channels[0][0], std::sqrt (2.0f * bandPower / bandTaperPower));
    const float* ramp = blendRamp.channels[0];
    // The sum's quietest quarter of the hop and its peak at a blend; -1 where
    // a quarter comes out quieter than with the share alone.
    float fixedParts[kBlendParts] = {};
    const auto measure = [&] (float to, float& peak) {
        float quietest = 3.0e38f;
        peak = 0.0f;
        bool lower = false;
        for (int q = 0; q < kBlendParts; ++q)
        {
            const int end = S * (q + 1) / kBlendParts;
            float power = 0.0f;
            for (int i = S * q / kBlendParts; i < end; ++i)
            {
                const float a = to * ramp[i];
                const float w = weight[i] + a * (1.0f - weight[i]);
                const float y = acc[i] + w * acc2[i];
                power += y * y;
                peak = std::max (peak, std::fabs (y));
            }
            quietest = std::min (quietest, power);
            if (to == 0.0f)
                fixedParts[q] = power;
            else if (power < fixedParts[q])
                lower = true;
        }
        return lower ? -1.0f : quietest;
    };
    // A blend whose peak passes the limit is not allowed.
    const float best = PickBlend (
        [&] (float to) {
            float peak = 0.0f;
            const float quiet = measure (to, peak);
            return to == 0.0f || peak <= limit ? quiet : -1.0f;
        },
        kBlendSteps);
    if (best <= 0.0f)
        return;
    for (int i = 0; i < S; ++i)
    {
        const float a = best * ramp[i];
        weight[i] += a * (1.0f - weight[i]);
    }
}

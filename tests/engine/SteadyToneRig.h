#pragma once

#include "CMorvatineProV3If.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

// A steady tone at factors set once, fed exactly the input asked for, and
// what the output keeps of it through the public header: the lowest level of
// a window of two output periods after the first second against the tone's
// own level, and, for the harmonic tone, how steadily its second partial
// keeps its phase against the first (1: the partials hold their relation in
// every window). Shared by the fast engine tests and the long ones.
namespace steadytone
{
struct Tone
{
    MorvatineMode_t mode = kModePro;
    float rate = 44100.0f;
    int channels = 1;
    float stretch = 1.0f;
    float pitch = 1.0f;
    // A 440 Hz sine of 0.5, or partials at 440, 880 and 1320 Hz of 0.25,
    // 0.15 and 0.1.
    bool harmonic = false;
    double seconds = 3.0;
};

struct Kept
{
    bool ran = false;
    double lowestDb = 0.0;
    long quietWindows = 0;
    long windows = 0;
    double coherence = 1.0;
};

inline std::string Describe (const Tone& t)
{
    return "mode " + std::to_string (t.mode) + ", " + std::to_string (static_cast<int> (t.rate)) + " Hz, "
           + std::to_string (t.channels) + " ch, " + std::to_string (t.stretch) + " x " + std::to_string (t.pitch)
           + (t.harmonic ? ", harmonic" : ", sine");
}

inline Kept Measure (const Tone& t)
{
    Kept k;
    constexpr int kBlock = 512;
    CMorvatineProV3If* raw = nullptr;
    if (CMorvatineProV3If::CreateEngine (&raw, kBlock, t.channels, t.rate, t.mode, 0.1f) != kNoError)
        return k;
    std::unique_ptr<CMorvatineProV3If, int (*) (CMorvatineProV3If*)> engine (raw, &CMorvatineProV3If::DestroyEngine);
    float stretch = t.stretch;
    if (engine->SetFactorsAdjustStretch (&stretch, t.pitch, false) != 0)
        return k;
    const int maxIn = engine->GetMaxInputFramesNeeded();
    std::vector<std::vector<float>> in (static_cast<size_t> (t.channels), std::vector<float> (static_cast<size_t> (maxIn) + 1));
    std::vector<std::vector<float>> out (static_cast<size_t> (t.channels), std::vector<float> (kBlock));
    std::vector<float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < t.channels; ++c)
    {
        ip.push_back (in[static_cast<size_t> (c)].data());
        op.push_back (out[static_cast<size_t> (c)].data());
    }
    const double twoPi = 2.0 * M_PI;
    const double f0 = 440.0;
    const double rms = t.harmonic ? std::sqrt ((0.25 * 0.25 + 0.15 * 0.15 + 0.1 * 0.1) / 2.0) : 0.5 / std::sqrt (2.0);
    const double fo = f0 * t.pitch;
    const long window = std::max (1L, std::lround (2.0 * t.rate / fo));
    const long total = static_cast<long> (t.seconds * t.rate);
    const long skip = static_cast<long> (t.rate);
    std::vector<double> energy (static_cast<size_t> (t.channels), 0.0);
    std::complex<double> p1 = 0.0;
    std::complex<double> p2 = 0.0;
    std::complex<double> relation = 0.0;
    long relations = 0;
    long fill = 0;
    int64_t fed = 0;
    for (long produced = 0; produced < total;)
    {
        const int need = engine->GetInputFramesNeeded();
        if (need < 0 || need > maxIn)
            return k;
        for (int c = 0; c < t.channels; ++c)
            for (int i = 0; i < need; ++i)
            {
                const double s = static_cast<double> (fed + i) / t.rate;
                // The second channel a little out of phase with the first.
                const double shift = 0.4 * c;
                const double v = t.harmonic ? 0.25 * std::sin (twoPi * f0 * s + shift) + 0.15 * std::sin (twoPi * 2.0 * f0 * s + 0.7 + shift)
                                                  + 0.1 * std::sin (twoPi * 3.0 * f0 * s + 1.9 + shift)
                                            : 0.5 * std::sin (twoPi * f0 * s + shift);
                in[static_cast<size_t> (c)][static_cast<size_t> (i)] = static_cast<float> (v);
            }
        if (engine->ProcessBlock (ip.data(), need, op.data()) != 0)
            return k;
        fed += need;
        for (int i = 0; i < kBlock; ++i, ++produced)
        {
            if (produced < skip)
                continue;
            for (int c = 0; c < t.channels; ++c)
            {
                const double v = out[static_cast<size_t> (c)][static_cast<size_t> (i)];
                energy[static_cast<size_t> (c)] += v * v;
            }
            const double s = static_cast<double> (produced) / t.rate;
            const double v0 = out[0][static_cast<size_t> (i)];
            p1 += v0 * std::polar (1.0, -twoPi * fo * s);
            p2 += v0 * std::polar (1.0, -twoPi * 2.0 * fo * s);
            if (++fill < window)
                continue;
            for (int c = 0; c < t.channels; ++c)
            {
                const double level = std::sqrt (energy[static_cast<size_t> (c)] / static_cast<double> (window));
                const double db = 20.0 * std::log10 (std::max (level, 1e-12) / rms);
                k.lowestDb = std::min (k.lowestDb, db);
                k.quietWindows += db < -1.0 ? 1 : 0;
                energy[static_cast<size_t> (c)] = 0.0;
            }
            ++k.windows;
            // The second partial's phase against twice the first's, as a unit
            // vector: steady when the partials keep their relation.
            if (t.harmonic && std::abs (p1) > 1e-9 && std::abs (p2) > 1e-9)
            {
                const std::complex<double> u1 = p1 / std::abs (p1);
                relation += (p2 / std::abs (p2)) * std::conj (u1 * u1);
                ++relations;
            }
            p1 = p2 = 0.0;
            fill = 0;
        }
    }
    k.coherence = relations > 0 ? std::abs (relation) / static_cast<double> (relations) : 1.0;
    k.ran = true;
    return k;
}
} // namespace steadytone

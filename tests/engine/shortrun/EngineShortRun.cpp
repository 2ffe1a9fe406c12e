// A short run of every engine mode on one vector-table level, for the runs on
// emulated older processors: a few seconds of stereo audio through each mode,
// with a factor change half-way, written to a file that a second call
// compares with the same run on the real processor.
//
//   trv_engine_short_run run <level> <file>   exit 0, or 1 when the table does
//                                              not reach exactly <level> or a
//                                              call fails
//   trv_engine_short_run compare <a> <b>      exit 0 when every mode's output
//                                              agrees, else 1
//
// The emulator computes the reciprocal and reciprocal-square-root estimates
// exactly where a processor approximates them, so the two runs agree closely
// rather than bit for bit; a kernel that computes garbage or a mode that
// stops producing sound still shows.

#include "CMorvatineProV3If.h"
#include "TrvfVectorOps.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kModes = 5;
constexpr int kChannels = 2;
constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;
constexpr int kOutputBlocks = 250; // 2.7 s of output per mode

// A voiced tone with vibrato and harmonics on the left, a chord with a click
// every half second on the right, and a little noise on both.
float Input (int channel, long frame)
{
    const double t = frame / static_cast<double> (kRate);
    const double twoPi = 6.283185307179586;
    if (channel == 0)
    {
        const double f0 = 220.0 * (1.0 + 0.01 * std::sin (twoPi * 5.0 * t));
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (twoPi * f0 * h * t) / h;
        return static_cast<float> (0.3 * v);
    }
    double v = 0.2 * (std::sin (twoPi * 330.0 * t) + std::sin (twoPi * 440.0 * t) + std::sin (twoPi * 554.37 * t));
    if (frame % 24000 < 24)
        v += 0.5;
    return static_cast<float> (v);
}

float Noise (uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float> (static_cast<int32_t> (state >> 8) - (1 << 23)) * (0.01f / (1 << 23));
}

bool RunMode (int mode, std::vector<float>& out)
{
    CMorvatineProV3If* engine = nullptr;
    if (CMorvatineProV3If::CreateEngine (&engine, kBlock, kChannels, kRate, mode, 0.1f) != kNoError || engine == nullptr)
    {
        std::fprintf (stderr, "mode %d: the engine could not be created\n", mode);
        return false;
    }
    bool ok = true;
    std::vector<std::vector<float>> in (kChannels, std::vector<float> (static_cast<size_t> (engine->GetMaxInputFramesNeeded())));
    std::vector<std::vector<float>> block (kChannels, std::vector<float> (kBlock));
    float* inPtr[kChannels] = { in[0].data(), in[1].data() };
    float* outPtr[kChannels] = { block[0].data(), block[1].data() };
    uint32_t noise = 12345u;
    long consumed = 0;
    for (int b = 0; b < kOutputBlocks && ok; ++b)
    {
        if (b == 0 || b == kOutputBlocks / 2)
        {
            float pitch = b == 0 ? 1.2f : 0.85f;
            ok = engine->SetFactorsAdjustPitch (b == 0 ? 1.3f : 0.75f, &pitch, false) == 0;
        }
        const int need = engine->GetInputFramesNeeded();
        if (need < 0 || need > static_cast<int> (in[0].size()))
        {
            std::fprintf (stderr, "mode %d: %d input frames asked for\n", mode, need);
            ok = false;
            break;
        }
        for (int i = 0; i < need; ++i)
            for (int c = 0; c < kChannels; ++c)
                in[static_cast<size_t> (c)][static_cast<size_t> (i)] = Input (c, consumed + i) + Noise (noise);
        consumed += need;
        if (engine->ProcessBlock (inPtr, need, outPtr) != 0)
        {
            std::fprintf (stderr, "mode %d: ProcessBlock failed\n", mode);
            ok = false;
        }
        for (int i = 0; i < kBlock; ++i)
            for (int c = 0; c < kChannels; ++c)
                out.push_back (block[static_cast<size_t> (c)][static_cast<size_t> (i)]);
    }
    (void) CMorvatineProV3If::DestroyEngine (engine);
    return ok;
}

int Run (int level, const char* path)
{
    SetupVectorOps (level);
    if (GetVectorOpsLevel() != level)
    {
        std::fprintf (stderr, "the vector table is at level %d, not %d: this processor is not the one meant\n", static_cast<int> (GetVectorOpsLevel()), level);
        return 1;
    }
    std::vector<float> all;
    for (int mode = 0; mode < kModes; ++mode)
        if (! RunMode (mode, all))
            return 1;
    FILE* f = std::fopen (path, "wb");
    if (f == nullptr || std::fwrite (all.data(), sizeof (float), all.size(), f) != all.size() || std::fclose (f) != 0)
    {
        std::fprintf (stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf ("level %d: %d modes, %zu floats written to %s\n", level, kModes, all.size(), path);
    return 0;
}

bool Load (const char* path, std::vector<float>& x)
{
    FILE* f = std::fopen (path, "rb");
    if (f == nullptr)
        return false;
    x.assign (static_cast<size_t> (kModes) * kOutputBlocks * kBlock * kChannels, 0.0f);
    const size_t got = std::fread (x.data(), sizeof (float), x.size(), f);
    const bool atEnd = std::fgetc (f) == EOF;
    std::fclose (f);
    return got == x.size() && atEnd;
}

// Per mode: both outputs finite, the reference not silent, and the
// difference at least 40 dB below the reference (the runs differ by the
// emulator's exact estimates, amplified a little by the engine's decisions).
int Compare (const char* refPath, const char* testPath)
{
    std::vector<float> ref, test;
    if (! Load (refPath, ref) || ! Load (testPath, test))
    {
        std::fprintf (stderr, "cannot read two whole runs from %s and %s\n", refPath, testPath);
        return 1;
    }
    const size_t perMode = static_cast<size_t> (kOutputBlocks) * kBlock * kChannels;
    int failures = 0;
    for (int mode = 0; mode < kModes; ++mode)
    {
        double energy = 0.0, error = 0.0;
        bool finite = true;
        for (size_t i = mode * perMode; i < (mode + 1) * perMode; ++i)
        {
            finite = finite && std::isfinite (ref[i]) && std::isfinite (test[i]);
            energy += static_cast<double> (ref[i]) * ref[i];
            error += (static_cast<double> (test[i]) - ref[i]) * (static_cast<double> (test[i]) - ref[i]);
        }
        const double rms = std::sqrt (energy / perMode);
        const double snr = error > 0.0 ? 10.0 * std::log10 (energy / error) : 999.0;
        const bool ok = finite && rms > 0.01 && snr >= 40.0;
        std::printf ("mode %d: output rms %.4f, difference %.1f dB below it%s\n", mode, rms, snr, ok ? "" : "  <- FAILED");
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && std::strcmp (argv[1], "run") == 0)
        return Run (std::atoi (argv[2]), argv[3]);
    if (argc == 4 && std::strcmp (argv[1], "compare") == 0)
        return Compare (argv[2], argv[3]);
    std::fprintf (stderr, "usage: %s run <level> <file> | compare <reference> <file>\n", argv[0]);
    return 2;
}

#include "CMorvatineProV3If.h"
#include "EngineFeeder.h"
#include "TestSignals.h"
#include "api/CMorvatineProV3.h"
#include "core/CMorvatineEffV3Core.h"
#include "core/CMorvatineProCore.h"
#include "frontend/CMorvatineV3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace testsignals;
using namespace enginefeeder;

// The level of a tone while the stretch switches back and forth, against the
// same engine with the two things that act only at factor changes turned
// off: the position keeping's trims and, in the pro mode, the weighting of
// the band above the crossover where frames that take it from the PSOLA band
// meet frames that leave it to the vocoder (or take it from a higher
// crossover). The reference adds both sources of the band at full weight,
// which doubles a tone up there; weighing it must bound the peak without
// digging the level's dips deeper than the reference's.
namespace
{
// Peak over the input's after the first second, and the lowest 5 ms window
// (RMS, dB under the input's).
constexpr double kPeakBound = 1.25;
constexpr double kDipAllowanceDb = 3.0;
// The largest third difference over the input's (see Levels), and where the
// band is lifted or blended (at 192 kHz, next to the short hops the trims
// make, the lift's fades and the blend's ramps still bend a 2 kHz sine's
// waveform by up to 23 times its own; the trims alone, up to 18).
constexpr double kStepBound = 4.0;
constexpr double kWeighedStepBound = 25.0;

struct Row
{
    MorvatineMode_t mode;
    float rate;
    double hz; // a sine of 0.5, or 0 for a harmonic tone
    float a;
    float b;
    int every; // blocks between changes
    // '.' the row holds the target as the engine stands; 't' the trims
    // still overshoot or dig here (the position keeping's rules, not the
    // band), so the row holds the band's figures with the trims off in both
    // arms until they do not; 'l' the reference's hops lock to one of the
    // two stretches (each of its hops starts while that one is set), so it
    // never hands the band over and its lowest window is the tone's own: the
    // row holds its dip against the reference's handover on the same tone
    // and pair (see CheckRows).
    char mark = '.';
    // Mono, or stereo with the tone on the right and on the left a sine of
    // 0.5 at 440 Hz (under the band) or at 1.37 times the tone's frequency
    // (3 kHz for the harmonic tone).
    enum class Left
    {
        kMono,
        kLowSine,
        kOtherSine
    } left = Left::kMono;
    // More than two channels: the tone on the last, the left's sine on
    // channel 0 and silence between.
    int channels = 0;
};

constexpr int kMostChannels = 4;

int ChannelsOf (const Row& r)
{
    return r.channels > 0 ? r.channels : r.left == Row::Left::kMono ? 1 : 2;
}

struct Levels
{
    double peak = 0.0;
    double lowDb = 0.0;
    // The largest third difference of the tone's channel after the first
    // second over the input's: a step in the waveform shows up far above a
    // tone's own curvature.
    double step = 0.0;
    // The share of the output made at the first stretch of the pair, as the
    // input taken tells.
    double firstShare = 0.0;
    bool ran = false;
};

double LargestThirdDifference (const float* x, int n)
{
    double most = 0.0;
    for (int i = 0; i + 3 < n; ++i)
        most = std::max (most, std::fabs (static_cast<double> (x[i + 3]) - 3.0 * x[i + 2] + 3.0 * x[i + 1] - x[i]));
    return most;
}

std::string Describe (const Row& r)
{
    return "mode " + std::to_string (static_cast<int> (r.mode)) + ", " + std::to_string (static_cast<int> (r.rate)) + " Hz, "
           + (r.hz > 0.0 ? std::to_string (static_cast<int> (r.hz)) + " Hz sine" : std::string ("harmonic tone")) + ", "
           + std::to_string (r.a) + " <-> " + std::to_string (r.b) + " every " + std::to_string (r.every)
           + (r.left == Row::Left::kMono      ? std::string()
              : r.left == Row::Left::kLowSine ? std::string (", on the right, a 440 Hz sine on the left")
                                              : std::string (", on the right, a sine 1.37 times higher on the left"))
           + (r.channels > 2 ? " (" + std::to_string (r.channels) + " channels: right the last, left channel 0)" : std::string());
}

// Sample i of a sine of 0.5, and of a harmonic tone (220 Hz, 20 partials of
// 0.15 / k in cosine phase), as TestSignals makes them.
constexpr double kPi = 3.14159265358979323846;

float SineAt (long i, double hz, double rate)
{
    return static_cast<float> (0.5 * std::sin (2.0 * kPi * hz * static_cast<double> (i) / rate));
}

float HarmonicAt (long i, double rate)
{
    double v = 0.0;
    for (int k = 1; k <= 20; ++k)
        v += std::cos (2.0 * kPi * 220.0 * k * static_cast<double> (i) / rate) / k;
    return static_cast<float> (0.15 * v);
}

// One engine run without gtest assertions (rows run on several threads);
// ran stays false when anything fails.
Levels Measure (const Row& r, bool trims, bool weighting)
{
    Levels out;
    CMorvatineProV3If* raw = nullptr;
    const int channels = ChannelsOf (r);
    if (channels > kMostChannels)
        return out;
    if (CMorvatineProV3If::CreateEngine (&raw, kBlock, channels, r.rate, r.mode, 0.05f) != kNoError || raw == nullptr)
        return out;
    EnginePtr engine (raw);
    CMorvatineV3* front = static_cast<CMorvatineProV3*> (raw)->GetFrontEnd();
    front->SetPositionTrimsForTesting (trims);
    if (r.mode == kModePro)
        static_cast<CMorvatineProCore*> (front->GetCore())->GetInnerCore()->SetBandWeightingForTesting (weighting);

    const int outFrames = static_cast<int> (r.rate * 3.0f);
    // The input is made as it is taken: without the trims the efficient and
    // mobile modes take up to twice the input asked here (12 s at 192 kHz
    // for 3 s of output), which a stored signal would have to allow for in
    // every row.
    const auto input = [&r] (long i) { return r.hz > 0.0 ? SineAt (i, r.hz, r.rate) : HarmonicAt (i, r.rate); };
    const double leftHz = r.left == Row::Left::kLowSine ? 440.0 : r.hz > 0.0 ? r.hz * 1.37
                                                                             : 3000.0;
    const int reference = static_cast<int> (r.rate * 2.0f);
    double inPeak = 0.0;
    double inPower = 0.0;
    for (int i = 0; i < reference; ++i)
    {
        const double v = input (i);
        inPeak = std::max (inPeak, std::fabs (v));
        inPower += v * v;
    }
    const double inRms = std::sqrt (inPower / reference);
    std::vector<float> head (static_cast<size_t> (reference));
    for (int i = 0; i < reference; ++i)
        head[static_cast<size_t> (i)] = input (i);
    const double inStep = LargestThirdDifference (head.data(), reference);
    const long mostInput = static_cast<long> (r.rate) * 40;

    const size_t most = static_cast<size_t> (engine->GetMaxInputFramesNeeded());
    std::vector<std::vector<float>> staging (static_cast<size_t> (channels), std::vector<float> (most, 0.0f));
    // The tone's channel is the last one.
    std::vector<std::vector<float>> outs (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (outFrames / kBlock * kBlock), 0.0f));
    std::vector<float>& y = outs.back();
    long consumed = 0;
    for (int k = 0; k * kBlock < static_cast<int> (y.size()); ++k)
    {
        if (k % r.every == 0)
        {
            float pitch = 1.0f;
            if (engine->SetFactorsAdjustPitch ((k / r.every) % 2 == 0 ? r.a : r.b, &pitch, false) != kNoError)
                return out;
        }
        const int need = engine->GetInputFramesNeeded();
        if (need < 0 || need > static_cast<int> (most) || consumed + need > mostInput)
            return out;
        float* in[kMostChannels] = {};
        float* o[kMostChannels] = {};
        for (int c = 0; c < channels; ++c)
        {
            std::vector<float>& x = staging[static_cast<size_t> (c)];
            for (int i = 0; i < need; ++i)
                x[static_cast<size_t> (i)] = c == channels - 1 ? input (consumed + i) : c == 0 ? SineAt (consumed + i, leftHz, r.rate) : 0.0f;
            in[c] = x.data();
            o[c] = outs[static_cast<size_t> (c)].data() + static_cast<size_t> (k) * kBlock;
        }
        if (engine->ProcessBlock (in, need, o) != kNoError)
            return out;
        consumed += need;
    }
    const int from = static_cast<int> (r.rate);
    const int window = static_cast<int> (r.rate * 0.005f);
    const int length = static_cast<int> (y.size());
    out.peak = PeakAbs (y.data() + from, length - from) / inPeak;
    out.step = LargestThirdDifference (y.data() + from, length - from) / inStep;
    double low = 1e9;
    for (int at = from; at + window <= length; at += window / 2)
        low = std::min (low, Rms (y.data() + at, window));
    out.lowDb = 20.0 * std::log10 (low / inRms + 1e-9);
    const double taken = static_cast<double> (consumed) / static_cast<double> (length);
    out.firstShare = (taken - 1.0 / r.b) / (1.0 / r.a - 1.0 / r.b);
    out.ran = true;
    return out;
}

struct Outcome
{
    Levels weighed;
    Levels reference;
};

// Runs job (i) for every i below count on a few threads (each row its own
// engines).
template <typename Job>
void OnThreads (size_t count, const Job& job)
{
    const unsigned threads = std::max (1u, std::min (4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back ([&job, count, t, threads] {
            for (size_t i = t; i < count; i += threads)
                job (i);
        });
    for (std::thread& th : pool)
        th.join();
}

// A run that made less than this share of its output at either stretch
// locked to the other.
constexpr double kLockedShare = 0.05;
// The intervals (in blocks) an 'l' row's reference handover is taken over.
constexpr int kMostHandoverInterval = 8;

bool Locked (const Levels& l)
{
    return l.firstShare < kLockedShare || l.firstShare > 1.0 - kLockedShare;
}

// Runs the rows, then checks them in order. An 'l' row's reference is the
// Part's own handover instead: the shallowest lowest window the reference
// gives on the same tone and pair at the other intervals up to
// kMostHandoverInterval at which its hops meet both stretches. Its own
// reference must still lock, so that the mark goes once it does not.
void CheckRows (const std::vector<Row>& rows)
{
    std::vector<Outcome> outcomes (rows.size());
    std::vector<Levels> handover (rows.size());
    OnThreads (rows.size(), [&rows, &outcomes, &handover] (size_t i) {
        const Row& r = rows[i];
        outcomes[i].weighed = Measure (r, r.mark != 't', true);
        outcomes[i].reference = Measure (r, false, false);
        if (r.mark != 'l')
            return;
        for (int every = 1; every <= kMostHandoverInterval; ++every)
        {
            Row other = r;
            other.every = every;
            const Levels l = every == r.every ? Levels() : Measure (other, false, false);
            if (l.ran && ! Locked (l) && (! handover[i].ran || l.lowDb > handover[i].lowDb))
                handover[i] = l;
        }
    });
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Row& r = rows[i];
        const Outcome& o = outcomes[i];
        const std::string what = Describe (r) + (r.mark == 't' ? " (trims off in both, marked t)" : r.mark == 'l' ? " (marked l)" : "");
        ASSERT_TRUE (o.weighed.ran && o.reference.ran) << what;
        EXPECT_LE (o.weighed.peak, kPeakBound) << what;
        if (r.mark == 'l')
        {
            EXPECT_TRUE (Locked (o.reference)) << what << ", the reference's first-stretch share " << o.reference.firstShare;
            ASSERT_TRUE (handover[i].ran) << what << ": no interval hands the band over";
            EXPECT_GE (o.weighed.lowDb, handover[i].lowDb - kDipAllowanceDb) << what << ", reference handover " << handover[i].lowDb << " dB";
        }
        else
            EXPECT_GE (o.weighed.lowDb, o.reference.lowDb - kDipAllowanceDb) << what << ", reference " << o.reference.lowDb << " dB";
    }
}

// Runs the rows with the trims and the weighting as given, and checks each
// row's largest step against the bound.
void CheckSteps (const std::vector<Row>& rows, bool trims, bool weighting, double bound)
{
    std::vector<Levels> levels (rows.size());
    OnThreads (rows.size(), [&] (size_t i) { levels[i] = Measure (rows[i], trims, weighting); });
    const std::string arms = std::string (trims ? "" : " (trims off)") + (weighting ? "" : " (weighting off)");
    for (size_t i = 0; i < rows.size(); ++i)
    {
        ASSERT_TRUE (levels[i].ran) << Describe (rows[i]) << arms;
        EXPECT_LE (levels[i].step, bound) << Describe (rows[i]) << arms;
    }
}

const MorvatineMode_t kMode0 = kModePro;
const MorvatineMode_t kMode1 = kModeEfficient;
const MorvatineMode_t kMode2 = kModeMobile;
} // namespace

// A dozen rows of the table below, with its marks: the band handed between
// the two sources every block or two (1.4 to 1.8 times the tone by the
// reference; 4 to 19 dB under the reference's lowest window where the
// weighting held the two sources' sum to one), the crossover moving across a
// tone (0.25 <-> 2.5, 0.33 <-> 3: 1.5 to 1.8 times the tone, where the
// weighting did not act; and, with the trims on, 10 to 22 dB under the
// reference, or 1.5 times the tone, where a crossover moving either way
// handed the tone to frames outweighed by a dense run of trimmed hops of
// the other source), stretches of 8 to 40 every block against smaller ones
// (with the trims on, 4 to 8 dB under the reference: the frames after a dense
// run of trimmed hops that laid the band took it over at their small share
// of the window sum), 1.3 <-> 8 and 0.8 <-> 16 every block at 48 kHz (with
// the trims on, 3.5 to 5 dB under the reference where a hop at the small
// stretch was shortened for the whole error: one block took ten hops'
// input and the longest hops worked the swing back), a harmonic tone and
// the other modes; and stereo of other content on the left (the band's
// weight measured on one of the two coupled channels the vocoder runs let
// the right reach 1.3 to 1.5 times its tone and dig 3 to 7 dB under the
// reference); and the same
// content over three or four channels, whose vocoder channels carry running
// sums of the channels (the weight measured on the first of them alone let
// the last channel reach 1.4 to 1.5 times its tone and dig 3.7 to 4.8 dB
// under the reference).
TEST (UpperBandLevels, PeakAndDipsStayWithinTheReference)
{
    const std::vector<Row> rows = {
        { kMode0, 44100.0f, 3000.0, 0.5f, 8.0f, 1 },
        { kMode0, 44100.0f, 3000.0, 0.8f, 16.0f, 1 },
        { kMode0, 44100.0f, 2000.0, 0.5f, 8.0f, 2 },
        { kMode0, 44100.0f, 3000.0, 1.3f, 8.0f, 2 },
        { kMode0, 44100.0f, 2000.0, 0.25f, 40.0f, 2 },
        { kMode0, 44100.0f, 5000.0, 1.2f, 24.0f, 2 },
        { kMode0, 44100.0f, 3000.0, 0.8f, 16.0f, 2 },
        { kMode0, 44100.0f, 3000.0, 0.25f, 2.5f, 2 },
        { kMode0, 44100.0f, 3000.0, 0.25f, 2.5f, 1 },
        { kMode0, 44100.0f, 5000.0, 0.33f, 3.0f, 2 },
        { kMode0, 48000.0f, 2000.0, 0.33f, 3.0f, 2 },
        { kMode0, 48000.0f, 3000.0, 0.33f, 3.0f, 1 },
        { kMode0, 44100.0f, 3000.0, 0.33f, 3.0f, 1 },
        { kMode0, 96000.0f, 3000.0, 0.33f, 3.0f, 1 },
        { kMode0, 44100.0f, 3000.0, 1.0f, 4.0f, 2 },
        { kMode0, 48000.0f, 5000.0, 1.3f, 8.0f, 1 },
        { kMode0, 48000.0f, 3000.0, 1.3f, 8.0f, 1 },
        { kMode0, 48000.0f, 3000.0, 0.8f, 16.0f, 1 },
        { kMode0, 96000.0f, 5000.0, 1.3f, 8.0f, 1 },
        { kMode0, 48000.0f, 0.0, 0.5f, 8.0f, 1 },
        { kMode1, 48000.0f, 3000.0, 0.25f, 2.5f, 1 },
        { kMode2, 44100.0f, 0.0, 1.3f, 8.0f, 2 },
        { kMode2, 192000.0f, 440.0, 0.8f, 16.0f, 3 },
        // The reference's hops all start at stretch 3, so it stays there;
        // the trims take the engine through both stretches and their
        // handovers (4.6 dB under the reference's lowest window, 2.5 dB
        // over its handover's at the other intervals).
        { kMode0, 96000.0f, 5000.0, 0.33f, 3.0f, 3, 'l' },
        // Stereo: the two channels take one weight, which must hold on each.
        { kMode0, 48000.0f, 5000.0, 0.25f, 40.0f, 1, '.', Row::Left::kOtherSine },
        { kMode0, 48000.0f, 3000.0, 0.5f, 8.0f, 1, '.', Row::Left::kOtherSine },
        { kMode0, 44100.0f, 2000.0, 0.5f, 8.0f, 2, '.', Row::Left::kOtherSine },
        { kMode0, 48000.0f, 3000.0, 1.3f, 8.0f, 1, '.', Row::Left::kLowSine },
        // More channels: one weight again, which must hold on each.
        { kMode0, 48000.0f, 3000.0, 0.5f, 8.0f, 1, '.', Row::Left::kLowSine, 3 },
        { kMode0, 48000.0f, 3000.0, 1.2f, 24.0f, 2, '.', Row::Left::kLowSine, 4 },
        { kMode0, 44100.0f, 5000.0, 0.25f, 40.0f, 2, '.', Row::Left::kOtherSine, 3 },
        { kMode0, 48000.0f, 3000.0, 0.5f, 8.0f, 1, '.', Row::Left::kOtherSine, 3 },
        { kMode0, 48000.0f, 2000.0, 0.25f, 40.0f, 1, '.', Row::Left::kOtherSine, 4 },
    };
    CheckRows (rows);
}

// The whole table (label long): modes 0-2, five sines and a harmonic tone,
// seven stretch pairs, changes every 1, 2, 3 and 5 blocks, four rates.
TEST (UpperBandLevelsLong, DISABLED_WholeTable)
{
    const MorvatineMode_t modes[] = { kMode0, kMode1, kMode2 };
    const float rates[] = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };
    const double tones[] = { 440.0, 2000.0, 3000.0, 4000.0, 5000.0, 0.0 };
    const float pairs[][2] = { { 0.25f, 2.5f }, { 0.33f, 3.0f }, { 0.5f, 8.0f }, { 0.25f, 40.0f }, { 1.2f, 24.0f }, { 1.3f, 8.0f }, { 0.8f, 16.0f } };
    const int intervals[] = { 1, 2, 3, 5 };
    // Per mode, rate and tone (in the orders above) the rows' marks (see
    // Row), four per stretch pair, one per interval.
    const char* const marks[3][4][6] = {
    {
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... ..l. .... .... .... .... ....", ".... ..l. .... .... .... .... ....", ".... ..l. .... .... .... .... ....", ".... ..l. .... ..t. .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... ll.. .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... ...t .... .... .... ....", ".... .... .... .... .... .... ...." },
    },
    {
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
    },
    {
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
        { ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ....", ".... .... .... .... .... .... ...." },
    },
    };
    std::vector<Row> rows;
    for (int m = 0; m < 3; ++m)
        for (int r = 0; r < 4; ++r)
            for (int t = 0; t < 6; ++t)
            {
                const char* mark = marks[m][r][t];
                for (const auto& p : pairs)
                {
                    for (const int every : intervals)
                        rows.push_back ({ modes[m], rates[r], tones[t], p[0], p[1], every, *mark++ });
                    ASSERT_TRUE (*mark == ' ' || *mark == 0);
                    if (*mark == ' ')
                        ++mark;
                }
            }
    CheckRows (rows);
}

// After a run of subdivided hops (a large stretch), which take nothing from
// the PSOLA band, the band comes back to its frames; their input frame must
// then hold the band as it ran meanwhile. It took only the first hop of each
// subdivided group, so it joined hops far apart, and the first band frames
// after the run laid the join into the output: a click at every return, with
// third differences 8 to 6,000 times the tone's (in stereo each such hop of
// the band must also be coupled as the others are). Measured with the trims
// and the band weighting off, which do not touch the frame.
TEST (UpperBandLevels, TheBandComesBackAfterASubdividedRunWithoutAStep)
{
    const std::vector<Row> rows = {
        { kMode0, 44100.0f, 2000.0, 0.25f, 40.0f, 5 },
        { kMode0, 192000.0f, 2000.0, 0.25f, 40.0f, 5 },
        { kMode0, 48000.0f, 3000.0, 0.5f, 8.0f, 3 },
        { kMode0, 44100.0f, 0.0, 0.25f, 40.0f, 5 },
        { kMode0, 48000.0f, 3000.0, 0.25f, 40.0f, 5, '.', Row::Left::kLowSine },
    };
    CheckSteps (rows, false, false, kStepBound);
}

// Where frames that took the band from the second input outweigh those that
// left it to the vocoder, the latter's band is lifted (see the weighting):
// the lift must come and go without a step. Switched on at full strength
// where its margin opened within a hop, and each hop's scale taken at once,
// it stepped the waveform by 24 to 2,300 times a sine's own third difference
// on the first four rows with the weighting alone and the first two with the
// trims (9 and 7 on the third with the trims and on the stereo row). Faded
// in over a share of the margin alone, which next to trimmed hops opens
// within a few samples, it still bent it by 67 times on the fourth row with
// the trims (7 to 17 on the last three).
TEST (UpperBandLevels, TheLiftComesAndGoesWithoutAStep)
{
    const std::vector<Row> weighingAlone = {
        { kMode0, 192000.0f, 2000.0, 0.25f, 40.0f, 5 },
        { kMode0, 192000.0f, 3000.0, 0.5f, 8.0f, 5 },
        { kMode0, 96000.0f, 2000.0, 0.5f, 8.0f, 3 },
        { kMode0, 44100.0f, 2000.0, 0.25f, 40.0f, 5 },
        { kMode0, 48000.0f, 3000.0, 0.5f, 8.0f, 1, '.', Row::Left::kOtherSine },
    };
    CheckSteps (weighingAlone, false, true, kWeighedStepBound);
    const std::vector<Row> withTrims = {
        { kMode0, 192000.0f, 5000.0, 0.25f, 40.0f, 5 },
        { kMode0, 96000.0f, 3000.0, 0.25f, 40.0f, 5 },
        { kMode0, 48000.0f, 3000.0, 0.5f, 8.0f, 3 },
        { kMode0, 192000.0f, 2000.0, 0.25f, 40.0f, 5 },
        { kMode0, 192000.0f, 2000.0, 1.3f, 8.0f, 3 },
        { kMode0, 48000.0f, 2000.0, 0.25f, 40.0f, 1 },
        { kMode0, 44100.0f, 2000.0, 0.25f, 40.0f, 1 },
    };
    CheckSteps (withTrims, true, true, kWeighedStepBound);
}

// Where the share holds the second band back, each hop gives it part of its
// weight back where that lifts the hop's quietest quarter (the blend, see
// the weighting), rising from the share at the hop's start and falling back
// to it at its end. Along straight ramps of an eighth of the hop, the blend
// bent a 2 kHz sine's waveform at both ends of the short hops the trims make
// at 192 kHz, by 50 to 160 times its own third difference (mono, stereo and
// three channels).
TEST (UpperBandLevels, TheBlendRisesAndFallsWithoutAStep)
{
    const std::vector<Row> rows = {
        { kMode0, 192000.0f, 2000.0, 0.25f, 40.0f, 1 },
        { kMode0, 192000.0f, 2000.0, 0.8f, 16.0f, 5 },
        { kMode0, 192000.0f, 2000.0, 0.5f, 8.0f, 3 },
        { kMode0, 192000.0f, 2000.0, 1.2f, 24.0f, 5 },
        { kMode0, 192000.0f, 2000.0, 0.5f, 8.0f, 3, '.', Row::Left::kOtherSine },
        { kMode0, 192000.0f, 2000.0, 0.8f, 16.0f, 5, '.', Row::Left::kLowSine, 3 },
    };
    CheckSteps (rows, true, true, kWeighedStepBound);
}

// A sweep (100 Hz rising a hundredfold over three seconds, again and again)
// through a recorded run of output blocks and factor changes (mono, 22.05
// kHz, minimum 0.154): where the lift's limit cuts the scale back, the lower
// scale must be reached early in the hop. Reached only along the whole hop,
// the lifted band took the output to 2.74 times the input's peak (2.32 when
// the fall is quick).
TEST (UpperBandLevels, AFallingLiftScaleHoldsASweepDown)
{
    // Output block sizes, and S (stretch / pitch / keep the position), P
    // (stretch / pitch) and Z (freeze / run on) for the setters.
    const std::string calls =
        "505 170 605 496 130 379 156 117 S38.6108932/0.666280568/1 206 766 946 S27.8028584/1.28322017/1 "
        "935 959 304 179 787 27 P0.331370324/0.823505461 226 549 158 395 481 338 592 983 751 981 "
        "S30.5794086/0.667487383/0 73 921 607 46 602 643 361 593 420 907 865 291 874 "
        "P0.247493938/1.02551043 593 895 14 91 0 485 668 448 604 147 P7.51957655/1.46940124 95 543 635 "
        "172 895 P0.447036654/0.544426322 529 490 S14.6053715/1.24842346/0 580 768 172 358 393 574 408 "
        "890 27 548 230 689 727 175 999 569 876 376 294 904 148 848 P3.06130028/0.981391609 472 924 962 "
        "125 202 960 680 803 390 472 710 375 844 629 249 S1.93918741/0.76349777/1 682 961 17 53 32 16 "
        "P0.8067168/1.89889491 165 524 947 572 273 87 769 318 216 836 974 750 536 261 736 416 706 81 "
        "S0.562678397/0.959179401/0 543 656 876 207 925 478 37 581 652 313 1018 110 310 86 436 261 314 "
        "560 838 S0.368701756/0.545554817/0 862 113 928 487 526 972 689 901 429 901 242 209 380 873 319 "
        "898 251 818 140 166 420 492 131 425 291 247 Z1/1 528 640 812 ";
    const float rate = 22050.0f;
    CMorvatineProV3If* raw = nullptr;
    ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, 1024, 1, rate, kModePro, 0.154417798f), kNoError);
    EnginePtr engine (raw);
    const int most = engine->GetMaxInputFramesNeeded();
    std::vector<float> in (static_cast<size_t> (most)), out (1024);
    float* ip[1] = { in.data() };
    float* op[1] = { out.data() };
    long t = 0;
    double peak = 0.0;
    size_t at = 0;
    while (at < calls.size())
    {
        const size_t end = std::min (calls.find (' ', at), calls.size());
        const std::string call = calls.substr (at, end - at);
        at = end + 1;
        if (call.empty())
            continue;
        float a = 0.0f, b = 0.0f;
        int c = 0;
        if (call[0] == 'S' || call[0] == 'P' || call[0] == 'Z')
        {
            ASSERT_GE (std::sscanf (call.c_str() + 1, "%f/%f/%d", &a, &b, &c), 2) << call;
            if (call[0] == 'S')
                (void) engine->SetFactorsAdjustStretch (&a, b, c != 0);
            else if (call[0] == 'P')
                (void) engine->SetFactorsAdjustPitch (a, &b, false);
            else
                (void) engine->SetVocoderFlags (a != 0.0f, b != 0.0f);
            continue;
        }
        const int block = std::atoi (call.c_str());
        const int need = engine->SetOutputBlockSize (block);
        ASSERT_GE (need, 0);
        ASSERT_LE (need, most);
        for (int i = 0; i < need; ++i, ++t)
        {
            const double x = static_cast<double> (t) / rate;
            in[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * kPi * 100.0 * std::pow (100.0, std::fmod (x, 3.0) / 3.0) * x));
        }
        ASSERT_EQ (engine->ProcessBlock (ip, need, op), kNoError);
        peak = std::max (peak, PeakAbs (out.data(), block));
    }
    EXPECT_LE (peak / 0.5, 2.5);
}

namespace
{
// A start followed by factor changes within the first frames, and the output
// blocks around them.
struct Start
{
    int channels;
    std::vector<int> before; // output blocks before the changes
    std::vector<std::pair<float, float>> factors; // stretch, pitch (the stretch adjusted)
    std::vector<int> after;
};
} // namespace

// Where frames that take the band from the PSOLA band outweigh frames that
// leave it to the vocoder, the band the latter carry is lifted; the lift
// assumes they carry it at their window's share. The first frames after a
// start do not (their window sum is built up from nothing): with factor
// changes among them a 3 kHz sine came out at 6.7 times its level.
TEST (UpperBandLevels, FactorChangesAtTheStartStayAtTheToneLevel)
{
    const std::vector<Start> starts = {
        { 1, { 655 }, { { 23.2013f, 1.17816f }, { 0.828945f, 2.98216f } }, { 944, 386 } },
        { 2, { 214, 535 }, { { 2.68051f, 0.982149f } }, { 1003, 512 } },
        { 1, { 475 }, { { 0.842073f, 3.37251f } }, { 208, 567, 512 } },
    };
    const float rate = 96000.0f;
    for (const Start& s : starts)
    {
        CMorvatineProV3If* raw = nullptr;
        ASSERT_EQ (CMorvatineProV3If::CreateEngine (&raw, 1024, s.channels, rate, kModePro, 0.07f), kNoError);
        EnginePtr engine (raw);
        Channels in (static_cast<size_t> (s.channels), std::vector<float> (static_cast<size_t> (engine->GetMaxInputFramesNeeded())));
        Channels out (static_cast<size_t> (s.channels), std::vector<float> (1024));
        long consumed = 0;
        double peak = 0.0;
        const auto run = [&] (int frames) {
            const int need = engine->SetOutputBlockSize (frames);
            ASSERT_GE (need, 0);
            std::vector<float*> ip;
            std::vector<float*> op;
            for (int c = 0; c < s.channels; ++c)
            {
                for (int i = 0; i < need; ++i)
                    in[static_cast<size_t> (c)][static_cast<size_t> (i)] = SineAt (consumed + i, 3000.0, rate);
                ip.push_back (in[static_cast<size_t> (c)].data());
                op.push_back (out[static_cast<size_t> (c)].data());
            }
            ASSERT_EQ (engine->ProcessBlock (ip.data(), need, op.data()), kNoError);
            consumed += need;
            for (int c = 0; c < s.channels; ++c)
                peak = std::max (peak, PeakAbs (op[static_cast<size_t> (c)], frames) / 0.5);
        };
        for (const int frames : s.before)
            run (frames);
        for (const auto& f : s.factors)
        {
            float stretch = f.first;
            ASSERT_EQ (engine->SetFactorsAdjustStretch (&stretch, f.second, false), kNoError);
        }
        for (const int frames : s.after)
            run (frames);
        EXPECT_LE (peak, kPeakBound) << s.channels << " channels, first change to " << s.factors[0].first;
    }
}

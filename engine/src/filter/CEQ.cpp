/*
 * Filters blocks of samples with a second-order recursive filter whose coefficients are shared by
 * all channels, while each channel has its own two past inputs and outputs. SetParameters stores a
 * request and raises updatePending; the next processing call turns it into coefficients before it
 * touches a sample. Init has to run first, since without the history arrays the processing calls
 * return and leave the output unwritten.
 */
#include "filter/CEQ.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace tFEJOLIN
{

CEQ::CEQ (int rate, int channelCount, int eqType)
    : channels (channelCount), type (eqType), sampleRate ((float) rate)
{
}

CEQ::~CEQ()
{
    FreeMemory (x1);
    FreeMemory (x2);
    FreeMemory (y1);
    FreeMemory (y2);
}

TrvError_t CEQ::Init()
{
    const size_t bytes = (size_t) channels * sizeof (float);
    float** arrays[] = { &x1, &x2, &y1, &y2 };
    for (float** a : arrays)
    {
        // Freeing first lets Init run again without a leak. The pointer is cleared before the
        // allocation, so if that throws, the destructor does not free the old block a second time.
        FreeMemory (*a);
        *a = nullptr;
        *a = static_cast<float*> (AllocateMemory (bytes, 16));
        std::memset (*a, 0, bytes);
    }
    return kNoError;
}

// Clears the sample history alone; the coefficients and a pending parameter change survive.
void CEQ::Reset()
{
    if (x1 == nullptr)
        return;
    const size_t bytes = (size_t) channels * sizeof (float);
    std::memset (x1, 0, bytes);
    std::memset (x2, 0, bytes);
    std::memset (y1, 0, bytes);
    std::memset (y2, 0, bytes);
}

TrvError_t CEQ::SetParameters (float frequencyHz, float newGainDb, float newQ)
{
    if (! std::isfinite (frequencyHz) || ! std::isfinite (newGainDb) || ! std::isfinite (newQ) || frequencyHz < 0.0f
        || newQ <= 0.0f)
        return kInvalidArgumentError;

    // Stored as a fraction of the sample rate: 1000 Hz at 48000 becomes about 0.0208. Frequencies
    // at or above half the rate are accepted here and lead to bypass when the coefficients are
    // updated.
    frequency = frequencyHz / sampleRate;
    gainDb = newGainDb;
    q = newQ;
    updatePending = true;
    return kNoError;
}

TrvError_t CEQ::GetParameters (float* frequencyHz, float* gain, float* quality) const
{
    if (frequencyHz != nullptr)
    {
        // A new request does not show here until a processing call has applied it. In bypass the
        // two cut filters report the frequency at which they would remove nothing: half the sample
        // rate for type 3, 0 for type 4.
        float f = usedFrequency * sampleRate;
        if (bypass && type == 3)
            f = sampleRate / 2.0f;
        else if (bypass && type == 4)
            f = 0.0f;
        *frequencyHz = f;
    }
    if (gain != nullptr)
        *gain = usedGain;
    if (quality != nullptr)
        *quality = usedQ;
    return kNoError;
}

void CEQ::UpdateCoefficients()
{
    updatePending = false;
    usedFrequency = frequency;
    usedGain = gainDb;
    usedQ = q;

    const float f = frequency;
    // The bilinear designs need 0 < f < 1/2; the low-pass steps aside where it
    // would barely cut and the high-pass where it would barely pass anything
    // below it.
    bypass = ! (f > 0.0f && f < 0.5f) || (type == 3 && f > 0.45f) || (type == 4 && f < 0.01f);
    // At 48000 Hz type 3 steps aside above 21600 Hz and type 4 below 480 Hz. The old coefficients
    // stay in place, unread while bypass is set.
    if (bypass)
        return;

    const double root2 = std::sqrt (2.0);
    // The tangent compensates the frequency warping of the bilinear transform, so the corner lands
    // at f. With f = 0.25, k is 1 and n about 0.293.
    const double k = std::tan (M_PI * f);
    // Decibels to an amplitude factor, the constant being ln 10: 20 dB gives 10.
    const double g = std::exp (gainDb * 0.05 * 2.3025851);
    const double n = 1.0 / (1.0 + k * root2 + k * k);
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, nb0 = 1.0, nb1 = 0.0, nb2 = 0.0;

    switch (type)
    {
        // Types 3 and 4 are Butterworth designs that ignore gain and q. They are already divided
        // by their leading term through n, so a0 stays 1.
        case 3:
            nb0 = nb2 = n * k * k;
            nb1 = 2.0 * n * k * k;
            a1 = 2.0 * n * (k * k - 1.0);
            a2 = n * (1.0 - k * root2 + k * k);
            break;
        case 4:
            nb0 = nb2 = n;
            nb1 = -2.0 * n;
            a1 = 2.0 * n * (k * k - 1.0);
            a2 = n * (1.0 - k * root2 + k * k);
            break;
        case 0:
        case 1:
        {
            // Shelves of slope 1 (Butterworth-like corner), gain g beyond the corner.
            const double A = std::sqrt (g);
            const double w = 2.0 * M_PI * f;
            const double cw = std::cos (w);
            const double alpha = std::sin (w) / root2;
            const double t = 2.0 * std::sqrt (A) * alpha;
            // The sign mirrors one set of formulas between low and high shelf. A is the root of g
            // because it acts on numerator and denominator alike, and the shelf ends up at A x A =
            // g. q has no influence here.
            const double sign = type == 0 ? 1.0 : -1.0;
            nb0 = A * ((A + 1.0) - sign * (A - 1.0) * cw + t);
            nb1 = sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * cw);
            nb2 = A * ((A + 1.0) - sign * (A - 1.0) * cw - t);
            a0 = (A + 1.0) + sign * (A - 1.0) * cw + t;
            a1 = -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * cw);
            a2 = (A + 1.0) + sign * (A - 1.0) * cw - t;
            break;
        }
        case 2:
        case 5:
        {
            const double A = std::sqrt (g);
            const double w = 2.0 * M_PI * f;
            const double cw = std::cos (w);
            const double alpha = std::sin (w) / (2.0 * q);
            if (type == 2)
            {
                // A widens the numerator and narrows the denominator, which gives g at f. At 0 dB
                // A is 1, both sides are equal and the signal passes unchanged.
                nb0 = 1.0 + alpha * A;
                nb1 = -2.0 * cw;
                nb2 = 1.0 - alpha * A;
                a0 = 1.0 + alpha / A;
                a2 = 1.0 - alpha / A;
            }
            else
            {
                // Band-pass: the peak's resonance without the direct path, gain g at f.
                nb0 = g * alpha;
                nb1 = 0.0;
                nb2 = -g * alpha;
                a0 = 1.0 + alpha;
                a2 = 1.0 - alpha;
            }
            a1 = -2.0 * cw;
            break;
        }
        case 6:
        default:
        {
            // One-pole low-pass whose response is 3 dB down at f.
            const double b = 2.0 - std::cos (2.0 * M_PI * f);
            // The smaller root of p * p - 2 * b * p + 1, so the pole lies inside the unit circle.
            // For f = 0.25, b is 2, p about 0.268 and nb0 about 0.732, which keeps the gain at 0
            // Hz at 1.
            const double p = b - std::sqrt (b * b - 1.0);
            nb0 = 1.0 - p;
            a1 = -p;
            break;
        }
    }

    b0 = (float) (nb0 / a0);
    b1 = (float) (nb1 / a0);
    b2 = (float) (nb2 / a0);
    // The feedback terms are stored negated, so the sample loops just add five products.
    c1 = (float) (-a1 / a0);
    c2 = (float) (-a2 / a0);
}

void CEQ::ProcessInterleaved (const float* in, float* out, int frames)
{
    if (in == nullptr || out == nullptr || frames <= 0 || x1 == nullptr)
        return;
    if (updatePending)
        UpdateCoefficients();
    // The history stands still during bypass; when filtering resumes it starts from the samples
    // seen before.
    if (bypass)
    {
        if (in != out)
            std::memmove (out, in, (size_t) frames * channels * sizeof (float));
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        // The history is carried in locals through the block and written back after it, so
        // consecutive blocks join without a break.
        float sx1 = x1[c], sx2 = x2[c], sy1 = y1[c], sy2 = y2[c];
        for (int i = 0; i < frames; ++i)
        {
            const size_t at = (size_t) i * channels + c;
            const float x = in[at];
            // The tiny offset keeps the decaying state out of denormals.
            const float y = b0 * x + b1 * sx1 + b2 * sx2 + c1 * sy1 + c2 * sy2 + 1e-24f;
            sx2 = sx1;
            sx1 = x;
            sy2 = sy1;
            sy1 = y;
            out[at] = y;
        }
        x1[c] = sx1;
        x2[c] = sx2;
        y1[c] = sy1;
        y2[c] = sy2;
    }
}

void CEQ::Process (float** in, float** out, int frames)
{
    if (in == nullptr || out == nullptr || frames <= 0 || x1 == nullptr)
        return;
    if (updatePending)
        UpdateCoefficients();

    for (int c = 0; c < channels; ++c)
    {
        // A channel missing on either side is skipped and its history is left as it was.
        if (in[c] == nullptr || out[c] == nullptr)
            continue;
        if (bypass)
        {
            if (in[c] != out[c])
                std::memmove (out[c], in[c], (size_t) frames * sizeof (float));
            continue;
        }
        float sx1 = x1[c], sx2 = x2[c], sy1 = y1[c], sy2 = y2[c];
        for (int i = 0; i < frames; ++i)
        {
            const float x = in[c][i];
            const float y = b0 * x + b1 * sx1 + b2 * sx2 + c1 * sy1 + c2 * sy2;
            sx2 = sx1;
            sx1 = x;
            sy2 = sy1;
            sy1 = y;
            out[c][i] = y;
        }
        x1[c] = sx1;
        x2[c] = sx2;
        y1[c] = sy1;
        y2[c] = sy2;
    }
}

TrvError_t CreateEQ (CEQ** out, int sampleRate, int channels, int type)
{
    if (out == nullptr)
        return kInvalidArgumentError;
    *out = nullptr;
    // More than 1024 channels are refused as well.
    if (channels < 1 || channels > 1024 || sampleRate <= 0 || type < 0 || type > 6)
        return kInvalidArgumentError;

    try
    {
        // The smart pointer deletes the equaliser if Init fails or throws, leaving *out null.
        std::unique_ptr<CEQ> eq (new CEQ (sampleRate, channels, type));
        if (eq->Init() != kNoError)
            return kMemAllocError;
        *out = eq.release();
    }
    catch (const std::bad_alloc&)
    {
        return kMemAllocError;
    }
    return kNoError;
}

void DestroyEQ (CEQ** p)
{
    if (p != nullptr && *p != nullptr)
    {
        delete *p;
        *p = nullptr;
    }
}

} // namespace tFEJOLIN

#pragma once

#include "TrvfMemory.h"
#include "filter/CEqIf.h"

namespace tFEJOLIN
{

// A biquad equaliser over `channels` channels at a fixed sample rate.
// Types: 0 low shelf, 1 high shelf, 2 peak, 3 low-pass (bypassed above 0.45 of
// the sample rate), 4 high-pass (bypassed below 0.01 of the sample rate),
// 5 band-pass (peak design without the direct path), 6 one-pole low-pass.
// Coefficients are computed lazily at the next processing call after
// SetParameters. Init allocates the state; processing never allocates, locks
// or throws. One thread at a time.
class CEQ : public CEqIf
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CEQ (int sampleRate, int channels, int type);
    ~CEQ() override;

    CEQ (const CEQ&) = delete;
    CEQ& operator= (const CEQ&) = delete;

    [[nodiscard]] TrvError_t Init();

    void Process (float** in, float** out, int frames) override;
    void ProcessInterleaved (const float* in, float* out, int frames) override;
    [[nodiscard]] TrvError_t SetParameters (float frequencyHz, float gainDb, float q) override;
    TrvError_t GetParameters (float* frequencyHz, float* gainDb, float* q) const override;
    int GetType() const override { return type; }
    void Reset() override;

    bool IsBypassed() const { return bypass; }

private:
    void UpdateCoefficients();

    int channels;
    int type;
    float sampleRate;
    float* x1 = nullptr;
    float* x2 = nullptr;
    float* y1 = nullptr;
    float* y2 = nullptr;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, c1 = 0.0f, c2 = 0.0f;
    bool updatePending = false;
    bool bypass = true;
    float usedFrequency = 0.0f; // fraction of the sample rate
    float usedGain = 0.0f;
    float usedQ = 1.0f;
    float frequency = 0.0f; // fraction of the sample rate
    float gainDb = 0.0f;
    float q = 1.0f;
};

// kInvalidArgumentError for a null out, channels below 1, a sample rate that is
// not positive or a type outside 0 .. 6; kMemAllocError (*out null) when
// memory runs out.
[[nodiscard]] TrvError_t CreateEQ (CEQ** out, int sampleRate, int channels, int type);
// Deletes a non-null equaliser and clears *p.
void DestroyEQ (CEQ** p);

} // namespace tFEJOLIN

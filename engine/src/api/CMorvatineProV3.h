#pragma once

#include "CMorvatineProV3If.h"
#include "TrvfMemory.h"
#include "frontend/CMorvatineV3.h"

#include <memory>

class CMorvatineCoreBase;

// The engine of the phase-vocoder modes (pro, efficient, mobile): a thin
// wrapper that forwards every operation to its fixed-block front end, which
// drives the hop layer, which drives the core. Made and released only by
// CMorvatineProV3If::CreateEngine and DestroyEngine (DestroyEngine runs Deinit
// before deleting). Owns the front end, which owns the core. Construction
// allocates the front end (std::bad_alloc passes through); Init sizes the
// rest. Processing allocates nothing in the efficient and mobile modes.
class CMorvatineProV3 : public CMorvatineProV3If
{
public:
    TRVF_DECLARE_HEAP_OPERATORS

    CMorvatineProV3 (std::unique_ptr<CMorvatineCoreBase> core, int maxFramesPerCall, int channels);
    ~CMorvatineProV3() override;

    CMorvatineProV3 (const CMorvatineProV3&) = delete;
    CMorvatineProV3& operator= (const CMorvatineProV3&) = delete;

    [[nodiscard]] int ProcessBlock (float** in, int inFrames, float** out) override;
    int GetInputFramesNeeded() override;
    [[nodiscard]] int SetOutputBlockSize (int outFrames) override;
    int GetMaxInputFramesNeeded() override;
    [[nodiscard]] int SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition) override;
    [[nodiscard]] int SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition) override;
    [[nodiscard]] int SetEnvelopeFactor (float factor) override;
    [[nodiscard]] int SetEnvelopeOrder (int order) override;
    void Reset() override;
    [[nodiscard]] int FlushOutput (float** out) override;
    int GetBufferedOutputFrames() override;
    [[nodiscard]] int SetIndependentChannels (bool on) override;
    int64_t GetInputPosition() override;
    [[nodiscard]] int SetVocoderFlags (bool first, bool second) override;

    virtual void Deinit();
    // 0 or 1000001.
    [[nodiscard]] virtual int Init();
    virtual CMorvatineCoreBase* GetCore();

    CMorvatineV3* GetFrontEnd() { return frontEnd.get(); }

private:
    std::unique_ptr<CMorvatineV3> frontEnd;
};

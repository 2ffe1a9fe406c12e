/*
 * Hands each engine call to the front end and returns its answer unchanged; only the envelope
 * setters go past it, to the core. Nothing is checked or stored here, so argument checks and call
 * order rest with the layers below.
 */
#include "api/CMorvatineProV3.h"

#include "core/CMorvatineCoreBase.h"

// Ownership of the core moves into the front end, so afterwards this class reaches it only through
// GetCore.
CMorvatineProV3::CMorvatineProV3 (std::unique_ptr<CMorvatineCoreBase> core, int maxFramesPerCall, int channels)
    : frontEnd (new CMorvatineV3 (std::move (core), maxFramesPerCall, channels))
{
}

// Does not run Deinit; whoever deletes the engine must call that first.
CMorvatineProV3::~CMorvatineProV3() = default;

int CMorvatineProV3::ProcessBlock (float** in, int inFrames, float** out) { return frontEnd->ProcessBlock (in, inFrames, out); }
int CMorvatineProV3::GetInputFramesNeeded() { return frontEnd->GetInputFramesNeeded(); }
int CMorvatineProV3::SetOutputBlockSize (int outFrames) { return frontEnd->SetOutputBlockSize (outFrames); }
int CMorvatineProV3::GetMaxInputFramesNeeded() { return frontEnd->GetMaxInputFramesNeeded(); }

int CMorvatineProV3::SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition)
{
    return frontEnd->SetFactorsAdjustStretch (stretch, pitch, syncPosition);
}

int CMorvatineProV3::SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition)
{
    return frontEnd->SetFactorsAdjustPitch (stretch, pitch, syncPosition);
}

// GetCore is virtual, so an override also redirects both envelope setters.
int CMorvatineProV3::SetEnvelopeFactor (float factor) { return GetCore()->SetEnvelopeFactor (factor); }
int CMorvatineProV3::SetEnvelopeOrder (int order) { return GetCore()->SetEnvelopeOrder (order); }
void CMorvatineProV3::Reset() { frontEnd->Reset(); }
int CMorvatineProV3::FlushOutput (float** out) { return frontEnd->FlushOutput (out); }
int CMorvatineProV3::GetBufferedOutputFrames() { return frontEnd->GetBufferedOutputFrames(); }
int CMorvatineProV3::SetIndependentChannels (bool on) { return frontEnd->SetIndependentChannels (on); }
int64_t CMorvatineProV3::GetInputPosition() { return frontEnd->GetInputPosition(); }
int CMorvatineProV3::SetVocoderFlags (bool first, bool second) { return frontEnd->SetVocoderFlags (first, second); }
void CMorvatineProV3::Deinit() { frontEnd->Deinit(); }
// The code must pass through intact: CreateEngine reports kInvalidArgumentError as such and turns
// other failures into kMemAllocError.
int CMorvatineProV3::Init() { return frontEnd->Init(); }
CMorvatineCoreBase* CMorvatineProV3::GetCore() { return frontEnd->GetCore(); }

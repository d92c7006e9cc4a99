/*
 * Builds the mapper and content manager of a program stream and, between Activate and Deactivate,
 * maps stream id 0xBF to a sink that forwards a copy-protection level to its targets. The sink is
 * buffer source and buffer in one: GetBuffer lends out its level_ field and Deliver sends on what
 * was written there. Activate and Deactivate take the receive lock before the controller lock, an
 * order new code must keep. RemoveCopyProtection locks nothing itself and relies on its callers to
 * hold the controller lock.
 */
#include "demux/program_controller.h"

#include <new>

#include "demux/program_stream_analyzer.h"
#include "demux/program_stream_mapper.h"
#include "demux/ps_content_manager.h"

CMPEG2ProgramController::CMpeg2AnalogCopyProtection::CMpeg2AnalogCopyProtection(CICopyProtectionTargets* targets,
                                                                                DemuxStats* stats)
    : CBufferSource(true, stats, false), targets_(targets) {}

CMPEG2ProgramController::CMpeg2AnalogCopyProtection::~CMpeg2AnalogCopyProtection() {
  if (targets_) targets_->Clear();
  delete targets_;
}

// Lends level_ itself as a four-byte buffer, zeroed first so that bytes left unwritten count as
// zero. The added reference keeps the sink alive until ReleaseBuffer gets the handle back. There
// is just this one buffer, so a second call clears a level not yet delivered.
HRESULT CMPEG2ProgramController::CMpeg2AnalogCopyProtection::GetBuffer(void** handle, uint8_t** data, uint32_t* size) {
  level_ = 0;
  AddRef();
  *handle = this;
  *data = reinterpret_cast<uint8_t*>(&level_);
  *size = sizeof level_;
  return S_OK;
}

// The arguments are ignored because the level already lies in level_, written through the pointer
// from GetBuffer. Without targets the level is dropped and the call still succeeds.
HRESULT CMPEG2ProgramController::CMpeg2AnalogCopyProtection::Deliver(void*, uint8_t*, uint32_t, bool, ResyncRequest*) {
  return targets_ ? targets_->SetLevel(level_) : S_OK;
}

HRESULT CMPEG2ProgramController::CMpeg2AnalogCopyProtection::ReleaseBuffer(void* handle, uint8_t*, uint32_t) {
  if (handle) static_cast<CMpeg2AnalogCopyProtection*>(handle)->Release();
  return S_OK;
}

CMPEG2ProgramController::CMPEG2ProgramController(CIStreamKey* key, CIDemuxFilter* filter, DemuxStats* stats,
                                                 CMPEG2PushClock* clock, HRESULT* hr, CIHostTime* time)
    : CMPEG2Controller(kProgram, key, filter, stats, clock, time, hr) {
  if (FAILED(*hr)) return;
  auto* mapper = new (std::nothrow) CProgramStreamMapper(filter, stats);
  auto* manager = mapper ? new (std::nothrow) CPSContentManager(this, stats, clock) : nullptr;
  // Until Attach runs, the mapper belongs to this constructor, so it is deleted here when the
  // manager could not be allocated.
  if (!mapper || !manager) {
    delete mapper;
    *hr = E_OUTOFMEMORY;
    return;
  }
  Attach(mapper, manager);
}

CMPEG2ProgramController::~CMPEG2ProgramController() {
  if (lock_) {
    CControllerAutoLock lock(lock_);
    RemoveCopyProtection();
  }
}

CMpeg2StreamAnalyzer* CMPEG2ProgramController::CreateStreamAnalyzer(CIAnalyzerPins* pins, CIAsyncByteReader* reader) {
  if (!pins || !reader) return nullptr;
  return new (std::nothrow) CMpeg2ProgramStreamAnalyzer(pins, reader);
}

void CMPEG2ProgramController::DeleteStreamAnalyzer(CMpeg2StreamAnalyzer* analyzer) { delete analyzer; }

HRESULT CMPEG2ProgramController::Activate() {
  HRESULT hr = S_OK;
  {
    CReceiveAutoLock receive(filter_);
    CControllerAutoLock lock(lock_);
    RemoveCopyProtection();
    CICopyProtectionTargets* targets = filter_->CreateCopyProtectionTargets();
    // The sink owns the targets once constructed; if its allocation fails they still belong to
    // this method and are deleted below.
    copyProtection_ = new (std::nothrow) CMpeg2AnalogCopyProtection(targets, stats_);
    if (!copyProtection_) {
      delete targets;
      return E_OUTOFMEMORY;
    }
    if (targets) hr = targets->Collect();
    if (SUCCEEDED(hr))
      hr = MapInternalStream(0xBF, copyProtection_, kAnalogCopyProtection, nullptr, &copyProtectionParser_);
    // The sink stays in copyProtection_ on failure; the next RemoveCopyProtection, from Activate,
    // Deactivate or the destructor, releases it.
    if (FAILED(hr)) return hr;
  }
  return Reset();
}

// Does nothing without a sink, so repeated calls are harmless. The parser is unmapped before the
// sink's reference is dropped, since the parser delivers into that sink.
void CMPEG2ProgramController::RemoveCopyProtection() {
  if (!copyProtection_) return;
  if (copyProtectionParser_ && SUCCEEDED(mapper_->RemoveParser(0xBF, copyProtectionParser_)))
    copyProtectionParser_ = nullptr;
  if (CICopyProtectionTargets* targets = copyProtection_->Targets()) {
    targets->Clear();
    targets->ForgetLevel();
  }
  copyProtection_->Release();
  copyProtection_ = nullptr;
}

HRESULT CMPEG2ProgramController::Deactivate() {
  {
    CReceiveAutoLock receive(filter_);
    CControllerAutoLock lock(lock_);
    RemoveCopyProtection();
  }
  return CMPEG2Controller::Deactivate();
}

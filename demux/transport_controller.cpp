/*
 * Builds the transport mapper and content manager and attaches them to the base controller,
 * reporting failure through the HRESULT pointer because a constructor returns nothing. SetStride
 * later reaches that same mapper under the controller lock.
 */
#include "demux/transport_controller.h"

#include <new>

#include "demux/transport_stream_mapper.h"
#include "demux/ts_content_manager.h"

CMPEG2TransportController::CMPEG2TransportController(CIStreamKey* key, CIDemuxFilter* filter, DemuxStats* stats,
                                                     CMPEG2PushClock* clock, HRESULT* hr, CIHostTime* time,
                                                     CTickSource* ticks)
    : CMPEG2Controller(kTransport, key, filter, stats, clock, time, hr) {
  if (FAILED(*hr)) return;
  uint32_t threshold = 100;
  // A failed read may have changed the variable, so 100 is assigned again.
  if (!key || FAILED(key->ReadValue("TimeoutCheckThreshold", 100, &threshold))) threshold = 100;
  auto* mapper = new (std::nothrow) CTransportStreamMapper(threshold, filter, stats, clock, ticks);
  HRESULT managerResult = S_OK;
  auto* manager = mapper ? new (std::nothrow) CTSContentManager(this, stats, clock, &managerResult) : nullptr;
  if (!mapper || !manager) {
    delete mapper;
    *hr = E_OUTOFMEMORY;
    return;
  }
  Attach(mapper, manager);
  // Reported only after Attach: both objects exist and have been handed over, so neither is
  // deleted here.
  if (FAILED(managerResult)) *hr = managerResult;
}

void CMPEG2TransportController::SetStride(uint32_t prefix, uint32_t trailer) {
  CControllerAutoLock lock(lock_);
  static_cast<CTransportStreamMapper*>(mapper_)->SetStride(prefix, trailer);
}

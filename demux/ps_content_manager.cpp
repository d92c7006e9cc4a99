/*
 * Maps pack headers (0xBA) to a record buffer source whose target is the clock. scrParser_ doubles
 * as the running flag, so a repeated start or stop returns at once.
 */
#include "demux/ps_content_manager.h"

#include <new>

CPSContentManager::~CPSContentManager() { StopClockReference(); }

HRESULT CPSContentManager::StartClockReference() {
  if (scrParser_) return S_OK;
  auto* source = new (std::nothrow) CPCRRecordBufferSource(stats_);
  if (!source) return E_OUTOFMEMORY;
  HRESULT hr = mapper_->MapInternalStream(0xBA, source, 12, nullptr, &scrParser_);
  if (FAILED(hr)) {
    scrParser_ = nullptr;
    source->Release();
    return hr;
  }
  scrSource_ = source;
  hr = clock_->ResetStreamClocks();
  // Set after the reset, so no SCR reaches the clock through this source before then.
  if (SUCCEEDED(hr)) scrSource_->SetTarget(clock_);
  return hr;
}

void CPSContentManager::StopClockReference() {
  if (!scrParser_) return;
  mapper_->RemoveParser(0xBA, scrParser_);
  scrParser_ = nullptr;
  scrSource_->SetTarget(nullptr);
  scrSource_->Release();
  scrSource_ = nullptr;
}

/*
 * Keeps one reference-counted context per identifier in an index that the derived mapper supplies.
 * AddParser finds or creates the context and lets its reference stand for the registration;
 * RemoveParser drops that reference, and the context's destructor takes it out of the index.
 * Parsers with a time-out also enter a second list, which CheckTimeouts walks to flush buffers
 * that have waited too long.
 */
#include "demux/stream_mapper.h"

CStreamMapContext::~CStreamMapContext() {
  if (mapper_) mapper_->RemoveFromIndex(id_);
}

uint32_t CStreamMapContext::Release() {
  uint32_t left = --refs_;
  if (left == 0 && !parsers_.Walking()) delete this;
  return left;
}

CStreamMapper::CStreamMapper(bool keepsTimeoutList, uint32_t timeoutCheckThreshold, CIInputStreamEvent* events,
                             DemuxStats* stats, CIStreamBreakNotify* clock, CTickSource* ticks)
    : keepsTimeoutList_(keepsTimeoutList),
      timeoutCheckThreshold_(timeoutCheckThreshold),
      events_(events),
      stats_(stats),
      clock_(clock),
      ticks_(ticks ? ticks : SystemTickSource()) {
  if (stats_) stats_->AddRef();
}

CStreamMapper::~CStreamMapper() {
  if (stats_) stats_->Release();
}

// Each deletion removes its own index entry through the context's destructor, which is why entry 0
// is a different context on the next pass and the loop ends.
void CStreamMapper::DestroyContexts() {
  while (IndexCount() > 0) delete IndexContextAt(0);
}

HRESULT CStreamMapper::GetParserList(uint32_t id, CStreamMapContext** context) {
  *context = nullptr;
  CStreamMapContext* found = FindContext(id);
  if (found) {
    found->AddRef();
    *context = found;
    return S_OK;
  }
  CStreamMapContext* created = CreateContext(id);
  if (!created) return E_FAIL;
  HRESULT hr = AddToIndex(id, created);
  if (FAILED(hr)) {
    // The index refused this context, so its destructor must not remove the identifier from it.
    created->Orphan();
    delete created;
    return hr;
  }
  *context = created;
  return S_OK;
}

HRESULT CStreamMapper::AddParser(uint32_t id, CDemuxBaseParser* parser) {
  CStreamMapContext* context;
  HRESULT hr = GetParserList(id, &context);
  if (FAILED(hr)) return hr == E_INVALIDARG ? hr : E_FAIL;
  if (FAILED(context->Parsers().Append(parser))) {
    context->Release();
    return E_FAIL;
  }
  if (keepsTimeoutList_ && parser->Timeout() != CDemuxBaseParser::kNoTimeout) {
    if (FAILED(timeouts_.Append(parser))) {
      context->Parsers().Remove(parser);
      context->Release();
      return E_OUTOFMEMORY;
    }
  }
  // The registration keeps the context reference.
  return S_OK;
}

HRESULT CStreamMapper::RemoveParser(uint32_t id, CDemuxBaseParser* parser) {
  CStreamMapContext* context = FindContext(id);
  if (!context) return S_OK;
  if (keepsTimeoutList_ && parser->Timeout() != CDemuxBaseParser::kNoTimeout) timeouts_.Remove(parser);
  // Only a parser that was really listed gives up a reference; otherwise a stray removal would
  // drop another parser's registration.
  if (context->Parsers().Remove(parser)) context->Release();
  return S_OK;
}

void CStreamMapper::CheckTimeouts() {
  if (!keepsTimeoutList_) return;
  uint32_t now = ticks_->Now();
  // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 5 gives 21.
  if (uint32_t(now - lastTimeoutCheck_) <= timeoutCheckThreshold_) return;
  // Flushing delivers, and delivery leaves the controller lock: the walk holds each entry.
  timeouts_.Walk([&](CDemuxBaseParser* parser) {
    if (uint32_t(now - parser->BufferTime()) >= parser->Timeout()) {
      parser->FlushBuffer(&resync_);
      parser->SetBufferTime(now);
    }
  });
  lastTimeoutCheck_ = now;
}

/*
 * Keeps the output-pin mappings in a table sorted by pin address and id, and ties each to a parser
 * that is also registered with the mapper under the same id. MapStream builds source, parser and
 * record in that order and undoes the earlier steps when a later one fails; RemoveRecordAt is the
 * common way out. Samples, mappings and state changes all run under the controller lock, and where
 * the filter's receive lock is needed too, it is taken first. Attach must have supplied the mapper
 * and content manager before any of these calls.
 */
#include "demux/controller.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "demux/analog_copy_protection_parser.h"
#include "demux/generic_ts_payload.h"
#include "demux/media_sample_copy_buffer.h"
#include "demux/non_versioned_psi_parse.h"
#include "demux/pat_section_parser.h"
#include "demux/pcr_parser.h"
#include "demux/pes_stream_parser.h"
#include "demux/pmt_section_parser.h"
#include "demux/program_stream_analyzer.h"
#include "demux/scr_parser.h"
#include "demux/ts_pass_through_parser.h"

// Both settings keep their default of 1 when the key is absent or a read fails. Only a failed lock
// allocation is reported through hr.
CMPEG2Controller::CMPEG2Controller(uint32_t streamType, CIStreamKey* key, CIDemuxFilter* filter, DemuxStats* stats,
                                   CMPEG2PushClock* clock, CIHostTime* time, HRESULT* hr)
    : stats_(stats),
      key_(key),
      clock_(clock),
      filter_(filter),
      time_(time ? time : SteadyHostTime()),
      streamType_(streamType) {
  if (stats_) stats_->AddRef();
  if (key_) {
    uint32_t value = 1;
    if (SUCCEEDED(key_->ReadValue("ReportDiscontinuities", 1, &value))) reportDiscontinuities_ = value;
    value = 1;
    if (SUCCEEDED(key_->ReadValue("SetSyncPoints", 1, &value))) setSyncPoints_ = value;
  }
  lock_ = new (std::nothrow) CControllerLock;
  if (hr) *hr = lock_ ? S_OK : E_OUTOFMEMORY;
}

// The lock is null if its allocation failed, and then nothing can have been mapped. Unmapping
// needs the mapper, so it comes before the deletes. Virtual calls made from here reach this
// class's versions, as the derived part is already gone.
CMPEG2Controller::~CMPEG2Controller() {
  if (lock_) UnmapAll();
  // No parser is left to create or delete a stream clock.
  if (clock_) clock_->SetStreamNotify(nullptr);
  delete contentManager_;
  delete mapper_;
  if (lock_) lock_->Release();
  if (stats_) stats_->Release();
}

// Ownership passes to the controller, whose destructor deletes both.
void CMPEG2Controller::Attach(CStreamMapper* mapper, CMpeg2StreamContentManager* manager) {
  mapper_ = mapper;
  contentManager_ = manager;
}

// Without an override there is no analyzer, and AnalyzeProgramStream returns E_OUTOFMEMORY.
CMpeg2StreamAnalyzer* CMPEG2Controller::CreateStreamAnalyzer(CIAnalyzerPins*, CIAsyncByteReader*) { return nullptr; }
void CMPEG2Controller::DeleteStreamAnalyzer(CMpeg2StreamAnalyzer*) {}
void CMPEG2Controller::SetStride(uint32_t, uint32_t) {}

uint32_t CMPEG2Controller::MappingCount() {
  CControllerAutoLock lock(lock_);
  return table_.Count();
}

// --- input

HRESULT CMPEG2Controller::ProcessSample(CInputSample* sample) {
  const uint8_t* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  int32_t length = sample->GetActualDataLength();
  if (length <= 0 || !data) return S_OK;
  // Read before the lock is taken, so a wait for the lock does not count as later arrival.
  int64_t now = time_->Counter();
  int64_t mediaStart = 0, mediaStop = 0;
  // The sample's media start time serves as arrival time only if the call succeeds and the stop
  // time is not zero; otherwise the host counter does.
  int64_t arrival = SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop)) && mediaStop != 0 ? mediaStart : now;
  CControllerAutoLock lock(lock_);
  clock_->NoteInputArrival(arrival, now, uint32_t(length));
  return mapper_->Process(sample, data, uint32_t(length));
}

// --- the mapping table

bool CMPEG2Controller::Search(CIMappedPin* pin, uint32_t id, uint32_t* index) const {
  // Bisection on (pin address, id), both unsigned.
  uint32_t low = 0, high = table_.Count();
  // Finds the first record not below the wanted key. With ids 5, 9 and 12 on one pin, 9 gives
  // index 1 and true; 10 gives index 2 and false, the place where it would belong. FindPinRun
  // relies on that index after a miss.
  auto key = [](const MappingRecord* r) { return std::pair<uintptr_t, uint32_t>(uintptr_t(r->pin), r->id); };
  std::pair<uintptr_t, uint32_t> wanted(uintptr_t(pin), id);
  while (low < high) {
    uint32_t mid = (low + high) / 2;
    if (key(RecordAt(mid)) < wanted)
      low = mid + 1;
    else
      high = mid;
  }
  *index = low;
  return low < table_.Count() && key(RecordAt(low)) == wanted;
}

void CMPEG2Controller::FindPinRun(CIMappedPin* pin, uint32_t* first, uint32_t* count) const {
  uint32_t index = 0;
  // No id is below 0, so this lands on the pin's first record even if id 0 is not mapped. A pin
  // without mappings gives a count of 0.
  Search(pin, 0, &index);
  uint32_t end = index;
  while (end < table_.Count() && RecordAt(end)->pin == pin) ++end;
  *first = index;
  *count = end - index;
}

// The order must stay the same as in Search, or the bisection misses records.
void CMPEG2Controller::SortTable() {
  void** elements = table_.Elements();
  std::sort(elements, elements + table_.Count(), [](void* a, void* b) {
    auto* x = static_cast<MappingRecord*>(a);
    auto* y = static_cast<MappingRecord*>(b);
    if (x->pin != y->pin) return uintptr_t(x->pin) < uintptr_t(y->pin);
    return x->id < y->id;
  });
}

// On success the caller owns one reference, whether the parser is new or shared, and must release
// it.
HRESULT CMPEG2Controller::CreateParser(uint32_t id, uint32_t contentType, CIMappedPin* pin, CBufferSource* source,
                                       const uint8_t* extra, CDemuxBaseParser** parser) {
  *parser = nullptr;
  int32_t filter = -1;
  // The filter stays -1 when no extra data comes with the mapping. When extra is given, it must
  // hold at least four bytes for these types, and memcpy reads them at any alignment.
  if ((contentType == kPat || contentType == kPmt) && extra) std::memcpy(&filter, extra, sizeof filter);
  CDemuxBaseParser* made = nullptr;
  switch (contentType) {
    case kPes: {
      StreamIdMapRecord record{};
      if (extra) std::memcpy(&record, extra, sizeof record);
      HRESULT hr = S_OK;
      auto* pes = new (std::nothrow)
          CMpeg2PESStreamParser(source, stats_, clock_, id, extra ? &record : nullptr, key_, &hr, nullptr);
      if (!pes) return E_OUTOFMEMORY;
      // The constructor can fail after the allocation worked, so the object still has to be
      // released.
      if (FAILED(hr)) {
        pes->Release();
        return hr;
      }
      made = pes;
      break;
    }
    case kPat:
      made = new (std::nothrow) CMpeg2PATSectionParser(filter, source, stats_);
      break;
    case kPmt:
      made = new (std::nothrow) CMpeg2PMTSectionParser(filter, source, stats_);
      break;
    case kPcr:
      made = new (std::nothrow) CMpeg2PCRParser(source, stats_);
      break;
    case kTransportPacket: {
      // Every PID a pin takes as whole packets shares one parser: one sample stream, packets in
      // arrival order.
      uint32_t first = 0, count = 0;
      // Internal mappings have no pin and therefore always get a parser of their own.
      if (pin) FindPinRun(pin, &first, &count);
      for (uint32_t i = first; i < first + count; ++i) {
        MappingRecord* record = RecordAt(i);
        if (record->contentType == kTransportPacket) {
          // The extra reference lets the caller release a shared parser just like a new one. The
          // source passed in is not used in this case.
          record->parser->AddRef();
          *parser = record->parser;
          return S_OK;
        }
      }
      made = new (std::nothrow) CMpeg2TSPassThroughParser(source, stats_);
      break;
    }
    case kPsi:
      made = new (std::nothrow) CMpeg2NonVersionedPSIParse(source, stats_);
      break;
    case kTransportPayload:
      made = new (std::nothrow) CMpeg2GenericTSPayload(source, stats_);
      break;
    case kScr:
      made = new (std::nothrow) CMpeg2SCRParser(source, stats_);
      break;
    case kAnalogCopyProtection:
      made = new (std::nothrow) CMpeg2AnalogCopyProtectionParser(source, stats_);
      break;
    default:
      return E_NOTIMPL;
  }
  if (!made) return E_OUTOFMEMORY;
  *parser = made;
  return S_OK;
}

HRESULT CMPEG2Controller::MapStream(uint32_t id, CIMappedPin* pin, uint32_t contentType, const uint8_t* extra) {
  if (!IsValidStreamId(id)) return E_INVALIDARG;
  if (!pin) return E_POINTER;
  std::vector<CIMappedPin*> restarted;
  {
    CControllerAutoLock lock(lock_);
    uint32_t index = 0;
    if (Search(pin, id, &index)) {
      // Mapping the same pin and id with the same type again succeeds and changes nothing, even if
      // extra differs. Another type replaces the mapping; UnmapStream takes the lock a second
      // time, which works because it is re-entrant.
      if (RecordAt(index)->contentType == contentType) return S_OK;
      HRESULT hr = UnmapStream(id, pin);
      if (FAILED(hr)) return hr;
    }
    if (!UseCopyBuffer(contentType)) return E_NOTIMPL;
    auto* source =
        new (std::nothrow) CMediaSampleCopyBuffer(pin, reportDiscontinuities_, setSyncPoints_, lock_, key_, id, stats_);
    if (!source) return E_OUTOFMEMORY;
    CDemuxBaseParser* parser = nullptr;
    HRESULT hr = CreateParser(id, contentType, pin, source, extra, &parser);
    source->Release();  // the parser keeps its own
    if (FAILED(hr)) return hr;
    hr = mapper_->AddParser(id, parser);
    if (FAILED(hr)) {
      parser->Release();
      return hr;
    }
    MappingRecord* record = MappingRecord::Create(parser, id, contentType, pin, extra);
    parser->Release();  // the record and the mapper hold theirs
    if (!record) {
      // The local reference is gone, but the mapper's own keeps the parser alive for this call.
      mapper_->RemoveParser(id, parser);
      return E_OUTOFMEMORY;
    }
    hr = table_.Append(record);
    if (FAILED(hr)) {
      mapper_->RemoveParser(id, record->parser);
      MappingRecord::Destroy(record);
      return hr;
    }
    // The record was appended at the end, so the order must be restored before the next Search.
    SortTable();
    if (contentType != kPes) return S_OK;
    record->esNext = esList_;
    if (esList_) esList_->esPrev = record;
    esList_ = record;
    // Every elementary-stream output starts over when one is added.
    for (MappingRecord* r = esList_; r; r = r->esNext) {
      r->parser->Restart();
      // Once the lock is released another thread may unmap the pin, so each one is held until its
      // flush is done.
      r->pin->AddRef();
      restarted.push_back(r->pin);
    }
  }
  // The flushes wait for the pins' queues: not under the controller lock, which the input
  // thread needs to finish the delivery a queue may be waiting for.
  for (CIMappedPin* p : restarted) {
    p->DeliverBeginFlush();
    p->DeliverEndFlush();
    p->Release();
  }
  return S_OK;
}

// Call with the lock held. The mapper goes first: if it refuses, the table, the list and the
// record are still intact.
HRESULT CMPEG2Controller::RemoveRecordAt(uint32_t index) {
  MappingRecord* record = RecordAt(index);
  HRESULT hr = mapper_->RemoveParser(record->id, record->parser);
  if (FAILED(hr)) return hr;
  if (record->contentType == kPes) {
    if (record->esPrev)
      record->esPrev->esNext = record->esNext;
    else if (esList_ == record)
      esList_ = record->esNext;
    if (record->esNext) record->esNext->esPrev = record->esPrev;
  }
  table_.Remove(index, nullptr);
  MappingRecord::Destroy(record);
  return S_OK;
}

HRESULT CMPEG2Controller::UnmapStream(uint32_t id, CIMappedPin* pin) {
  CControllerAutoLock lock(lock_);
  uint32_t index = 0;
  if (!Search(pin, id, &index)) return E_FAIL;
  return RemoveRecordAt(index);
}

HRESULT CMPEG2Controller::UnmapPin(CIMappedPin* pin) {
  CControllerAutoLock lock(lock_);
  uint32_t first = 0, count = 0;
  FindPinRun(pin, &first, &count);
  for (uint32_t i = 0; i < count; ++i) {
    // Each removal moves the next record down into the same slot, so a run at 4 to 6 is cleared by
    // removing index 4 three times.
    HRESULT hr = RemoveRecordAt(first);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CMPEG2Controller::UnmapAll() {
  HRESULT hr = S_OK;
  {
    CReceiveAutoLock receive(filter_);
    CControllerAutoLock lock(lock_);
    // A failed removal ends the loop and leaves the remaining records mapped; pull mode is
    // switched off all the same.
    while (table_.Count() > 0) {
      hr = RemoveRecordAt(0);
      if (FAILED(hr)) break;
    }
  }
  SetPullMode(false);
  pullMode_ = false;
  return hr;
}

// No table record is made, so enumeration, the mapping count and the calls to all mapped parsers
// pass these parsers by. The filter pointer travels as the extra bytes of CreateParser. The
// returned handle carries no reference of its own and is given back through RemoveParser.
HRESULT CMPEG2Controller::MapInternalStream(uint32_t id, CBufferSource* source, uint32_t contentType,
                                            const int32_t* filter, CDemuxBaseParser** handle) {
  *handle = nullptr;
  CControllerAutoLock lock(lock_);
  CDemuxBaseParser* parser = nullptr;
  HRESULT hr = CreateParser(id, contentType, nullptr, source, reinterpret_cast<const uint8_t*>(filter), &parser);
  if (FAILED(hr)) return hr;
  hr = mapper_->AddParser(id, parser);
  parser->Release();  // the mapper's list keeps it alive
  if (FAILED(hr)) return hr;
  *handle = parser;
  return S_OK;
}

HRESULT CMPEG2Controller::RemoveParser(uint32_t id, CDemuxBaseParser* handle) {
  if (!handle) return S_OK;
  CControllerAutoLock lock(lock_);
  return mapper_->RemoveParser(id, handle);
}

HRESULT CMPEG2Controller::EnumMappings(CIMappedPin* pin, CIMapEnumeratorSink* enumerator) {
  CControllerAutoLock lock(lock_);
  // A null pin lists the whole table. The sink is called under the lock, and its first failure
  // stops the listing.
  uint32_t first = 0, count = table_.Count();
  if (pin) FindPinRun(pin, &first, &count);
  for (uint32_t i = first; i < first + count; ++i) {
    MappingRecord* record = RecordAt(i);
    HRESULT hr = enumerator->AddEntry(record->id, record->pin, record->contentType, record->extra);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// --- state changes

HRESULT CMPEG2Controller::Reset() {
  CReceiveAutoLock receive(filter_);
  CControllerAutoLock lock(lock_);
  // One copy gives every parser the same mode, even if the flag changes meanwhile.
  bool pull = pullMode_;
  ForEachMappedParser([pull](CDemuxBaseParser* parser) { parser->Reset(pull); });
  HRESULT hr = contentManager_->Reset();
  if (SUCCEEDED(hr)) hr = mapper_->Reset();
  return hr;
}

HRESULT CMPEG2Controller::Resync() {
  CControllerAutoLock lock(lock_);
  ForEachMappedParser([](CDemuxBaseParser* parser) { parser->Resync(); });
  // Parsers come first, then the content manager, and the mapper only if that succeeded. Unlike
  // Reset, this takes no receive lock.
  HRESULT hr = contentManager_->Reset();
  if (SUCCEEDED(hr)) hr = mapper_->Reset();
  return hr;
}

HRESULT CMPEG2Controller::AbortAll() {
  CReceiveAutoLock receive(filter_);
  CControllerAutoLock lock(lock_);
  ForEachMappedParser([](CDemuxBaseParser* parser) { parser->Abort(); });
  return S_OK;
}

HRESULT CMPEG2Controller::Activate() { return Reset(); }

HRESULT CMPEG2Controller::Deactivate() {
  CControllerAutoLock lock(lock_);
  ForEachMappedParser([](CDemuxBaseParser* parser) { parser->OnDeactivate(); });
  return S_OK;
}

HRESULT CMPEG2Controller::AnalyzeProgramStream(CIAsyncByteReader* reader) {
  CMpeg2StreamAnalyzer* analyzer = CreateStreamAnalyzer(filter_->AnalyzerPins(), reader);
  if (!analyzer) return E_OUTOFMEMORY;
  // This result stands when the input is not a program stream.
  HRESULT hr = E_FAIL;
  if (analyzer->IsProgramStream()) {
    hr = analyzer->FindStreams();
    int64_t bytes = 0, duration = 0;
    if (SUCCEEDED(hr)) hr = analyzer->GetDuration(&bytes, &duration);
    if (SUCCEEDED(hr)) {
      filter_->SetByteLength(bytes);
      filter_->SetDuration(duration);
      // Pull mode is set only after both the stream search and the duration succeed, so a failure
      // leaves the filter's length and duration untouched. The analyzer is deleted either way.
      pullMode_ = true;
    }
  }
  DeleteStreamAnalyzer(analyzer);
  return hr;
}

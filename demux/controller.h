// The working core behind the demultiplexer filter: owns the stream mapper, the content manager,
// the controller lock and the mapping table (every output-pin mapping with its parser, sorted
// by pin and id). It turns mappings into parsers and buffer sources, feeds every input sample
// to the mapper, and carries the filter's state changes to all parsers at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "demux/controller_lock.h"
#include "demux/demux_filter_link.h"
#include "demux/heap_array.h"
#include "demux/host_time.h"
#include "demux/internal_stream_mapper.h"
#include "demux/map_enumerator_sink.h"
#include "demux/mapping_record.h"
#include "demux/push_clock.h"
#include "demux/stream_content_manager.h"
#include "demux/stream_key.h"
#include "demux/stream_mapper.h"

class CMpeg2StreamAnalyzer;
class CIAsyncByteReader;
class CIAnalyzerPins;

class CMPEG2Controller : public CIInternalStreamMapper {
 public:
  enum StreamType : uint32_t { kNone = 0, kTransport = 1, kProgram = 2 };
  // Internal content types (the parser factory's keys).
  enum ContentType : uint32_t {
    kPes = 0,
    kPat = 2,
    kPmt = 4,
    kPcr = 7,
    kTransportPacket = 8,
    kPsi = 9,
    kTransportPayload = 10,
    kScr = 12,
    kAnalogCopyProtection = 16,
  };

  CMPEG2Controller(uint32_t streamType, CIStreamKey* key, CIDemuxFilter* filter, DemuxStats* stats,
                   CMPEG2PushClock* clock, CIHostTime* time, HRESULT* hr);
  ~CMPEG2Controller() override;
  CMPEG2Controller(const CMPEG2Controller&) = delete;
  CMPEG2Controller& operator=(const CMPEG2Controller&) = delete;

  virtual CMpeg2StreamAnalyzer* CreateStreamAnalyzer(CIAnalyzerPins* pins, CIAsyncByteReader* reader);
  virtual void DeleteStreamAnalyzer(CMpeg2StreamAnalyzer* analyzer);
  virtual bool UseCopyBuffer(uint32_t contentType) = 0;
  virtual bool IsValidStreamId(uint32_t id) = 0;
  virtual HRESULT UnmapAll();
  virtual HRESULT Reset();
  virtual HRESULT Activate();
  virtual HRESULT Deactivate();
  virtual void SetStride(uint32_t prefix, uint32_t trailer);
  virtual bool SupportsPullMode() { return false; }
  virtual void SetPullMode(bool) {}

  HRESULT ProcessSample(CInputSample* sample);
  HRESULT MapStream(uint32_t id, CIMappedPin* pin, uint32_t contentType, const uint8_t* extra);
  HRESULT UnmapStream(uint32_t id, CIMappedPin* pin);
  HRESULT UnmapPin(CIMappedPin* pin);
  HRESULT MapInternalStream(uint32_t id, CBufferSource* source, uint32_t contentType, const int32_t* filter,
                            CDemuxBaseParser** handle) override;
  HRESULT RemoveParser(uint32_t id, CDemuxBaseParser* handle) override;
  HRESULT EnumMappings(CIMappedPin* pin, CIMapEnumeratorSink* enumerator);
  HRESULT Resync();
  HRESULT AbortAll();
  HRESULT AnalyzeProgramStream(CIAsyncByteReader* reader);

  uint32_t StreamType() const { return streamType_; }
  bool IsPullMode() const { return pullMode_; }
  CMpeg2StreamContentManager* ContentManager() const { return contentManager_; }
  CStreamMapper* Mapper() const { return mapper_; }
  CControllerLock* Lock() const { return lock_; }
  uint32_t MappingCount();
  uint32_t ReportDiscontinuities() const { return reportDiscontinuities_; }
  uint32_t SetSyncPoints() const { return setSyncPoints_; }

 protected:
  // Derived constructors make the mapper and the content manager.
  void Attach(CStreamMapper* mapper, CMpeg2StreamContentManager* manager);
  // Calls fn on every mapped parser, each held by a reference, so a call that leaves the lock
  // (a delivery) cannot lose the ones that follow.
  template <typename Fn>
  void ForEachMappedParser(Fn&& fn);
  MappingRecord* RecordAt(uint32_t index) const { return static_cast<MappingRecord*>(table_.At(index)); }
  HRESULT RemoveRecordAt(uint32_t index);

  CStreamMapper* mapper_ = nullptr;
  CHeapArray table_;
  DemuxStats* stats_;
  CIStreamKey* key_;
  CMPEG2PushClock* clock_;
  CIDemuxFilter* filter_;
  CIHostTime* time_;
  uint32_t streamType_;
  CMpeg2StreamContentManager* contentManager_ = nullptr;
  uint32_t reportDiscontinuities_ = 1;
  uint32_t setSyncPoints_ = 1;
  MappingRecord* esList_ = nullptr;  // elementary-stream mappings, newest first
  std::atomic<bool> pullMode_{false};
  CControllerLock* lock_ = nullptr;

 private:
  HRESULT CreateParser(uint32_t id, uint32_t contentType, CIMappedPin* pin, CBufferSource* source, const uint8_t* extra,
                       CDemuxBaseParser** parser);
  // The first index of (pin, id) or of the pin's mappings (id ignored); false when absent.
  bool Search(CIMappedPin* pin, uint32_t id, uint32_t* index) const;
  void FindPinRun(CIMappedPin* pin, uint32_t* first, uint32_t* count) const;
  void SortTable();
};

template <typename Fn>
void CMPEG2Controller::ForEachMappedParser(Fn&& fn) {
  std::vector<CDemuxBaseParser*> parsers;
  parsers.reserve(table_.Count());
  for (uint32_t i = 0; i < table_.Count(); ++i) {
    CDemuxBaseParser* parser = RecordAt(i)->parser;
    bool seen = false;  // a pass-through parser serves several mappings of its pin
    for (CDemuxBaseParser* p : parsers) seen = seen || p == parser;
    if (seen) continue;
    parser->AddRef();
    parsers.push_back(parser);
  }
  for (CDemuxBaseParser* parser : parsers) {
    fn(parser);
    parser->Release();
  }
}

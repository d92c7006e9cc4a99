// Small fakes of the demultiplexer's seams: a recording buffer source, a clock with a
// conversion rule, a filter that counts resync calls, a settable tick count and a parser that
// records what a mapper hands it.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "demux/buffer_source.h"
#include "demux/demux_base_parser.h"
#include "demux/input_stream_event.h"
#include "demux/pts_convert.h"
#include "demux/stream_mapper.h"
#include "demux/tick_source.h"

struct Delivered {
  std::vector<uint8_t> bytes;
  bool discontinuity = false;
  bool timed = false;
  int64_t start = 0;
  int64_t stop = 0;
};

// Grants buffers of `grant` bytes (or the requested size when 0) until `failAfter` buffers
// were lent; records every delivery.
class RecordingSource : public CBufferSource {
 public:
  explicit RecordingSource(uint32_t grant = 0, DemuxStats* stats = nullptr)
      : CBufferSource(true, stats, stats != nullptr), grant_(grant) {}

  HRESULT GetBuffer(void** handle, uint8_t** data, uint32_t* size) override {
    if (failAfter >= 0 && lent >= failAfter) return E_FAIL;
    ++lent;
    uint32_t n = grant_ ? grant_ : *size;
    auto* block = new std::vector<uint8_t>(n);
    *handle = block;
    *data = block->data();
    *size = n;
    ++outstanding;
    return S_OK;
  }
  HRESULT DeliverWithTimes(void*, uint8_t* data, uint32_t length, bool discontinuity, const int64_t* start,
                           const int64_t* stop, ResyncRequest*) override {
    Delivered d;
    d.bytes.assign(data, data + length);
    d.discontinuity = discontinuity;
    d.timed = true;
    d.start = *start;
    d.stop = *stop;
    units.push_back(d);
    if (onDeliver) onDeliver();
    return deliverResult;
  }
  HRESULT Deliver(void*, uint8_t* data, uint32_t length, bool discontinuity, ResyncRequest*) override {
    Delivered d;
    d.bytes.assign(data, data + length);
    d.discontinuity = discontinuity;
    units.push_back(d);
    if (onDeliver) onDeliver();
    return deliverResult;
  }
  HRESULT ReleaseBuffer(void* handle, uint8_t*, uint32_t) override {
    delete static_cast<std::vector<uint8_t>*>(handle);
    --outstanding;
    return S_OK;
  }

  std::vector<uint8_t> Joined() const {
    std::vector<uint8_t> all;
    for (auto& u : units) all.insert(all.end(), u.bytes.begin(), u.bytes.end());
    return all;
  }

  std::vector<Delivered> units;
  int failAfter = -1;
  int lent = 0;
  int outstanding = 0;
  HRESULT deliverResult = S_OK;
  std::function<void()> onDeliver;

 private:
  uint32_t grant_;
};

// Converts PTS by a rule (default: 90 kHz to 100 ns); the time base is known when set.
class FakeClock : public CIPTSConvert {
 public:
  HRESULT CreateStreamClock(uint32_t id, uint64_t* handle) override {
    *handle = id + 1;
    ++created;
    return createResult;
  }
  void DeleteStreamClock(uint64_t) override { ++deleted; }
  bool IsTimeBaseKnown(uint64_t) override { return timeBaseKnown; }
  HRESULT ConvertPTS(uint64_t, uint32_t, uint64_t pts, ResyncRequest* resync, int64_t* start, int64_t* stop,
                     int32_t* discontinuity) override {
    *start = rule ? rule(pts) : int64_t(pts) * 1000 / 9;
    *stop = *start + 1;
    *discontinuity = 0;
    if (raiseOnPts && pts == raiseOnPts) resync->Raise();
    return S_OK;
  }

  bool timeBaseKnown = true;
  std::function<int64_t(uint64_t)> rule;
  uint64_t raiseOnPts = 0;
  HRESULT createResult = S_OK;
  int created = 0;
  int deleted = 0;
};

// The filter: counts OnInputDiscontinuity and resets the mapper as the controller's Resync does.
class FakeFilter : public CIInputStreamEvent {
 public:
  void OnInputDiscontinuity() override {
    ++resyncs;
    if (mapper) mapper->Reset();
  }
  CStreamMapper* mapper = nullptr;
  int resyncs = 0;
};

class FakeTicks : public CTickSource {
 public:
  uint32_t Now() override { return now; }
  uint32_t now = 1000;
};

struct Seen {
  std::vector<uint8_t> bytes;  // the payload (program streams: the piece)
  uint32_t pid = 0;
  bool transportError = false;
  bool discontinuity = false;
  bool duplicate = false;
  bool unitStart = false;
  int32_t position = 0;
  uint32_t afc = 0;
};

// Records every packet; can raise the resync request on a chosen packet number.
class RecordingParser : public CDemuxBaseParser {
 public:
  explicit RecordingParser(uint32_t timeout = kNoTimeout) : CDemuxBaseParser(timeout, nullptr, false) {}

  HRESULT ProcessPacket(CInputSample*, const PacketInfo& packet, bool transportError, bool discontinuity,
                        bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) override {
    Seen s;
    if (packet.payload) s.bytes.assign(packet.payload, packet.payload + packet.payloadLength);
    s.pid = packet.pid;
    s.transportError = transportError;
    s.discontinuity = discontinuity;
    s.duplicate = duplicate;
    s.unitStart = unitStart;
    s.position = position;
    s.afc = packet.adaptationFieldControl;
    seen.push_back(s);
    if (raiseAt >= 0 && int(seen.size()) == raiseAt + 1) resync->Raise();
    if (onPacket) onPacket();
    return S_OK;
  }
  void FlushBuffer(ResyncRequest*) override {
    ++flushes;
    if (onFlush) onFlush();
  }
  void Abort() override {}

  std::vector<Seen> seen;
  int raiseAt = -1;
  int flushes = 0;
  std::function<void()> onPacket;
  std::function<void()> onFlush;
};

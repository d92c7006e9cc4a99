// Fakes around the controller: output pins that record what they are given, the filter side
// (receive lock, resync, stream length, copy-protection targets), a settable host time and a
// registry key in memory.
#pragma once

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demux/controller.h"
#include "demux/host_time.h"
#include "demux/mapped_pin.h"
#include "demux/stream_key.h"

class FakeHostTime : public CIHostTime {
 public:
  int64_t Counter() override { return counter; }
  int64_t Frequency() override { return frequency; }
  uint32_t TickCount() override { return uint32_t(counter * 1000 / frequency); }
  uint32_t MultimediaTime() override { return TickCount() + mmExtra; }
  // Moves every source on by `ms` milliseconds.
  void Advance(int64_t ms) { counter += ms * frequency / 1000; }

  uint32_t mmExtra = 0;  // the multimedia time alone moves on

  std::atomic<int64_t> counter{1000000000};
  int64_t frequency = 10000000;
};

class FakeStreamKey : public CIStreamKey {
 public:
  HRESULT ReadValue(const char* name, uint32_t defaultValue, uint32_t* value) override {
    auto it = values.find(name);
    if (it == values.end()) {
      *value = defaultValue;
      values[name] = defaultValue;  // written back, as the registry reader does
      return S_OK;
    }
    *value = it->second;
    return S_OK;
  }
  std::map<std::string, uint32_t> values;
};

struct OutSample {
  std::vector<uint8_t> bytes;
  bool timed = false;
  int64_t start = 0;
  int64_t stop = 0;
  bool sync = false;
  bool discontinuity = false;
  uint32_t typeSpecificFlags = 0;
};

class FakeOutputPin;

class FakeOutputSample : public CIOutputSample {
 public:
  explicit FakeOutputSample(uint32_t size, uint32_t flags) : buffer(size) { record.typeSpecificFlags = flags; }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override;
  uint8_t* Pointer() override { return buffer.data(); }
  uint32_t Size() override { return uint32_t(buffer.size()); }
  HRESULT SetActualDataLength(uint32_t length) override {
    if (length > buffer.size()) return E_INVALIDARG;
    actual = length;
    return S_OK;
  }
  HRESULT SetTime(int64_t start, int64_t stop) override {
    record.timed = true;
    record.start = start;
    record.stop = stop;
    return S_OK;
  }
  HRESULT SetSyncPoint(bool sync) override {
    record.sync = sync;
    return S_OK;
  }
  HRESULT SetDiscontinuity(bool discontinuity) override {
    record.discontinuity = discontinuity;
    return S_OK;
  }
  HRESULT SetTypeSpecificPid(uint32_t pid) override {
    record.typeSpecificFlags = (record.typeSpecificFlags & ~0x1FFFu) | (pid & 0x1FFF);
    return S_OK;
  }

  std::atomic<uint32_t> refs{1};
  std::vector<uint8_t> buffer;
  uint32_t actual = 0;
  OutSample record;
  FakeOutputPin* home = nullptr;  // a recycling pin takes the sample back
};

// An output pin: `connected` pins lend samples of `bufferSize` bytes (at most `freeSamples` at a
// time, when set); every delivered sample is recorded.
class FakeOutputPin : public CIMappedPin {
 public:
  explicit FakeOutputPin(bool sections = false, uint32_t bufferSize = 65536) : sections_(sections), size_(bufferSize) {}
  ~FakeOutputPin() {
    for (FakeOutputSample* s : free_) delete s;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }  // owned by the test
  bool IsSectionsPin() override { return sections_; }
  HRESULT GetDeliveryBuffer(CIOutputSample** sample) override {
    if (!connected) return E_FAIL;
    if (freeSamples == 0) return VFW_E_TIMEOUT;
    if (freeSamples > 0) --freeSamples;
    if (recycle && !free_.empty()) {
      FakeOutputSample* s = free_.back();
      free_.pop_back();
      s->refs = 1;
      s->actual = 0;
      s->record = OutSample{};
      s->record.typeSpecificFlags = freshFlags;
      *sample = s;
      return S_OK;
    }
    auto* s = new FakeOutputSample(size_, freshFlags);
    if (recycle) s->home = this;
    *sample = s;
    return S_OK;
  }
  void Recycle(FakeOutputSample* sample) { free_.push_back(sample); }
  HRESULT DeliverSample(CIOutputSample* sample) override {
    if (controllerLock && controllerLock->IsLockedByMe()) ++deliveriesUnderLock;
    auto* s = static_cast<FakeOutputSample*>(sample);
    OutSample record = s->record;
    record.bytes.assign(s->buffer.begin(), s->buffer.begin() + s->actual);
    std::lock_guard<std::mutex> guard(lock);
    samples.push_back(record);
    return deliverResult;
  }
  HRESULT DeliverBeginFlush() override {
    if (controllerLock && controllerLock->IsLockedByMe()) ++flushesUnderLock;
    ++beginFlushes;
    return S_OK;
  }
  HRESULT DeliverEndFlush() override {
    ++endFlushes;
    return S_OK;
  }

  std::vector<uint8_t> Joined() {
    std::vector<uint8_t> all;
    for (auto& s : samples) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
  }

  std::atomic<uint32_t> refs{0};
  // Released samples come back for the next delivery instead of a fresh cleared buffer each time
  // (for fuzzing; the samples must then be released before the pin goes).
  bool recycle = false;
  bool connected = true;
  int freeSamples = -1;
  uint32_t freshFlags = 0;
  HRESULT deliverResult = S_OK;
  CControllerLock* controllerLock = nullptr;
  int deliveriesUnderLock = 0;
  int flushesUnderLock = 0;
  int beginFlushes = 0;
  int endFlushes = 0;
  std::mutex lock;
  std::vector<OutSample> samples;

 private:
  bool sections_;
  uint32_t size_;
  std::vector<FakeOutputSample*> free_;
};

inline uint32_t FakeOutputSample::Release() {
  uint32_t left = --refs;
  if (left == 0) {
    if (home)
      home->Recycle(this);
    else
      delete this;
  }
  return left;
}

class FakeTargets : public CICopyProtectionTargets {
 public:
  struct Log {
    int collects = 0;
    int clears = 0;
    std::vector<uint32_t> levels;
  };
  explicit FakeTargets(Log* log) : log_(log) {}
  HRESULT Collect() override {
    ++log_->collects;
    return SetLevel(0);
  }
  HRESULT SetLevel(uint32_t level) override {
    log_->levels.push_back(level);
    return S_OK;
  }
  void Clear() override { ++log_->clears; }
  void ForgetLevel() override {}

 private:
  Log* log_;
};

// The filter side: a receive lock, resyncs that reach the controller, the stream length.
class FakeDemuxFilter : public CIDemuxFilter {
 public:
  void LockReceive() override { receive.lock(); }
  void UnlockReceive() override { receive.unlock(); }
  void SetByteLength(int64_t bytes) override { byteLength = bytes; }
  void SetDuration(int64_t duration) override { this->duration = duration; }
  CICopyProtectionTargets* CreateCopyProtectionTargets() override { return new FakeTargets(&targets); }
  CIAnalyzerPins* AnalyzerPins() override { return pins; }
  void OnInputDiscontinuity() override {
    ++resyncs;
    if (controller) controller->Resync();
  }

  std::recursive_mutex receive;
  CMPEG2Controller* controller = nullptr;
  int resyncs = 0;
  int64_t byteLength = -1;
  int64_t duration = -1;
  FakeTargets::Log targets;
  CIAnalyzerPins* pins = nullptr;
};

// An input sample over bytes the test owns.
class FakeInputSample : public CInputSample {
 public:
  FakeInputSample(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT GetPointer(const uint8_t** data) override {
    *data = data_;
    return S_OK;
  }
  int32_t GetActualDataLength() override { return int32_t(length_); }
  HRESULT GetMediaTime(int64_t*, int64_t*) override { return E_NOTIMPL; }

 private:
  const uint8_t* data_;
  uint32_t length_;
};

// A stand-in for the demultiplexer's output side in the time-shift tests: one worker delivers
// prepared units on three pins ("1" MPEG-2 video, "2" AC-3, "3" channel info) in the order
// given, as a demultiplexer interleaves them by time. Units can be added while it runs.
#pragma once

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "filters/channel_info_type.h"
#include "filters/source_filter.h"
#include "filters/source_pin.h"

namespace feed {

using Bytes = std::vector<uint8_t>;

struct Unit {
  int pin;  // 0 video, 1 audio, 2 text
  Bytes bytes;
  REFERENCE_TIME time = -1;
  bool discontinuity = false;
};

// {A41C7D90-2B6E-4F83-9D15-6E0B3A8C2F47}
inline constexpr GUID CLSID_FeedSource = {0xa41c7d90, 0x2b6e, 0x4f83, {0x9d, 0x15, 0x6e, 0x0b, 0x3a, 0x8c, 0x2f, 0x47}};

class CFeedPin : public CSourcePin {
 public:
  CFeedPin(CSourceFilter* filter, HRESULT* phr, LPCWSTR name, int kind) : CSourcePin(filter, phr, name), m_Kind(kind) {}
  HRESULT GetMediaType(CMediaType* pmt) override {
    pmt->InitMediaType();
    pmt->SetType(m_Kind == 0 ? &MEDIATYPE_Video : m_Kind == 1 ? &MEDIATYPE_Audio : &MEDIATYPE_ChannelInfo);
    pmt->SetSubtype(m_Kind == 0   ? &MEDIASUBTYPE_MPEG2_VIDEO
                    : m_Kind == 1 ? &MEDIASUBTYPE_DOLBY_AC3
                                  : &MEDIASUBTYPE_None);
    pmt->SetFormatType(&FORMAT_None);
    return S_OK;
  }
  using CSourcePin::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 64;
    request->cbBuffer = 65536;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }

 private:
  int m_Kind;
};

class CFeedSource : public CSourceFilter {
 public:
  CFeedSource() : CSourceFilter(L"feed", nullptr, CLSID_FeedSource, &hr) {
    new CFeedPin(this, &hr, L"Video", 0);
    new CFeedPin(this, &hr, L"Audio", 1);
    new CFeedPin(this, &hr, L"Text", 2);
  }
  ~CFeedSource() override { StopWorker(); }

  // Appends units; a running feed delivers them at once.
  void Feed(std::vector<Unit> units) {
    {
      CAutoLock lock(&m_DataLock);
      for (Unit& u : units) m_Units.push_back(std::move(u));
    }
    if (ThreadExists()) CallCommand(CMD_RUN);
  }
  // A channel change: a flush on every pin; the units fed next start a new time line.
  void Flush() {
    for (int k = 0; k < 3; ++k) PinAt(k)->DeliverBeginFlush();
    for (int k = 0; k < 3; ++k) PinAt(k)->DeliverEndFlush();
  }
  size_t Delivered() {
    CAutoLock lock(&m_DataLock);
    return m_Next;
  }
  size_t Count() {
    CAutoLock lock(&m_DataLock);
    return m_Units.size();
  }

  STDMETHODIMP Pause() override {
    CAutoLock lock(&m_FilterLock);
    bool starting = m_State == State_Stopped;
    HRESULT result = CSourceFilter::Pause();
    if (SUCCEEDED(result) && starting) StartWorker();
    return result;
  }
  STDMETHODIMP Stop() override {
    CAutoLock lock(&m_FilterLock);
    for (int k = 0; k < 3; ++k)
      if (PinAt(k)->Allocator()) PinAt(k)->Allocator()->Decommit();
    StopWorker();
    return CSourceFilter::Stop();
  }

  HRESULT hr = S_OK;

 protected:
  HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; }
  // Delivers what is fed, then waits for more (a command).
  HRESULT DoBufferProcessingLoop() override {
    for (;;) {
      Command command;
      while (!PeekCommand(&command)) {
        Unit* unit = nullptr;
        {
          CAutoLock lock(&m_DataLock);
          if (m_Next < m_Units.size()) unit = &m_Units[m_Next];
        }
        if (!unit) return S_OK;  // the worker waits for its next command
        CSourcePin* pin = PinAt(unit->pin);
        IMediaSample* sample = nullptr;
        if (!pin->IsConnected() || FAILED(pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
          if (pin->IsConnected()) return S_OK;  // stopping
        } else {
          BYTE* data = nullptr;
          sample->GetPointer(&data);
          std::memcpy(data, unit->bytes.data(), unit->bytes.size());
          sample->SetActualDataLength(long(unit->bytes.size()));
          if (unit->time >= 0) {
            REFERENCE_TIME start = unit->time, stop = unit->time + 1;
            sample->SetTime(&start, &stop);
          }
          sample->SetDiscontinuity(unit->discontinuity);
          pin->Deliver(sample);
          sample->Release();
        }
        CAutoLock lock(&m_DataLock);
        ++m_Next;
      }
      if (command == CMD_STOP) return S_FALSE;
      Reply(S_OK);
    }
  }

 private:
  std::deque<Unit> m_Units;  // feeding more never moves the units already there
  size_t m_Next = 0;
};

// Elementary streams cut into units and interleaved by time over `loops` passes: video in
// 4,000-byte units of 40 ms, AC-3 in 556-byte units spread over the same span, and one channel
// info sample at the start of each pass. Times start at `start`.
inline std::vector<Unit> Interleave(const Bytes& video, const Bytes& ac3, const std::vector<Bytes>& texts, int loops,
                                    REFERENCE_TIME start, bool discontinuity = false) {
  const size_t videoUnit = 4000, audioUnit = 556;
  size_t videoUnits = (video.size() + videoUnit - 1) / videoUnit, audioUnits = (ac3.size() + audioUnit - 1) / audioUnit;
  const REFERENCE_TIME pass = REFERENCE_TIME(videoUnits) * 400000;
  std::vector<std::pair<REFERENCE_TIME, Unit>> all;
  for (int loop = 0; loop < loops; ++loop) {
    REFERENCE_TIME base = start + loop * pass;
    for (size_t i = 0; i < videoUnits; ++i) {
      size_t at = i * videoUnit, n = std::min(videoUnit, video.size() - at);
      all.push_back({base + REFERENCE_TIME(i) * 400000, {0, Bytes(video.begin() + at, video.begin() + at + n)}});
    }
    for (size_t i = 0; i < audioUnits; ++i) {
      size_t at = i * audioUnit, n = std::min(audioUnit, ac3.size() - at);
      all.push_back({base + pass * REFERENCE_TIME(i) / REFERENCE_TIME(audioUnits),
                     {1, Bytes(ac3.begin() + at, ac3.begin() + at + n)}});
    }
    if (size_t(loop) < texts.size()) all.push_back({base, {2, texts[size_t(loop)]}});
  }
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Unit> units;
  bool first[3] = {true, true, true};
  for (auto& [time, unit] : all) {
    unit.time = time;
    unit.discontinuity = discontinuity && first[unit.pin];
    first[unit.pin] = false;
    units.push_back(std::move(unit));
  }
  return units;
}

}  // namespace feed

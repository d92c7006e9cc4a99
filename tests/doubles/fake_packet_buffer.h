// Stands in for the section buffer: IPacketBuffer over sections a test queues.
#pragma once

#include <windows.h>

#include <deque>
#include <vector>

#include "filters/ipacket_buffer.h"

// Hands sections out in the order they were queued, each one once. It has no lock, so Queue and
// GetNextSection must not overlap on different threads. The object deletes itself on the last
// Release and so must come from new.
class CFakePacketBuffer : public IPacketBuffer {
 public:
  CFakePacketBuffer() = default;
  virtual ~CFakePacketBuffer() = default;

  // Keeps a copy of the bytes, so the caller may reuse its vector at once.
  void Queue(const std::vector<BYTE>& section, WORD pid, LONG physicalChannel = 30) {
    sections_.push_back({section, pid, physicalChannel});
  }
  size_t Queued() const { return sections_.size(); }
  // Counts sections handed out; asking an empty queue does not raise it.
  int pops = 0;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPacketBuffer)) {
      *ppv = static_cast<IPacketBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }

  STDMETHODIMP GetNextSection(BYTE** data, LONG* length, LONG* channelMap, LONG* physicalChannel, LONG* modulation,
                              LONG* transportStreamId, WORD* pid) override {
    // An empty queue fails before any output is written, so the caller must not read or free data
    // then.
    if (sections_.empty()) return E_FAIL;
    ++pops;
    // A reference into the queue, not a copy: the pop has to stay behind the last use of e.
    const Entry& e = sections_.front();
    *data = static_cast<BYTE*>(CoTaskMemAlloc(e.bytes.size()));
    // The caller owns this copy and frees it with CoTaskMemFree; it outlives the queue entry.
    memcpy(*data, e.bytes.data(), e.bytes.size());
    *length = LONG(e.bytes.size());
    *channelMap = 0;
    *physicalChannel = e.physical;
    *modulation = 1;
    *transportStreamId = -1;
    *pid = e.pid;
    sections_.pop_front();
    return S_OK;
  }
  STDMETHODIMP GetTransportStreamId(LONG* id) override {
    *id = -1;
    return S_OK;
  }
  STDMETHODIMP GetPatVersion(BYTE*) override { return S_OK; }
  STDMETHODIMP DumpPat(LONG* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP ResetPat() override { return S_OK; }
  // No program is known here, in line with the count of 0 from DumpPat, so these lookups refuse
  // every index and program number.
  STDMETHODIMP GetProgramNumberAt(UINT, WORD*) override { return E_INVALIDARG; }
  STDMETHODIMP GetPmtPidAt(UINT, WORD*) override { return E_INVALIDARG; }
  STDMETHODIMP GetPmtPid(WORD, WORD*) override { return E_INVALIDARG; }
  STDMETHODIMP GetPmtVersion(WORD, BYTE*) override { return E_INVALIDARG; }
  STDMETHODIMP GetStreamCount(WORD, WORD*) override { return E_INVALIDARG; }
  STDMETHODIMP GetStreamType(WORD, UINT, BYTE*) override { return E_INVALIDARG; }
  STDMETHODIMP GetStreamPid(WORD, UINT, WORD*) override { return E_INVALIDARG; }

 private:
  struct Entry {
    std::vector<BYTE> bytes;
    WORD pid;
    LONG physical;
  };
  std::deque<Entry> sections_;
  LONG refs_ = 1;
};

// Snapshot enumerators of a pin's mappings: IEnumPIDMap for transport streams and
// IEnumStreamIdMap for program streams. Filled once by the controller's EnumMappings; they do
// not change when the mappings do and take no lock.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <bdaiface.h>

#include <new>
#include <vector>

#include "demux/map_enumerator_sink.h"

class CEnumStreamMapBase : public CIMapEnumeratorSink {
 public:
  struct Entry {
    ULONG id = 0;
    WCHAR* name = nullptr;  // CoTaskMemAlloc
    DWORD parserType = 0;
    BYTE* extra = nullptr;  // CoTaskMemAlloc, 8 bytes, or null
  };

  explicit CEnumStreamMapBase(REFIID iid) : iid_(iid) {}
  virtual ~CEnumStreamMapBase();
  CEnumStreamMapBase(const CEnumStreamMapBase&) = delete;
  CEnumStreamMapBase& operator=(const CEnumStreamMapBase&) = delete;

  // CIMapEnumeratorSink: the pin's name comes from its IPin QueryId.
  HRESULT AddEntry(uint32_t id, CIMappedPin* pin, uint32_t parserType, const uint8_t* extra) override;

 protected:
  HRESULT AddCopy(const Entry& entry);
  HRESULT CopyTo(CEnumStreamMapBase* clone) const;
  // A new enumerator of the same kind holding copies of every entry, at the first one.
  template <typename Enumerator, typename Interface>
  HRESULT CloneAs(Interface** clone) const {
    if (!clone) return E_INVALIDARG;
    *clone = nullptr;
    auto* copy = new (std::nothrow) Enumerator;
    if (!copy) return E_OUTOFMEMORY;
    HRESULT hr = CopyTo(copy);
    if (FAILED(hr)) {
      delete copy;
      return hr;
    }
    copy->AddRef();
    *clone = copy;
    return S_OK;
  }
  // Next's bookkeeping: the entries to return for `wanted`.
  HRESULT Take(ULONG wanted, void* out, ULONG* fetched);
  virtual void Fill(const Entry& entry, void* out, ULONG index) = 0;
  HRESULT SkipEntries(ULONG count);
  void Rewind() {
    cursor_ = 0;
    remaining_ = entries_.size();
  }
  ULONG AddRefBase() { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG ReleaseBase() {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
  }
  HRESULT QueryBase(REFIID riid, void** ppv, IUnknown* self);

  volatile LONG refs_ = 0;
  IID iid_;
  std::vector<Entry> entries_;
  size_t cursor_ = 0;
  size_t remaining_ = 0;
};

class CDBDADemuxEnumPIDMap : public CEnumStreamMapBase, public IEnumPIDMap {
 public:
  CDBDADemuxEnumPIDMap() : CEnumStreamMapBase(IID_IEnumPIDMap) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryBase(riid, ppv, static_cast<IEnumPIDMap*>(this));
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefBase(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseBase(); }
  STDMETHODIMP Next(ULONG wanted, PID_MAP* maps, ULONG* fetched) override { return Take(wanted, maps, fetched); }
  STDMETHODIMP Skip(ULONG count) override { return SkipEntries(count); }
  STDMETHODIMP Reset() override {
    Rewind();
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPIDMap** clone) override;

 protected:
  void Fill(const Entry& entry, void* out, ULONG index) override;
};

class CDBDADemuxEnumStreamIdMap : public CEnumStreamMapBase, public IEnumStreamIdMap {
 public:
  CDBDADemuxEnumStreamIdMap() : CEnumStreamMapBase(IID_IEnumStreamIdMap) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryBase(riid, ppv, static_cast<IEnumStreamIdMap*>(this));
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefBase(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseBase(); }
  STDMETHODIMP Next(ULONG wanted, STREAM_ID_MAP* maps, ULONG* fetched) override { return Take(wanted, maps, fetched); }
  STDMETHODIMP Skip(ULONG count) override { return SkipEntries(count); }
  STDMETHODIMP Reset() override {
    Rewind();
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumStreamIdMap** clone) override;

 protected:
  void Fill(const Entry& entry, void* out, ULONG index) override;
};

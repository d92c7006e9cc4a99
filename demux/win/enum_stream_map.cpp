/*
 * Keeps copied mapping entries and hands them out as PID or stream-id maps. AddEntry fills the
 * list, Take walks it from cursor_, and the derived Fill writes the layout of the interface.
 * Throughout, cursor_ plus remaining_ equals the number of entries. Strings and extra bytes are
 * allocated per entry, so a clone shares nothing with its source.
 */
#include "demux/win/enum_stream_map.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "demux/map_content_types.h"
#include "demux/win/demux_output_pin.h"

CEnumStreamMapBase::~CEnumStreamMapBase() {
  // Entry has no destructor, so copies of it in the vector are shallow and the memory is freed
  // here once. CoTaskMemFree accepts null.
  for (Entry& entry : entries_) {
    CoTaskMemFree(entry.name);
    CoTaskMemFree(entry.extra);
  }
}

HRESULT CEnumStreamMapBase::QueryBase(REFIID riid, void** ppv, IUnknown* self) {
  if (!ppv) return E_POINTER;
  // self arrives already cast to the derived interface, because this base class is not itself a
  // COM interface.
  if (riid == IID_IUnknown || riid == iid_) {
    *ppv = self;
    AddRefBase();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Either the list gains a complete entry or it stays as it was: each failure frees what had been
// allocated for the new one.
HRESULT CEnumStreamMapBase::AddCopy(const Entry& source) {
  Entry entry;
  entry.id = source.id;
  entry.parserType = source.parserType;
  if (source.name) {
    size_t bytes = (std::wcslen(source.name) + 1) * sizeof(WCHAR);
    entry.name = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
    if (!entry.name) return E_OUTOFMEMORY;
    std::memcpy(entry.name, source.name, bytes);
  }
  if (source.extra) {
    entry.extra = static_cast<BYTE*>(CoTaskMemAlloc(8));
    if (!entry.extra) {
      CoTaskMemFree(entry.name);
      return E_OUTOFMEMORY;
    }
    std::memcpy(entry.extra, source.extra, 8);
  }
  // push_back may throw when the vector grows, and an exception must not leave through a COM call.
  try {
    entries_.push_back(entry);
  } catch (...) {
    CoTaskMemFree(entry.name);
    CoTaskMemFree(entry.extra);
    return E_OUTOFMEMORY;
  }
  // Entries added after a partial read count as unread: with the cursor at 2 and 5 entries, 3
  // remain.
  remaining_ = entries_.size() - cursor_;
  return S_OK;
}

HRESULT CEnumStreamMapBase::AddEntry(uint32_t id, CIMappedPin* mapped, uint32_t parserType, const uint8_t* extra) {
  CMPEG2DemuxOutputPin* pin = CMPEG2DemuxOutputPin::FromMapped(mapped);
  Entry entry;
  entry.id = id;
  entry.parserType = parserType;
  if (!pin || FAILED(pin->QueryId(&entry.name))) return E_OUTOFMEMORY;
  // The pointer is only borrowed until AddCopy has duplicated the 8 bytes, so the const_cast
  // writes nothing and only the name is freed below. Extra bytes are kept for parser type 0 alone.
  if (extra && parserType == 0) entry.extra = const_cast<BYTE*>(extra);
  HRESULT hr = AddCopy(entry);
  CoTaskMemFree(entry.name);
  return hr;
}

HRESULT CEnumStreamMapBase::CopyTo(CEnumStreamMapBase* clone) const {
  for (const Entry& entry : entries_) {
    HRESULT hr = clone->AddCopy(entry);
    if (FAILED(hr)) return hr;
  }
  // The clone starts at the first entry, wherever the source's cursor stands.
  clone->Rewind();
  return S_OK;
}

HRESULT CEnumStreamMapBase::Take(ULONG wanted, void* out, ULONG* fetched) {
  // Asking for zero entries is a query: it returns how many are left, needs no output array and
  // does not move the cursor.
  if (wanted == 0 && fetched) {
    *fetched = ULONG(remaining_);
    return S_OK;
  }
  if (!out || !fetched) return E_INVALIDARG;
  ULONG count = ULONG(remaining_ < wanted ? remaining_ : wanted);
  for (ULONG i = 0; i < count; ++i) Fill(entries_[cursor_++], out, i);
  remaining_ -= count;
  *fetched = count;
  return count == 0 ? S_FALSE : S_OK;
}

HRESULT CEnumStreamMapBase::SkipEntries(ULONG count) {
  if (count >= remaining_) return S_FALSE;
  cursor_ += count;
  remaining_ -= count;
  return S_OK;
}

void CDBDADemuxEnumPIDMap::Fill(const Entry& entry, void* out, ULONG index) {
  PID_MAP& map = static_cast<PID_MAP*>(out)[index];
  // The content value starts at zero, so the field is defined even if the conversion writes
  // nothing.
  uint32_t content = 0;
  ParserTypeToPidContent(entry.parserType, &content);
  map.ulPID = entry.id;
  map.MediaSampleContent = MEDIA_SAMPLE_CONTENT(content);
}

STDMETHODIMP CDBDADemuxEnumPIDMap::Clone(IEnumPIDMap** clone) { return CloneAs<CDBDADemuxEnumPIDMap>(clone); }

void CDBDADemuxEnumStreamIdMap::Fill(const Entry& entry, void* out, ULONG index) {
  STREAM_ID_MAP& map = static_cast<STREAM_ID_MAP*>(out)[index];
  uint32_t content = 0;
  ParserTypeToStreamIdContent(entry.parserType, &content);
  map.stream_id = entry.id;
  map.dwMediaSampleContent = content;
  // These defaults stand for no substream filter and offset zero; stored extra bytes replace both
  // values together, the filter first and the offset second.
  uint32_t extra[2] = {SUBSTREAM_FILTER_VAL_NONE, 0};
  if (entry.extra && entry.parserType == 0) std::memcpy(extra, entry.extra, sizeof extra);
  map.ulSubstreamFilterValue = extra[0];
  map.iDataOffset = int(extra[1]);
}

STDMETHODIMP CDBDADemuxEnumStreamIdMap::Clone(IEnumStreamIdMap** clone) {
  return CloneAs<CDBDADemuxEnumStreamIdMap>(clone);
}

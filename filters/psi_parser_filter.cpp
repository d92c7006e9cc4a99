#include "filters/psi_parser_filter.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <uuids.h>
#include <vfwmsgs.h>

#include "common/crc32_mpeg2.h"
#include "common/psi_section.h"
#include "dshow/finish_create.h"

bool KeepsTable(BYTE tableId, WORD pid) {
  if (tableId == kTableIdPat || tableId == kTableIdCat) return pid == kPidPat;
  if (tableId == kTableIdPmt || IsSdt(tableId) || IsDvbEit(tableId)) return true;
  if (tableId >= kTableIdNit && tableId <= kTableIdStt2) return true;
  if (tableId >= kTableIdDcct && tableId <= kTableIdAeit) return true;
  if ((tableId >= kTableIdMgt && tableId <= kTableIdRrt) || tableId == kTableIdStt) return pid == kPidAtscBase;
  return tableId == kTableIdAtscEit || tableId == kTableIdEtt;
}

namespace {

// The first filter of the graph that is one of the application's network providers.
HRESULT FindNetworkProvider(IFilterGraph* graph, INetworkProvider** provider) {
  *provider = nullptr;
  if (!graph) return E_FAIL;
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters))) return E_FAIL;
  HRESULT hr = E_FAIL;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    CLSID clsid;
    bool match = SUCCEEDED(filter->GetClassID(&clsid)) && (IsEqualGUID(clsid, CLSID_TolvaneWorksNetworkProvider) ||
                                                           IsEqualGUID(clsid, CLSID_AlternateNetworkProvider));
    if (match) hr = filter->QueryInterface(IID_INetworkProvider, reinterpret_cast<void**>(provider));
    filter->Release();
    if (match) break;
  }
  filters->Release();
  return hr;
}

}  // namespace

// --- input pin

CPsiParserInputPin::CPsiParserInputPin(CPsiParserFilter* filter, CCritSec* filterLock, HRESULT* phr)
    : CRenderedInputPin(TEXT("CPsiParserInputPin"), filter, filterLock, phr, L"Input"), m_pParser(filter) {}

CPsiParserInputPin::~CPsiParserInputPin() {
  if (m_pProvider) m_pProvider->Release();
}

HRESULT CPsiParserInputPin::CheckMediaType(const CMediaType* pmt) {
  return pmt && IsEqualGUID(*pmt->Type(), MEDIATYPE_Mpeg2Sections) ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

HRESULT CPsiParserInputPin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Mpeg2Sections);
  pmt->SetSubtype(&MEDIASUBTYPE_None);
  pmt->SetFormatType(&GUID_NULL);
  pmt->SetSampleSize(65536);
  return S_OK;
}

HRESULT CPsiParserInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CRenderedInputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  INetworkProvider* provider = nullptr;
  hr = FindNetworkProvider(m_pFilter->GetFilterGraph(), &provider);
  if (FAILED(hr)) return hr;
  if (m_pProvider) m_pProvider->Release();
  m_pProvider = provider;
  return S_OK;
}

HRESULT CPsiParserInputPin::BreakConnect() {
  {
    CAutoLock lock(&m_PinLock);
    if (m_pProvider) {
      m_pProvider->Release();
      m_pProvider = nullptr;
    }
  }
  return CRenderedInputPin::BreakConnect();
}

HRESULT CPsiParserInputPin::Inactive() {
  HRESULT hr = CRenderedInputPin::Inactive();
  // Returns only once a Receive in progress has finished.
  CAutoLock lock(&m_PinLock);
  return hr;
}

STDMETHODIMP CPsiParserInputPin::BeginFlush() {
  CAutoLock filterLock(m_pLock);
  HRESULT hr = CRenderedInputPin::BeginFlush();
  CAutoLock lock(&m_PinLock);
  m_pParser->DropQueued();
  return SUCCEEDED(hr) ? S_OK : hr;
}

STDMETHODIMP CPsiParserInputPin::EndFlush() {
  CAutoLock filterLock(m_pLock);
  return CRenderedInputPin::EndFlush();
}

STDMETHODIMP CPsiParserInputPin::EndOfStream() {
  CAutoLock lock(&m_PinLock);
  return CRenderedInputPin::EndOfStream();
}

STDMETHODIMP CPsiParserInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(&m_PinLock);
  HRESULT hr = CRenderedInputPin::Receive(sample);
  if (hr != S_OK) return hr;

  // The demultiplexer's section pin puts the PID in the type-specific flags.
  WORD pid = 0;
  IMediaSample2* sample2 = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
    AM_SAMPLE2_PROPERTIES props = {};
    if (SUCCEEDED(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props))))
      pid = WORD(props.dwTypeSpecificFlags & 0x1FFF);
    sample2->Release();
  }

  BYTE* data = nullptr;
  hr = sample->GetPointer(&data);
  if (FAILED(hr)) {
    OutputDebugStringA("pSample->GetPointer() failed");
    return hr;
  }
  if (!data) {
    OutputDebugStringA("invalid sample");
    return E_FAIL;
  }
  const LONG length = sample->GetActualDataLength();
  // Too short to hold a CRC_32: nothing to check, nothing to keep.
  if (length < 4) return S_OK;
  if (!KeepsTable(data[0], pid)) return S_OK;
  if (Crc32Mpeg2(data, size_t(length)) != 0) return S_OK;

  LONG channelMap = 0, physical = 0, modulation = 0;
  if (!m_pProvider) return S_OK;
  hr = m_pProvider->GetCurrentChannel(&channelMap, &physical, &modulation);
  if (FAILED(hr)) return hr;
  if (physical == 0) return S_OK;  // nothing tuned

  LONG tsid = -1;
  m_pParser->GetTransportStreamId(&tsid);
  m_pParser->Queue(data, length, pid, channelMap, physical, modulation, tsid);
  return S_OK;
}

// --- filter

CUnknown* WINAPI CPsiParserFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CPsiParserFilter(outer, &hr), hr, phr);
}

CPsiParserFilter::CPsiParserFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("CPsiParserFilter"), outer, &m_FilterLock, CLSID_TolvaneWorksSectionBuffer, phr) {
  m_pPin = new (std::nothrow) CPsiParserInputPin(this, &m_FilterLock, phr);
  if (!m_pPin && phr) *phr = E_OUTOFMEMORY;
}

CPsiParserFilter::~CPsiParserFilter() {
  CAutoLock lock(&m_FilterLock);
  for (int i = m_Count - 1; i >= 0; --i) CoTaskMemFree(m_Data[i]);
  m_Count = 0;
  delete m_pPin;
}

STDMETHODIMP CPsiParserFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPacketBuffer)) return GetInterface(static_cast<IPacketBuffer*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CPsiParserFilter::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

STDMETHODIMP CPsiParserFilter::Stop() {
  CAutoLock lock(&m_FilterLock);
  return CBaseFilter::Stop();
}

STDMETHODIMP CPsiParserFilter::Pause() {
  CAutoLock lock(&m_FilterLock);
  return CBaseFilter::Pause();
}

void CPsiParserFilter::Queue(const BYTE* section, LONG length, WORD pid, LONG channelMap, LONG physicalChannel,
                             LONG modulation, LONG transportStreamId) {
  if (m_Count >= kQueueSize) return;
  auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(size_t(length)));
  if (!copy) return;
  std::memcpy(copy, section, size_t(length));
  m_Data[m_Count] = copy;
  m_Length[m_Count] = length;
  m_Pid[m_Count] = pid;
  m_Tsid[m_Count] = transportStreamId;
  m_Physical[m_Count] = physicalChannel;
  m_Modulation[m_Count] = modulation;
  m_ChannelMap[m_Count] = channelMap;
  ++m_Count;
}

void CPsiParserFilter::DropQueued() {
  for (int i = m_Count - 1; i >= 0; --i) {
    CoTaskMemFree(m_Data[i]);
    m_Data[i] = nullptr;
  }
  m_Count = 0;
}

STDMETHODIMP CPsiParserFilter::GetNextSection(BYTE** data, LONG* length, LONG* channelMap, LONG* physicalChannel,
                                              LONG* modulation, LONG* transportStreamId, WORD* pid) {
  if (!data || !length || !channelMap || !physicalChannel || !modulation || !transportStreamId || !pid)
    return E_POINTER;
  CAutoLock filterLock(&m_FilterLock);
  CAutoLock pinLock(m_pPin->PinLock());
  if (m_Count == 0) return E_FAIL;
  *data = m_Data[0];
  *length = m_Length[0];
  *channelMap = m_ChannelMap[0];
  *physicalChannel = m_Physical[0];
  *modulation = m_Modulation[0];
  *transportStreamId = m_Tsid[0];
  *pid = m_Pid[0];
  const size_t rest = size_t(m_Count - 1);
  std::memmove(m_Data, m_Data + 1, rest * sizeof m_Data[0]);
  std::memmove(m_Length, m_Length + 1, rest * sizeof m_Length[0]);
  std::memmove(m_Pid, m_Pid + 1, rest * sizeof m_Pid[0]);
  std::memmove(m_ChannelMap, m_ChannelMap + 1, rest * sizeof m_ChannelMap[0]);
  std::memmove(m_Physical, m_Physical + 1, rest * sizeof m_Physical[0]);
  std::memmove(m_Modulation, m_Modulation + 1, rest * sizeof m_Modulation[0]);
  std::memmove(m_Tsid, m_Tsid + 1, rest * sizeof m_Tsid[0]);
  m_Data[--m_Count] = nullptr;
  return S_OK;
}

// The buffer keeps no program table: the program queries answer as for an empty one.
STDMETHODIMP CPsiParserFilter::GetTransportStreamId(LONG* transportStreamId) {
  if (!transportStreamId) return E_POINTER;
  *transportStreamId = -1;
  return S_OK;
}

STDMETHODIMP CPsiParserFilter::GetPatVersion(BYTE* version) { return version ? S_OK : E_POINTER; }

STDMETHODIMP CPsiParserFilter::DumpPat(LONG* programCount) {
  if (!programCount) return E_POINTER;
  *programCount = 0;
  std::printf("PAT data:\n");
  return S_OK;
}

STDMETHODIMP CPsiParserFilter::ResetPat() { return S_OK; }

STDMETHODIMP CPsiParserFilter::GetProgramNumberAt(UINT, WORD* programNumber) {
  return programNumber ? E_INVALIDARG : E_POINTER;
}
STDMETHODIMP CPsiParserFilter::GetPmtPidAt(UINT, WORD* pid) { return pid ? E_INVALIDARG : E_POINTER; }
STDMETHODIMP CPsiParserFilter::GetPmtPid(WORD, WORD* pid) { return pid ? E_INVALIDARG : E_POINTER; }
STDMETHODIMP CPsiParserFilter::GetPmtVersion(WORD, BYTE* version) { return version ? E_INVALIDARG : E_POINTER; }
STDMETHODIMP CPsiParserFilter::GetStreamCount(WORD, WORD* count) { return count ? E_INVALIDARG : E_POINTER; }
STDMETHODIMP CPsiParserFilter::GetStreamType(WORD, UINT, BYTE* streamType) {
  return streamType ? E_INVALIDARG : E_POINTER;
}
STDMETHODIMP CPsiParserFilter::GetStreamPid(WORD, UINT, WORD* pid) { return pid ? E_INVALIDARG : E_POINTER; }

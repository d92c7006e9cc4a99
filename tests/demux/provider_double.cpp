#include "provider_double.h"

#include <ks.h>
#include <ksmedia.h>
#include <uuids.h>

namespace {

const CLSID kProviderDoubleClsid = {0x5bd2b0a2, 0x7c4e, 0x4a43, {0x9e, 0x41, 0x21, 0x6b, 0x8d, 0x55, 0x0f, 0x31}};

// Each interface is released as soon as the next one has been asked for, so no early return leaves
// a reference behind.
HRESULT MapOn(IMpeg2Demultiplexer* demux, LPCWSTR name, ULONG* pids, ULONG count, MEDIA_SAMPLE_CONTENT content) {
  IBaseFilter* filter = nullptr;
  HRESULT hr = demux->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  if (FAILED(hr)) return hr;
  IPin* pin = nullptr;
  hr = filter->FindPin(name, &pin);
  filter->Release();
  if (FAILED(hr)) return hr;
  IMPEG2PIDMap* map = nullptr;
  hr = pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
  pin->Release();
  if (FAILED(hr)) return hr;
  hr = map->MapPID(count, pids, content);
  map->Release();
  return hr;
}

}  // namespace

CProviderDouble* CProviderDouble::Create(LifetimeFlagPtr flag) {
  auto* provider = new CProviderDouble(std::move(flag));
  // This reference belongs to the caller, who gives it up with Release.
  provider->NonDelegatingAddRef();
  return provider;
}

CProviderDouble::CProviderDouble(LifetimeFlagPtr flag)
    : CBaseFilter(TEXT("network provider double"), nullptr, &m_Lock, kProviderDoubleClsid), m_Flag(std::move(flag)) {}

CProviderDouble::~CProviderDouble() {
  if (m_pDemux) m_pDemux->Release();
  if (m_Flag) m_Flag->destroyed = true;
}

STDMETHODIMP CProviderDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBDA_NetworkProvider) return GetInterface(static_cast<IBDA_NetworkProvider*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CProviderDouble::RegisterDeviceFilter(IUnknown* filter, ULONG* context) {
  // The hook runs before the lock is taken, so it may wait for another thread that needs m_Lock,
  // such as one in Tune.
  if (onRegister) onRegister();
  CAutoLock lock(&m_Lock);
  // Counting comes before the refusal, so a refused attempt also raises the counter and fills in
  // the context: the first call gives 1.
  ++registrations;
  *context = ULONG(registrations.load());
  if (FAILED(refuse)) return refuse;
  IMpeg2Demultiplexer* demux = nullptr;
  HRESULT hr = filter->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demux));
  if (FAILED(hr)) return hr;
  // Pins left by an earlier registration go first, which frees their names for the new ones. The
  // results are ignored because the pins need not exist.
  demux->DeleteOutputPin(const_cast<LPWSTR>(L"1"));
  demux->DeleteOutputPin(const_cast<LPWSTR>(L"2"));
  demux->DeleteOutputPin(const_cast<LPWSTR>(L"3"));
  AM_MEDIA_TYPE sections{};
  sections.majortype = MEDIATYPE_MPEG2_SECTIONS;
  sections.subtype = MEDIASUBTYPE_None;
  sections.formattype = FORMAT_None;
  AM_MEDIA_TYPE video{};
  video.majortype = MEDIATYPE_Video;
  video.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
  video.formattype = FORMAT_None;
  AM_MEDIA_TYPE audio{};
  audio.majortype = MEDIATYPE_Audio;
  audio.subtype = MEDIASUBTYPE_DOLBY_AC3;
  audio.formattype = FORMAT_None;
  IPin* pin = nullptr;
  const struct {
    LPCWSTR name;
    AM_MEDIA_TYPE* type;
  } pins[] = {{L"1", &sections}, {L"2", &video}, {L"3", &audio}};
  for (auto& p : pins) {
    if (SUCCEEDED(demux->CreateOutputPin(p.type, const_cast<LPWSTR>(p.name), &pin))) pin->Release();
  }
  MapOn(demux, L"1", sectionPids, 2, MEDIA_MPEG2_PSI);
  MapOn(demux, L"2", &videoPid, 1, MEDIA_ELEMENTARY_STREAM);
  MapOn(demux, L"3", &audioPid, 1, MEDIA_ELEMENTARY_STREAM);
  // The new reference is already held here, so registering the same demultiplexer twice cannot
  // drop its last one.
  if (m_pDemux) m_pDemux->Release();
  m_pDemux = demux;  // kept until unregistered
  return S_OK;
}

STDMETHODIMP CProviderDouble::UnRegisterDeviceFilter(ULONG) {
  CAutoLock lock(&m_Lock);
  ++unregistrations;
  if (m_pDemux) m_pDemux->Release();
  m_pDemux = nullptr;
  return S_OK;
}

HRESULT CProviderDouble::Tune() {
  CAutoLock lock(&m_Lock);
  // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK to know that PIDs were mapped.
  if (!m_pDemux) return S_FALSE;
  HRESULT hr = MapOn(m_pDemux, L"2", &videoPid, 1, MEDIA_ELEMENTARY_STREAM);
  if (SUCCEEDED(hr)) hr = MapOn(m_pDemux, L"3", &audioPid, 1, MEDIA_ELEMENTARY_STREAM);
  return hr;
}

bool CProviderDouble::Registered() {
  CAutoLock lock(&m_Lock);
  return m_pDemux != nullptr;
}

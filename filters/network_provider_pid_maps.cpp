// PID mapping: table PIDs onto the section pin "1", the program's video and audio onto pins
// "2" and "3", and the same PIDs onto the tuner's own PID filter (or the whole stream there).
#include "dshow/sdk/bda_guids.h"
#include "dshow/sdk/pid_filter_mode.h"
#include "filters/network_provider.h"

namespace {

// Scan requests can carry values past the 13-bit PID range (0x100011): the demultiplexer would
// cut them to another PID, so they are not mapped at all. The null PID 0x1FFF is no stream.
LONG StreamPid(LONG pid) { return pid >= 0 && pid <= 0x1FFE ? pid : -1; }

}  // namespace

HRESULT ClearPidMap(IMPEG2PIDMap* map) {
  if (!map) return E_POINTER;
  IEnumPIDMap* entries = nullptr;
  HRESULT hr = map->EnumPIDMap(&entries);
  if (FAILED(hr)) return hr;
  if (!entries) return E_FAIL;
  PID_MAP found[256] = {};
  ULONG count = 0;
  entries->Next(256, found, &count);
  entries->Release();
  if (count > 256) count = 256;
  hr = S_OK;
  for (ULONG i = 0; i < count; ++i) {
    ULONG pid = found[i].ulPID;
    hr = map->UnmapPID(1, &pid);
  }
  return hr;
}

HRESULT CNetworkProvider::MapTunerPids(const ULONG* pids, ULONG count, BOOLEAN wholeStream) {
  CAutoLock lock(&m_Lock);
  if (!m_pPin->IsConnected()) return E_FAIL;
  IPidFilterMode* mode = nullptr;
  HRESULT hr = GetTunerNode(KSNODE_BDA_PID_FILTER, IID_IPidFilterMode, reinterpret_cast<void**>(&mode));
  if (SUCCEEDED(hr)) {
    hr = mode->SetPidFilterMode(wholeStream ? kPidFilterWholeStream : kPidFilterByPid);
    mode->Release();
    if (wholeStream) return hr;
  } else if (wholeStream) {
    return S_OK;
  }
  IMPEG2PIDMap* map = nullptr;
  if (count == 0 || FAILED(GetTunerNode(KSNODE_BDA_PID_FILTER, IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))))
    return S_OK;
  hr = map->MapPID(count, const_cast<ULONG*>(pids), MEDIA_TRANSPORT_PACKET);
  map->Release();
  return hr;
}

HRESULT CNetworkProvider::UnmapTunerPids(const ULONG* pids, ULONG count) {
  CAutoLock lock(&m_Lock);
  if (!m_pPin->IsConnected()) return E_FAIL;
  IMPEG2PIDMap* map = nullptr;
  if (FAILED(GetTunerNode(KSNODE_BDA_PID_FILTER, IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)))) return S_OK;
  HRESULT hr = map->UnmapPID(count, const_cast<ULONG*>(pids));
  map->Release();
  return hr;
}

HRESULT CNetworkProvider::ClearTunerPids() {
  CAutoLock lock(&m_Lock);
  if (!m_pPin->IsConnected()) return E_FAIL;
  IMPEG2PIDMap* map = nullptr;
  if (FAILED(GetTunerNode(KSNODE_BDA_PID_FILTER, IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)))) return S_OK;
  HRESULT hr = ClearPidMap(map);
  map->Release();
  return hr;
}

// The two stream types are not used: pins "2" and "3" keep their fixed types.
STDMETHODIMP CNetworkProvider::SetStreamPids(LONG, LONG, LONG videoPid, LONG audioPid, LONG pcrPid,
                                             BOOLEAN wholeStream) {
  CAutoLock lock(&m_Lock);
  if (!m_pDemultiplexer) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  struct Stream {
    LONG* kept;
    LONG pid;
    IMPEG2PIDMap* pinMap;  // null for the PCR, which goes to the tuner only
  } streams[] = {
      {&m_VideoPid, videoPid, m_pVideoMap}, {&m_AudioPid, audioPid, m_pAudioMap}, {&m_PcrPid, pcrPid, nullptr}};
  for (Stream& stream : streams) {
    if (*stream.kept != -1) {
      ULONG old = ULONG(*stream.kept);
      hr = UnmapTunerPids(&old, 1);
      if (stream.pinMap) hr = stream.pinMap->UnmapPID(1, &old);
    }
    *stream.kept = StreamPid(stream.pid);
    if (*stream.kept != -1) {
      ULONG pid = ULONG(*stream.kept);
      hr = MapTunerPids(&pid, 1, wholeStream);
      if (stream.pinMap) hr = stream.pinMap->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
    }
  }
  return hr;
}

STDMETHODIMP CNetworkProvider::MapPsiPids(const ULONG* pids, ULONG count, BOOLEAN wholeStream) {
  if (!pids && count) return E_POINTER;
  CAutoLock lock(&m_Lock);
  if (m_pSectionMap && count) m_pSectionMap->MapPID(count, const_cast<ULONG*>(pids), MEDIA_MPEG2_PSI);
  return MapTunerPids(pids, count, wholeStream);
}

STDMETHODIMP CNetworkProvider::ClearPidMaps() {
  CAutoLock lock(&m_Lock);
  if (!m_pPin->IsConnected()) return E_FAIL;
  ClearTunerPids();
  return m_pSectionMap ? ClearPidMap(m_pSectionMap) : S_OK;
}

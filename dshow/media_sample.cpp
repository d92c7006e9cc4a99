/*
 * Implements a reusable media sample: a view of a buffer plus the times, flags and media type that
 * travel with it. The bits in m_dwFlags decide which stored values count, so the setters change
 * value and bit together and the getters test the bit first. GetProperties and SetProperties move
 * the same state as one structure. The last Release does not delete the sample but clears it and
 * passes it back to its allocator.
 */
#include "dshow/media_sample.h"

#include <cstddef>
#include <cstring>
#include <vfwmsgs.h>

#include "dshow/base_allocator.h"
#include "dshow/media_type_helpers.h"

CMediaSample::CMediaSample(LPCTSTR, CBaseAllocator* allocator, HRESULT* phr, LPBYTE buffer, LONG length)
    : m_pBuffer(buffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(allocator) {
  // Success leaves phr untouched, so an earlier failure stored there by the caller survives.
  if (length < 0 && phr) *phr = VFW_E_BUFFER_OVERFLOW;
}

CMediaSample::~CMediaSample() {
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) {
    // Cleared before it is handed back, because the allocator may lend the sample out again at
    // once, or delete it. From the next call on no member may be touched, which is why the return
    // value comes from the local ref.
    ResetForReuse();
    m_pAllocator->ReleaseBuffer(this);  // may free this sample
  }
  return static_cast<ULONG>(ref);
}

// Buffer pointer and size stay, as they belong to the sample for longer than one loan. The media
// times keep their old numbers, but the cleared valid flag hides them.
void CMediaSample::ResetForReuse() {
  m_dwFlags = 0;
  m_dwTypeSpecificFlags = 0;
  m_Start = m_End = 0;
  m_bMediaTimeValid = false;
  m_dwStreamId = AM_STREAM_MEDIA;
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
}

// The whole new buffer counts as data until SetActualDataLength says otherwise. The memory is not
// freed here or in the destructor.
HRESULT CMediaSample::SetPointer(BYTE* buffer, LONG length) {
  if (length < 0) return VFW_E_BUFFER_OVERFLOW;
  m_pBuffer = buffer;
  m_cbBuffer = length;
  m_lActual = length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  // A missing time is reported ahead of null pointers. With a start of 1000 and no stop, the
  // caller gets 1000 and 1001 with VFW_S_NO_STOP_TIME, which is a success code.
  if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (!start || !end) return E_POINTER;
  *start = m_Start;
  if (m_dwFlags & AM_SAMPLE_STOPVALID) {
    *end = m_End;
    return S_OK;
  }
  *end = m_Start + 1;
  return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  // A null start removes both times, whatever end holds. A start without an end also drops an
  // earlier stop, so a stale one cannot be paired with the new start.
  if (!start) {
    m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
  }
  m_Start = *start;
  m_dwFlags |= AM_SAMPLE_TIMEVALID;
  if (end) {
    m_End = *end;
    m_dwFlags |= AM_SAMPLE_STOPVALID;
  } else {
    m_dwFlags &= ~AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL sync) {
  if (sync)
    m_dwFlags |= AM_SAMPLE_SPLICEPOINT;
  else
    m_dwFlags &= ~AM_SAMPLE_SPLICEPOINT;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll) {
  if (preroll)
    m_dwFlags |= AM_SAMPLE_PREROLL;
  else
    m_dwFlags &= ~AM_SAMPLE_PREROLL;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
  // The limit is the buffer size, and a length equal to it is accepted. A refused length leaves
  // the old one in place.
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppType) {
  if (!ppType) return E_POINTER;
  *ppType = nullptr;
  // S_FALSE means no type change and leaves null in the out pointer. Otherwise the caller gets its
  // own copy and must free it with DeleteMediaType.
  if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType) return S_FALSE;
  *ppType = CreateMediaType(m_pMediaType);
  return *ppType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pType) {
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
  if (!pType) {
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    return S_OK;
  }
  m_pMediaType = CreateMediaType(pType);
  if (!m_pMediaType) {
    // The old type is already gone, so the flag must go too, or it would announce a type that is
    // not there.
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    return E_OUTOFMEMORY;
  }
  m_dwFlags |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() { return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  if (discontinuity)
    m_dwFlags |= AM_SAMPLE_DATADISCONTINUITY;
  else
    m_dwFlags &= ~AM_SAMPLE_DATADISCONTINUITY;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!m_bMediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  if (!start || !end) return E_POINTER;
  *start = m_MediaStart;
  *end = m_MediaStart + m_MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!start) {
    m_bMediaTimeValid = false;
    return S_OK;
  }
  if (!end) return E_POINTER;
  m_MediaStart = *start;
  // The end is kept as a distance from the start: 5000 and 5400 are stored as 5000 and 400, and
  // GetMediaTime adds them up again.
  m_MediaEnd = static_cast<LONG>(*end - *start);
  m_bMediaTimeValid = true;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
  if (!pbProperties) return E_POINTER;
  if (cbProperties == 0) return S_OK;
  AM_SAMPLE2_PROPERTIES props;
  // A caller with a shorter structure gets only its leading bytes, and cbData tells how many. With
  // cbProperties at 12 that is cbData itself and the two flag fields.
  props.cbData = cbProperties < sizeof(props) ? cbProperties : static_cast<DWORD>(sizeof(props));
  props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  props.dwSampleFlags = m_dwFlags;
  props.lActual = m_lActual;
  props.tStart = m_Start;
  props.tStop = m_End;
  props.dwStreamId = m_dwStreamId;
  // The sample keeps the type: callers read it, they do not free it.
  props.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
  props.pbBuffer = m_pBuffer;
  props.cbBuffer = m_cbBuffer;
  std::memcpy(pbProperties, &props, props.cbData);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties) {
  if (!pbProperties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  if (cbProperties > sizeof(props)) cbProperties = sizeof(props);
  std::memcpy(&props, pbProperties, cbProperties);
  // A field is applied only if the caller's size reaches its last byte. With 12 bytes the sample
  // flags end at 12 and are taken, while lActual would end at 16 and keeps its present value. The
  // size comes from the argument; cbData inside the structure is not read.
  auto covers = [&](size_t offset, size_t size) { return cbProperties >= offset + size; };
#define COVERS(field) covers(offsetof(AM_SAMPLE2_PROPERTIES, field), sizeof(props.field))
  // The buffer itself belongs to the allocator and cannot be swapped.
  if (COVERS(pbBuffer) && props.pbBuffer && props.pbBuffer != m_pBuffer) return E_INVALIDARG;
  // The range checks come before the first change, so a bad length leaves the sample as it was.
  if (COVERS(lActual) && (props.lActual < 0 || props.lActual > m_cbBuffer)) return VFW_E_BUFFER_OVERFLOW;
  if (COVERS(pMediaType) && (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
    // Runs before the flags are stored, since the flag step below looks at m_pMediaType. The flag
    // with a null type removes the attached type.
    HRESULT hr = SetMediaType(props.pMediaType);
    if (FAILED(hr)) return hr;
  }
  if (COVERS(dwTypeSpecificFlags)) m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
  if (COVERS(dwSampleFlags)) {
    // Keep our own record of whether a type is attached.
    DWORD typeBit = m_pMediaType ? AM_SAMPLE_TYPECHANGED : 0;
    // The type-changed bit survives only if the caller set it and a type is attached; the other
    // bits are taken as given.
    m_dwFlags = (props.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | (props.dwSampleFlags & typeBit);
  }
  if (COVERS(lActual)) m_lActual = props.lActual;
  if (COVERS(tStart)) m_Start = props.tStart;
  if (COVERS(tStop)) m_End = props.tStop;
  if (COVERS(dwStreamId)) m_dwStreamId = props.dwStreamId;
#undef COVERS
  return S_OK;
}

/*
 * Walks a pin's types by asking the pin for one position at a time, so it holds only a position
 * and the version number it started from. Next and Skip refuse once the pin's number differs, and
 * Reset adopts the new number and returns to position 0. A clone takes over both values and
 * carries on from the same place.
 */
#include "dshow/enum_media_types.h"

#include <vfwmsgs.h>

#include "dshow/base_pin.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* source) : m_pPin(pin) {
  m_pPin->AddRef();
  if (source) {
    m_Version = source->m_Version;
    m_Position = source->m_Position;
  } else {
    m_Version = m_pPin->GetMediaTypeVersion();
  }
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

bool CEnumMediaTypes::AreWeOutOfSync() const { return m_pPin->GetMediaTypeVersion() != m_Version; }

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  HRESULT hr = BeginNext(types, count, fetched);
  if (hr != S_OK) return hr;
  ULONG got = 0;
  while (got < count) {
    CMediaType type;
    if (m_pPin->GetMediaType(m_Position, &type) != S_OK) break;
    ++m_Position;
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    // The call fails as a whole: copies already stored are deleted, and fetched keeps the 0 that
    // BeginNext wrote.
    if (!copy) {
      while (got > 0) DeleteMediaType(types[--got]);
      return E_OUTOFMEMORY;
    }
    types[got++] = copy;
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  while (count > 0) {
    CMediaType type;
    if (m_pPin->GetMediaType(m_Position, &type) != S_OK) return S_FALSE;
    ++m_Position;
    --count;
  }
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  m_Position = 0;
  m_Version = m_pPin->GetMediaTypeVersion();
  return S_OK;
}

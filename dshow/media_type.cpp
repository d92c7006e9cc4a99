/*
 * Gives AM_MEDIA_TYPE value semantics: each object has its own format block and its own reference
 * on pUnk, both released by the destructor. Constructors first bring the fields to a known state
 * and then copy, while assignment goes through Set, which frees the old contents first. The format
 * methods keep pbFormat and cbFormat in step.
 */
#include "dshow/media_type.h"

#include <cstring>

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* major) {
  InitMediaType();
  if (major) majortype = *major;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& src, HRESULT* phr) {
  InitMediaType();
  HRESULT hr = CopyMediaType(this, &src);
  if (phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& src, HRESULT* phr) : AM_MEDIA_TYPE() {
  InitMediaType();
  HRESULT hr = CopyMediaType(this, &src);
  if (phr) *phr = hr;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& src) {
  Set(src);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& src) {
  Set(src);
  return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& src) {
  // Self-assignment must stop here, because the next step would free the very block to be copied.
  if (&src == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &src);
  // A failed copy leaves the other fields filled in, so the object is put back to the blank state
  // instead of a half-copied one.
  if (FAILED(hr)) InitMediaType();
  return hr;
}

// Overwrites the pointers without freeing them, so it is for objects that own nothing at that
// moment. The blank state is a fixed sample size of 1.
void CMediaType::InitMediaType() {
  std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  lSampleSize = 1;
  bFixedSizeSamples = TRUE;
}

void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

void CMediaType::SetVariableSize() { bFixedSizeSamples = FALSE; }

void CMediaType::ResetFormatBuffer() {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (length == 0) return nullptr;
  // The same length reuses the block with its old bytes. Another length gives a new block without
  // carrying the contents over.
  if (cbFormat == length && pbFormat) return pbFormat;
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!block) return nullptr;
  // The old block is dropped only once the new one exists, so a failed allocation changes nothing.
  ResetFormatBuffer();
  pbFormat = block;
  cbFormat = length;
  return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  if (length == 0) return nullptr;
  auto* block = static_cast<BYTE*>(CoTaskMemRealloc(pbFormat, length));
  if (!block) return nullptr;  // the old block stays valid
  pbFormat = block;
  cbFormat = length;
  return block;
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return TRUE;
  }
  if (!format) return FALSE;
  BYTE* block = AllocFormatBuffer(length);
  if (!block) return FALSE;
  // An unchanged length returns the existing block, which may be the source itself; memmove allows
  // that overlap.
  std::memmove(block, format, length);
  return TRUE;
}

// The test runs one way: GUID_NULL in other matches anything here, but not the reverse. Once other
// names a format type, the format bytes must be equal too.
BOOL CMediaType::MatchesPartial(const CMediaType* other) const {
  if (other->majortype != GUID_NULL && other->majortype != majortype) return FALSE;
  if (other->subtype != GUID_NULL && other->subtype != subtype) return FALSE;
  if (other->formattype != GUID_NULL) {
    if (other->formattype != formattype || other->cbFormat != cbFormat) return FALSE;
    if (cbFormat && std::memcmp(pbFormat, other->pbFormat, cbFormat) != 0) return FALSE;
  }
  return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
  // A null subtype is a legitimate value (a stream with no subtype); the major and format
  // types must be given for a type to stand on its own.
  return majortype == GUID_NULL || formattype == GUID_NULL;
}

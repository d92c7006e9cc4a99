/*
 * Declares a media type that cleans up after itself and can stand wherever a plain AM_MEDIA_TYPE
 * is expected. Its pointers from Format and the GUID getters lead into the object and last no
 * longer than the contents they point to.
 */
#pragma once
#include <windows.h>
#include <strmif.h>

#include "dshow/media_type_helpers.h"

// An AM_MEDIA_TYPE that owns its format block.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* major);
  // Without phr a failed copy goes unreported; the object then has no format block and no pUnk.
  CMediaType(const AM_MEDIA_TYPE& src, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& src, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const AM_MEDIA_TYPE& src);
  CMediaType& operator=(const CMediaType& src);
  bool operator==(const CMediaType& other) const { return MediaTypesEqual(*this, other); }
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  HRESULT Set(const AM_MEDIA_TYPE& src);
  // Looks at the major type alone; subtype and format may still be unset.
  BOOL IsValid() const { return majortype != GUID_NULL; }

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* guid) { majortype = *guid; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* guid) { subtype = *guid; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* guid) { formattype = *guid; }

  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  // Zero stands for variable size, matching SetSampleSize(0), whatever number lSampleSize still
  // holds.
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  void SetSampleSize(ULONG size);
  void SetVariableSize();
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  BOOL SetFormat(const BYTE* format, ULONG length);
  void ResetFormatBuffer();
  BYTE* AllocFormatBuffer(ULONG length);
  // Keeps the existing bytes up to the smaller of both lengths. Null, also given for length 0,
  // means the old block is still in place.
  BYTE* ReallocFormatBuffer(ULONG length);

  void InitMediaType();
  // True when every GUID that other specifies (not GUID_NULL) matches ours.
  BOOL MatchesPartial(const CMediaType* other) const;
  BOOL IsPartiallySpecified() const;
};

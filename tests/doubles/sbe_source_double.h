// Stands in for the stream buffer engine's source (CLSID_StreamBufferSource): Load opens a stub
// file or a recording written by the sink double and offers one output pin per stream it
// holds ("DVR Out - 1", ...), each with the stream's media type. Each pin plays its stream from
// the start, waiting for the file to grow until the writer ends it; times start at 0.
#pragma once

#include <string>

#include "dshow/sdk/stream_buffer.h"
#include "dshow/source.h"
#include "dshow/source_stream.h"
#include "tests/doubles/sbe_stream_file.h"

class CSbeSourceDouble;

class CSbeSourcePin : public CSourceStream {
 public:
  CSbeSourcePin(CSbeSourceDouble* filter, HRESULT* phr, LPCWSTR name, DWORD stream, const CMediaType& type);
  HRESULT GetMediaType(CMediaType* pmt) override;
  using CSourceStream::GetMediaType;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 protected:
  HRESULT OnThreadStartPlay() override;
  HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; }
  HRESULT DoBufferProcessingLoop() override;

 private:
  CSbeSourceDouble* m_pSource;
  DWORD m_Stream;
  CMediaType m_Type;
  sbe::Reader m_Reader;
};

class CSbeSourceDouble : public CSource,
                         public IFileSourceFilter,
                         public IStreamBufferSource,
                         public IStreamBufferInitialize {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CSbeSourceDouble() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFileSourceFilter
  STDMETHODIMP Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* pmt) override;
  // IStreamBufferSource
  STDMETHODIMP SetStreamSink(IStreamBufferSink*) override { return S_OK; }
  // IStreamBufferInitialize
  STDMETHODIMP SetHKEY(HKEY) override { return S_OK; }
  STDMETHODIMP SetSIDs(DWORD, PSID*) override { return S_OK; }

  const std::wstring& FileName() const { return m_FileName; }
  // The time of the file's first stamped sample, which plays at 0; S_FALSE while there is none.
  HRESULT BaseTime(REFERENCE_TIME* base);

 private:
  CSbeSourceDouble(LPUNKNOWN outer, HRESULT* phr);

  std::wstring m_FileName;
  CCritSec m_BaseLock;
  bool m_HasBase = false;
  REFERENCE_TIME m_Base = 0;
};

/*
 * Plays a stub file, even while it is still being written. Load reads the stream list and makes
 * one output pin per stream; each pin's thread then reads the file through its own Reader and
 * delivers the records of its stream as samples. The pins share one base time, held by the filter
 * and subtracted from every stamp, so the streams keep their offsets from each other. A filter
 * loads one file in its life.
 */
#include "tests/doubles/sbe_source_double.h"

#include <vfwmsgs.h>

#include <cstring>
#include <string>
#include "tests/doubles/double_switches.h"

CSbeSourcePin::CSbeSourcePin(CSbeSourceDouble* filter, HRESULT* phr, LPCWSTR name, DWORD stream, const CMediaType& type)
    : CSourceStream(TEXT("stream buffer source double pin"), phr, filter, name),
      m_pSource(filter),
      m_Stream(stream),
      m_Type(type) {}

HRESULT CSbeSourcePin::GetMediaType(CMediaType* pmt) {
  *pmt = m_Type;
  return S_OK;
}

HRESULT CSbeSourcePin::CheckMediaType(const CMediaType* pmt) {
  // Only the major type and subtype must match; a different format block is accepted.
  return *pmt->Type() == *m_Type.Type() && *pmt->Subtype() == *m_Type.Subtype() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSbeSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want = *request, actual{};
  // These are minimums: a larger request from downstream is kept, a smaller one is raised to 8
  // buffers of 524,288 bytes.
  if (want.cBuffers < 8) want.cBuffers = 8;
  if (want.cbBuffer < 512 * 1024) want.cbBuffer = 512 * 1024;
  if (want.cbAlign < 1) want.cbAlign = 1;
  HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked, so the granted size is checked.
  return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CSbeSourcePin::OnThreadStartPlay() {
  // A reader that already has its streams is kept, so starting the thread again does not reopen
  // the file.
  if (m_Reader.Streams().empty()) return m_Reader.Open(m_pSource->FileName().c_str());
  return S_OK;
}

// Replaces the base class loop, so it has to call OnThreadStartPlay itself. Commands are polled
// before each record. It returns S_FALSE when stopped by command and S_OK when the stream ended or
// downstream refused a sample.
HRESULT CSbeSourcePin::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  Command command;
  do {
    while (!CheckRequest(&command)) {
      sbe::Record record;
      HRESULT hr = m_Reader.Next(m_Stream, &record);
      if (hr == S_FALSE) {
        // Going back to the loop condition after a short sleep lets a stop command through while
        // the writer is idle.
        Sleep(5);  // not written yet: the file grows
        continue;
      }
      // Any other result, a read error included, is passed downstream as the end of the stream.
      if (hr != S_OK) {
        DeliverEndOfStream();
        return S_OK;
      }
      IMediaSample* sample = nullptr;
      if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
        Sleep(1);  // decommitted while a command is on its way
        continue;
      }
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      // The copy never exceeds the buffer: of a 600,000-byte record in a 524,288-byte buffer, the
      // first 524,288 bytes are sent.
      long length = long(record.data.size()) < sample->GetSize() ? long(record.data.size()) : sample->GetSize();
      if (length) std::memcpy(data, record.data.data(), size_t(length));
      sample->SetActualDataLength(length);
      REFERENCE_TIME base = 0;
      // BaseTime must give exactly S_OK, since its S_FALSE means no base is known. With a base of
      // 5,000,000, a start of 5,400,000 becomes 400,000, which is 40 ms in 100 ns units.
      if ((record.flags & sbe::kTimeValid) && m_pSource->BaseTime(&base) == S_OK) {
        REFERENCE_TIME start = record.start - base, stop = record.stop - base;
        sample->SetTime(&start, (record.flags & sbe::kStopValid) ? &stop : nullptr);
      }
      sample->SetSyncPoint((record.flags & sbe::kSyncPoint) != 0);
      sample->SetDiscontinuity((record.flags & sbe::kDiscontinuity) != 0);
      hr = Deliver(sample);
      // Deliver does not take over this reference; a receiver that keeps the sample adds its own.
      sample->Release();
      if (hr != S_OK) return S_OK;
    }
    // CheckRequest only peeks, so a stop is left unanswered here and stays pending for the
    // thread's outer command loop.
    if (command == CMD_RUN || command == CMD_PAUSE) {
      Reply(S_OK);
    } else if (command != CMD_STOP) {
      Reply(static_cast<DWORD>(E_UNEXPECTED));
    }
  } while (command != CMD_STOP);
  return S_FALSE;
}

CUnknown* WINAPI CSbeSourceDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (DoubleSwitch(kRefuseVariable, L"StreamBufferSource")) {
    if (phr) *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  auto* filter = new (std::nothrow) CSbeSourceDouble(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CSbeSourceDouble::CSbeSourceDouble(LPUNKNOWN outer, HRESULT* phr)
    : CSource(TEXT("stream buffer source double"), outer, CLSID_StreamBufferSource, phr) {}

CSbeSourceDouble::~CSbeSourceDouble() = default;

STDMETHODIMP CSbeSourceDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (riid == IID_IStreamBufferSource) return GetInterface(static_cast<IStreamBufferSource*>(this), ppv);
  if (riid == IID_IStreamBufferInitialize) return GetInterface(static_cast<IStreamBufferInitialize*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSbeSourceDouble::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*) {
  if (!fileName) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  if (!m_FileName.empty()) return E_UNEXPECTED;
  // This reader only checks the file and lists its streams. If it cannot open the file, m_FileName
  // stays empty and Load may be called again.
  sbe::Reader reader;
  HRESULT hr = reader.Open(fileName);
  if (FAILED(hr)) return hr;
  m_FileName = fileName;
  DWORD stream = 0;
  for (const CMediaType& type : reader.Streams()) {
    // Pin names count from 1 but stream numbers from 0: "DVR Out - 1" plays stream 0.
    std::wstring name = L"DVR Out - " + std::to_wstring(stream + 1);
    HRESULT pinHr = S_OK;
    // The pin adds itself to the filter.
    auto* pin = new (std::nothrow) CSbeSourcePin(this, &pinHr, name.c_str(), stream++, type);
    if (!pin) return E_OUTOFMEMORY;
    if (FAILED(pinHr)) return pinHr;
  }
  return S_OK;
}

STDMETHODIMP CSbeSourceDouble::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* pmt) {
  if (!fileName) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  *fileName = nullptr;
  if (pmt) std::memset(pmt, 0, sizeof *pmt);
  // Having no file loaded is not an error: the caller gets S_OK and a null name.
  if (m_FileName.empty()) return S_OK;
  size_t bytes = (m_FileName.size() + 1) * sizeof(wchar_t);
  *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*fileName) return E_OUTOFMEMORY;
  std::memcpy(*fileName, m_FileName.c_str(), bytes);
  return S_OK;
}

// Called from every pin's thread; the lock and the stored result make them all subtract the same
// base.
HRESULT CSbeSourceDouble::BaseTime(REFERENCE_TIME* base) {
  CAutoLock lock(&m_BaseLock);
  if (!m_HasBase) {
    // A separate reader scans from the start without moving any pin's position.
    sbe::Reader reader;
    if (FAILED(reader.Open(m_FileName.c_str()))) return E_FAIL;
    // The first stamped record of any stream, in file order.
    for (;;) {
      sbe::Record record;
      HRESULT hr = reader.Next(sbe::kAnyStream, &record);
      // No stamped record was found yet. Nothing is stored, so the next call scans again.
      if (hr != S_OK) return S_FALSE;
      if (record.flags & sbe::kTimeValid) {
        m_Base = record.start;
        m_HasBase = true;
        break;
      }
    }
  }
  *base = m_Base;
  return S_OK;
}

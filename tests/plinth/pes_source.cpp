/*
 * Replays a fixed list of PES units through one output pin, one unit per media sample, on the
 * worker thread of the streaming base class. The filter holds the units, the media type and the
 * time origin, all set in its constructor; the pin reads them through its back pointer and keeps
 * only its own position. FillBuffer takes no lock for these reads, so the list must stay unchanged
 * while the filter streams.
 */
#include "tests/plinth/pes_source.h"

#include <cstring>

// {8E3D1C55-2B7A-4A61-9F0E-3C4B5A697887}
static const CLSID CLSID_PesSource = {0x8e3d1c55, 0x2b7a, 0x4a61, {0x9f, 0x0e, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87}};

CPesSourcePin::CPesSourcePin(CPesSource* filter, HRESULT* phr)
    : CSourceStream(L"PES source pin", phr, filter, L"Out"), m_pSource(filter) {}

HRESULT CPesSourcePin::GetMediaType(CMediaType* pmt) {
  *pmt = m_pSource->m_Type;
  return S_OK;
}

HRESULT CPesSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  long largest = 1;
  for (const PesUnit& unit : m_pSource->m_Units) largest = std::max(largest, long(unit.data.size()));
  ALLOCATOR_PROPERTIES wanted = *request;
  wanted.cBuffers = std::max(wanted.cBuffers, 4L);
  wanted.cbBuffer = std::max(wanted.cbBuffer, largest);
  wanted.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed yet grant less than asked. FillBuffer copies a unit whole, so a short
  // buffer is refused here instead of in mid-stream.
  return actual.cbBuffer >= largest ? S_OK : E_FAIL;
}

HRESULT CPesSourcePin::Active() {
  // Must come before the base starts the worker, so that each activation replays from the first
  // unit.
  m_lIndex = 0;
  return CSourceStream::Active();
}

HRESULT CPesSourcePin::OnThreadStartPlay() {
  m_dwWorker = GetCurrentThreadId();
  return S_OK;
}

HRESULT CPesSourcePin::FillBuffer(IMediaSample* sample) {
  const std::vector<PesUnit>& units = m_pSource->m_Units;
  if (units.empty()) return S_FALSE;
  // With three units, position 4 wraps to unit 1 when looping; without looping, position 3 ends
  // the stream through S_FALSE.
  size_t index = size_t(m_lIndex) % units.size();
  if (!m_pSource->m_bLoop && size_t(m_lIndex) >= units.size()) return S_FALSE;
  const PesUnit& unit = units[index];
  if (long(unit.data.size()) > sample->GetSize()) return E_FAIL;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  std::memcpy(data, unit.data.data(), unit.data.size());
  sample->SetActualDataLength(long(unit.data.size()));
  if (unit.time >= 0) {
    // With an origin of 1000, a unit at 1500 gets start 500 and stop 501.
    REFERENCE_TIME start = unit.time - m_pSource->m_tFirst, stop = start + 1;
    sample->SetTime(&start, &stop);
  } else {
    sample->SetTime(nullptr, nullptr);
  }
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(index == 0);
  InterlockedIncrement(&m_lIndex);
  return S_OK;
}

CPesSource* CPesSource::Create(const CMediaType& type, std::vector<PesUnit> units, bool loop) {
  HRESULT hr = S_OK;
  auto* source = new CPesSource(type, std::move(units), loop, &hr);
  if (FAILED(hr)) {
    delete source;
    return nullptr;
  }
  return source;
}

CPesSource::CPesSource(const CMediaType& type, std::vector<PesUnit> units, bool loop, HRESULT* phr)
    : CSource(L"PES source", nullptr, CLSID_PesSource, phr), m_Type(type), m_Units(std::move(units)), m_bLoop(loop) {
  // Leading units with a negative time carry no time stamp and cannot set the origin. If no unit
  // has a time, the origin stays 0 and is not used.
  for (const PesUnit& unit : m_Units) {
    if (unit.time >= 0) {
      m_tFirst = unit.time;
      break;
    }
  }
  m_pPin = new CPesSourcePin(this, phr);
}

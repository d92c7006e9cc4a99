/*
 * Answers an output pin's seeking calls and turns new positions into byte ranges for the input
 * pin's pull reader. Outside pull mode the seeking calls implemented here fail with E_UNEXPECTED
 * once their pointers pass. Positions cross three scales: the state's current format at the
 * interface, plain bytes inside, and bytes times kUnits at the pull reader. Calls that read or
 * move positions hold m_pLock and go through the Duration and Current helpers, which take no lock
 * themselves. Time format, lengths and rate live in the DemuxSeekingState, not in this object.
 */
#include "demux/win/demux_seeking.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "demux/win/demux_input_pin.h"
#include "demux/win/demux_output_pin.h"
#include "demux/win/mpeg2_demultiplexer.h"

namespace {

// Scale between a byte offset and the pull reader's positions: byte 5000 travels as 50000000000.
// An int64_t holds offsets up to about 922 billion bytes at this scale.
constexpr int64_t kUnits = 10000000;

// On false *format is left unwritten, so callers must test the result before they read it; the &&
// and || chains below do so.
bool ToFormat(const GUID& guid, DemuxSeekingState::Format* format) {
  if (guid == TIME_FORMAT_MEDIA_TIME) {
    *format = DemuxSeekingState::Format::kMediaTime;
    return true;
  }
  if (guid == TIME_FORMAT_BYTE) {
    *format = DemuxSeekingState::Format::kByte;
    return true;
  }
  return false;
}

// Anything other than kByte comes back as media time, so a new Format value would need its own
// case here.
GUID FromFormat(DemuxSeekingState::Format format) {
  return format == DemuxSeekingState::Format::kByte ? TIME_FORMAT_BYTE : TIME_FORMAT_MEDIA_TIME;
}

}  // namespace

CMpeg2DemuxMediaSeekingCOM::CMpeg2DemuxMediaSeekingCOM(CMPEG2DemuxOutputPin* pin, CMPEG2Demultiplexer* filter,
                                                       DemuxSeekingState* state, SharedFilterLock* lock)
    : m_pPin(pin), m_pFilter(filter), m_pState(state), m_pLock(lock) {
  // The lock is reference counted, so it stays alive as long as this object may still take it,
  // whichever of its holders goes first.
  if (m_pLock) m_pLock->AddRef();
}

CMpeg2DemuxMediaSeekingCOM::~CMpeg2DemuxMediaSeekingCOM() {
  if (m_pLock) m_pLock->Release();
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::QueryInterface(REFIID riid, void** ppv) {
  // Identity and lifetime belong to the pin: a reference taken on this interface keeps the pin
  // alive, and a query from here finds the pin's other interfaces.
  return m_pPin->QueryInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) CMpeg2DemuxMediaSeekingCOM::AddRef() { return m_pPin->AddRef(); }
STDMETHODIMP_(ULONG) CMpeg2DemuxMediaSeekingCOM::Release() { return m_pPin->Release(); }

// Asked afresh on each call, because the answer depends on which pins are connected and can change
// between two calls.
bool CMpeg2DemuxMediaSeekingCOM::Primary() { return m_pFilter->IsPrimaryPin(m_pPin); }
bool CMpeg2DemuxMediaSeekingCOM::PullMode() { return m_pFilter->IsPullMode(); }

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  *capabilities = kCapabilities;
  return S_OK;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::CheckCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  // The caller's mask is kept before it is narrowed, to tell a full match from a partial one. With
  // 0x37 supported, 0x07 gives S_OK, 0x0F is cut to 0x07 with S_FALSE, and 0x08 leaves nothing and
  // gives E_FAIL.
  DWORD asked = *capabilities;
  *capabilities &= kCapabilities;
  if (*capabilities == 0) return E_FAIL;
  return *capabilities == asked ? S_OK : S_FALSE;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  if (!Primary()) return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
  DemuxSeekingState::Format f;
  // A known GUID is not enough: the state must also be able to use the format at present. The &&
  // keeps f from being read when ToFormat has not set it.
  return ToFormat(*format, &f) && m_pState->IsFormatUsable(f) ? S_OK : S_FALSE;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  if (!Primary()) {
    *format = TIME_FORMAT_NONE;
    return S_OK;
  }
  // A negative byte length means there is no usable length, so bytes cannot be offered as the
  // preferred format.
  if (m_pState->ByteLength() < 0) return E_FAIL;
  *format = TIME_FORMAT_BYTE;
  return S_OK;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::GetTimeFormat(GUID* format) {
  if (!format) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  *format = Primary() ? FromFormat(m_pState->TimeFormat()) : TIME_FORMAT_NONE;
  return S_OK;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::IsUsingTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  return *format == FromFormat(m_pState->TimeFormat()) ? S_OK : S_FALSE;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  // A follower has no format of its own to set. It accepts TIME_FORMAT_NONE, the value
  // GetTimeFormat reports for it, and refuses the rest.
  if (!Primary()) return *format == TIME_FORMAT_NONE ? S_OK : E_FAIL;
  // The format changes under the filter's state lock and only while stopped, so the filter cannot
  // start between the check and the store.
  CAutoLock lock(m_pFilter->pStateLock());
  if (!m_pFilter->IsStopped()) return VFW_E_WRONG_STATE;
  DemuxSeekingState::Format f;
  if (!ToFormat(*format, &f) || !m_pState->IsFormatUsable(f)) return E_INVALIDARG;
  m_pState->StoreTimeFormat(f);
  return S_OK;
}

// The caller holds m_pLock and passes a valid pointer. The result is in the current time format,
// so the same content gives a time or a byte count.
HRESULT CMpeg2DemuxMediaSeekingCOM::Duration(LONGLONG* duration) {
  switch (m_pState->TimeFormat()) {
    case DemuxSeekingState::Format::kMediaTime:
      *duration = m_pState->Duration();
      return S_OK;
    case DemuxSeekingState::Format::kByte:
      *duration = m_pState->ByteLength();
      return S_OK;
    default:
      return E_FAIL;
  }
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  CAutoLock lock(m_pLock);
  return Duration(duration);
}

// The end of the content is reported as the stop; the null, mode and lock handling is
// GetDuration's.
STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::GetStopPosition(LONGLONG* stop) { return GetDuration(stop); }

HRESULT CMpeg2DemuxMediaSeekingCOM::Current(LONGLONG* current) {
  CMPEG2DemuxInputPin* input = m_pFilter->InputPin();
  if (!input || !input->PullReader()) return E_UNEXPECTED;
  // The reader's start is scaled by kUnits, so it is divided back to bytes before the state
  // converts it. *current is written only if that conversion succeeds.
  int64_t position = input->PullReader()->Start() / kUnits;
  HRESULT hr = m_pState->BytesToCurrentFormat(&position);
  if (SUCCEEDED(hr)) *current = position;
  return hr;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  CAutoLock lock(m_pLock);
  return Current(current);
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                      DWORD stopFlags) {
  if (!PullMode()) return E_UNEXPECTED;
  CAutoLock lock(m_pLock);
  LONGLONG duration = 0, stopNow = 0, now = 0;
  HRESULT hr = Duration(&duration);
  // The stop that relative flags are resolved against is the duration, the same value
  // GetStopPosition gives.
  if (SUCCEEDED(hr)) hr = Duration(&stopNow);
  if (SUCCEEDED(hr)) hr = Current(&now);
  if (FAILED(hr)) return hr;
  int64_t start = 0, end = 0;
  bool setStart = false, setStop = false;
  // Flags and relative values become absolute start and end in the current format; setStart and
  // setStop tell which of the two the caller wants changed.
  hr = ResolvePositions(duration, now, stopNow, current, currentFlags, stop, stopFlags, &start, &end, &setStart,
                        &setStop);
  if (FAILED(hr)) return hr;
  CMPEG2DemuxInputPin* input = m_pFilter->InputPin();
  if (!input || !input->PullReader()) return E_UNEXPECTED;
  CStreamPull* pull = input->PullReader();
  if (!setStart) {
    // Only the stop moves: no seek, no flush.
    int64_t last = pull->LastStart() >= 0 ? pull->LastStart() : pull->Start();
    int64_t position = last / kUnits;
    hr = m_pState->BytesToCurrentFormat(&position);
    if (FAILED(hr)) return hr;
    // The comparison is made in the current format, before end becomes bytes. The new stop must
    // lie beyond the position being read, so an equal value is refused too.
    if (position >= end) return E_INVALIDARG;
    int64_t bytes = end;
    hr = m_pState->CurrentFormatToBytes(&bytes);
    if (FAILED(hr)) return hr;
    pull->SetStop(bytes * kUnits);
  } else {
    // An empty range, with end equal to start, is accepted; a reversed one is not. In byte format,
    // 1000 to 4000 becomes a Seek from 10000000000 to 40000000000.
    if (start < 0 || (setStop && end < start)) return E_INVALIDARG;
    int64_t from = start, to = setStop ? end : 0;
    hr = m_pState->CurrentFormatToBytes(&from);
    if (SUCCEEDED(hr)) {
      if (setStop)
        hr = m_pState->CurrentFormatToBytes(&to);
      else
        to = m_pState->ByteLength();
    }
    if (FAILED(hr)) return hr;
    // The clock plays at the rate the caller set, which the state keeps.
    hr = input->Seek(from * kUnits, to * kUnits, m_pState->Rate());
    if (FAILED(hr)) return hr;
  }
  // The values handed back are read again after the change, so the caller sees what the reader and
  // the state now report, not an echo of the request.
  if ((currentFlags & AM_SEEKING_ReturnTime) && current) Current(current);
  if ((stopFlags & AM_SEEKING_ReturnTime) && stop) Duration(stop);
  return S_OK;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::GetPositions(LONGLONG* current, LONGLONG* stop) {
  if (!PullMode()) return E_UNEXPECTED;
  CAutoLock lock(m_pLock);
  HRESULT hr = S_OK;
  if (current) hr = Current(current);
  if (SUCCEEDED(hr) && stop) hr = Duration(stop);
  return hr;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  if (!PullMode()) return E_UNEXPECTED;
  CAutoLock lock(m_pLock);
  // Content is taken to begin at zero in either format, so the latest position equals the
  // duration.
  if (earliest) *earliest = 0;
  return latest ? Duration(latest) : S_OK;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::SetRate(double rate) {
  if (!PullMode()) return E_UNEXPECTED;
  if (rate <= 0) return E_INVALIDARG;
  CAutoLock lock(m_pLock);
  // The push clock gets the rate at once; the stored copy serves GetRate and the next
  // SetPositions, which passes it to Seek.
  m_pFilter->SetPlaybackRate(rate);
  m_pState->StoreRate(rate);
  return S_OK;
}

STDMETHODIMP CMpeg2DemuxMediaSeekingCOM::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  if (!PullMode()) return E_UNEXPECTED;
  CAutoLock lock(m_pLock);
  *rate = m_pState->Rate();
  return S_OK;
}

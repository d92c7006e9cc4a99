/*
 * Runs one worker thread by a command handshake: the caller posts a command and waits, and the
 * worker answers it. Init must come first, then pause or run enters the streaming loop, which
 * fills and delivers samples and looks for a new command before each one. Stop has to bring the
 * worker out of that loop before exit can end the thread, which is the order StopWorker follows.
 * The pin list is edited under the filter lock, but the worker reads it without.
 */
#include "filters/source_filter.h"

#include <cwchar>
#include <evcode.h>
#include <new>
#include <vfwmsgs.h>

#include "filters/source_pin.h"

CSourceFilter::CSourceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
    : CAMThread(phr), CBaseFilter(name, outer, &m_FilterLock, clsid, phr) {}

// Done in the destructor body, while the list and the filter lock still exist, because each pin
// calls RemovePin as it is deleted.
CSourceFilter::~CSourceFilter() { m_Pins.DeleteAll(); }

HRESULT CSourceFilter::AddPin(CSourcePin* pin) {
  CAutoLock lock(&m_FilterLock);
  HRESULT hr = m_Pins.Add(pin);
  if (SUCCEEDED(hr)) IncrementPinVersion();
  return hr;
}

HRESULT CSourceFilter::RemovePin(CSourcePin* pin) {
  CAutoLock lock(&m_FilterLock);
  if (!m_Pins.Remove(pin)) return S_FALSE;
  IncrementPinVersion();
  return S_OK;
}

int CSourceFilter::GetPinCount() {
  CAutoLock lock(&m_FilterLock);
  return m_Pins.Count();
}

CBasePin* CSourceFilter::GetPin(int n) {
  CAutoLock lock(&m_FilterLock);
  return PinAt(n);
}

int CSourceFilter::FindPinNumber(const CSourcePin* pin) const { return m_Pins.Find(pin); }

STDMETHODIMP CSourceFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!id) return E_POINTER;
  wchar_t* end = nullptr;
  long n = wcstol(id, &end, 10);
  // The whole text must be a number: "2" leads to the pin at index 1, while "2x" and an empty id
  // are refused.
  if (end == id || *end != L'\0') return VFW_E_NOT_FOUND;
  CAutoLock lock(&m_FilterLock);
  CSourcePin* found = PinAt(int(n - 1));
  if (!found || n <= 0) return VFW_E_NOT_FOUND;
  *pin = found;
  found->AddRef();
  return S_OK;
}

HRESULT CSourceFilter::StartWorker() {
  CAutoLock lock(&m_AccessLock);
  if (ThreadExists()) return S_FALSE;
  if (!Create()) return E_FAIL;
  HRESULT hr = CallCommand(CMD_INIT);
  if (FAILED(hr)) return hr;
  return CallCommand(CMD_PAUSE);
}

HRESULT CSourceFilter::StopWorker() {
  if (!ThreadExists()) return S_OK;
  HRESULT hr = CallCommand(CMD_STOP);
  if (FAILED(hr)) return hr;
  hr = CallCommand(CMD_EXIT);
  if (FAILED(hr)) return hr;
  Close();
  return S_OK;
}

bool CSourceFilter::PeekCommand(Command* command) {
  DWORD param = 0;
  if (!CheckRequest(&param)) return false;
  if (command) *command = static_cast<Command>(param);
  return true;
}

DWORD CSourceFilter::ThreadProc() {
  DWORD command;
  while ((command = GetRequest()) != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
  HRESULT hr = OnThreadCreate();
  if (FAILED(hr)) {
    // Also runs after a failed OnThreadCreate, so an override must cope with a partly built state.
    OnThreadDestroy();
    Reply(static_cast<DWORD>(hr));
    return 1;
  }
  Reply(S_OK);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  for (;;) {
    switch (GetRequest()) {
      case CMD_PAUSE:
      case CMD_RUN:
        // Answered before streaming starts, because the caller is blocked until the reply; its
        // success therefore says nothing about the first sample.
        Reply(S_OK);
        DoBufferProcessingLoop();
        break;
      case CMD_STOP:
        Reply(S_OK);
        break;
      case CMD_EXIT:
        Reply(S_OK);
        OnThreadDestroy();
        return 0;
      default:
        Reply(static_cast<DWORD>(E_NOTIMPL));
        break;
    }
  }
}

HRESULT CSourceFilter::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  CSourcePin* pin = PinAt(0);
  for (;;) {
    Command command;
    while (!PeekCommand(&command)) {
      IMediaSample* sample = nullptr;
      if (!pin || FAILED(pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
        Sleep(1);  // decommitted while a command is on its way
        continue;
      }
      HRESULT hr = FillBuffer(sample);
      if (hr == S_OK) {
        hr = pin->Deliver(sample);
        sample->Release();
        // Any answer but S_OK from downstream, S_FALSE included, ends the loop without an end of
        // stream, and the thread goes back to wait for a command.
        if (hr != S_OK) return S_OK;
        continue;
      }
      sample->Release();
      pin->DeliverEndOfStream();
      // S_FALSE from FillBuffer is the normal end of the data; any other code that is not S_OK is
      // also reported to the graph as an abort.
      if (hr == S_FALSE) return S_OK;
      NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
    if (command == CMD_STOP) return S_FALSE;  // the thread answers it
    // Pause or run during streaming just carries on with the next sample; exit is refused here
    // until a stop has ended the loop.
    Reply(command == CMD_PAUSE || command == CMD_RUN ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
  }
}

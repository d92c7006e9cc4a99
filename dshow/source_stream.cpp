/*
 * Runs a pin's streaming thread as a command loop. Active and Inactive send commands from the
 * caller's thread and wait for each reply; ThreadProc answers them and enters
 * DoBufferProcessingLoop on run or pause. The order is init first, then run, pause or stop, and
 * exit last.
 */
#include "dshow/source_stream.h"

#include <cwchar>
#include <evcode.h>
#include <vfwmsgs.h>

#include "dshow/source.h"

CSourceStream::CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName)
    : CAMThread(phr), CBaseOutputPin(objectName, filter, filter->pStateLock(), phr, pinName), m_pFilter(filter) {
  HRESULT hr = filter->AddPin(this);
  // Only a failure is written, so an error already stored by a base constructor is not replaced by
  // success.
  if (FAILED(hr) && phr) *phr = hr;
}

CSourceStream::~CSourceStream() { m_pFilter->RemovePin(this); }

HRESULT CSourceStream::CheckMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pFilter->pStateLock());
  CMediaType mine;
  // With the default one-argument GetMediaType this rejects every type; a pin offering several
  // types must override this method too.
  if (FAILED(GetMediaType(&mine))) return E_FAIL;
  return mine == *pmt ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* pmt) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pmt);
}

HRESULT CSourceStream::GetMediaType(CMediaType*) { return E_UNEXPECTED; }

HRESULT CSourceStream::Active() {
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (!Create()) return E_FAIL;
  // Returns once OnThreadCreate has finished, so its failure code arrives here.
  hr = Init();
  if (FAILED(hr)) return hr;
  // Pause already starts the buffer loop, so samples flow before any run command.
  return PauseWorker();
}

HRESULT CSourceStream::Inactive() {
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) {
    // Stop has to come before exit, because the buffer loop answers exit with E_UNEXPECTED.
    hr = StopWorker();
    if (FAILED(hr)) return hr;
    hr = Exit();
    if (FAILED(hr)) return hr;
    Close();
  }
  return S_OK;
}

BOOL CSourceStream::CheckRequest(Command* command) {
  DWORD param = 0;
  BOOL pending = CAMThread::CheckRequest(&param);
  if (pending && command) *command = static_cast<Command>(param);
  return pending;
}

DWORD CSourceStream::ThreadProc() {
  Command command;
  do {
    command = GetRequest();
    if (command != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
  } while (command != CMD_INIT);

  HRESULT hr = OnThreadCreate();
  if (FAILED(hr)) {
    OnThreadDestroy();
    Reply(static_cast<DWORD>(hr));
    return 1;
  }
  Reply(S_OK);

  for (;;) {
    command = GetRequest();
    switch (command) {
      case CMD_EXIT:
        // The reply precedes OnThreadDestroy, so Exit can return while cleanup is still running.
        Reply(S_OK);
        OnThreadDestroy();
        return 0;
      case CMD_RUN:
      case CMD_PAUSE:
        // Replying before the loop frees the caller, which would otherwise wait for as long as
        // streaming lasts.
        Reply(S_OK);
        DoBufferProcessingLoop();
        break;
      case CMD_STOP:
        Reply(S_OK);
        break;
      default:
        Reply(static_cast<DWORD>(E_NOTIMPL));
        break;
    }
  }
}

namespace {
constexpr DWORD kLongestBackOffMs = 64;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  Command command;
  DWORD backOff = 1;
  do {
    while (!CheckRequest(&command)) {
      IMediaSample* sample = nullptr;
      HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        WaitForRequest(backOff);
        // Failed attempts wait 1, 2, 4 and so on up to 64 ms; a successful one resets the wait to
        // 1.
        if (backOff < kLongestBackOffMs) backOff *= 2;
        continue;
      }
      backOff = 1;
      hr = FillBuffer(sample);
      if (hr == S_OK) {
        hr = Deliver(sample);
        sample->Release();
        if (hr != S_OK) return S_OK;  // downstream wants no more for now
      } else if (hr == S_FALSE) {
        sample->Release();
        DeliverEndOfStream();
        return S_OK;
      } else {
        sample->Release();
        DeliverEndOfStream();
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
      }
    }
    // A command is pending: run and pause just continue, anything else ends the loop.
    if (command == CMD_RUN || command == CMD_PAUSE) {
      Reply(S_OK);
    } else if (command != CMD_STOP) {
      Reply(static_cast<DWORD>(E_UNEXPECTED));
    }
  } while (command != CMD_STOP);
  // Stop is left unanswered here: it stays pending, and ThreadProc's next GetRequest picks it up
  // and replies.
  return S_FALSE;
}

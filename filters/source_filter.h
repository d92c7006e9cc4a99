// CSourceFilter: the base of a push source whose one worker thread belongs to the filter and
// fills and delivers for all its pins, so streams that come out of one file stay in step. The
// filter lock guards the pins and the base filter's state; the data lock is the derived filter's,
// for its stream data (lock order: filter lock, then data lock).
#pragma once

#include "dshow/am_thread.h"
#include "dshow/base_filter.h"
#include "dshow/pin_array.h"

class CSourcePin;

class CSourceFilter : public CAMThread, public CBaseFilter {
 public:
  enum Command : DWORD { CMD_INIT = 0, CMD_PAUSE = 1, CMD_RUN = 2, CMD_STOP = 3, CMD_EXIT = 4 };

  CSourceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr);
  // Deletes the pins, last first.
  ~CSourceFilter() override;

  // Pins add themselves on construction and take themselves out when deleted.
  HRESULT AddPin(CSourcePin* pin);
  HRESULT RemovePin(CSourcePin* pin);
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  // The same without the filter lock, for the worker (the pins do not change while it runs).
  int PinCount() const { return m_Pins.Count(); }
  CSourcePin* PinAt(int n) const { return m_Pins.At(n); }
  int FindPinNumber(const CSourcePin* pin) const;
  // The id is the pin's number, counted from 1.
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;

  // Creates the worker: init, then pause. S_FALSE when it already exists.
  HRESULT StartWorker();
  // Stop, then exit; waits for the thread to end.
  HRESULT StopWorker();
  HRESULT CallCommand(Command command) { return static_cast<HRESULT>(CallWorker(command)); }

  CCritSec* DataLock() { return &m_DataLock; }

 protected:
  DWORD ThreadProc() override;
  // The worker's streaming step, run for pause and run. The default serves the first pin.
  virtual HRESULT DoBufferProcessingLoop();
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  // The pending command, if any (it stays pending).
  bool PeekCommand(Command* command);

  CPinArray<CSourcePin> m_Pins;
  CCritSec m_FilterLock;
  CCritSec m_DataLock;
};

#pragma once
#include "dshow/am_thread.h"
#include "dshow/base_output_pin.h"

class CSource;

// An output pin of CSource with its own worker: the worker asks FillBuffer for each sample
// and delivers it until FillBuffer says the stream has ended (S_FALSE) or fails.
class CSourceStream : public CAMThread, public CBaseOutputPin {
 public:
  CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName);
  ~CSourceStream() override;

  // Commits the allocator, then creates the worker and starts it paused. Called by the source's
  // state changes without the filter lock (see CSource).
  HRESULT Active() override;
  // Decommits first, so a worker waiting in GetDeliveryBuffer wakes, then stops the worker and
  // waits for it; called without the filter lock, which the worker may need to finish.
  HRESULT Inactive() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  // The single type of a pin that offers one; E_UNEXPECTED unless overridden.
  virtual HRESULT GetMediaType(CMediaType* pmt);

  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
  HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
  HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
  HRESULT RunWorker() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
  HRESULT PauseWorker() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
  HRESULT StopWorker() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
  Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
  BOOL CheckRequest(Command* command);

 protected:
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  // Fills and delivers until a command comes. While no buffer can be had (the allocator is
  // decommitted, as it is when a stop is on its way), it waits for a command, a little longer
  // each time, before it asks again.
  virtual HRESULT DoBufferProcessingLoop();
  DWORD ThreadProc() override;

  CSource* m_pFilter;
};

// Pull mode: a thread of its own reads the upstream IAsyncReader in blocks and hands the samples
// on. Positions are bytes x 10,000,000 and atomic: the thread never takes the locks a seek holds
// while it waits for the thread.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "dshow/am_thread.h"
#include "dshow/crit_sec.h"

class CMp2PullPin : public CAMThread {
 public:
  enum Command : DWORD { kPause = 0, kStart = 1, kExit = 2 };
  static constexpr LONG kBlockSize = 65536;
  static constexpr LONG kBlocks = 3;

  CMp2PullPin() = default;
  ~CMp2PullPin() override;

  HRESULT Connect(IUnknown* upstream, IMemAllocator* allocator, bool synchronous);
  HRESULT Disconnect();
  HRESULT StartThread();
  HRESULT PauseThread();
  HRESULT StopThread();

  CCritSec* Lock() { return &m_Lock; }
  int64_t Start() const { return m_tStart.load(); }
  int64_t StopPosition() const { return m_tStop.load(); }
  int64_t Duration() const { return m_tDuration.load(); }
  void SetPositions(int64_t start, int64_t stop) {
    m_tStart.store(start);
    m_tStop.store(stop);
  }
  void SetStop(int64_t stop) { m_tStop.store(stop); }
  DWORD State() const { return m_State.load(); }
  IAsyncReader* Reader() const { return m_pReader; }

 protected:
  DWORD ThreadProc() override;
  virtual void Stop() { StopThread(); }
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual void OnError(HRESULT) {}
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;

 private:
  void Process();
  void FlushReader();

  CCritSec m_Lock;
  IAsyncReader* m_pReader = nullptr;
  std::atomic<int64_t> m_tStart{0};
  std::atomic<int64_t> m_tStop{0};
  std::atomic<int64_t> m_tDuration{0};
  IMemAllocator* m_pAlloc = nullptr;
  bool m_bSync = true;
  std::atomic<DWORD> m_State{kExit};
};

// A worker thread with its own message queue; every thread message goes to OnThreadMessage.
// Start and Stop report failure by throwing one of the texts "Could not create thread",
// "Timeout waiting for thread to start" or "Timeout waiting for thread to stop".
#pragma once

#include <windows.h>

class thread {
 public:
  thread() = default;
  thread(const thread&) = delete;
  thread& operator=(const thread&) = delete;

  void Start();
  // Asks the loop to end and waits for it, 60 seconds in all for the loop to end and the worker
  // to be gone. While it waits, the calling thread keeps dispatching its own window messages:
  // the worker's teardown may send to windows of the UI thread. A worker that is not gone in
  // time is left running (Running stays true) and the call throws.
  void Stop();
  // Waits for a worker that Stop left running, without limit.
  void WaitUntilGone();
  // How long Stop waits (60 seconds unless a test shortens it).
  void SetStopTimeout(DWORD timeoutMs) { stopTimeoutMs_ = timeoutMs; }

  DWORD ThreadId() const { return threadId_; }
  bool Running() const { return threadHandle_ != nullptr; }
  BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) const {
    return PostThreadMessageW(threadId_, message, wParam, lParam);
  }

 protected:
  // Never throws: a worker still running here is left alone, since ending it by force would
  // release what it may be using.
  ~thread();
  virtual void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

 private:
  static unsigned __stdcall ThreadProc(void* self);
  void MessageLoop();

  DWORD threadId_ = 0;
  HANDLE threadHandle_ = nullptr;
  HANDLE startStopEvent_ = nullptr;
  DWORD stopTimeoutMs_ = 60000;
};

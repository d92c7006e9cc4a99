#pragma once
#include <windows.h>
#include <dshow.h>

#include <vector>

#include "dshow/base_renderer.h"
#include "tests/doubles/lifetime_flag.h"

// A renderer on CBaseRenderer that keeps what it rendered and when.
class CRecordingRenderer : public CBaseRenderer {
 public:
  struct Rendered {
    std::vector<BYTE> bytes;
    REFERENCE_TIME start = 0;        // the sample's stream time (0 without one)
    REFERENCE_TIME renderedAt = -1;  // stream time when it was rendered (-1 without a clock)
  };

  static CRecordingRenderer* Create(LifetimeFlagPtr flag = nullptr);
  ~CRecordingRenderer() override;

  IBaseFilter* Filter() { return this; }
  std::vector<Rendered> RenderedSamples();
  size_t RenderedCount();
  LONG FirstSamples() const { return m_lFirstSamples; }
  bool WaitForRendered(size_t count, DWORD timeoutMs = 5000);
  void Clear();

  // While a gate is set, a type check during streaming (a sample that changes the type) waits
  // for it: the Receive is then past its state and flush checks.
  HRESULT CheckMediaType(const CMediaType*) override;
  void SetTypeCheckGate(HANDLE gate) { m_hTypeGate = gate; }
  LONG TypeChecksWaiting() const { return m_lTypeChecksWaiting; }
  HRESULT DoRenderSample(IMediaSample* sample) override;
  void OnReceiveFirstSample(IMediaSample*) override { InterlockedIncrement(&m_lFirstSamples); }

 private:
  CRecordingRenderer(LifetimeFlagPtr flag, HRESULT* phr);

  CCritSec m_DataLock;
  std::vector<Rendered> m_Rendered;
  volatile LONG m_lFirstSamples = 0;
  HANDLE m_hTypeGate = nullptr;
  volatile LONG m_lTypeChecksWaiting = 0;
  LifetimeFlagPtr m_Flag;
};

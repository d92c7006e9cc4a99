// The demultiplexer's one input pin, "MPEG-2 Stream": its media type decides the filter's stream
// type, samples arrive through IMemInputPin (push mode) under the filter's receive lock, and a
// completed connection registers the filter with the graph's network provider.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "demux/demux_stats.h"
#include "demux/win/pull_pin.h"
#include "demux/win/shared_filter_lock.h"
#include "dshow/base_input_pin.h"

class CMPEG2Demultiplexer;
class CMPEG2DemuxInputPin;

// The pull reader of the input pin: what it reads goes to the pin's Receive.
class CStreamPull : public CMp2PullPin {
 public:
  explicit CStreamPull(CMPEG2DemuxInputPin* pin) : m_pPin(pin) {}
  ~CStreamPull() override { Disconnect(); }
  void Stop() override;
  // The start of the last sample passed on (-1 when none), bytes x 10,000,000.
  int64_t LastStart() const { return m_tLastStart.load(); }

 protected:
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CMPEG2DemuxInputPin* m_pPin;
  std::atomic<int64_t> m_tLastStart{-1};
  std::atomic<int64_t> m_tLastStop{-1};
};

class CMPEG2DemuxInputPin : public CBaseInputPin {
 public:
  CMPEG2DemuxInputPin(CMPEG2Demultiplexer* filter, SharedFilterLock* filterLock, SharedFilterLock* seekingLock,
                      DemuxStats* stats, HRESULT* phr);
  ~CMPEG2DemuxInputPin() override;

  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT CheckSampleType(const CMediaType* type) override;
  HRESULT CompleteConnect(IPin* upstream) override;
  HRESULT BreakConnect() override;
  // The registration with the network provider runs after the connection, outside the filter
  // lock (the provider calls back into the filter, and its own tunes take its lock first).
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP EndOfStream() override;

  // Pull mode: flushes and pauses a running pull thread, moves its positions (bytes x
  // 10,000,000) and the playback rate, and starts it again.
  HRESULT Seek(int64_t start, int64_t stop, double rate);
  CStreamPull* PullReader() const { return m_pPull; }

  // The stride of a transport-stride connection: prefix and trailer around each packet.
  static HRESULT StrideFromFormat(const AM_MEDIA_TYPE& type, DWORD* prefix, DWORD* trailer);
  // The stream type a media type asks for: 1 transport, 2 program, 0 none we take.
  static DWORD StreamTypeOf(const CMediaType* type);

 private:
  CMPEG2Demultiplexer* m_pDemux;
  SharedFilterLock* m_pFilterLock;
  SharedFilterLock* m_pSeekingLock;
  DemuxStats* m_pStats;
  volatile LONG m_cPinRef = 0;
  CStreamPull* m_pPull = nullptr;
};

// The demultiplexer's one input pin, "MPEG-2 Stream": its media type decides the filter's stream
// type, samples arrive through IMemInputPin (push mode) under the filter's receive lock, and a
// completed connection registers the filter with the graph's network provider.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "demux/demux_stats.h"
#include "demux/win/shared_filter_lock.h"
#include "dshow/base_input_pin.h"

class CMPEG2Demultiplexer;

class CMPEG2DemuxInputPin : public CBaseInputPin {
 public:
  CMPEG2DemuxInputPin(CMPEG2Demultiplexer* filter, SharedFilterLock* filterLock, SharedFilterLock* seekingLock,
                      DemuxStats* stats, HRESULT* phr);
  ~CMPEG2DemuxInputPin() override;

  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT CompleteConnect(IPin* upstream) override;
  HRESULT BreakConnect() override;
  // The registration with the network provider runs after the connection, outside the filter
  // lock (the provider calls back into the filter, and its own tunes take its lock first).
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;

  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP EndOfStream() override;

  // The stride of a transport-stride connection: prefix and trailer around each packet.
  static HRESULT StrideFromFormat(const AM_MEDIA_TYPE& type, DWORD* prefix, DWORD* trailer);

 private:
  CMPEG2Demultiplexer* m_pDemux;
  SharedFilterLock* m_pFilterLock;
  SharedFilterLock* m_pSeekingLock;
  DemuxStats* m_pStats;
  volatile LONG m_cPinRef = 0;
};

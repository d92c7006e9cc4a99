// The section buffer: behind the demultiplexer's section pin, it keeps the table sections the
// table handlers use, checks their CRC, stamps each with the channel the network provider is
// tuned to and queues a copy until the poll pops it through IPacketBuffer.
#pragma once

#include <windows.h>

#include "dshow/base_filter.h"
#include "dshow/rendered_input_pin.h"
#include "filters/inetwork_provider.h"
#include "filters/ipacket_buffer.h"

// {91E6A60C-1E68-40D4-A9AD-079474F0A0E8}
inline constexpr GUID CLSID_TolvaneWorksSectionBuffer = {
    0x91E6A60C, 0x1E68, 0x40D4, {0xA9, 0xAD, 0x07, 0x94, 0x74, 0xF0, 0xA0, 0xE8}};
// {455F176C-4B06-47CE-9AEF-8CAEF73DF7B5}
inline constexpr GUID MEDIATYPE_Mpeg2Sections = {
    0x455F176C, 0x4B06, 0x47CE, {0x9A, 0xEF, 0x8C, 0xAE, 0xF7, 0x3D, 0xF7, 0xB5}};

class CPsiParserFilter;

class CPsiParserInputPin : public CRenderedInputPin {
 public:
  CPsiParserInputPin(CPsiParserFilter* filter, CCritSec* filterLock, HRESULT* phr);
  ~CPsiParserInputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP Receive(IMediaSample* sample) override;

  CCritSec* PinLock() { return &m_PinLock; }

 private:
  CPsiParserFilter* m_pParser;
  CCritSec m_PinLock;                       // the queue while a sample is received
  INetworkProvider* m_pProvider = nullptr;  // found when the pin connects
};

class CPsiParserFilter : public CBaseFilter, public IPacketBuffer {
 public:
  static constexpr int kQueueSize = 256;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CPsiParserFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // IPacketBuffer
  STDMETHODIMP GetNextSection(BYTE** data, LONG* length, LONG* channelMap, LONG* physicalChannel, LONG* modulation,
                              LONG* transportStreamId, WORD* pid) override;
  STDMETHODIMP GetTransportStreamId(LONG* transportStreamId) override;
  STDMETHODIMP GetPatVersion(BYTE* version) override;
  STDMETHODIMP DumpPat(LONG* programCount) override;
  STDMETHODIMP ResetPat() override;
  STDMETHODIMP GetProgramNumberAt(UINT index, WORD* programNumber) override;
  STDMETHODIMP GetPmtPidAt(UINT index, WORD* pid) override;
  STDMETHODIMP GetPmtPid(WORD programNumber, WORD* pid) override;
  STDMETHODIMP GetPmtVersion(WORD programNumber, BYTE* version) override;
  STDMETHODIMP GetStreamCount(WORD programNumber, WORD* count) override;
  STDMETHODIMP GetStreamType(WORD programNumber, UINT index, BYTE* streamType) override;
  STDMETHODIMP GetStreamPid(WORD programNumber, UINT index, WORD* pid) override;

 private:
  friend class CPsiParserInputPin;
  CPsiParserFilter(LPUNKNOWN outer, HRESULT* phr);

  // Under the pin lock: queues a copy, or drops the section when the queue is full or memory
  // is short.
  void Queue(const BYTE* section, LONG length, WORD pid, LONG channelMap, LONG physicalChannel, LONG modulation,
             LONG transportStreamId);
  // Under the pin lock: frees every queued section, newest first.
  void DropQueued();

  CCritSec m_FilterLock;
  CPsiParserInputPin* m_pPin = nullptr;
  int m_Count = 0;
  BYTE* m_Data[kQueueSize] = {};
  LONG m_Length[kQueueSize] = {};
  WORD m_Pid[kQueueSize] = {};
  LONG m_ChannelMap[kQueueSize] = {};
  LONG m_Physical[kQueueSize] = {};
  LONG m_Modulation[kQueueSize] = {};
  LONG m_Tsid[kQueueSize] = {};
};

// Whether the section buffer keeps a table_id arriving on a PID.
bool KeepsTable(BYTE tableId, WORD pid);

// IPacketBuffer: the section buffer's own interface. Its main operation pops the oldest queued
// table section; the section memory then belongs to the caller (CoTaskMemFree).
#pragma once

#include <windows.h>
#include <unknwn.h>

// {24E03DD1-4675-465E-8616-2905933717FF}
inline constexpr GUID IID_IPacketBuffer = {
    0x24E03DD1, 0x4675, 0x465E, {0x86, 0x16, 0x29, 0x05, 0x93, 0x37, 0x17, 0xFF}};

struct IPacketBuffer : public IUnknown {
  // S_OK with the oldest section, which leaves the queue; E_FAIL when the queue is empty (the
  // outputs are then left as they are).
  virtual HRESULT STDMETHODCALLTYPE GetNextSection(BYTE** data, LONG* length, LONG* channelMap, LONG* physicalChannel,
                                                   LONG* modulation, LONG* transportStreamId, WORD* pid) = 0;
  // The program-association queries answer as for an empty table: the buffer keeps none.
  virtual HRESULT STDMETHODCALLTYPE GetTransportStreamId(LONG* transportStreamId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPatVersion(BYTE* version) = 0;
  virtual HRESULT STDMETHODCALLTYPE DumpPat(LONG* programCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE ResetPat() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProgramNumberAt(UINT index, WORD* programNumber) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPmtPidAt(UINT index, WORD* pid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPmtPid(WORD programNumber, WORD* pid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPmtVersion(WORD programNumber, BYTE* version) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamCount(WORD programNumber, WORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamType(WORD programNumber, UINT index, BYTE* streamType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamPid(WORD programNumber, UINT index, WORD* pid) = 0;
};

__CRT_UUID_DECL(IPacketBuffer, 0x24E03DD1, 0x4675, 0x465E, 0x86, 0x16, 0x29, 0x05, 0x93, 0x37, 0x17, 0xFF)

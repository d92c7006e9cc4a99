#pragma once
// The PID filter mode interface some BDA devices expose on their PID filter control node: one
// method after IUnknown that takes a signed 32-bit mode, 0 passing the whole transport stream
// and -1 passing only the PIDs mapped through IMPEG2PIDMap.
#include <windows.h>
#include <unknwn.h>

// {48F05934-B01E-4218-91A0-C5BAE7C4F78B}
inline constexpr GUID IID_IPidFilterMode = {
    0x48f05934, 0xb01e, 0x4218, {0x91, 0xa0, 0xc5, 0xba, 0xe7, 0xc4, 0xf7, 0x8b}};

enum : LONG { kPidFilterWholeStream = 0, kPidFilterByPid = -1 };

struct IPidFilterMode : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetPidFilterMode(LONG mode) = 0;
};

__CRT_UUID_DECL(IPidFilterMode, 0x48f05934, 0xb01e, 0x4218, 0x91, 0xa0, 0xc5, 0xba, 0xe7, 0xc4, 0xf7, 0x8b)

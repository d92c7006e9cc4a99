// INetworkProvider: the network provider's own interface, and the class identifiers by which the
// section buffer recognises a network provider in its graph.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {088B58AB-1FE3-4424-9463-C3A648BA1B81}
inline constexpr GUID IID_INetworkProvider = {
    0x088B58AB, 0x1FE3, 0x4424, {0x94, 0x63, 0xC3, 0xA6, 0x48, 0xBA, 0x1B, 0x81}};
// {41F60E35-B3E3-4365-91D3-395AF5D4DB6E}
inline constexpr GUID CLSID_TolvaneWorksNetworkProvider = {
    0x41F60E35, 0xB3E3, 0x4365, {0x91, 0xD3, 0x39, 0x5A, 0xF5, 0xD4, 0xDB, 0x6E}};
// {237BD33B-06F1-4C16-976C-2F8A0BC17D27}
inline constexpr GUID CLSID_AlternateNetworkProvider = {
    0x237BD33B, 0x06F1, 0x4C16, {0x97, 0x6C, 0x2F, 0x8A, 0x0B, 0xC1, 0x7D, 0x27}};

struct INetworkProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetParameters(LONG* first, LONG* second, LONG* third) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetParameters(LONG first, LONG second, LONG third) = 0;
  // The two stream types are passed on and not used.
  virtual HRESULT STDMETHODCALLTYPE SetStreamPids(LONG videoStreamType, LONG audioStreamType, LONG videoPid,
                                                  LONG audioPid, LONG pcrPid, BOOLEAN wholeStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE MapPsiPids(const ULONG* pids, ULONG count, BOOLEAN wholeStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearPidMaps() = 0;
  virtual HRESULT STDMETHODCALLTYPE SelectChannel(LONG physicalChannel, LONG channelMap, LONG modulation) = 0;
  // Called on the demultiplexer's streaming thread without the provider's lock.
  virtual HRESULT STDMETHODCALLTYPE GetCurrentChannel(LONG* channelMap, LONG* physicalChannel, LONG* modulation) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetModulationCaps(LONG* modulationMask) = 0;
};

__CRT_UUID_DECL(INetworkProvider, 0x088B58AB, 0x1FE3, 0x4424, 0x94, 0x63, 0xC3, 0xA6, 0x48, 0xBA, 0x1B, 0x81)

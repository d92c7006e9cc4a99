// The demultiplexer's class identifier, its testing interface and its property pages.
#pragma once

#include <windows.h>
#include <unknwn.h>

inline constexpr CLSID CLSID_MPEG2Demultiplexer_Quillon = {
    0x999c2f1c, 0x1a3f, 0x4df4, {0x9d, 0x50, 0x94, 0x79, 0x0c, 0x6e, 0x19, 0x1b}};
inline constexpr GUID IID_IMpeg2DemultiplexerTesting = {
    0xd3d92bc3, 0x713b, 0x451b, {0x91, 0x22, 0x32, 0x00, 0x95, 0xd5, 0x1e, 0xa5}};
inline constexpr CLSID CLSID_DemuxGeneralPage = {
    0x960f051b, 0xa25c, 0x4ac4, {0x8d, 0x30, 0x05, 0x0c, 0xd4, 0x7a, 0x81, 0x4f}};
inline constexpr CLSID CLSID_DemuxTransportPage = {
    0xae83f13d, 0x51b5, 0x4a85, {0x8c, 0x3a, 0xec, 0xc9, 0xf5, 0x0c, 0x55, 0x7a}};
inline constexpr CLSID CLSID_DemuxProgramPage = {
    0xe04bbb8f, 0xcb77, 0x499e, {0xb8, 0x15, 0x46, 0x8b, 0x1c, 0x3e, 0xd8, 0x8f}};
// The platform demultiplexer's class, under whose input pin key "ThreadPriority" is read.
inline constexpr const char* kThreadPriorityKey =
    "CLSID\\{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}\\Pins\\MPEG-2 Stream\\";

// The stream type the filter was given: 0 none, 1 transport, 2 program.
struct IMpeg2DemultiplexerTesting : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStreamType(DWORD* type) = 0;
};

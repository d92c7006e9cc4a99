/*
 * Gives C++ code the binary contract for recording live streams to disk and playing them back
 * while they are written. A sink takes the stream and makes recorders, a source is pointed at a
 * sink to read from it, and a configuration object sets where and how the backing files are kept.
 * Nothing here runs: method order and identifiers must match the system's objects exactly, since
 * COM finds methods by slot and interfaces by identifier.
 */
#pragma once
// Declares the stream buffer engine's interfaces and class identifiers (MinGW-w64's sbe.h
// holds only DVR_STREAM_DESC): IStreamBufferInitialize, IStreamBufferSink,
// IStreamBufferSource, IStreamBufferRecordControl, IStreamBufferConfigure (2 and 3) and
// IStreamBufferMediaSeeking, each with its published identifier and documented method order.
#include <windows.h>
#include <dshow.h>

// Class identifiers are for creating the objects; the IID constants below are for asking an object
// for an interface. Being inline constexpr, they need no library to define them.
inline constexpr CLSID CLSID_StreamBufferSink = {
    0x2db47ae5, 0xcf39, 0x43c2, {0xb4, 0xd6, 0x0c, 0xd8, 0xd9, 0x09, 0x46, 0xf4}};
inline constexpr CLSID CLSID_StreamBufferSource = {
    0xc9f5fe02, 0xf851, 0x4eb5, {0x99, 0xee, 0xad, 0x60, 0x2a, 0xf1, 0xe6, 0x19}};
inline constexpr CLSID CLSID_StreamBufferConfig = {
    0xfa8a68b2, 0xc864, 0x4ba2, {0xad, 0x53, 0xd3, 0x87, 0x6a, 0x87, 0x49, 0x4b}};

inline constexpr IID IID_IStreamBufferInitialize = {
    0x9ce50f2d, 0x6ba7, 0x40fb, {0xa0, 0x34, 0x50, 0xb1, 0xa6, 0x74, 0xec, 0x78}};
inline constexpr IID IID_IStreamBufferSink = {
    0xafd1f242, 0x7efd, 0x45ee, {0xba, 0x4e, 0x40, 0x7a, 0x25, 0xc9, 0xa7, 0x7a}};
inline constexpr IID IID_IStreamBufferSource = {
    0x1c5bd776, 0x6ced, 0x4f44, {0x81, 0x64, 0x5e, 0xab, 0x0e, 0x98, 0xdb, 0x12}};
inline constexpr IID IID_IStreamBufferRecordControl = {
    0xba9b6c99, 0xf3c7, 0x4ff2, {0x92, 0xdb, 0xcf, 0xdd, 0x48, 0x51, 0xbf, 0x31}};
inline constexpr IID IID_IStreamBufferConfigure = {
    0xce14dfae, 0x4098, 0x4af7, {0xbb, 0xf7, 0xd6, 0x51, 0x1f, 0x83, 0x54, 0x14}};
inline constexpr IID IID_IStreamBufferConfigure2 = {
    0x53e037bf, 0x3992, 0x4282, {0xae, 0x34, 0x24, 0x87, 0xb4, 0xda, 0xe0, 0x6b}};
inline constexpr IID IID_IStreamBufferConfigure3 = {
    0x7e2d2a1e, 0x7192, 0x4bd7, {0x80, 0xc1, 0x06, 0x1f, 0xd1, 0xd1, 0x04, 0x02}};
inline constexpr IID IID_IStreamBufferMediaSeeking = {
    0xf61f5c26, 0x863d, 0x4afa, {0xb0, 0xba, 0x2f, 0x81, 0xdc, 0x97, 0x85, 0x96}};

// Kinds of recording IStreamBufferSink::CreateRecorder makes.
enum : DWORD { RECORDING_TYPE_CONTENT = 0, RECORDING_TYPE_REFERENCE = 1 };

struct IStreamBufferInitialize : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetHKEY(HKEY root) = 0;
  // The count is the number of entries in the sids array, not its size in bytes.
  virtual HRESULT STDMETHODCALLTYPE SetSIDs(DWORD count, PSID* sids) = 0;
};
// Attaches the identifier to the type so that __uuidof works. Each such line repeats the value of
// the matching IID constant, and the two must stay equal.
__CRT_UUID_DECL(IStreamBufferInitialize, 0x9ce50f2d, 0x6ba7, 0x40fb, 0xa0, 0x34, 0x50, 0xb1, 0xa6, 0x74, 0xec, 0x78)

struct IStreamBufferSink : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE LockProfile(LPCWSTR bufferFile) = 0;
  // The recorder comes back as a plain IUnknown; query it for IStreamBufferRecordControl to start
  // and stop it. The caller owns the returned reference.
  virtual HRESULT STDMETHODCALLTYPE CreateRecorder(LPCWSTR fileName, DWORD recordType, IUnknown** recorder) = 0;
  // The answer is in the HRESULT itself: S_OK when locked, S_FALSE when not. SUCCEEDED is true for
  // both, so compare with S_OK.
  virtual HRESULT STDMETHODCALLTYPE IsProfileLocked() = 0;
};
__CRT_UUID_DECL(IStreamBufferSink, 0xafd1f242, 0x7efd, 0x45ee, 0xba, 0x4e, 0x40, 0x7a, 0x25, 0xc9, 0xa7, 0x7a)

struct IStreamBufferSource : public IUnknown {
  // Names IStreamBufferSink, which is why the sink is declared first.
  virtual HRESULT STDMETHODCALLTYPE SetStreamSink(IStreamBufferSink* sink) = 0;
};
__CRT_UUID_DECL(IStreamBufferSource, 0x1c5bd776, 0x6ced, 0x4f44, 0x81, 0x64, 0x5e, 0xab, 0x0e, 0x98, 0xdb, 0x12)

struct IStreamBufferRecordControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Start(REFERENCE_TIME* start) = 0;
  // Passed by value in 100 ns units, unlike Start's pointer: 2 seconds is 20000000.
  virtual HRESULT STDMETHODCALLTYPE Stop(REFERENCE_TIME stop) = 0;
  // The return value tells whether this query worked; the recording's own outcome goes to result.
  virtual HRESULT STDMETHODCALLTYPE GetRecordingStatus(HRESULT* result, BOOL* started, BOOL* stopped) = 0;
};
__CRT_UUID_DECL(IStreamBufferRecordControl, 0xba9b6c99, 0xf3c7, 0x4ff2, 0x92, 0xdb, 0xcf, 0xdd, 0x48, 0x51, 0xbf, 0x31)

struct IStreamBufferConfigure : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetDirectory(LPCWSTR directory) = 0;
  // The string is allocated for the caller, who frees it with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE GetDirectory(LPWSTR* directory) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBackingFileCount(DWORD minFiles, DWORD maxFiles) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBackingFileCount(DWORD* minFiles, DWORD* maxFiles) = 0;
  // In whole seconds, not REFERENCE_TIME units: five minutes is 300.
  virtual HRESULT STDMETHODCALLTYPE SetBackingFileDuration(DWORD seconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBackingFileDuration(DWORD* seconds) = 0;
};
__CRT_UUID_DECL(IStreamBufferConfigure, 0xce14dfae, 0x4098, 0x4af7, 0xbb, 0xf7, 0xd6, 0x51, 0x1f, 0x83, 0x54, 0x14)

struct IStreamBufferConfigure2 : public IStreamBufferConfigure {
  // Continues the base interface's table: SetDirectory to GetBackingFileDuration fill slots 3 to
  // 8, so this is slot 9. A method added to the base would shift it.
  virtual HRESULT STDMETHODCALLTYPE SetMultiplexedPacketSize(DWORD bytesPerPacket) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMultiplexedPacketSize(DWORD* bytesPerPacket) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFFTransitionRates(DWORD maxFullFrameRate, DWORD maxNonSkippingRate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFFTransitionRates(DWORD* maxFullFrameRate, DWORD* maxNonSkippingRate) = 0;
};
__CRT_UUID_DECL(IStreamBufferConfigure2, 0x53e037bf, 0x3992, 0x4282, 0xae, 0x34, 0x24, 0x87, 0xb4, 0xda, 0xe0, 0x6b)

struct IStreamBufferConfigure3 : public IStreamBufferConfigure2 {
  // Slot 13, after the four methods of IStreamBufferConfigure2.
  virtual HRESULT STDMETHODCALLTYPE SetStartRecConfig(BOOL startStopsCurrent) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStartRecConfig(BOOL* startStopsCurrent) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNamespace(LPWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNamespace(LPWSTR* name) = 0;
};
__CRT_UUID_DECL(IStreamBufferConfigure3, 0x7e2d2a1e, 0x7192, 0x4bd7, 0x80, 0xc1, 0x06, 0x1f, 0xd1, 0xd1, 0x04, 0x02)

// IMediaSeeking of the stream buffer source, under its own identifier.
struct IStreamBufferMediaSeeking : public IMediaSeeking {};
// The type adds no methods, so its table is that of IMediaSeeking; only the identifier to query
// for differs.
__CRT_UUID_DECL(IStreamBufferMediaSeeking, 0xf61f5c26, 0x863d, 0x4afa, 0xb0, 0xba, 0x2f, 0x81, 0xdc, 0x97, 0x85, 0x96)

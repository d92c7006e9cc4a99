// The file the stream buffer engine doubles share: the sink writes the buffer into its stub
// file (and a recorder into its recording), the source reads it back while it grows.
//
//   "QSBEDBL1", u32 stream count, per stream: major type, subtype, format type (GUIDs),
//   u32 format length, the format bytes;
//   then records: u32 stream (kEndOfFile ends the file), u32 flags, i64 start, i64 stop,
//   u32 length, the sample bytes.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "dshow/crit_sec.h"
#include "dshow/media_type.h"

namespace sbe {

constexpr char kMagic[8] = {'Q', 'S', 'B', 'E', 'D', 'B', 'L', '1'};
constexpr DWORD kEndOfFile = 0xFFFFFFFF;
constexpr DWORD kAnyStream = 0xFFFFFFFE;  // Reader::Next: the next record of whichever stream
constexpr DWORD kMaxStreams = 16;
constexpr DWORD kMaxFormat = 64 * 1024;
constexpr DWORD kMaxSample = 4 * 1024 * 1024;

enum : DWORD { kTimeValid = 1, kStopValid = 2, kSyncPoint = 4, kDiscontinuity = 8 };

struct Record {
  DWORD stream = 0;
  DWORD flags = 0;
  REFERENCE_TIME start = 0, stop = 0;
  std::vector<BYTE> data;
};

class Writer {
 public:
  ~Writer() { Close(); }
  // Creates the file and writes its stream table.
  HRESULT Open(const wchar_t* path, const std::vector<CMediaType>& streams);
  HRESULT Append(DWORD stream, DWORD flags, REFERENCE_TIME start, REFERENCE_TIME stop, const BYTE* data, DWORD length);
  // Ends the file (the reader then ends its streams) and closes it.
  void Close();
  bool IsOpen() const { return m_File != INVALID_HANDLE_VALUE; }

 private:
  HRESULT Write(const void* bytes, DWORD length);
  CCritSec m_Lock;
  HANDLE m_File = INVALID_HANDLE_VALUE;
};

class Reader {
 public:
  ~Reader() { Close(); }
  HRESULT Open(const wchar_t* path);
  void Close();
  const std::vector<CMediaType>& Streams() const { return m_Streams; }
  // S_OK with the next record of the stream; S_FALSE when none is written yet; HRESULT_FROM_WIN32
  // (ERROR_HANDLE_EOF) at the end of the file; an error for a damaged file.
  HRESULT Next(DWORD stream, Record* record);
  // Back to the first record.
  void Rewind() { m_Position = m_FirstRecord; }

 private:
  bool ReadAt(ULONGLONG offset, void* bytes, DWORD length);
  HANDLE m_File = INVALID_HANDLE_VALUE;
  std::vector<CMediaType> m_Streams;
  ULONGLONG m_FirstRecord = 0;
  ULONGLONG m_Position = 0;
};

}  // namespace sbe

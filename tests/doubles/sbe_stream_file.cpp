/*
 * Stores media samples in a file that can be read while it is still being written. Writer puts
 * down the header and stream table in Open, adds records with Append and ends the file with a
 * marker in Close, all under one lock. Reader parses the table once in Open and then walks the
 * records with Next from a position it keeps itself. That position moves only past a record that
 * is complete, so a caller that got S_FALSE can simply call again later. Reader takes no lock of
 * its own.
 */
#include "tests/doubles/sbe_stream_file.h"

#include <vfwmsgs.h>

#include <cstring>

namespace sbe {

// An open writer refuses a second Open. If the table cannot be written in full, the handle is
// closed again, so IsOpen stays false and Append is refused.
HRESULT Writer::Open(const wchar_t* path, const std::vector<CMediaType>& streams) {
  CAutoLock lock(&m_Lock);
  if (m_File != INVALID_HANDLE_VALUE) return E_UNEXPECTED;
  if (streams.size() > kMaxStreams) return E_INVALIDARG;
  m_File = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_File == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD count = DWORD(streams.size());
  HRESULT hr = Write(kMagic, sizeof kMagic);
  if (SUCCEEDED(hr)) hr = Write(&count, sizeof count);
  for (const CMediaType& type : streams) {
    if (FAILED(hr)) break;
    // An oversized format block is written as length 0 instead of failing, because Reader::Open
    // rejects anything above kMaxFormat. The stream then keeps its three GUIDs but loses its
    // format bytes.
    DWORD length = type.FormatLength() <= kMaxFormat ? type.FormatLength() : 0;
    hr = Write(&type.majortype, sizeof(GUID));
    if (SUCCEEDED(hr)) hr = Write(&type.subtype, sizeof(GUID));
    if (SUCCEEDED(hr)) hr = Write(&type.formattype, sizeof(GUID));
    if (SUCCEEDED(hr)) hr = Write(&length, sizeof length);
    if (SUCCEEDED(hr) && length) hr = Write(type.Format(), length);
  }
  if (FAILED(hr)) {
    CloseHandle(m_File);
    m_File = INVALID_HANDLE_VALUE;
  }
  return hr;
}

HRESULT Writer::Append(DWORD stream, DWORD flags, REFERENCE_TIME start, REFERENCE_TIME stop, const BYTE* data,
                       DWORD length) {
  CAutoLock lock(&m_Lock);
  if (m_File == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
  // Next takes a larger length for damage, so such a sample must not get into the file.
  if (length > kMaxSample) return E_INVALIDARG;
  // One write per record, so a reader sees it whole or not at all.
  std::vector<BYTE> record(28 + length);
  // The fixed head is 28 bytes with the length at offset 24, and Next relies on the same offsets.
  // A 100-byte sample makes a record of 128 bytes.
  std::memcpy(&record[0], &stream, 4);
  std::memcpy(&record[4], &flags, 4);
  std::memcpy(&record[8], &start, 8);
  std::memcpy(&record[16], &stop, 8);
  std::memcpy(&record[24], &length, 4);
  if (length) std::memcpy(&record[28], data, length);
  return Write(record.data(), DWORD(record.size()));
}

void Writer::Close() {
  CAutoLock lock(&m_Lock);
  if (m_File == INVALID_HANDLE_VALUE) return;
  // The end marker is a bare 4-byte stream number with no head behind it.
  DWORD end = kEndOfFile;
  Write(&end, sizeof end);
  CloseHandle(m_File);
  m_File = INVALID_HANDLE_VALUE;
}

HRESULT Writer::Write(const void* bytes, DWORD length) {
  DWORD written = 0;
  if (!WriteFile(m_File, bytes, length, &written, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
  return written == length ? S_OK : E_FAIL;
}

HRESULT Reader::Open(const wchar_t* path) {
  Close();
  // Write sharing is required here: the writer may still hold the file open, and without it the
  // open would fail.
  m_File = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_File == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  char magic[8];
  DWORD count = 0;
  ULONGLONG at = 0;
  // An incomplete header or table is a format error, unlike an incomplete record, which Next
  // reports as S_FALSE.
  if (!ReadAt(at, magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !ReadAt(8, &count, 4) || count > kMaxStreams) {
    Close();
    return VFW_E_INVALID_FILE_FORMAT;
  }
  at = 12;
  for (DWORD i = 0; i < count; ++i) {
    GUID guids[3];
    DWORD length = 0;
    // Each table entry is 48 bytes of GUIDs, 4 of length and the format, so a 100-byte format
    // makes the entry 152 bytes long.
    if (!ReadAt(at, guids, sizeof guids) || !ReadAt(at + sizeof guids, &length, 4) || length > kMaxFormat) {
      Close();
      return VFW_E_INVALID_FILE_FORMAT;
    }
    at += sizeof guids + 4;
    std::vector<BYTE> format(length);
    if (length && !ReadAt(at, format.data(), length)) {
      Close();
      return VFW_E_INVALID_FILE_FORMAT;
    }
    at += length;
    CMediaType type;
    type.SetType(&guids[0]);
    type.SetSubtype(&guids[1]);
    type.SetFormatType(&guids[2]);
    if (length) type.SetFormat(format.data(), length);
    m_Streams.push_back(type);
  }
  m_FirstRecord = m_Position = at;
  return S_OK;
}

void Reader::Close() {
  if (m_File != INVALID_HANDLE_VALUE) CloseHandle(m_File);
  m_File = INVALID_HANDLE_VALUE;
  m_Streams.clear();
}

// The offset travels in the OVERLAPPED structure, so no read depends on where the last one ended.
// A range that is not wholly in the file yet gives false.
bool Reader::ReadAt(ULONGLONG offset, void* bytes, DWORD length) {
  OVERLAPPED at = {};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD read = 0;
  return ReadFile(m_File, bytes, length, &read, &at) && read == length;
}

HRESULT Reader::Next(DWORD stream, Record* record) {
  if (m_File == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
  for (;;) {
    BYTE head[28];
    DWORD which = 0;
    // The stream number is read alone first, since the end marker is too short for a full head.
    // The position stays on the marker, so later calls report the end again.
    if (!ReadAt(m_Position, &which, 4)) return S_FALSE;
    if (which == kEndOfFile) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    if (!ReadAt(m_Position, head, sizeof head)) return S_FALSE;
    DWORD length;
    std::memcpy(&length, &head[24], 4);
    if (which >= m_Streams.size() || length > kMaxSample) return VFW_E_INVALID_FILE_FORMAT;
    if (stream != kAnyStream && which != stream) {
      // Another pin's record: it must be complete before it is passed over.
      BYTE last;
      // Reading the last byte proves the whole record is there. For a record at 1000 with length
      // 100 that byte is at 1127, and the next record begins at 1128.
      if (length && !ReadAt(m_Position + 28 + length - 1, &last, 1)) return S_FALSE;
      m_Position += 28 + length;
      continue;
    }
    record->stream = which;
    std::memcpy(&record->flags, &head[4], 4);
    std::memcpy(&record->start, &head[8], 8);
    std::memcpy(&record->stop, &head[16], 8);
    record->data.resize(length);
    // On S_FALSE the record's fields are already overwritten, but the position is not, so the next
    // call reads the same record afresh.
    if (length && !ReadAt(m_Position + 28, record->data.data(), length)) return S_FALSE;
    m_Position += 28 + length;
    return S_OK;
  }
}

}  // namespace sbe

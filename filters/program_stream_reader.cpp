#include "filters/program_stream_reader.h"

#include <cwchar>
#include <new>

#include "filters/program_stream_file.h"

CProgramStreamReader::CProgramStreamReader(const wchar_t* name) {
  size_t length = wcslen(name);
  m_Name = new (std::nothrow) wchar_t[length + 1];
  if (m_Name) wmemcpy(m_Name, name, length + 1);
  m_OpenResult = FileOpen(name, &m_hFile);
  if (Opened()) ReadTimeRange();
}

CProgramStreamReader::~CProgramStreamReader() {
  FileClose(&m_hFile);
  delete[] m_Name;
}

void CProgramStreamReader::ScanBlockAt(LONGLONG offset) {
  LONGLONG position = 0;
  if (FAILED(FileTell(m_hFile, &position))) return;
  DWORD read = 0;
  if (SUCCEEDED(FileSeek(m_hFile, offset, 0, nullptr)) && SUCCEEDED(FileRead(m_hFile, m_Block, kBlockBytes, &read)))
    m_Scanner.Put(m_Block, read);
  m_Scanner.Reset();  // what the block's packets carried is not kept
  FileSeek(m_hFile, position, 0, nullptr);
}

void CProgramStreamReader::ReadTimeRange() {
  LONGLONG size = 0;
  if (!Opened() || FAILED(FileGetSize(m_hFile, &size)) || size < kBlockBytes) return;
  m_Scanner.Reset();
  m_Scanner.firstPackClock = m_Scanner.lastPackClock = -1;
  ScanBlockAt(0);
  ScanBlockAt(size / kBlockBytes * kBlockBytes - kBlockBytes);
  firstTime = m_Scanner.firstPackClock;
  lastTime = m_Scanner.lastPackClock;
}

int64_t CProgramStreamReader::GetTimeAt(LONGLONG block) {
  m_Scanner.Reset();
  m_Scanner.firstPackClock = m_Scanner.lastPackClock = -1;
  ScanBlockAt(block * kBlockBytes);
  return m_Scanner.firstPackClock;
}

int64_t CProgramStreamReader::SeekToTime(int64_t time) {
  LONGLONG size = 0;
  if (!Opened() || FAILED(FileGetSize(m_hFile, &size))) return -1;
  LONGLONG blocks = size / kBlockBytes;
  LONGLONG lo = 0;
  if (blocks > 10) {
    LONGLONG hi = blocks - 1;
    while (lo < hi) {
      LONGLONG mid = lo + (hi - lo) / 2;
      if (GetTimeAt(mid) < time)  // a block without a clock (-1) counts as before
        lo = mid + 1;
      else
        hi = mid;
    }
  }
  FileSeek(m_hFile, lo * kBlockBytes, 0, nullptr);
  return GetTimeAt(lo);
}

DWORD CProgramStreamReader::ReadBlock(uint8_t* buffer) {
  DWORD read = 0;
  if (Opened()) FileRead(m_hFile, buffer, kBlockBytes, &read);
  return read;
}

void CProgramStreamReader::Rewind() {
  if (Opened()) FileSeek(m_hFile, 0, 0, nullptr);
}

bool CProgramStreamReader::IsAtEnd() const { return !Opened() || FileIsAtEnd(m_hFile); }

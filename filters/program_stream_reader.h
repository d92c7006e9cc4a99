// CProgramStreamReader: one open program-stream recording, read in 2,048-byte blocks. It knows
// the file's time range (the first and the largest pack clock of its first and last blocks) and
// seeks to a time by a binary search over the blocks' first pack clocks.
#pragma once

#include <windows.h>

#include <cstdint>

#include "filters/program_stream_scanner.h"

class CProgramStreamReader {
 public:
  static constexpr DWORD kBlockBytes = 2048;

  // Opens the file for reading and reads its time range; a file that cannot be opened gives a
  // reader that reads nothing (Opened() false).
  explicit CProgramStreamReader(const wchar_t* name);
  ~CProgramStreamReader();
  CProgramStreamReader(const CProgramStreamReader&) = delete;
  CProgramStreamReader& operator=(const CProgramStreamReader&) = delete;

  bool Opened() const { return m_hFile != INVALID_HANDLE_VALUE; }
  HRESULT OpenResult() const { return m_OpenResult; }
  const wchar_t* Name() const { return m_Name; }

  // Reads the time range again (the file may have grown); the file position stays.
  void ReadTimeRange();
  // The first pack clock in a block, -1 when it has none.
  int64_t GetTimeAt(LONGLONG block);
  // Moves to the block where `time` (27 MHz) begins; small files start over. The first pack
  // clock of the block it moved to, -1 when that has none.
  int64_t SeekToTime(int64_t time);
  // The next block (or what is left of the file) into `buffer`; the bytes read.
  DWORD ReadBlock(uint8_t* buffer);
  // Back to the file's first byte.
  void Rewind();
  bool IsAtEnd() const;

  int64_t firstTime = -1;  // 27 MHz ticks; -1 unknown
  int64_t lastTime = -1;

 private:
  // Feeds the block at `offset` to the scanner; the file position stays.
  void ScanBlockAt(LONGLONG offset);

  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  HRESULT m_OpenResult = E_FAIL;
  wchar_t* m_Name = nullptr;
  uint8_t m_Block[kBlockBytes];
  ProgramStreamScanner m_Scanner;  // finds clocks only; its rings are emptied after each block
};

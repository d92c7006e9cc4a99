// The statistics' named mapping, backed by the system paging file.
#pragma once

#include <windows.h>

#include "demux/demux_stats.h"

class CMpeg2WinSharedMem : public CMpeg2SharedMem {
 public:
  CMpeg2WinSharedMem() = default;
  ~CMpeg2WinSharedMem() override;
  HRESULT Create(const char* name, uint32_t size) override;

  static CMpeg2SharedMem* Make();

 private:
  void Close();

  HANDLE mapping_ = nullptr;
};

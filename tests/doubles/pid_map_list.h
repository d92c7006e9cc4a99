// The PID map of a double's PID filter or demultiplexer pin: each PID once, in mapping order.
#pragma once

#include <windows.h>
#include <bdaiface.h>

#include <vector>

#include "dshow/crit_sec.h"

class CPidMapList {
 public:
  HRESULT Map(ULONG count, const ULONG* pids, MEDIA_SAMPLE_CONTENT content);
  HRESULT Unmap(ULONG count, const ULONG* pids);
  // A new enumerator over what is mapped now.
  HRESULT Enumerate(IEnumPIDMap** entries);
  std::vector<PID_MAP> Mapped();

 private:
  CCritSec m_Lock;
  std::vector<PID_MAP> m_Map;
};

/*
 * Keeps mapped PIDs under one lock, in a list searched from the front; Enumerate and Mapped hand
 * out copies.
 */
#include "tests/doubles/pid_map_list.h"

#include "tests/doubles/pid_map_enumerator.h"

HRESULT CPidMapList::Map(ULONG count, const ULONG* pids, MEDIA_SAMPLE_CONTENT content) {
  if (!pids && count) return E_POINTER;
  CAutoLock lock(&m_Lock);
  for (ULONG i = 0; i < count; ++i) {
    bool known = false;
    for (const PID_MAP& entry : m_Map) known = known || entry.ulPID == pids[i];
    // A PID already in the map keeps its first content value: 49 mapped as 1 and then as 2 stays
    // 1.
    if (!known) m_Map.push_back({pids[i], content});
  }
  return S_OK;
}

HRESULT CPidMapList::Unmap(ULONG count, const ULONG* pids) {
  if (!pids && count) return E_POINTER;
  CAutoLock lock(&m_Lock);
  for (ULONG i = 0; i < count; ++i) {
    for (size_t k = 0; k < m_Map.size(); ++k) {
      if (m_Map[k].ulPID == pids[i]) {
        m_Map.erase(m_Map.begin() + long(k));
        // A PID is listed at most once, so the search can stop; one that is not mapped is passed
        // over.
        break;
      }
    }
  }
  return S_OK;
}

HRESULT CPidMapList::Enumerate(IEnumPIDMap** entries) {
  if (!entries) return E_POINTER;
  CAutoLock lock(&m_Lock);
  *entries = CPidMapEnumerator::Create(m_Map);
  return S_OK;
}

std::vector<PID_MAP> CPidMapList::Mapped() {
  CAutoLock lock(&m_Lock);
  return m_Map;
}

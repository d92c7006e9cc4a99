/*
 * Walks a private copy of the entries from a position of its own, so enumerators do not disturb
 * one another or the map they came from.
 */
#include "tests/doubles/pid_map_enumerator.h"

IEnumPIDMap* CPidMapEnumerator::Create(const std::vector<PID_MAP>& entries, size_t position) {
  auto* enumerator = new CPidMapEnumerator(entries, position);
  enumerator->NonDelegatingAddRef();
  return enumerator;
}

STDMETHODIMP CPidMapEnumerator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IEnumPIDMap)) return GetInterface(static_cast<IEnumPIDMap*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Copies up to request entries and moves past them. With three left and two asked for, the first
// call gives two and S_OK, the next gives one and S_FALSE.
STDMETHODIMP CPidMapEnumerator::Next(ULONG request, PID_MAP* entries, ULONG* received) {
  if (!entries) return E_POINTER;
  ULONG count = 0;
  while (count < request && m_Position < m_Entries.size()) entries[count++] = m_Entries[m_Position++];
  if (received) *received = count;
  return count == request ? S_OK : S_FALSE;
}

STDMETHODIMP CPidMapEnumerator::Skip(ULONG count) {
  m_Position = m_Position + count > m_Entries.size() ? m_Entries.size() : m_Position + count;
  return m_Position < m_Entries.size() ? S_OK : S_FALSE;
}

STDMETHODIMP CPidMapEnumerator::Reset() {
  m_Position = 0;
  return S_OK;
}

// The clone starts where this one stands and moves independently from then on.
STDMETHODIMP CPidMapEnumerator::Clone(IEnumPIDMap** clone) {
  if (!clone) return E_POINTER;
  *clone = Create(m_Entries, m_Position);
  return S_OK;
}

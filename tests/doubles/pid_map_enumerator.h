// IEnumPIDMap over a snapshot of PID map entries, for the doubles' PID maps.
#pragma once

#include <windows.h>
#include <bdaiface.h>

#include <vector>

#include "dshow/unknown.h"

// Holds its own copy of the entries, so later mapping or unmapping does not change what an
// enumeration in progress returns.
class CPidMapEnumerator : public CUnknown, public IEnumPIDMap {
 public:
  // With one reference.
  static IEnumPIDMap* Create(const std::vector<PID_MAP>& entries, size_t position = 0);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP Next(ULONG request, PID_MAP* entries, ULONG* received) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPIDMap** clone) override;

 private:
  // Private, since a new object has no reference yet; Create adds the first one.
  CPidMapEnumerator(const std::vector<PID_MAP>& entries, size_t position)
      : CUnknown(TEXT("PID map enumerator"), nullptr), m_Entries(entries), m_Position(position) {}
  std::vector<PID_MAP> m_Entries;
  // Index of the next entry to return; equal to the size at the end.
  size_t m_Position;
};

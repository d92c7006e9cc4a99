#pragma once
#include <windows.h>

#include <new>

// The pins of a source filter in the order they were made: a pin adds itself when it is made and
// takes itself out when it is deleted; the filter deletes those left, last first. The filter's
// lock guards every call that changes it.
template <class Pin>
class CPinArray {
 public:
  CPinArray() = default;
  CPinArray(const CPinArray&) = delete;
  CPinArray& operator=(const CPinArray&) = delete;
  ~CPinArray() { delete[] m_paPins; }

  HRESULT Add(Pin* pin) {
    auto** grown = new (std::nothrow) Pin*[m_iPins + 1];
    if (!grown) return E_OUTOFMEMORY;
    for (int i = 0; i < m_iPins; ++i) grown[i] = m_paPins[i];
    grown[m_iPins] = pin;
    delete[] m_paPins;
    m_paPins = grown;
    ++m_iPins;
    return S_OK;
  }
  // False when the pin is not there.
  bool Remove(const Pin* pin) {
    int n = Find(pin);
    if (n < 0) return false;
    for (int j = n + 1; j < m_iPins; ++j) m_paPins[j - 1] = m_paPins[j];
    if (--m_iPins == 0) {
      delete[] m_paPins;
      m_paPins = nullptr;
    }
    return true;
  }
  // Deletes every pin, last first (each one takes itself out).
  void DeleteAll() {
    while (m_iPins > 0) delete m_paPins[m_iPins - 1];
  }
  int Count() const { return m_iPins; }
  Pin* At(int n) const { return n >= 0 && n < m_iPins ? m_paPins[n] : nullptr; }
  int Find(const Pin* pin) const {
    for (int i = 0; i < m_iPins; ++i)
      if (m_paPins[i] == pin) return i;
    return -1;
  }

 private:
  int m_iPins = 0;
  Pin** m_paPins = nullptr;
};

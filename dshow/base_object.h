#pragma once
#include <windows.h>

// Counts every live object of the layer, so DllCanUnloadNow knows when the module is idle.
class CBaseObject {
 public:
  explicit CBaseObject(LPCTSTR name);
  virtual ~CBaseObject();
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;

  static LONG ObjectsActive() { return m_cObjects; }
  LPCTSTR Name() const { return m_pName; }

 private:
  LPCTSTR m_pName;  // static text, kept for debugging only
  static volatile LONG m_cObjects;
};

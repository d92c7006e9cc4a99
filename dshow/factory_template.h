#pragma once
#include <windows.h>

#include "dshow/setup_data.h"
#include "dshow/unknown.h"

typedef void(CALLBACK* LPFNInitRoutine)(BOOL loading, const CLSID* clsid);

// One class a DLL serves: its name, class identifier, creation function, optional
// initialisation routine (called on process attach and detach) and filter record.
class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid); }
  CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};

// The table a DLL built on this layer defines.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

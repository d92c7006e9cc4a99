#pragma once
#include <windows.h>
#include <strmif.h>

// Filter registration records, as the filter mapper takes them (REGFILTER2 version 1).
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};
typedef AMOVIESETUP_FILTER* PAMOVIESETUP_FILTER;
typedef const AMOVIESETUP_FILTER* LPAMOVIESETUP_FILTER;

// Registers (or removes) one filter under the DirectShow filters category.
HRESULT RegisterFilterSetup(IFilterMapper2* mapper, const AMOVIESETUP_FILTER* setup, BOOL reg);

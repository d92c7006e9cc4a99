// ISpecifyPropertyPages::GetPages' answer: the pages' class identifiers in a task-allocated array.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <initializer_list>

inline HRESULT FillPropertyPages(CAUUID* pages, std::initializer_list<CLSID> ids) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  for (const CLSID& id : ids) pages->pElems[pages->cElems++] = id;
  return S_OK;
}

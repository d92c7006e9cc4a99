// The end of an object's CreateInstance: `object` was made with new (std::nothrow) and its
// constructor reported into `hr`. A half-built object is deleted; the caller gets null with the
// failure (E_OUTOFMEMORY when the allocation itself failed), or the object with S_OK.
// `hr` is taken by reference so that it is read after the constructor wrote it:
//   HRESULT hr = S_OK;
//   return FinishCreate(new (std::nothrow) CTee(outer, &hr), hr, phr);
#pragma once

#include <windows.h>

template <class T>
T* FinishCreate(T* object, const HRESULT& hr, HRESULT* phr) {
  HRESULT result = object ? hr : E_OUTOFMEMORY;
  if (object && FAILED(result)) {
    delete object;
    object = nullptr;
  }
  if (phr) *phr = object ? S_OK : result;
  return object;
}

/*
 * Walks the filter graph for objects that accept the copy-protection level and sends them each
 * level. Collect adds to targets_ without emptying it, so Clear belongs between two collections;
 * it also releases the references TryAdd kept.
 */
#include "demux/win/copy_protection_targets.h"

#include <uuids.h>

#include "dshow/sdk/bda_guids.h"

bool CopyProtectionTargets::TryAdd(IUnknown* object) {
  IKsPropertySet* set = nullptr;
  if (FAILED(object->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&set))) || !set) return false;
  DWORD support = 0;
  if (SUCCEEDED(set->QuerySupported(AM_KSPROPSETID_CopyProt, AM_PROPERTY_COPY_MACROVISION, &support)) &&
      (support & KSPROPERTY_SUPPORT_SET)) {
    // The list takes over the reference from QueryInterface.
    targets_.push_back(set);
    return true;
  }
  set->Release();
  return false;
}

HRESULT CopyProtectionTargets::Collect() {
  if (!filter_) return E_UNEXPECTED;
  FILTER_INFO info{};
  HRESULT hr = filter_->QueryFilterInfo(&info);
  if (FAILED(hr)) return hr;
  if (!info.pGraph) return E_UNEXPECTED;
  IEnumFilters* filters = nullptr;
  hr = info.pGraph->EnumFilters(&filters);
  info.pGraph->Release();
  if (FAILED(hr)) return hr;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    bool added = false;
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(filter->EnumPins(&pins))) {
      IPin* pin = nullptr;
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        // TryAdd stands first so that it runs for each pin, even after one was added.
        added = TryAdd(pin) || added;
        pin->Release();
      }
      pins->Release();
    } else {
      // The failure is reported at the end, but the filter itself and the remaining ones are still
      // tried.
      hr = E_FAIL;
    }
    if (!added) TryAdd(filter);
    filter->Release();
  }
  filters->Release();
  // Every target starts at level 0; one that refuses it stops neither the others nor the pause.
  SetLevel(0);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CopyProtectionTargets::SetLevel(uint32_t level) {
  HRESULT first = S_OK;
  for (IKsPropertySet* target : targets_) {
    DWORD value = level;
    HRESULT hr = target->Set(AM_KSPROPSETID_CopyProt, AM_PROPERTY_COPY_MACROVISION, nullptr, 0, &value, sizeof value);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  // level_ changes only when no target refused; with no targets it simply takes the new level.
  if (SUCCEEDED(first)) level_ = level;
  return first;
}

void CopyProtectionTargets::Clear() {
  for (IKsPropertySet* target : targets_) target->Release();
  targets_.clear();
}

/*
 * Builds the filter and its two pins, and answers the questions a filter graph asks about them:
 * which interfaces, which pins, which setup data. CreateInstance makes the object and the
 * constructor adds the input pin, then the output pin. The stream itself does not pass through
 * here: the pins reach each other through the filter's accessors and share its lock.
 */
#include "plinth/filter.h"

#include <uuids.h>

#include <new>

#include "dshow/finish_create.h"
#include "dshow/property_pages.h"
#include "plinth/input_pin.h"
#include "plinth/output_pin.h"
#include "plinth/plinth_guids.h"

namespace {

// The setup structures hold pointers to these, so they need static storage. The input pin's own
// CheckMediaType takes one more subtype than is listed here.
const AMOVIESETUP_MEDIATYPE kInputType = {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO};
const AMOVIESETUP_MEDIATYPE kOutputType = {&MEDIATYPE_AUXLine21Data, &MEDIASUBTYPE_Line21_BytePair};

// The registered pin names differ from the pins' own.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, &kInputType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, &kOutputType},
};

}  // namespace

// The 2 must match the number of entries in kPins. MERIT_DO_NOT_USE keeps automatic graph building
// from choosing the filter, so an application has to add it by name or CLSID.
const AMOVIESETUP_FILTER g_PlinthSetup = {&CLSID_TolvaneWorksPlinth, L"Tolvane Works Plinth", MERIT_DO_NOT_USE, 2,
                                          kPins};

CUnknown* WINAPI CFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  // The constructor cannot return an error, so it reports through hr. The nothrow new gives null
  // when memory runs out, and FinishCreate gets both results.
  return FinishCreate(new (std::nothrow) CFilter(outer, &hr), hr, phr);
}

CFilter::CFilter(LPUNKNOWN outer, HRESULT* phr) : CBaseFilter(nullptr, outer, &m_Lock, CLSID_TolvaneWorksPlinth, phr) {
  HRESULT hr = S_OK;
  m_pInput = new (std::nothrow) CInputPin(this, &hr);
  if (!m_pInput || FAILED(hr)) {
    // A null pin means the allocation failed, and hr still says S_OK then; otherwise the pin's own
    // error is passed on. The early return leaves m_pOutput null.
    if (phr) *phr = m_pInput ? hr : E_OUTOFMEMORY;
    return;
  }
  m_pOutput = new (std::nothrow) COutputPin(this, &hr);
  if (!m_pOutput || FAILED(hr)) {
    if (phr) *phr = m_pOutput ? hr : E_OUTOFMEMORY;
    return;
  }
  if (phr) *phr = S_OK;
}

CFilter::~CFilter() {
  // Either pin may be null after a failed construction, which delete accepts. m_Lock is a member,
  // so it outlives both pins that were given its address.
  delete m_pInput;
  delete m_pOutput;
}

STDMETHODIMP CFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The casts pick one base each: the class inherits IUnknown along several paths, and every
  // interface has its own vtable pointer.
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IPlinth) return GetInterface(static_cast<IPlinth*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The index order is fixed: 0 is input and 1 is output, in step with GetPinCount. Any other index
// gives null, and no reference is added for the caller.
CBasePin* CFilter::GetPin(int n) {
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

LPAMOVIESETUP_FILTER CFilter::GetSetupData() { return &g_PlinthSetup; }

// The page is named by CLSID only; whoever shows the property sheet creates it.
STDMETHODIMP CFilter::GetPages(CAUUID* pages) { return FillPropertyPages(pages, {CLSID_TolvaneWorksPlinthProperties}); }

STDMETHODIMP CFilter::GetParams(INT32*) { return S_OK; }

STDMETHODIMP CFilter::SetParams(INT64) { return S_OK; }

STDMETHODIMP CFilter::SetPage(HWND window, IUnknown* page) {
  m_hPageWindow = window;
  m_pPage = page;
  return S_OK;
}

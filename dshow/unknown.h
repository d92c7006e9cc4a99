#pragma once
#include <windows.h>
#include <unknwn.h>

#include <new>

#include "dshow/base_object.h"

// The inner IUnknown of an aggregatable object: the outer object controls its lifetime.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Reference-counted COM object base. A new object has count 0: the creator takes the first
// reference through QueryInterface or AddRef.
class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr = nullptr);
  ~CUnknown() override;

  LPUNKNOWN GetOwner() const { return m_pUnknown; }

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

 protected:
  volatile LONG m_cRef = 0;

 private:
  LPUNKNOWN const m_pUnknown;  // the outer object, or our own non-delegating IUnknown
};

// Hands out an interface pointer with one reference.
HRESULT GetInterface(LPUNKNOWN unk, void** ppv);

// Creation function of the factory-template form.
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN outer, HRESULT* phr);

// The delegating IUnknown of a class that derives from CUnknown and a COM interface.
#define DECLARE_IUNKNOWN                                                                                          \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                         \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

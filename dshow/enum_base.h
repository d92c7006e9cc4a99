#pragma once
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <new>

// What the base classes' enumerators share: their own reference count, a QueryInterface that
// answers IUnknown and the one enumerator interface, Next's argument checks, and Clone, which
// copies the enumerator while it is in step with what it enumerates.
template <class Interface, const IID* Iid, class Derived>
class CEnumBase : public Interface {
 public:
  virtual ~CEnumBase() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == *Iid) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) delete this;
    return static_cast<ULONG>(ref);
  }
  STDMETHODIMP Clone(Interface** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    auto* self = static_cast<Derived*>(this);
    if (self->AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    auto* e = new (std::nothrow) Derived(self->Owner(), self);
    if (!e) return E_OUTOFMEMORY;
    e->AddRef();
    *ppEnum = e;
    return S_OK;
  }

 protected:
  // Next's checks before it hands anything out: an out array, a fetched count when more than
  // one is asked for (cleared), and the enumerator in step.
  HRESULT BeginNext(const void* items, ULONG count, ULONG* fetched) {
    if (!items) return E_POINTER;
    if (fetched)
      *fetched = 0;
    else if (count > 1)
      return E_INVALIDARG;
    return static_cast<Derived*>(this)->AreWeOutOfSync() ? VFW_E_ENUM_OUT_OF_SYNC : S_OK;
  }

 private:
  volatile LONG m_cRef = 0;
};

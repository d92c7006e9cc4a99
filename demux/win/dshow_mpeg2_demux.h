// The filter's tear-off: IMpeg2Demultiplexer, ISpecifyPropertyPages and the testing interface.
// Its IUnknown is the filter's.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <ocidl.h>

#include "demux/win/demux_guids.h"

class CMPEG2Demultiplexer;

// Counting goes to the owner, so a client holding one of these interfaces keeps the whole filter
// alive. The filter deletes this object in its destructor.
class CDShowMPEG2Demux : public IMpeg2Demultiplexer, public ISpecifyPropertyPages, public IMpeg2DemultiplexerTesting {
 public:
  // Neither pointer is referenced: the filter owns this object, and a counted reference back to
  // the owner would keep the filter from ever being destroyed.
  CDShowMPEG2Demux(CMPEG2Demultiplexer* filter, IUnknown* owner) : filter_(filter), owner_(owner) {}
  virtual ~CDShowMPEG2Demux() = default;

  // The three IUnknown methods serve all the base interfaces, so a query through any of them
  // reaches the same owner.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

  // IMpeg2Demultiplexer
  STDMETHODIMP CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin) override;
  STDMETHODIMP SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* type) override;
  STDMETHODIMP DeleteOutputPin(LPWSTR name) override;
  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;
  // IMpeg2DemultiplexerTesting
  STDMETHODIMP GetStreamType(DWORD* type) override;

 private:
  CMPEG2Demultiplexer* filter_;
  IUnknown* owner_;
};

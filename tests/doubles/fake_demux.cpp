/*
 * Builds a filter that owns its single output pin: the constructor makes it, GetPin lends it for
 * index 0 without adding a reference, and the destructor deletes it.
 */
#include "tests/doubles/fake_demux.h"

// {6F1E7D1A-2B0C-4B8E-9A41-3C5D2E7F8A10}
static const GUID CLSID_FakeDemux = {0x6f1e7d1a, 0x2b0c, 0x4b8e, {0x9a, 0x41, 0x3c, 0x5d, 0x2e, 0x7f, 0x8a, 0x10}};

CFakeDemux* CFakeDemux::Create() {
  auto* demux = new CFakeDemux();
  demux->NonDelegatingAddRef();
  return demux;
}

CFakeDemux::CFakeDemux() : CBaseFilter(TEXT("fake demux"), nullptr, &m_Lock, CLSID_FakeDemux) {
  HRESULT hr = S_OK;
  m_pPin = new Pin(this, &m_Lock, &hr);
}

CFakeDemux::~CFakeDemux() { delete m_pPin; }

CBasePin* CFakeDemux::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

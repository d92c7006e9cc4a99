/*
 * Fills the table of creation functions and turns one entry of it into a referenced interface. The
 * global table gets its defaults during static initialization.
 */
#include "app/own_filters.h"

#include "demux/win/mpeg2_demultiplexer.h"
#include "filters/dump.h"
#include "filters/mpeg2_source.h"
#include "filters/network_provider.h"
#include "filters/psi_parser_filter.h"
#include "filters/tee.h"
#include "filters/text_out_filter.h"
#include "filters/text_source.h"
#include "filters/time_shift_sink.h"
#include "filters/video_analyzer.h"

OwnFilterFactories DefaultOwnFilters() {
  // Zeroed first, so an entry without an assignment below is null, and CreateFilterInstance
  // refuses it with E_POINTER.
  OwnFilterFactories f = {};
  f.networkProvider = CNetworkProvider::CreateInstance;
  f.tee = CTee::CreateInstance;
  f.streamSink = CDump::CreateInstance;
  f.demux = CMPEG2Demultiplexer::CreateInstance;
  f.sectionBuffer = CPsiParserFilter::CreateInstance;
  f.textSource = CTextSource::CreateInstance;
  f.textRenderer = CTextOutFilter::CreateInstance;
  f.mpeg2Source = CMPEG2Source::CreateInstance;
  f.timeShiftSink = CTimeShiftSink::CreateInstance;
  f.videoAnalyzer = CVideoAnalyzer::CreateInstance;
  return f;
}

OwnFilterFactories g_OwnFilters = DefaultOwnFilters();

HRESULT CreateFilterInstance(LPFNNewCOMObject create, LPUNKNOWN outer, REFIID iid, void** out) {
  if (!create || !out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = S_OK;
  CUnknown* object = create(outer, &hr);
  if (FAILED(hr) || !object) {
    delete object;  // made with count 0: nobody else holds it
    return E_FAIL;
  }
  // This temporary reference holds the object through the query. A successful query adds the
  // caller's reference, so the count goes 0, 1, 2 and back to 1; after a failed one the release
  // drops it to 0 and destroys the object.
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(iid, out);
  object->NonDelegatingRelease();
  if (FAILED(hr)) {
    *out = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

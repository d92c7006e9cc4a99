// The caption chain of renderer types 6 and 7: the application's "Video Tee" behind the video
// source, plinth's caption parser "CCParser" from Plinth.dll and the platform's "Line 21
// Decoder 2", whose caption picture goes to the renderer's second stream.
#include "app/caption_chain.h"

#include <uuids.h>
#include <wrl/client.h>

#include <cwchar>
#include <initializer_list>
#include <iterator>

#include "app/bda_filter_graph.h"
#include "app/error_box.h"
#include "app/filter_connect.h"
#include "app/filter_slots.h"
#include "app/hresult_name.h"
#include "app/own_filters.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/line21_decoder.h"

using Microsoft::WRL::ComPtr;

namespace {

// plinth's caption filter {25C27591-171D-41EE-B715-B122D54550EF}
constexpr CLSID kCaptionParser = {0x25C27591, 0x171D, 0x41EE, {0xB7, 0x15, 0xB1, 0x22, 0xD5, 0x45, 0x50, 0xEF}};
// Line 21 Decoder 2 {E4206432-01A1-4BEE-B3E1-3702C8EDC574}
constexpr CLSID kLine21Decoder = {0xE4206432, 0x01A1, 0x4BEE, {0xB3, 0xE1, 0x37, 0x02, 0xC8, 0xED, 0xC5, 0x74}};

HMODULE g_captionLibrary = nullptr;

// The caption parser from plinth's class factory; plinth is never registered with COM for this.
HRESULT CreateCaptionParser(IBaseFilter** parser) {
  *parser = nullptr;
  HRESULT hr = LoadCaptionLibrary(&g_captionLibrary);
  if (FAILED(hr)) return hr;
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto entry =
      reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(g_captionLibrary, "DllGetClassObject")));
  if (!entry) {
    DWORD error = GetLastError();
    return HRESULT_FROM_WIN32(error ? error : ERROR_PROC_NOT_FOUND);
  }
  ComPtr<IClassFactory> factory;
  hr = entry(kCaptionParser, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr)) return hr;
  if (!factory) return E_NOINTERFACE;
  return factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(parser));
}

}  // namespace

HRESULT CaptionLibraryPath(wchar_t* path, size_t capacity) {
  // Beside the program, never through the search path: a library of that name planted in the
  // current or another folder must not be loaded.
  DWORD length = GetModuleFileNameW(nullptr, path, DWORD(capacity));
  if (length == 0 || length >= capacity) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  wchar_t* slash = wcsrchr(path, L'\\');
  size_t folder = slash ? size_t(slash - path) + 1 : 0;
  static const wchar_t kName[] = L"Plinth.dll";
  if (folder + std::size(kName) > capacity) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  for (size_t i = 0; i < std::size(kName); ++i) path[folder + i] = kName[i];
  return S_OK;
}

HRESULT LoadCaptionLibrary(HMODULE* library) {
  if (*library) return S_OK;  // stays loaded
  wchar_t path[MAX_PATH];
  HRESULT hr = CaptionLibraryPath(path, MAX_PATH);
  if (FAILED(hr)) return hr;
  *library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!*library) {
    DWORD error = GetLastError();
    return HRESULT_FROM_WIN32(error ? error : ERROR_MOD_NOT_FOUND);
  }
  return S_OK;
}

HRESULT CBDAFilterGraph::AddCaptionDecoders(IGraphBuilder* graph, IBaseFilter* videoSource) {
  if (!graph) return E_POINTER;
  IBaseFilter* tee = nullptr;
  if (SUCCEEDED(CreateFilterInstance(g_OwnFilters.tee, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&tee)))) {
    SetSlotFilter(*this, kSlotVideoTee, tee);
    graph->AddFilter(tee, L"Video Tee");
    // The source goes to the tee at once: a tee offers its outputs only with its input
    // connected, and the picture must pass the tee even when the caption filters are missing.
    AM_MEDIA_TYPE video = {};
    video.majortype = MEDIATYPE_Video;
    ConnectFiltersWithType(videoSource, tee, &video);
  }

  IBaseFilter* parser = nullptr;
  HRESULT hr = CreateCaptionParser(&parser);
  if (FAILED(hr)) {
    ShowErrorBox("Could not create CC parser. Error: %s", GetHResultName(hr));
    return hr;
  }
  SetSlotFilter(*this, kSlotCaptionParser, parser);
  IBaseFilter* line21 = nullptr;
  hr = CoCreateInstance(kLine21Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&line21));
  if (FAILED(hr)) {
    ShowErrorBox("Could not create Line 21 Decoder. Error: %s", GetHResultName(hr));
    return hr;
  }
  SetSlotFilter(*this, kSlotLine21Decoder, line21);
  if (FAILED(hr = graph->AddFilter(parser, L"CCParser"))) {
    ShowErrorBox("Could not add CC parser to graph. Error: %s", GetHResultName(hr));
    return hr;
  }
  if (FAILED(hr = graph->AddFilter(line21, L"Line 21 Decoder 2"))) {
    ShowErrorBox("Could not add Line 21 Decoder to graph. Error: %s", GetHResultName(hr));
    return hr;
  }
  if (FAILED(hr = ConnectFiltersWithType(SlotFilter(*this, kSlotVideoTee), parser, nullptr))) {
    ShowErrorBox("Could not connect CC parser to upstream filter. Error: %s", GetHResultName(hr));
    return hr;
  }
  if (FAILED(hr = ConnectFiltersWithType(parser, line21, nullptr))) {
    ShowErrorBox("Could not connect Line 21 Decoder to CC parser. Error: %s", GetHResultName(hr));
    return hr;
  }
  SetCaptions(g_tunerManager && (g_tunerManager->options.ViewFlags & kViewCaptions));
  return S_OK;
}

HRESULT CBDAFilterGraph::RemoveCaptionDecoders(IGraphBuilder* graph) {
  // Each filter goes on its own: one that is missing (the Line 21 decoder on a plain Wine
  // system) or not in the graph does not keep the others there.
  HRESULT result = S_OK;
  for (int slot : {kSlotLine21Decoder, kSlotCaptionParser, kSlotVideoTee}) {
    IBaseFilter* filter = SlotFilter(*this, slot);
    if (!filter) continue;
    HRESULT hr = graph ? graph->RemoveFilter(filter) : E_POINTER;
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    ReleaseSlot(*this, slot);
  }
  return result;
}

HRESULT CBDAFilterGraph::SetCaptions(bool on) {
  IBaseFilter* line21 = SlotFilter(*this, kSlotLine21Decoder);
  if (!line21) return E_POINTER;
  ComPtr<IAMLine21Decoder> decoder;
  HRESULT hr = line21->QueryInterface(IID_IAMLine21Decoder, reinterpret_cast<void**>(decoder.GetAddressOf()));
  if (FAILED(hr)) return hr;
  AM_LINE21_CCLEVEL level;
  decoder->GetDecoderLevel(&level);
  return decoder->SetServiceState(on ? AM_L21_CCSTATE_On : AM_L21_CCSTATE_Off);
}

// The video renderer of a player chain: created for the RendererType, configured, added to the
// graph that holds the chain, connected from the video decoder and given its video window.
#include <control.h>
#include <dshow.h>
#include <d3d9.h>
#include <evr.h>
#include <mfidl.h>
#include <strmif.h>
#include <uuids.h>
#include <vmr9.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/desktop_composition.h"
#include "app/device_enum.h"
#include "app/error_box.h"
#include "app/filter_connect.h"
#include "app/filter_slots.h"
#include "app/find_pin.h"
#include "app/hresult_name.h"
#include "app/overlay_callback.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/interface_ids.h"
#include "app/video_window.h"
#include "dshow/sdk/video_processor.h"

using Microsoft::WRL::ComPtr;

namespace {

// {A0025E90-E45B-11D1-ABE9-00A0C905F375}
constexpr CLSID kOverlayMixer = {0xA0025E90, 0xE45B, 0x11D1, {0xAB, 0xE9, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
// {FA10746C-9B63-4B6C-BC49-FC300EA5F256}
constexpr CLSID kEnhancedVideoRenderer = {0xFA10746C, 0x9B63, 0x4B6C, {0xBC, 0x49, 0xFC, 0x30, 0x0E, 0xA5, 0xF2, 0x56}};
// The outside renderer of type 8 {4D4B1600-33AC-11CF-BF30-00AA0055595A}.
constexpr CLSID kOutsideRenderer = {0x4D4B1600, 0x33AC, 0x11CF, {0xBF, 0x30, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// Services of the Enhanced Video Renderer, by their published identifiers.
constexpr GUID kRenderService = {0x1092A86C, 0xAB1A, 0x459A, {0xA3, 0x36, 0x83, 0x1F, 0xBC, 0x4D, 0x11, 0xFF}};
constexpr GUID kMixerService = {0x073CD2FC, 0x6CF4, 0x40B7, {0x88, 0x59, 0xE8, 0x95, 0x52, 0xC8, 0x41, 0xF8}};

// Null until the state record exists; the video window then gets no owner.
HWND MainWindow() { return g_tunerManager ? reinterpret_cast<HWND>(g_tunerManager->mainWindow) : nullptr; }

HRESULT Create(const CLSID& clsid, ComPtr<IBaseFilter>* filter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(filter->ReleaseAndGetAddressOf()));
}

// A renderer being set up: what it added is taken back when a later step fails.
class RendererSetup {
 public:
  RendererSetup(CBDAFilterGraph& graph, IGraphBuilder* builder) : graph_(graph), builder_(builder) {}
  // Undoes a set-up that did not reach Done, whichever step failed, so the Add functions can
  // simply return their error.
  ~RendererSetup() {
    if (done_) return;
    // The filters leave the graph before the slots are released: added_ holds plain pointers, and
    // by now the ComPtr of the function that made them is gone, so the slots' references keep them
    // valid.
    for (int i = 0; i < count_; ++i) builder_->RemoveFilter(added_[i]);
    // Only a window made by CreateVideoWindow is destroyed here. For types 1, 2, 5 and 8 the
    // window belongs to a filter.
    if (ownWindow_ && g_VideoWindow) {
      DestroyWindow(g_VideoWindow);
      g_VideoWindow = nullptr;
    }
    ReleaseSlot(graph_, kSlotVideoRenderer);
    ReleaseSlot(graph_, kSlotOverlayMixer);
    ReleaseAndNull(graph_.overlayCallback);
    ReleaseAndNull(graph_.rendererControl);
  }
  // Keeps the filter in a slot of the graph (one more reference).
  void Keep(int slot, IBaseFilter* filter) {
    // The caller's ComPtr drops its own reference on return, so the slot needs one that outlives
    // it.
    filter->AddRef();
    SetSlotFilter(graph_, slot, filter);
  }
  HRESULT Add(IBaseFilter* filter, const wchar_t* name) {
    HRESULT hr = builder_->AddFilter(filter, name);
    // Only filters that really joined the graph are noted for removal. Two entries are enough,
    // since the longest chain adds the overlay mixer and its renderer.
    if (SUCCEEDED(hr)) added_[count_++] = filter;
    return hr;
  }
  HRESULT Attach(uint32_t type) {
    HRESULT hr = graph_.AttachVideoWindow(MainWindow(), type);
    // Set even when attaching failed; the destructor also checks g_VideoWindow before destroying
    // it.
    ownWindow_ = type == 3 || type == 4 || type == 6 || type == 7;
    return hr;
  }
  // Everything worked: the graph keeps it all.
  HRESULT Done(uint32_t type) {
    // Disarms the destructor. During set-up rendererType is written only here, so a failed attempt
    // leaves it as it was.
    done_ = true;
    graph_.rendererType = type;
    PlaceVideoWindow();
    return S_OK;
  }

 private:
  CBDAFilterGraph& graph_;
  IGraphBuilder* builder_;
  IBaseFilter* added_[2] = {};
  int count_ = 0;
  bool ownWindow_ = false;
  bool done_ = false;
};

// The format needs exactly one %s, which receives the name of the result. Returning hr unchanged
// lets a failing step report and leave in one statement.
HRESULT Fail(HRESULT hr, const char* format) {
  ShowErrorBox(format, GetHResultName(hr));
  return hr;
}

// The clipping window, border and aspect mode of a windowless renderer.
template <typename Windowless>
void SetUpWindowless(Windowless* windowless, int aspectNone) {
  // The window must already exist, so Attach comes before this. With the aspect mode off, the
  // renderer stretches the picture to its destination rectangle, and the proportions depend on
  // that rectangle alone.
  windowless->SetVideoClippingWindow(g_VideoWindow);
  windowless->SetBorderColor(kBackgroundColour);
  windowless->SetAspectRatioMode(aspectNone);
}

// Builds decoder, overlay mixer, video renderer in that order. The mixer sits in its own slot
// because its input, its overlay pin and its removal are all handled apart from the renderer's.
HRESULT AddOverlayMixer(RendererSetup& setup, IBaseFilter* decoder) {
  ComPtr<IBaseFilter> mixer, renderer;
  HRESULT hr = Create(kOverlayMixer, &mixer);
  if (FAILED(hr)) {
    ShowErrorBox("Creating instance of overlay mixer failed");
    return hr;
  }
  // Kept before it is added, so that the slot's reference covers the pointer that Add notes. The
  // other set-ups follow the same order.
  setup.Keep(kSlotOverlayMixer, mixer.Get());
  if (FAILED(hr = setup.Add(mixer.Get(), L"OverlayMixer")))
    return Fail(hr, "Can not add overlay mixer filter to graph. Error %s");
  if (FAILED(hr = Create(CLSID_VideoRenderer, &renderer))) {
    ShowErrorBox("Creating VideoRender instance failed\n");
    return hr;
  }
  setup.Keep(kSlotVideoRenderer, renderer.Get());
  if (FAILED(hr = setup.Add(renderer.Get(), L"Video Renderer")))
    return Fail(hr, "Can not add video renderer filter to graph. Error: %s");
  if (FAILED(hr = ConnectFiltersWithType(decoder, mixer.Get(), nullptr)))
    return Fail(hr, "Can not connect overlay mixer to video decoder, overlay may already be in use. Error: %s");
  // If this last connection fails, both filters are already noted and both are taken out again.
  if (FAILED(hr = ConnectFiltersWithType(mixer.Get(), renderer.Get(), nullptr)))
    return Fail(hr, "Connecting Video Render to Overlay Mixer failed. Error %s\n");
  // Comes last because attaching asks the renderer for its IVideoWindow and the mixer for the
  // overlay's colour key and window.
  return setup.Attach(1);
}

HRESULT AddVmr7Windowed(RendererSetup& setup, IBaseFilter* decoder) {
  ComPtr<IBaseFilter> vmr;
  HRESULT hr = Create(CLSID_VideoMixingRenderer, &vmr);
  if (FAILED(hr)) return Fail(hr, "Can not create VMR-7. Error: %s");
  setup.Keep(kSlotVideoRenderer, vmr.Get());
  ComPtr<IVMRFilterConfig> config;
  if (FAILED(hr = vmr.As(&config))) return Fail(hr, "Can not query IVMRFilterConfig on VMR-7. Error: %s");
  // A VMR takes its rendering mode only while its pins are unconnected, so this precedes the
  // connection.
  if (FAILED(hr = config->SetRenderingMode(VMRMode_Windowed)))
    return Fail(hr, "Can not set VMRMode_Windowed mode on VMR-7. Error: %s");
  config->SetRenderingPrefs(0);
  if (FAILED(hr = setup.Add(vmr.Get(), L"VMR 7"))) return Fail(hr, "Can not add VMR-7 to filter graph. Error: %s");
  if (FAILED(hr = ConnectFiltersWithType(decoder, vmr.Get(), nullptr)))
    return Fail(hr, "Can not connect VMR-7 to video decoder. Error: %s");
  // In windowed mode the renderer makes its own window, which is only adopted here, once the chain
  // is connected.
  return setup.Attach(2);
}

// Serves two types: 3 forces overlay surfaces and keeps a single stream, 4 forces offscreen
// surfaces and asks for two streams, which brings in the VMR's mixer.
HRESULT AddVmr7Windowless(RendererSetup& setup, IBaseFilter* decoder, uint32_t type) {
  if (type == 3) DisableDesktopComposition();
  ComPtr<IBaseFilter> vmr;
  HRESULT hr = Create(CLSID_VideoMixingRenderer, &vmr);
  if (FAILED(hr)) return Fail(hr, "Creating VMR7 instance failed. Error: %s");
  setup.Keep(kSlotVideoRenderer, vmr.Get());
  ComPtr<IVMRFilterConfig> config;
  if (FAILED(hr = vmr.As(&config))) return Fail(hr, "Querying IVMRFilterConfig interface failed. Error: %s");
  if (FAILED(hr = config->SetRenderingMode(VMRMode_Windowless)))
    return Fail(hr, "Setting VMR-7 rendering mode failed. Error: %s");
  // The type is tested first, so type 3 never makes this call.
  if (type == 4 && FAILED(hr = config->SetNumberOfStreams(2)))
    return Fail(hr, "Could not set VMR-7 number of streams. Error: %s");
  config->SetRenderingPrefs(type == 3 ? RenderPrefs_ForceOverlays : RenderPrefs_ForceOffscreen);
  ComPtr<IVMRWindowlessControl> windowless;
  if (FAILED(hr = vmr.As(&windowless)))
    return Fail(hr, "Querying VMR-7 for IVMRWindowlessControl interface failed. Error: %s");
  // Unlike the windowed set-ups, the window is made before the filter joins the graph, since the
  // renderer must be told which window to draw in.
  if (FAILED(hr = setup.Attach(type))) return hr;
  SetUpWindowless(windowless.Get(), VMR_ARMODE_NONE);
  if (type == 4) {
    ComPtr<IVMRMixerControl> mixer;
    // Optional: without the mixer interface the renderer keeps its default preferences and the
    // set-up goes on.
    if (SUCCEEDED(vmr.As(&mixer))) mixer->SetMixingPrefs(0x1011);
  }
  if (FAILED(hr = setup.Add(vmr.Get(), L"VMR 7"))) return Fail(hr, "Adding VMR-7 to the filtergraph failed. Error: %s");
  if (FAILED(hr = ConnectFiltersWithType(decoder, vmr.Get(), nullptr)))
    return Fail(hr, "Connecting VMR-7 to video decoder failed. Overlay may be in use by another program. Error: %s");
  // Replaced only after the last step that can fail, so a failed set-up leaves the global as it
  // was. Detach hands over the reference, which RemoveVideoRenderer releases.
  ReleaseAndNull(g_Vmr7Windowless);
  g_Vmr7Windowless = windowless.Detach();
  return S_OK;
}

// The same sequence as the windowed VMR-7: mode first, then adding, connecting and taking over the
// renderer's window.
HRESULT AddVmr9Windowed(RendererSetup& setup, IBaseFilter* decoder) {
  ComPtr<IBaseFilter> vmr;
  HRESULT hr = Create(CLSID_VideoMixingRenderer9, &vmr);
  if (FAILED(hr)) return Fail(hr, "Creating VideoMixingRenderer9 returns %s");
  setup.Keep(kSlotVideoRenderer, vmr.Get());
  ComPtr<IVMRFilterConfig9> config;
  if (FAILED(hr = vmr.As(&config))) return Fail(hr, "Querying IVMRFilterConfig9 returns %s");
  if (FAILED(hr = config->SetRenderingMode(VMR9Mode_Windowed))) return Fail(hr, "SetRenderingMode returns %s");
  if (FAILED(hr = setup.Add(vmr.Get(), L"VMR 9"))) {
    ShowErrorBox("Adding Video Renderer to the FilterGraph Failed\n");
    return hr;
  }
  if (FAILED(hr = ConnectFiltersWithType(decoder, vmr.Get(), nullptr))) {
    ShowErrorBox("Can't connect render to video decoder\n");
    return hr;
  }
  return setup.Attach(5);
}

HRESULT AddVmr9Windowless(RendererSetup& setup, IBaseFilter* decoder) {
  ComPtr<IBaseFilter> vmr;
  HRESULT hr = Create(CLSID_VideoMixingRenderer9, &vmr);
  if (FAILED(hr)) return Fail(hr, "Could not create Video Mixing Renderer 9 (windowless) instance. Error %s\n");
  setup.Keep(kSlotVideoRenderer, vmr.Get());
  ComPtr<IVMRFilterConfig9> config;
  if (FAILED(hr = vmr.As(&config))) return Fail(hr, "Could not query IVMRFilterConfig9 interface %s.\n");
  // A second stream carries the caption picture; the mixer it needs comes before the mode.
  if (FAILED(hr = config->SetNumberOfStreams(2)) || FAILED(hr = config->SetRenderingMode(VMR9Mode_Windowless)))
    return Fail(hr, "Setting VMR9 rendering mode failed. Error: %s");
  config->SetRenderingPrefs(RenderPrefs9_DoNotRenderBorder);  // not every renderer implements it
  ComPtr<IVMRWindowlessControl9> windowless;
  if (FAILED(hr = vmr.As(&windowless))) return Fail(hr, "Querying windowless control interface failed. Error: %s");
  // Creates g_VideoWindow, which the next line passes to the renderer as its clipping window.
  if (FAILED(hr = setup.Attach(6))) return hr;
  SetUpWindowless(windowless.Get(), VMR9ARMode_None);
  ComPtr<IVMRMixerControl9> mixer;
  if (SUCCEEDED(vmr.As(&mixer))) mixer->SetMixingPrefs(0x2019);
  if (FAILED(hr = setup.Add(vmr.Get(), L"VMR 9"))) return Fail(hr, "Adding video renderer failed. Error: %s");
  if (FAILED(hr = ConnectFiltersWithType(decoder, vmr.Get(), nullptr)))
    return Fail(hr, "Connecting video render to video decoder failed. Error: %s");
  // Past this point nothing can fail, so the global takes over the reference just as
  // g_Vmr7Windowless does for types 3 and 4.
  ReleaseAndNull(g_Vmr9Windowless);
  g_Vmr9Windowless = windowless.Detach();
  return S_OK;
}

// Adds and connects the filter first and creates the window afterwards, the reverse of the
// windowless VMRs. It needs the graph itself because the display control is kept in a member, not
// in a global.
HRESULT AddEnhancedVideoRenderer(CBDAFilterGraph& graph, RendererSetup& setup, IBaseFilter* decoder) {
  ComPtr<IBaseFilter> evr;
  HRESULT hr = Create(kEnhancedVideoRenderer, &evr);
  if (FAILED(hr)) return Fail(hr, "Could not create Enhanced Video Renderer instance. Error %s\n");
  setup.Keep(kSlotVideoRenderer, evr.Get());
  if (FAILED(hr = setup.Add(evr.Get(), L"EVR"))) return Fail(hr, "Adding Enhanced Video Renderer failed. Error: %s");
  ComPtr<IEVRFilterConfig> config;
  if (FAILED(hr = evr.As(&config))) return Fail(hr, "Could not query IVMRFilterConfig interface %s.\n");
  // The stream count has to be set before the inputs are connected. The second stream is the pin
  // that ReadVideoSize looks up as EVR Input1.
  if (FAILED(hr = config->SetNumberOfStreams(2))) return Fail(hr, "Setting EVR rendering mode failed. Error: %s");
  if (FAILED(hr = ConnectFiltersWithType(decoder, evr.Get(), nullptr)))
    return Fail(hr, "Connecting Enhanced Video Renderer to video decoder failed. Error: %s");
  if (FAILED(hr = setup.Attach(7))) return hr;
  ComPtr<IMFGetService> services;
  // The display control and the video processor are services of the filter's parts, reached
  // through IMFGetService and not by querying the filter directly.
  if (FAILED(hr = evr.As(&services)))
    return Fail(hr, "Can not query IMFGetService interface on Enhanced Video Renderer filter. Error: %s");
  ComPtr<IMFVideoDisplayControl> display;
  if (FAILED(hr = services->GetService(kRenderService, IID_PPV_ARGS(&display))))
    return Fail(hr, "Querying MF Video Display Control interface failed. Error: %s");
  display->SetVideoWindow(g_VideoWindow);
  display->SetBorderColor(kBackgroundColour);
  display->SetBorderColor(0x0000FF);
  display->SetAspectRatioMode(MFVideoARMode_None);
  ComPtr<IMFVideoProcessor> processor;
  // The background colour is optional, so a missing processor does not fail the set-up.
  if (SUCCEEDED(services->GetService(kMixerService, IID_PPV_ARGS(&processor))))
    processor->SetBackgroundColor(kBackgroundColour);
  ReleaseAndNull(graph.rendererControl);
  // RemoveVideoRenderer casts this member back to IMFVideoDisplayControl, so it must hold no other
  // interface while the type is 7.
  graph.rendererControl = display.Detach();
  return S_OK;
}

HRESULT AddOutsideRenderer(RendererSetup& setup, IBaseFilter* decoder) {
  ComPtr<IBaseFilter> renderer;
  HRESULT hr = Create(kOutsideRenderer, &renderer);
  // Creating and adding share one message: adding is tried only after a successful creation, and
  // hr carries whichever failed.
  if (SUCCEEDED(hr)) {
    setup.Keep(kSlotVideoRenderer, renderer.Get());
    hr = setup.Add(renderer.Get(), kOutsideRendererName);
  }
  if (FAILED(hr)) {
    ShowErrorBox("Adding Video Renderer to the FilterGraph Failed\n");
    return hr;
  }
  if (FAILED(hr = ConnectFiltersWithType(decoder, renderer.Get(), nullptr))) {
    ShowErrorBox("Can't connect render to video decoder\n");
    return hr;
  }
  return setup.Attach(8);
}

// The colour key and window of a filter's first pin that answers IOverlay.
void TakeOverlay(IBaseFilter* filter) {
  ComPtr<IOverlay> overlay;
  // Without such a pin the colour key and the window keep their earlier values.
  if (FAILED(FindPinWithInterface(filter, IID_IOverlay, reinterpret_cast<void**>(overlay.GetAddressOf())))) return;
  COLORKEY key = {};
  // Overlay keys can be a range of colours; only its lower bound is kept.
  if (SUCCEEDED(overlay->GetColorKey(&key))) g_ColourKey = key.LowColorValue;
  HWND window = nullptr;
  if (SUCCEEDED(overlay->GetWindowHandle(&window))) g_VideoWindow = window;
}

}  // namespace

// Picks the set-up for the type and ties success to Done. All partial work hangs on the local
// RendererSetup, so each early return after its construction undoes what was added.
HRESULT CBDAFilterGraph::AddVideoRenderer(IGraphBuilder* graph, IBaseFilter* decoder, uint32_t type) {
  // Checked before the setup object exists, because its destructor calls through the graph
  // pointer.
  if (!graph || !decoder) return E_POINTER;
  if (type < 1 || type > 8) return E_FAIL;
  RendererSetup setup(*this, graph);
  HRESULT hr;
  switch (type) {
    case 1:
      hr = AddOverlayMixer(setup, decoder);
      break;
    case 2:
      hr = AddVmr7Windowed(setup, decoder);
      break;
    case 3:
    case 4:
      hr = AddVmr7Windowless(setup, decoder, type);
      break;
    case 5:
      hr = AddVmr9Windowed(setup, decoder);
      break;
    case 6:
      hr = AddVmr9Windowless(setup, decoder);
      break;
    case 7:
      hr = AddEnhancedVideoRenderer(*this, setup, decoder);
      break;
    // The range check above leaves only type 8 for this branch.
    default:
      hr = AddOutsideRenderer(setup, decoder);
      break;
  }
  if (FAILED(hr)) return hr;
  return setup.Done(type);
}

// Two kinds of window: types 1, 2, 5 and 8 adopt the one the renderer owns through IVideoWindow,
// while types 3, 4, 6 and 7 create one for the renderer to draw in. The renderer must already be
// in its slot for the first kind.
HRESULT CBDAFilterGraph::AttachVideoWindow(HWND owner, uint32_t type) {
  IBaseFilter* renderer = SlotFilter(*this, kSlotVideoRenderer);
  HRESULT hr = S_OK;
  switch (type) {
    case 1:
    case 2:
    case 5:
    case 8: {
      ComPtr<IVideoWindow> window;
      // An empty slot gives E_POINTER and goes through the same error message.
      hr = renderer ? renderer->QueryInterface(IID_PPV_ARGS(&window)) : E_POINTER;
      if (FAILED(hr)) {
        ShowErrorBox("No IVideoWindow interface found on video renderer. Error %s", GetHResultName(hr));
        return hr;
      }
      window->put_Owner(reinterpret_cast<OAHWND>(owner));
      // Mouse and keyboard messages of the renderer's window go to the owner, which would
      // otherwise not see input over the picture.
      window->put_MessageDrain(reinterpret_cast<OAHWND>(owner));
      long style = 0;
      window->get_WindowStyle(&style);
      // Turns a framed top-level window into a plain child: 0x00CF0000 loses caption and sizing
      // border, giving 0x000B0000, and with the child and clipping bits becomes 0x460B0000.
      style = (style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
      window->put_WindowStyle(style);
      // For types 2, 5 and 8 this is the method's result, so an error here makes the set-up fail;
      // the owner and style calls are not checked.
      hr = window->put_BorderColor(kBackgroundColour);
      if (type == 1) {
        IBaseFilter* mixer = SlotFilter(*this, kSlotOverlayMixer);
        // With type 1 the overlay belongs to the mixer, so the colour key and window come from
        // there and not from the renderer.
        TakeOverlay(mixer);
        SubclassOverlayWindow(g_VideoWindow);
        // SendMessageW returns only once the window has handled the message, so the painting is
        // done before the callback is installed.
        if (g_VideoWindow) SendMessageW(g_VideoWindow, WM_PAINT, 0, 0);
        HRESULT made = S_OK;
        // A failed allocation yields null instead of an exception; the overlay then runs without a
        // callback and hr stays as it was.
        auto* callback = new (std::nothrow) COverlayCallback(owner, &made);
        if (callback) {
          IDDrawExclModeVideoCallback* held = callback;
          // This reference belongs to the overlayCallback member and is given back by
          // RemoveVideoRenderer or by a failed set-up.
          held->AddRef();
          ReleaseAndNull(overlayCallback);
          overlayCallback = held;
          ComPtr<IDDrawExclModeVideo> exclusive;
          if (mixer && SUCCEEDED(mixer->QueryInterface(IID_PPV_ARGS(&exclusive))))
            hr = exclusive->SetCallbackInterface(callback, 0);
        }
      } else if (type == 2 || type == 5) {
        // Here the renderer itself has the overlay pin, if there is one.
        TakeOverlay(renderer);
      } else {
        // Type 8 is not asked for a key: a fixed one is set, and g_VideoWindow is left alone.
        g_ColourKey = 0xFF0000;
      }
      return hr;
    }
    case 3:
    case 4:
    case 6:
    case 7:
      g_VideoWindow = CreateVideoWindow(owner);
      return g_VideoWindow ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    default:
      return E_FAIL;
  }
}

// Takes apart what the stored rendererType says was built. Each type has its own order for control
// interface, window and filter. The type ends at 0, so a second call returns E_FAIL without
// touching anything.
HRESULT CBDAFilterGraph::RemoveVideoRenderer(IGraphBuilder* graph) {
  // A borrowed pointer that the slot keeps alive: after removeRenderer it must not be used again.
  IBaseFilter* renderer = SlotFilter(*this, kSlotVideoRenderer);
  auto removeRenderer = [&] {
    if (graph && renderer) graph->RemoveFilter(renderer);
    ReleaseSlot(*this, kSlotVideoRenderer);
  };
  // Windows lets only the thread that created a window destroy it, so removal of types 3, 4, 6 and
  // 7 belongs on the thread that attached the window.
  auto destroyWindow = [] {
    if (g_VideoWindow) DestroyWindow(g_VideoWindow);
    g_VideoWindow = nullptr;
  };
  switch (rendererType) {
    case 1:
      // The downstream renderer goes before the mixer that feeds it.
      removeRenderer();
      if (graph && SlotFilter(*this, kSlotOverlayMixer)) graph->RemoveFilter(SlotFilter(*this, kSlotOverlayMixer));
      ReleaseSlot(*this, kSlotOverlayMixer);
      ReleaseAndNull(overlayCallback);
      g_VideoWindow = nullptr;  // the mixer's own window
      break;
    case 3:
      DisableDesktopComposition();
      [[fallthrough]];
    case 4:
      if (renderer) {
        // The control interface is let go first, then the window it drew in, then the filter.
        ReleaseAndNull(g_Vmr7Windowless);
        destroyWindow();
        removeRenderer();
      }
      break;
    case 6:
      if (renderer) {
        ReleaseAndNull(g_Vmr9Windowless);
        removeRenderer();
        destroyWindow();
        // A window class cannot be unregistered while a window of it exists, so this follows
        // destroyWindow.
        UnregisterClassW(kVideoWindowClass, GetModuleHandleW(nullptr));
      }
      break;
    case 7:
      if (renderer) {
        removeRenderer();
        // The control has its own reference, so it is still usable after the filter's slot is
        // released. It must forget the window before the window is destroyed.
        if (rendererControl) static_cast<IMFVideoDisplayControl*>(rendererControl)->SetVideoWindow(nullptr);
        ReleaseAndNull(rendererControl);
        destroyWindow();
        UnregisterClassW(kVideoWindowClass, GetModuleHandleW(nullptr));
      }
      break;
    case 8: {
      ComPtr<IVideoWindow> window;
      if (renderer && SUCCEEDED(renderer->QueryInterface(IID_PPV_ARGS(&window)))) {
        // Input forwarding and ownership are undone while the filter is still held; removeRenderer
        // may drop the last reference.
        window->put_MessageDrain(0);
        window->put_Owner(0);
      }
      removeRenderer();
      g_VideoWindow = nullptr;
      break;
    }
    case 2:
    case 5: {
      // The window is the renderer's own, which it still uses: it is handed back, not destroyed.
      ComPtr<IVideoWindow> window;
      if (renderer && SUCCEEDED(renderer->QueryInterface(IID_PPV_ARGS(&window)))) {
        // Hidden first: once its owner is cleared, a visible window would turn up on the desktop
        // as a window of its own.
        window->put_Visible(OAFALSE);
        window->put_MessageDrain(0);
        window->put_Owner(0);
      }
      g_VideoWindow = nullptr;
      removeRenderer();
      break;
    }
    default:
      return E_FAIL;
  }
  // Also reached when the renderer slot was already empty, so the type is cleared even if there
  // was nothing to remove.
  rendererType = 0;
  return S_OK;
}

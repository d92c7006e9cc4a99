/*
 * Shows the current graph's picture in a child of the main window and paints whatever the picture
 * leaves uncovered. Placement runs in two stages: PlaceVideoWindow fits the destination rectangle,
 * stores it in the graph's format and moves the window, then UpdateVideoPosition crops the source
 * by the overscan margins and hands both rectangles to the renderer. The graph's rendererType
 * picks the interface in each stage and again in painting, so the three switches must agree.
 * Painting reads the stored destination back, which is why it is set before a repaint is forced.
 */
#include "app/video_window.h"

#include <control.h>
#include <dshow.h>
#include <d3d9.h>
#include <evr.h>
#include <strmif.h>
#include <vmr9.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/filter_slots.h"
#include "app/find_pin.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/interface_ids.h"

using Microsoft::WRL::ComPtr;

// CreateVideoWindow returns its window without storing it here; for renderer type 8
// PlaceVideoWindow replaces the value with the renderer's own window.
HWND g_VideoWindow = nullptr;
// Plain pointers on which this code neither adds nor releases a reference; each use checks for
// null first.
IVMRWindowlessControl* g_Vmr7Windowless = nullptr;
IVMRWindowlessControl9* g_Vmr9Windowless = nullptr;
COLORREF g_ColourKey = 0;

namespace {

// Null without a manager or when currentGraph is not below graphCount, so callers need only test
// the result.
CBDAFilterGraph* CurrentGraph() {
  if (!g_tunerManager || g_tunerManager->currentGraph >= g_tunerManager->graphCount) return nullptr;
  return g_tunerManager->graphs[g_tunerManager->currentGraph];
}

HWND MainWindow() { return g_tunerManager ? reinterpret_cast<HWND>(g_tunerManager->mainWindow) : nullptr; }

VideoRect ToVideo(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const VideoRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  // Empty or inverted rectangles are dropped here, which lets FillBands pass all four bands
  // without checking which ones exist.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The four parts of the client area around the destination rectangle.
void FillBands(HDC dc, const RECT& client, const RECT& destination, COLORREF colour) {
  // The left and right bands take the full height and the other two only the destination's width,
  // so no pixel is painted twice. With a 1000x600 client and a destination from 100 to 900 across
  // the full height, the sides are 100 wide and the top and bottom bands are empty.
  Fill(dc, {client.left, client.top, destination.left, client.bottom}, colour);
  Fill(dc, {destination.right, client.top, client.right, client.bottom}, colour);
  Fill(dc, {destination.left, client.top, destination.right, destination.top}, colour);
  Fill(dc, {destination.left, destination.bottom, destination.right, client.bottom}, colour);
}

void PaintInto(HWND window, HDC dc) {
  CBDAFilterGraph* graph = CurrentGraph();
  RECT client;
  GetClientRect(window, &client);
  // The destination rectangle is kept in the main window's client coordinates.
  RECT destination = client;
  // With no graph the destination stays the whole client area, so the bands come out empty and the
  // no-picture colour fills everything.
  if (graph) {
    destination = graph->videoFormat[0].destination;
    // Passing two points maps the rectangle's corners together, from the parent's coordinates to
    // this window's.
    MapWindowPoints(GetParent(window), window, reinterpret_cast<POINT*>(&destination), 2);
  }
  if (graph && graph->playerState != 0) {
    switch (graph->rendererType) {
      case 3:
      case 4:
        FillBands(dc, client, destination, kBackgroundColour);
        if (g_Vmr7Windowless) g_Vmr7Windowless->RepaintVideo(window, dc);
        break;
      // No bands for this type: PlaceVideoWindow makes the window itself the size of the
      // destination, so the picture has no surroundings inside it.
      case 6:
        if (g_Vmr9Windowless) g_Vmr9Windowless->RepaintVideo(window, dc);
        break;
      case 7:
        FillBands(dc, client, destination, kBackgroundColour);
        if (graph->rendererControl) static_cast<IMFVideoDisplayControl*>(graph->rendererControl)->RepaintVideo();
        break;
      default:
        break;
    }
  } else {
    FillBands(dc, client, destination, kBackgroundColour);
    Fill(dc, destination, kNoPictureColour);
  }
}

constexpr wchar_t kOverlayProcProperty[] = L"Quillon.OverlayWindowProc";

}  // namespace

LRESULT CALLBACK VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintInto(window, dc);
      EndPaint(window, &ps);
      return 0;
    }
    // The caller supplies the device context in wParam, so there is no BeginPaint and EndPaint
    // pair.
    case WM_PRINTCLIENT:
      PaintInto(window, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // never erased: painting covers it all
    case WM_SIZE:
    case WM_CREATE:
    case WM_DESTROY:
      return 0;
    case WM_MOUSEMOVE: {
      // Hover tracking ends once it has fired or the mouse has left, so each move requests it
      // again. After 5000 ms without movement WM_MOUSEHOVER arrives and hides the cursor.
      TRACKMOUSEEVENT track = {sizeof track, TME_HOVER, window, 5000};
      TrackMouseEvent(&track);
      // The casts to short keep the sign: 0xFFFB is -5, not 65531, as happens when the mouse is
      // captured and moves left of the window.
      POINT point = {short(LOWORD(lParam)), short(HIWORD(lParam))};
      HWND parent = GetParent(window);
      MapWindowPoints(window, parent, &point, 1);
      return SendMessageW(parent, WM_MOUSEMOVE, wParam, MAKELPARAM(point.x, point.y));
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_CONTEXTMENU:
      return SendMessageW(GetParent(window), message, wParam, lParam);
    case WM_MOUSEHOVER:
      SetCursor(nullptr);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read before the message is passed on, since WM_NCDESTROY removes the property at the end.
  // Without a stored procedure the default one serves.
  auto own = reinterpret_cast<WNDPROC>(GetPropW(window, kOverlayProcProperty));
  if (message == WM_MOUSEHOVER) {
    SetCursor(nullptr);
    return 0;
  }
  LRESULT result =
      own ? CallWindowProcW(own, window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_PAINT) {
    RECT client;
    GetClientRect(window, &client);
    // The window's own procedure has already handled WM_PAINT and may have validated the region,
    // so BeginPaint could clip everything away; GetDC reaches the whole client area and lays the
    // key over what was drawn.
    if (HDC dc = GetDC(window)) {
      Fill(dc, client, g_ColourKey);
      ReleaseDC(window, dc);
    }
  } else if (message == WM_NCDESTROY) {
    RemovePropW(window, kOverlayProcProperty);
  }
  return result;
}

void SubclassOverlayWindow(HWND window) {
  // The property marks a window that is already subclassed. A second pass would store
  // OverlayWindowProc as its own predecessor, and each message would then recurse without end.
  if (!window || GetPropW(window, kOverlayProcProperty)) return;
  LONG_PTR own = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OverlayWindowProc));
  if (own) SetPropW(window, kOverlayProcProperty, reinterpret_cast<HANDLE>(own));
}

HWND CreateVideoWindow(HWND owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  // Without CS_DBLCLKS the window would never receive the WM_LBUTTONDBLCLK that its procedure
  // forwards.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = VideoWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kVideoWindowIcon));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kVideoWindowClass;
  RegisterClassExW(&wc);  // already registered by an earlier attach: harmless
  // Created without WS_VISIBLE at a provisional size; MoveVideoWindow later gives it its place and
  // shows it.
  return CreateWindowExW(0, kVideoWindowClass, kVideoWindowTitle, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                         500, 280, owner, nullptr, instance, nullptr);
}

void GetVideoArea(RECT* area) {
  *area = {};
  HWND main = MainWindow();
  if (!main) return;
  GetClientRect(main, area);
  const OptionsBlock& options = g_tunerManager->options;
  if (options.FullScreen || !(options.ViewFlags & kViewControlPanel)) return;
  int panel = g_EngineHooks.controlPanelHeight ? g_EngineHooks.controlPanelHeight() : 0;
  // The bottom never rises above the top. A 720 high client with a panel of 60 ends at 660; with a
  // panel of 800 the area is empty, and GraphToPlace then refuses to place anything.
  area->bottom = area->bottom - panel > area->top ? area->bottom - panel : area->top;
}

void GetStatusBarArea(RECT* area) {
  RECT video;
  GetVideoArea(&video);
  *area = {};
  HWND main = MainWindow();
  if (!main) return;
  RECT client;
  GetClientRect(main, &client);
  // Takes what GetVideoArea left over, so the strip is empty when the panel is hidden or in full
  // screen.
  if (video.bottom < client.bottom) *area = {client.left, video.bottom, client.right, client.bottom};
}

void FitAspectRect(RECT* out, const RECT& area, int32_t aspectX, int32_t aspectY) {
  *out = ToRect(FitAspectRect(ToVideo(area), aspectX, aspectY));
}

OverscanMargins CurrentOverscan() {
  if (!g_tunerManager) return {};
  const OptionsBlock& o = g_tunerManager->options;
  return {o.OverscanLeft, o.OverscanTop, o.OverscanRight, o.OverscanBottom};
}

namespace {

// The aspect by the aspect mode: 0 the picture's, 1 4:3, 2 16:9, 3 the area's own.
void ModeAspect(const VideoFormat& format, const RECT& area, int32_t* x, int32_t* y) {
  // Without the hook the mode counts as 0, the picture's own aspect.
  switch (g_EngineHooks.aspectMode ? g_EngineHooks.aspectMode() : 0) {
    case 1:
      *x = 4, *y = 3;
      break;
    case 2:
      *x = 16, *y = 9;
      break;
    case 3:
      *x = area.right - area.left, *y = area.bottom - area.top;
      break;
    default:
      *x = format.aspectX, *y = format.aspectY;
      break;
  }
}

// Goes below its siblings so that other children stay on top of the picture, and shows the window
// without taking the activation.
void MoveVideoWindow(const RECT& to, UINT flags) {
  if (g_VideoWindow)
    SetWindowPos(g_VideoWindow, HWND_BOTTOM, to.left, to.top, to.right - to.left, to.bottom - to.top,
                 flags | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void RepaintNow(HWND window) {
  // RDW_UPDATENOW has WM_PAINT handled before the call returns, so the destination must already be
  // stored.
  if (window) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// IBasicVideo placement of types 1, 2, 5 and 8: source in frame pixels, destination in the
// video window (which covers the area).
void PlaceBasicVideo(IBaseFilter* renderer, const VideoRect& source, const RECT& destination, const RECT& area) {
  ComPtr<IBasicVideo> basic;
  if (!renderer || FAILED(renderer->QueryInterface(IID_PPV_ARGS(&basic)))) return;
  basic->SetSourcePosition(source.left, source.top, source.Width(), source.Height());
  // The destination comes in main window coordinates; subtracting the area's corner makes it
  // relative to the video window, whose origin lies there.
  basic->SetDestinationPosition(destination.left - area.left, destination.top - area.top,
                                destination.right - destination.left, destination.bottom - destination.top);
}

// The current graph and the area its picture goes into; null when there is none or the area
// is empty (nothing to place into).
CBDAFilterGraph* GraphToPlace(RECT* area) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph) return nullptr;
  GetVideoArea(area);
  return area->right > area->left && area->bottom > area->top ? graph : nullptr;
}

}  // namespace

void UpdateVideoPosition() {
  RECT area;
  CBDAFilterGraph* graph = GraphToPlace(&area);
  if (!graph) return;
  VideoFormat& format = graph->videoFormat[0];
  int32_t x, y;
  ModeAspect(format, area, &x, &y);
  RECT destination;
  FitAspectRect(&destination, area, x, y);
  const OverscanMargins margins = CurrentOverscan();
  IBaseFilter* renderer = SlotFilter(*graph, kSlotVideoRenderer);
  switch (graph->rendererType) {
    // The frame size is asked of the renderer itself; when it fails or is not positive, the old
    // placement stays.
    case 1: {
      ComPtr<IBasicVideo> basic;
      long w = 0, h = 0;
      if (renderer && SUCCEEDED(renderer->QueryInterface(IID_PPV_ARGS(&basic))) &&
          SUCCEEDED(basic->GetVideoSize(&w, &h)) && w > 0 && h > 0)
        PlaceBasicVideo(renderer, CropSourceRect({0, 0, w, h}, margins), destination, area);
      break;
    }
    case 2:
    case 5:
    case 8: {
      // These types crop the graph's stored source rectangle, or the full frame size when that
      // rectangle is empty.
      VideoRect frame = ToVideo(format.source);
      if (frame.Empty()) frame = {0, 0, format.width, format.height};
      if (!frame.Empty()) PlaceBasicVideo(renderer, CropSourceRect(frame, margins), destination, area);
      break;
    }
    case 3:
    case 4: {
      LONG w = 0, h = 0, ax = 0, ay = 0;
      if (g_Vmr7Windowless && SUCCEEDED(g_Vmr7Windowless->GetNativeVideoSize(&w, &h, &ax, &ay)) && w > 0 && h > 0) {
        RECT source = ToRect(CropSourceRect({0, 0, w, h}, margins));
        RECT inWindow = destination;
        OffsetRect(&inWindow, -area.left, -area.top);
        g_Vmr7Windowless->SetVideoPosition(&source, &inWindow);
      }
      RepaintNow(g_VideoWindow);
      break;
    }
    case 6: {
      LONG w = 0, h = 0, ax = 0, ay = 0;
      if (g_Vmr9Windowless && SUCCEEDED(g_Vmr9Windowless->GetNativeVideoSize(&w, &h, &ax, &ay)) && w > 0 && h > 0) {
        ComPtr<IVMRMixerControl9> mixer;
        if (renderer && SUCCEEDED(renderer->QueryInterface(IID_PPV_ARGS(&mixer)))) {
          VMR9NormalizedRect whole = {0, 0, 1, 1};
          mixer->SetOutputRect(0, &whole);  // not every renderer implements it
        }
        RECT source = ToRect(CropSourceRect({0, 0, w, h}, margins));
        RECT client;
        GetClientRect(g_VideoWindow, &client);
        // The window already has the picture's shape, so the picture fills its client area. A
        // changed shape therefore needs PlaceVideoWindow, not this function alone.
        g_Vmr9Windowless->SetVideoPosition(&source, &client);
      }
      RepaintNow(g_VideoWindow);
      break;
    }
    case 7: {
      auto* display = static_cast<IMFVideoDisplayControl*>(graph->rendererControl);
      SIZE native = {}, aspect = {};
      if (!display || FAILED(display->GetNativeVideoSize(&native, &aspect))) break;
      // Called before the width and height are used; format is a reference into the graph, so
      // anything stored there by this call is seen below.
      graph->ReadVideoSize();
      NormalizedRect n;
      if (!NormalizedSourceRect(native.cx, native.cy, format.width, format.height, margins, &n)) break;
      MFVideoNormalizedRect source = {n.left, n.top, n.right, n.bottom};
      RECT client;
      GetClientRect(g_VideoWindow, &client);
      display->SetVideoPosition(&source, &client);
      break;
    }
    default:
      break;
  }
}

void PlaceVideoWindow() {
  RECT area;
  CBDAFilterGraph* graph = GraphToPlace(&area);
  if (!graph) return;
  VideoFormat& format = graph->videoFormat[0];
  // Stored for each type, because PaintInto works from it; type 7 overwrites it below with the
  // aspect mode's shape.
  FitAspectRect(&format.destination, area, format.aspectX, format.aspectY);
  switch (graph->rendererType) {
    case 8: {
      ComPtr<IVideoWindow> window;
      IBaseFilter* renderer = SlotFilter(*graph, kSlotVideoRenderer);
      if (renderer && SUCCEEDED(renderer->QueryInterface(IID_PPV_ARGS(&window)))) {
        window->SetWindowPosition(area.left, area.top, area.right - area.left, area.bottom - area.top);
        window->put_Visible(OATRUE);
      }
      // Looked up after the renderer's window has been placed and made visible; the calls below
      // then act on that window.
      g_VideoWindow = FindActiveMovieWindow(MainWindow());
      MoveVideoWindow(area, 0);
      UpdateVideoPosition();
      break;
    }
    case 1:
      MoveVideoWindow(area, 0);
      UpdateVideoPosition();
      break;
    case 2:
    case 5:
      MoveVideoWindow(area, SWP_DEFERERASE);
      UpdateVideoPosition();
      break;
    case 3:
    case 4:
      MoveVideoWindow(area, 0);
      UpdateVideoPosition();
      RepaintNow(g_VideoWindow);
      break;
    case 6:
      // The picture keeps its own aspect whatever the aspect mode.
      MoveVideoWindow(format.destination, 0);
      UpdateVideoPosition();
      // The window covers only the picture, so the main window must repaint the area around it,
      // children included.
      RepaintNow(MainWindow());
      break;
    case 7: {
      int32_t x, y;
      ModeAspect(format, area, &x, &y);
      FitAspectRect(&format.destination, area, x, y);
      MoveVideoWindow(format.destination, 0);
      UpdateVideoPosition();
      RepaintNow(MainWindow());
      break;
    }
    default:
      break;
  }
}

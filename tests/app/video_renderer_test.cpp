// The video renderer and the video window on the test display: each RendererType added behind
// the MPEG-2 decoder double (fed by an elementary-stream source) and removed again, the types
// Wine cannot run taking their failure paths, the picture read back from the renderer, the
// "VMR Window" painted without a player, and the picture format read from a connection.
#include <windows.h>
#include <dshow.h>
#include <amvideo.h>
#include <d3d9.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vmr9.h>

#include <cstdio>

#include "app/device_enum.h"
#include "app/filter_connect.h"
#include "app/filter_slots.h"
#include "app/find_pin.h"
#include "app/overlay_callback.h"
#include "app/video_format.h"
#include "app/video_window.h"
#include "dshow/sdk/interface_ids.h"
#include "tests/app/graph_test_support.h"
#include "tests/doubles/av_source.h"
#include "tests/doubles/faulty_graph.h"

namespace {

using namespace graph_test;

// Writes a 32-bit top-down bitmap for a person to look at (build/…/tests/app/*.bmp).
void SaveBitmap(const char* name, const std::vector<DWORD>& pixels, LONG width, LONG height) {
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  // A negative height marks the rows as top-down, the order in which Capture returns them.
  info.biHeight = -height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  // The two headers plus four bytes for each pixel. Rows of 32-bit pixels are already multiples of
  // four bytes, so no row padding is counted or written.
  file.bfSize = file.bfOffBits + DWORD(pixels.size() * 4);
  // A file that cannot be opened is skipped without an error, because the image is only an aid and
  // no expectation depends on it.
  if (FILE* f = std::fopen(name, "wb")) {
    std::fwrite(&file, sizeof file, 1, f);
    std::fwrite(&info, sizeof info, 1, f);
    std::fwrite(pixels.data(), 4, pixels.size(), f);
    std::fclose(f);
  }
}

// The client area of a window as painted through WM_PRINTCLIENT, 0x00RRGGBB per pixel.
std::vector<DWORD> Capture(HWND window, LONG* width, LONG* height) {
  RECT r;
  GetClientRect(window, &r);
  *width = r.right;
  *height = r.bottom;
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = r.right;
  // Top-down rows again, so pixel (x, y) is found at y * width + x without flipping.
  bmi.bmiHeader.biHeight = -r.bottom;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // GDI may batch drawing calls. The flush finishes them before the bitmap's memory is read
  // directly.
  GdiFlush();
  // The pixel memory belongs to the bitmap, so it has to be copied out before DeleteObject below.
  std::vector<DWORD> pixels(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + r.right * r.bottom);
  // The top byte of a 32-bit DIB pixel carries no colour. Clearing it lets callers compare a pixel
  // directly with the result of Pixel().
  for (DWORD& p : pixels) p &= 0x00FFFFFF;
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// COLORREF (0x00BBGGRR) as a DIB pixel (0x00RRGGBB).
DWORD Pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Builds a graph in which the source already feeds the decoder, and leaves the decoder's output
// free. Each graph test then adds the renderer type it needs, and TearDown removes whatever a test
// that stopped early has left behind.
class VideoRenderer : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&builder)), S_OK);
    source = CAvSource::Create(Fixture("demux/video.m2v"), {}, true);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(builder->AddFilter(source->Filter(), L"Source"), S_OK);
    ASSERT_EQ(AddVideoDecoderFromMoniker(builder.Get(), &decoder), S_OK);
    // The source must be connected first, because the renderer tests attach to the decoder's
    // output and expect pictures to flow through it.
    ASSERT_EQ(ConnectFiltersWithType(source->Filter(), decoder.Get(), nullptr), S_OK);
  }
  void TearDown() override {
    ComPtr<IMediaControl> control;
    // Streaming stops before filters are taken out of the graph.
    if (builder && SUCCEEDED(builder.As(&control))) control->Stop();
    // A non-zero type means that a test ended with its renderer still in place. With type 0 the
    // call would only return E_FAIL.
    if (graph->rendererType) graph->RemoveVideoRenderer(builder.Get());
    if (builder) {
      builder->RemoveFilter(decoder.Get());
      builder->RemoveFilter(source->Filter());
    }
    decoder.Reset();
    // The source is a plain pointer that holds one reference, so it needs an explicit Release,
    // unlike the ComPtr members.
    if (source) source->Release();
    builder.Reset();
    GraphFixture::TearDown();
  }
  // Searches the main window's direct children and gives null when there is none. Tests use it to
  // check the real window separately from the g_VideoWindow variable.
  HWND VideoWindowChild() { return FindWindowExW(main, nullptr, kVideoWindowClass, kVideoWindowTitle); }
  ComPtr<IGraphBuilder> builder;
  CAvSource* source = nullptr;
  ComPtr<IBaseFilter> decoder;
};

// Follows one renderer through its whole life: added, placed, run, cropped and removed. The order
// matters, since the crop and the picture counts are checked on a graph that has already delivered
// pictures.
TEST_F(VideoRenderer, WindowlessVmr9ShowsTheDecodedPictures) {
  ASSERT_EQ(graph->AddVideoRenderer(builder.Get(), decoder.Get(), 6), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(graph->rendererType, 6u);
  EXPECT_EQ(PeerOf(decoder.Get(), L"Video Output"), L"VMR 9");
  ASSERT_NE(g_Vmr9Windowless, nullptr);
  HWND video = VideoWindowChild();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video, g_VideoWindow);
  EXPECT_TRUE(IsWindowVisible(video));
  // Placed on the picture's own aspect (4:3 from the sequence header) inside the main window.
  graph->ReadVideoSize();
  // 128 by 96 is itself 4:3, which agrees with the aspect used for the expected rectangle below.
  EXPECT_EQ(graph->videoFormat[0].width, 128);
  EXPECT_EQ(graph->videoFormat[0].height, 96);
  PlaceVideoWindow();
  RECT placed;
  GetWindowRect(video, &placed);
  // GetWindowRect answers in screen coordinates. Mapping both corners into the main window's
  // client area makes them comparable with the fitted rectangle.
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&placed), 2);
  SIZE client = ClientSize();
  RECT expected;
  FitAspectRect(&expected, {0, 0, client.cx, client.cy}, 4, 3);
  EXPECT_EQ(placed.left, expected.left);
  EXPECT_EQ(placed.right, expected.right);
  EXPECT_EQ(placed.top, expected.top);
  EXPECT_EQ(placed.bottom, expected.bottom);

  // The aspect modes leave type 6 on the picture's own aspect.
  g_EngineHooks.aspectMode = [] { return 2; };
  // The mode is only read when the window is placed, so placement has to run again before the size
  // is compared.
  PlaceVideoWindow();
  RECT again;
  GetWindowRect(video, &again);
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&again), 2);
  EXPECT_EQ(again.right - again.left, expected.right - expected.left);
  EXPECT_EQ(again.bottom - again.top, expected.bottom - expected.top);
  // The hook is global and is cleared here so that the rest of the test runs without an aspect
  // mode.
  g_EngineHooks.aspectMode = nullptr;

  ASSERT_TRUE(RunUntilPictures(builder.Get(), 10));
  // The overscan margins crop the renderer's source picture.
  manager.options.OverscanLeft = manager.options.OverscanTop = 12;
  manager.options.OverscanRight = manager.options.OverscanBottom = 12;
  // The new margins reach the renderer through this call; setting the options alone does not move
  // its source rectangle.
  UpdateVideoPosition();
  RECT source = {}, target = {};
  ASSERT_EQ(g_Vmr9Windowless->GetVideoPosition(&source, &target), S_OK);
  EXPECT_EQ(source.left, 12);
  EXPECT_EQ(source.top, 12);
  // The picture is 128 by 96 and each side loses 12, so the right edge is 128 - 12 = 116 and the
  // bottom edge is 96 - 12 = 84.
  EXPECT_EQ(source.right, 116);
  EXPECT_EQ(source.bottom, 84);
  // The renderer took the decoded pictures (the decoder double counts only the deliveries its
  // input accepted). Wine's VMR-9 answers GetCurrentImage with E_NOTIMPL; where it has one, the
  // picture is the double's colour.
  LONG received = 0, delivered = 0;
  ASSERT_TRUE(Counts(builder.Get(), kTestVideoDecoderName, &received, &delivered));
  // The run above waited for 10 pictures, so at least that many must have been accepted by the
  // renderer's input.
  EXPECT_GE(delivered, 10);
  BYTE* dib = nullptr;
  HRESULT imageHr = g_Vmr9Windowless->GetCurrentImage(&dib);
  if (SUCCEEDED(imageHr) && dib) {
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    // The pixels are taken to follow the header directly, with no colour table in between.
    const BYTE* bits = dib + header->biSize;
    // The height is negative for a top-down image. Only its size matters here, because the middle
    // row is sampled and the picture is expected to have one colour.
    LONG w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // Rows are taken as unpadded. For 128 by 96 at 32 bits the offset is (48 * 128 + 64) * 4 =
    // 24832 bytes.
    const BYTE* centre = bits + (size_t(h / 2) * size_t(w) + size_t(w / 2)) * (header->biBitCount / 8);
    // DIB pixels are stored as blue, green, red, so the bytes are put back in 0x00RRGGBB order
    // before comparing.
    EXPECT_EQ((DWORD(centre[2]) << 16) | (DWORD(centre[1]) << 8) | centre[0], kTestPictureColour);
  } else {
    EXPECT_EQ(imageHr, E_NOTIMPL);
  }
  // The caller owns the returned image. CoTaskMemFree accepts null, so the path without an image
  // needs no separate branch.
  CoTaskMemFree(dib);

  ComPtr<IMediaControl> control;
  ASSERT_EQ(builder.As(&control), S_OK);
  control->Stop();
  // Removal has to undo every effect of the add: the type, the filter, the child window, both
  // globals and the slot are checked one after the other.
  EXPECT_EQ(graph->RemoveVideoRenderer(builder.Get()), S_OK);
  EXPECT_EQ(graph->rendererType, 0u);
  EXPECT_EQ(FindFilter(builder.Get(), L"VMR 9"), nullptr);
  EXPECT_EQ(VideoWindowChild(), nullptr);
  EXPECT_EQ(g_VideoWindow, nullptr);
  EXPECT_EQ(g_Vmr9Windowless, nullptr);
  EXPECT_EQ(SlotFilter(*graph, kSlotVideoRenderer), nullptr);
  WNDCLASSW wc;
  // The lookup must fail, which shows that removal also unregistered the window class and did not
  // merely destroy the window.
  EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), kVideoWindowClass, &wc));
}

// Each type here fails at a different stage of being added. Whatever the stage, the caller must
// get a failure code, exactly one message, and a graph that looks as it did before.
TEST_F(VideoRenderer, TheTypesWineCannotRunTakeTheirFailurePaths) {
  struct Case {
    uint32_t type;
    const char* message;
  };
  const Case cases[] = {
      {4, "Could not set VMR-7 number of streams. Error: E_NOTIMPL"},
      {7, "Setting EVR rendering mode failed. Error: E_NOTIMPL"},
      {1, "Creating instance of overlay mixer failed"},
      {8, "Adding Video Renderer to the FilterGraph Failed\n"},
  };
  // The baseline is the graph with only the source and the decoder in it. Every failed add must
  // return to exactly this list.
  const std::vector<std::wstring> before = FilterNames(builder.Get());
  // The fixture's graph behind a wrapper that notes the removals it is asked for.
  ComPtr<IFilterGraph2> inner;
  ASSERT_EQ(builder.As(&inner), S_OK);
  CFaultyGraph* faulty = CFaultyGraph::Wrap(inner.Get());
  for (const Case& c : cases) {
    // The box list is emptied for each case, so the comparison below also fails if one add shows
    // two messages.
    Boxes().clear();
    EXPECT_TRUE(FAILED(graph->AddVideoRenderer(faulty, decoder.Get(), c.type))) << c.type;
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.type;
    // Nothing of the renderer is left: no filter, no slot, no window, no type.
    EXPECT_EQ(FilterNames(builder.Get()), before) << c.type;
    EXPECT_EQ(graph->rendererType, 0u);
    EXPECT_EQ(SlotFilter(*graph, kSlotVideoRenderer), nullptr);
    EXPECT_EQ(SlotFilter(*graph, kSlotOverlayMixer), nullptr);
    EXPECT_EQ(graph->rendererControl, nullptr);
    EXPECT_EQ(VideoWindowChild(), nullptr) << c.type;
    EXPECT_EQ(g_VideoWindow, nullptr);
    // Cleaning up after a partial add must skip filters that were never created, instead of asking
    // the graph to remove a null one.
    EXPECT_EQ(faulty->nullRemovals, 0) << c.type << ": a removal of no filter";
  }
  // The wrapper's reference is given back here, and the remaining calls use the graph directly.
  faulty->Release();
  // 0 and 9 lie just outside the valid types 1 to 8, so both ends of the range are tested.
  EXPECT_EQ(graph->AddVideoRenderer(builder.Get(), decoder.Get(), 0), E_FAIL);
  EXPECT_EQ(graph->AddVideoRenderer(builder.Get(), decoder.Get(), 9), E_FAIL);
  EXPECT_EQ(graph->RemoveVideoRenderer(builder.Get()), E_FAIL);  // no renderer of type 1 to 8
}

// Runs the remaining types through one graph in turn. Each removal must leave the decoder's output
// free, or the next add in the loop could not connect.
TEST_F(VideoRenderer, TheOtherTypesWineRunsAreAddedAndRemoved) {
  struct Case {
    uint32_t type;
    const wchar_t* name;
    bool ownWindow;
  };
  // Type 3 draws into the application's own child window. Types 2 and 5 bring a window of their
  // own, so for them no such child may exist.
  const Case cases[] = {{3, L"VMR 7", true}, {2, L"VMR 7", false}, {5, L"VMR 9", false}};
  for (const Case& c : cases) {
    Boxes().clear();
    ASSERT_EQ(graph->AddVideoRenderer(builder.Get(), decoder.Get(), c.type), S_OK)
        << c.type << " " << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_EQ(graph->rendererType, c.type);
    EXPECT_EQ(PeerOf(decoder.Get(), L"Video Output"), c.name);
    EXPECT_EQ(VideoWindowChild() != nullptr, c.ownWindow) << c.type;
    if (!c.ownWindow) {
      // A windowed renderer's own window belongs to the main window now.
      ComPtr<IVideoWindow> window;
      ASSERT_EQ(SlotFilter(*graph, kSlotVideoRenderer)->QueryInterface(IID_PPV_ARGS(&window)), S_OK);
      // Starts at 0 so that a failed get_Owner cannot pass for the main window.
      OAHWND owner = 0;
      window->get_Owner(&owner);
      EXPECT_EQ(reinterpret_cast<HWND>(owner), main);
    }
    EXPECT_EQ(graph->RemoveVideoRenderer(builder.Get()), S_OK);
    // Types 3 and 2 use the same filter name, so a filter left over from the first would be
    // mistaken for the second.
    EXPECT_EQ(FindFilter(builder.Get(), c.name), nullptr);
    EXPECT_EQ(VideoWindowChild(), nullptr);
    EXPECT_EQ(g_VideoWindow, nullptr);
    EXPECT_EQ(g_Vmr7Windowless, nullptr);
  }
}

// Creates the child window directly, without adding a renderer, so that what it paints comes from
// the window's own code and the stored destination rectangle.
TEST_F(VideoRenderer, TheVideoWindowShowsTheNoPictureColourWithoutAPlayer) {
  g_VideoWindow = CreateVideoWindow(main);
  ASSERT_NE(g_VideoWindow, nullptr);
  SIZE client = ClientSize();
  SetWindowPos(g_VideoWindow, HWND_BOTTOM, 0, 0, client.cx, client.cy, SWP_SHOWWINDOW);
  graph->videoFormat[0].aspectX = 16;
  graph->videoFormat[0].aspectY = 9;
  // Nothing places the picture in this test, so the destination is filled in by hand. The painting
  // takes the boundary between picture and background from it.
  FitAspectRect(&graph->videoFormat[0].destination, {0, 0, client.cx, client.cy}, 16, 9);
  const RECT d = graph->videoFormat[0].destination;
  LONG w = 0, h = 0;
  std::vector<DWORD> pixels = Capture(g_VideoWindow, &w, &h);
  // Saved before the colour checks, so the image is there to look at when one of them fails.
  SaveBitmap("video_window_no_player.bmp", pixels, w, h);
  ASSERT_EQ(w, client.cx);
  auto at = [&](LONG x, LONG y) { return pixels[size_t(y) * size_t(w) + size_t(x)]; };
  EXPECT_EQ(at((d.left + d.right) / 2, (d.top + d.bottom) / 2), Pixel(kNoPictureColour));
  EXPECT_EQ(at(d.left, d.top), Pixel(kNoPictureColour));
  // Right and bottom are exclusive: the last picture pixel is at right - 1, bottom - 1, and row
  // d.bottom already belongs to the background.
  EXPECT_EQ(at(d.right - 1, d.bottom - 1), Pixel(kNoPictureColour));
  // This relies on a client area taller than 16:9, which leaves bars above and below. Without a
  // bar on top, d.top - 1 would be outside the image.
  EXPECT_EQ(at(w / 2, d.top - 1), Pixel(kBackgroundColour));
  EXPECT_EQ(at(w / 2, d.bottom), Pixel(kBackgroundColour));
  EXPECT_EQ(at(0, 0), Pixel(kBackgroundColour));
  DestroyWindow(g_VideoWindow);
  g_VideoWindow = nullptr;
  // A window class can only be unregistered once its last window is gone, so this follows
  // DestroyWindow.
  UnregisterClassW(kVideoWindowClass, GetModuleHandleW(nullptr));
}

// The panel takes its height from the video area only when its view flag is set and full screen is
// off. In a client area 480 high, for example, the video would end at 420 and the strip would
// cover 420 to 480.
TEST_F(VideoRenderer, TheVideoAreaLeavesTheControlPanelOutsideFullScreen) {
  g_EngineHooks.controlPanelHeight = [] { return 60; };
  SIZE client = ClientSize();
  struct Case {
    uint32_t viewFlags, fullScreen;
    LONG videoBottom;
    bool strip;
  };
  const Case cases[] = {
      {kViewControlPanel, 0, client.cy - 60, true}, {0, 0, client.cy, false}, {kViewControlPanel, 1, client.cy, false}};
  for (const Case& c : cases) {
    manager.options.ViewFlags = c.viewFlags;
    manager.options.FullScreen = c.fullScreen;
    RECT video, strip;
    GetVideoArea(&video);
    GetStatusBarArea(&strip);
    EXPECT_EQ(video.bottom, c.videoBottom);
    EXPECT_EQ(video.right, client.cx);
    // Without a visible panel the strip must be empty, so only its height is tested and not its
    // position.
    EXPECT_EQ(strip.bottom > strip.top, c.strip);
    if (c.strip) {
      EXPECT_EQ(strip.top, client.cy - 60);
      EXPECT_EQ(strip.bottom, client.cy);
    }
  }
}

// With no room left, placing must do nothing at all, rather than shrink the window to nothing or
// store an empty destination.
TEST_F(VideoRenderer, NothingIsPlacedIntoAnEmptyArea) {
  // The control panel takes the whole client area: the picture keeps its place and rectangle.
  g_EngineHooks.controlPanelHeight = [] { return 5000; };
  manager.options.ViewFlags = kViewControlPanel;
  g_VideoWindow = CreateVideoWindow(main);
  // Left 10 and width 30 put the right edge at 40, the value expected after the calls.
  SetWindowPos(g_VideoWindow, HWND_BOTTOM, 10, 20, 30, 40, SWP_SHOWWINDOW);
  graph->rendererType = 6;
  // Arbitrary values that no fitting would produce, so any write to the rectangle shows.
  graph->videoFormat[0].destination = {1, 2, 3, 4};
  PlaceVideoWindow();
  UpdateVideoPosition();
  RECT placed;
  GetWindowRect(g_VideoWindow, &placed);
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 10);
  EXPECT_EQ(placed.right, 40);
  EXPECT_EQ(graph->videoFormat[0].destination.right, 3);
  // Type 6 was set without adding a renderer. It must be 0 again before TearDown, which would
  // otherwise try to remove one.
  graph->rendererType = 0;
  DestroyWindow(g_VideoWindow);
  g_VideoWindow = nullptr;
  UnregisterClassW(kVideoWindowClass, GetModuleHandleW(nullptr));
}

// A pin whose connection type a test chooses.
class TypedPin : public IPin {
 public:
  // Copies the structure but not the format block it points to, so the block must outlive the pin.
  explicit TypedPin(const AM_MEDIA_TYPE& type) : type_(type) {}
  // Hands out the object without counting, in keeping with the fixed reference counts below.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPin) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the pin lives on the test's stack. No Release may delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Follows the COM convention for this call: the caller receives its own copy of the format block
  // and frees it with CoTaskMemFree. Handing out the test's own block would make the reader free
  // stack memory.
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override {
    *pmt = type_;
    if (type_.cbFormat) {
      pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(type_.cbFormat));
      memcpy(pmt->pbFormat, type_.pbFormat, type_.cbFormat);
    }
    return S_OK;
  }
  // The remaining methods are refused, so a reader that depended on any of them would get an error
  // instead of a plausible answer.
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return E_NOTIMPL; }
  STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
  STDMETHODIMP EndFlush() override { return E_NOTIMPL; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

 private:
  AM_MEDIA_TYPE type_;
};

// Gives the reader format blocks that are complete, too short, absent or of another kind. Fields
// that a block does not supply must keep their earlier values, and the call still succeeds.
TEST(VideoFormatRead, BlocksAreReadOnlyAsFarAsTheyReach) {
  VIDEOINFOHEADER2 vih2 = {};
  vih2.rcSource = {0, 0, 720, 480};
  vih2.dwBitRate = 8000000;
  // The frame time counts units of 100 ns, so 10,000,000 / 333,667 gives the 29.97 frames per
  // second expected below.
  vih2.AvgTimePerFrame = 333667;
  vih2.dwPictAspectRatioX = 16;
  vih2.dwPictAspectRatioY = 9;
  vih2.dwInterlaceFlags = 0x81;
  vih2.bmiHeader.biWidth = 704;
  // The bitmap size differs from the source rectangle on purpose, so the result shows which of the
  // two was used. The negative height must come out as 576.
  vih2.bmiHeader.biHeight = -576;
  VIDEOINFOHEADER2 emptySource = vih2;
  // With an empty source rectangle the size has to come from the bitmap header, 704 by 576.
  emptySource.rcSource = {};
  VIDEOINFOHEADER2 zeroTerms = vih2;
  // One zero aspect term is enough to keep the earlier 5:4. A frame time of 0 must give a rate of
  // 0 and not a division by zero.
  zeroTerms.dwPictAspectRatioX = 0;
  zeroTerms.AvgTimePerFrame = 0;
  VIDEOINFOHEADER vih = {};
  // This older block has no aspect fields, so the picture's width and height, 352 and 288, serve
  // as the aspect.
  vih.rcSource = {0, 0, 352, 288};
  BYTE mpeg2[sizeof(MPEG2VIDEOINFO)] = {};
  // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so copying that header to the front is enough
  // to make a valid block.
  memcpy(mpeg2, &vih2, sizeof vih2);

  struct Case {
    const char* what;
    GUID formatType;
    const void* block;
    ULONG length;
    struct {
      int32_t aspectX, aspectY, width, height;
    } expected;
  };
  VideoFormat start = kDefaultVideoFormat;
  // Values that appear in none of the blocks, so a field left untouched can be told from one that
  // was read.
  start.aspectX = 5, start.aspectY = 4, start.width = 100, start.height = 80;
  // The short cases end one byte before the header does: VIDEOINFOHEADER has 88 bytes, so 87 must
  // be rejected as a whole, even though the fields it would supply are all present.
  const Case cases[] = {
      {"MPEG-2 video", FORMAT_MPEG2Video, mpeg2, sizeof mpeg2, {16, 9, 720, 480}},
      {"MPEG-2 video, cut short", FORMAT_MPEG2Video, mpeg2, sizeof(VIDEOINFOHEADER2) - 1, {5, 4, 100, 80}},
      {"VIDEOINFOHEADER2", FORMAT_VideoInfo2, &vih2, sizeof vih2, {16, 9, 720, 480}},
      {"empty source rectangle", FORMAT_VideoInfo2, &emptySource, sizeof emptySource, {16, 9, 704, 576}},
      {"aspect and frame time 0", FORMAT_VideoInfo2, &zeroTerms, sizeof zeroTerms, {5, 4, 720, 480}},
      {"VIDEOINFOHEADER", FORMAT_VideoInfo, &vih, sizeof vih, {352, 288, 352, 288}},
      {"VIDEOINFOHEADER of 87 bytes", FORMAT_VideoInfo, &vih, 87, {5, 4, 100, 80}},
      {"no block", FORMAT_VideoInfo2, nullptr, 0, {5, 4, 100, 80}},
      {"another format", FORMAT_WaveFormatEx, &vih2, sizeof vih2, {5, 4, 100, 80}},
  };
  for (const Case& c : cases) {
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Video;
    type.formattype = c.formatType;
    type.cbFormat = c.length;
    type.pbFormat = static_cast<BYTE*>(const_cast<void*>(c.block));
    TypedPin pin(type);
    VideoFormat format = start;
    EXPECT_EQ(ReadVideoFormat(&format, &pin), S_OK);
    EXPECT_EQ(format.aspectX, c.expected.aspectX) << c.what;
    EXPECT_EQ(format.aspectY, c.expected.aspectY) << c.what;
    EXPECT_EQ(format.width, c.expected.width) << c.what;
    EXPECT_EQ(format.height, c.expected.height) << c.what;
    // Only the intact block is checked for these fields. The format type is part of the test
    // because the same block is also passed under a foreign type, where nothing may be read.
    if (c.formatType == FORMAT_VideoInfo2 && c.length && c.block == &vih2) {
      EXPECT_EQ(format.bitRate, 8000000u);
      EXPECT_NEAR(format.frameRate, 29.97f, 0.01f);
      EXPECT_TRUE(format.interlaced);
    }
    if (c.block == &zeroTerms) {
      EXPECT_EQ(format.frameRate, 0.0f);
    }
  }
  EXPECT_EQ(ReadVideoFormat(nullptr, nullptr), E_POINTER);
}

TEST(OverlayCallback, TheNewSizeIsKeptAndTheMainWindowTold) {
  // A message-only window is enough to receive posted messages and never appears on the display.
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  HRESULT hr = S_OK;
  auto* callback = new COverlayCallback(owner, &hr);
  IDDrawExclModeVideoCallback* held = callback;
  // This reference is given back by the Release below. Both variables name the same object, so
  // neither may be used after that.
  held->AddRef();
  EXPECT_EQ(held->OnUpdateSize(720, 480, 16, 9), S_OK);
  EXPECT_EQ(held->OnUpdateOverlay(TRUE, 0, FALSE, nullptr, nullptr, TRUE, nullptr, nullptr), S_OK);
  EXPECT_EQ(held->OnUpdateColorKey(nullptr, 0), S_OK);
  EXPECT_EQ(callback->Width(), 720u);
  EXPECT_EQ(callback->AspectHeight(), 9u);
  MSG msg;
  // Finds the message only if it was posted, since a sent one would have gone straight to the
  // window procedure. The filter keeps other messages out of the check.
  EXPECT_TRUE(PeekMessageW(&msg, owner, WM_OVERLAY_RESIZED, WM_OVERLAY_RESIZED, PM_REMOVE));
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(held->QueryInterface(IID_PPV_ARGS(&unknown)), S_OK);
  unknown.Reset();
  held->Release();
  DestroyWindow(owner);
}

// Separates the two kinds of failure: E_FAIL when the filter has no matching pin, E_POINTER when
// there is no filter to search.
TEST(FindPins, ByNameAndByInterface) {
  ComScope com;
  CAvSource* source = CAvSource::Create(Fixture("demux/video.m2v"), Fixture("demux/audio.ac3"), false);
  ComPtr<IPin> pin;
  EXPECT_EQ(FindPinByName(&pin, source->Filter(), L"Audio"), S_OK);
  EXPECT_EQ(pin.Get(), static_cast<IPin*>(source->AudioPin()));
  pin.Reset();
  EXPECT_EQ(FindPinByName(&pin, source->Filter(), L"Text"), E_FAIL);
  EXPECT_EQ(FindPinByName(&pin, nullptr, L"Audio"), E_POINTER);
  ComPtr<IMemInputPin> input;
  // IMemInputPin belongs to input pins and a source has only outputs, so the search runs through
  // its pins without a match.
  EXPECT_EQ(FindPinWithInterface(source->Filter(), IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf())),
            E_FAIL);
  ComPtr<IQualityControl> quality;
  EXPECT_EQ(
      FindPinWithInterface(source->Filter(), IID_IQualityControl, reinterpret_cast<void**>(quality.GetAddressOf())),
      S_OK);
  EXPECT_EQ(FindPinWithInterface(nullptr, IID_IPin, reinterpret_cast<void**>(pin.GetAddressOf())), E_POINTER);
  source->Release();
}

}  // namespace

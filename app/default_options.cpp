// SetDefaultOptions: the options of a first run, or of a run whose settings file is missing.
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "app/data_folder.h"
#include "app/error_box.h"
#include "app/hresult_name.h"
#include "app/settings_file.h"
#include "app/tuner_manager.h"

namespace {

// The main window's base style (start-up creates it with a menu).
constexpr DWORD kMainWindowStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
constexpr int kClientWidth = 533;
constexpr int kClientHeight = 354;

// A window of the default client size with a menu, centred on the primary display.
void DefaultPlacement(StoredPlacement* placement) {
  placement->length = sizeof(StoredPlacement);
  placement->flags = 0;
  placement->showCmd = SW_SHOWNORMAL;
  placement->minPosition[0] = placement->minPosition[1] = -1;
  placement->maxPosition[0] = placement->maxPosition[1] = -1;
  RECT rect = {0, 0, kClientWidth, kClientHeight};
  // Grows the client rectangle by borders, caption and one menu row. Left and top turn negative,
  // so the window's size has to be taken as differences.
  AdjustWindowRect(&rect, kMainWindowStyle, TRUE);
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // Without a screen DC both stay 0, and the window is then centred on the point 0, 0.
  int screenWidth = 0, screenHeight = 0;
  if (HDC screen = GetDC(nullptr)) {
    screenWidth = GetDeviceCaps(screen, HORZRES);
    screenHeight = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
  }
  // A window 549 wide on a screen of 1920 gets left = (1920 - 549) / 2 = 685 and right = 1234.
  int left = (screenWidth - w) / 2, top = (screenHeight - h) / 2;
  placement->normalPosition[0] = left;
  placement->normalPosition[1] = top;
  placement->normalPosition[2] = left + w;
  placement->normalPosition[3] = top + h;
}

// While this is null, RendererType keeps the 0 from the memset.
DefaultRendererFunction g_defaultRenderer = nullptr;

void CopyFolder(char16_t (&field)[260], const wchar_t* folder) {
  size_t n = 0;
  // Stops at 259 characters so the terminator always fits; a longer folder is cut, and a null one
  // gives an empty field.
  if (folder)
    for (; n + 1 < 260 && folder[n]; ++n) field[n] = char16_t(folder[n]);
  field[n] = 0;
}

}  // namespace

void SetDefaultRendererFunction(DefaultRendererFunction function) { g_defaultRenderer = function; }

// Overwrites the manager's options in place, and does nothing before the manager exists.
void SetDefaultOptions() {
  if (!g_tunerManager) return;
  OptionsBlock& o = g_tunerManager->options;
  // Has to come first: it wipes the whole block, and fields not set below stay 0.
  std::memset(&o, 0, sizeof o);
  if (g_defaultRenderer) o.RendererType = g_defaultRenderer();
  // The last argument is the physical channel, here 31.
  o.LastChannel.key = ChannelKey::Make(5, 5, 31);
  o.LastChannel.channelMap = 0;
  o.LastChannel.modulation = 1;
  DefaultPlacement(&o.Placement);
  o.FullScreen = 0;
  o.WindowMode = 0;
  o.ChannelMap = 0;
  o.Modulation = 1;
  o.reserved28 = 1;
  o.Mute = 0;
  o.Volume = 10;
  o.ShowAllVideoDecoders = 0;
  o.ShowAllAudioDecoders = 0;
  o.reserved36 = 1;
  o.OverscanLeft = o.OverscanRight = o.OverscanTop = o.OverscanBottom = 12;
  o.ScanFlags = 1;
  o.ViewFlags = 7;  // menu bar, reserved bit 1, control panel

  wchar_t videos[MAX_PATH] = L"";
  HRESULT hr = SHGetFolderPathAndSubDirW(nullptr, CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                         nullptr, videos);
  // Not fatal: after the report the recordings folder is left empty and the other defaults still
  // hold.
  if (FAILED(hr)) {
    ShowErrorBox("Can not get data folder path. Error %s", GetHResultName(hr));
    videos[0] = 0;
  }
  CopyFolder(o.RecordingsFolder, videos);
  // Copies what g_DataFolder holds now, so the data folder must be found before this call.
  CopyFolder(o.BufferFolder, g_DataFolder);
}

/*
 * Takes the process from its command line to its exit code. RunQuillon reads the options, starts
 * COM, checks for a running instance by window title, makes the tuner manager, installs the hooks,
 * loads the settings, creates the main window, starts the graphs and then pumps messages. The
 * steps share g_Shell and g_tunerManager, so the manager must exist before CreateMainWindow or
 * ShutDown runs. Once COM is up, the exits go through EndRun; ShutDown comes before it when the
 * message loop has ended.
 */
#include "shell/startup.h"

#include <commctrl.h>
#include <shellapi.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "app/bda_filter_graph.h"
#include "app/data_folder.h"
#include "app/desktop_composition.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/graph_hooks.h"
#include "app/settings_file.h"
#include "app/tuner_graphs.h"
#include "app/tuner_manager.h"
#include "common/format_text.h"
#include "resources/dialogs_ids.h"
#include "resources/shell_ids.h"
#include "shell/common_controls.h"
#include "shell/graph_mode_change.h"
#include "shell/main_window.h"
#include "shell/menus.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/single_instance.h"
#include "shell/start_graphs.h"
#include "shell/view_mode.h"
#include "shell/window_mode.h"
#include "tables/names/guide_text.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "ui/channel_scan_dialog.h"
#include "ui/control_panel.h"
#include "ui/glass_static.h"
#include "ui/status_osd.h"
#include "ui/ui_hooks.h"
#include "ui/guide_view_state.h"
#include "ui/guide_window.h"

namespace {

constexpr int kControlPanelTemplate = 165;

// Before the main window exists: a box of its own, without owner.
void StartupBox(UINT textId) {
  MessageBoxW(nullptr, ShellString(textId).c_str(), ShellString(IDS_INIT_ERROR).c_str(), MB_ICONWARNING);
}

void RegisterRawInput(HWND window) {
  // The media remote's collections: consumer control, and the vendor page of its extra keys.
  RAWINPUTDEVICE devices[2] = {{0x000C, 0x0001, 0, window}, {0xFFBC, 0x0088, 0, window}};
  // Flags of 0 with a target window deliver WM_INPUT only while the program is in the foreground.
  // The result is ignored, so a refused registration does not stop the start.
  RegisterRawInputDevices(devices, 2, sizeof devices[0]);
}

// Clears the handle after freeing it, so a second call does nothing: ShutDown and then EndRun both
// come here at a normal end.
void FreeDwm() {
  if (g_DwmApi) FreeLibrary(g_DwmApi);
  g_DwmApi = nullptr;
}

void FreeTunerManager() {
  // Deleting null does nothing, which covers an exit taken before the manager was allocated. With
  // the pointer null again, SetViewMode returns at once.
  delete g_tunerManager;
  g_tunerManager = nullptr;
}

// What every way out of a run that got past COM undoes last.
int EndRun(HANDLE instanceMutex, int exitCode) {
  FreeDwm();
  FreeChannelList();
  FreeTunerManager();
  ReleaseInstanceMutex(instanceMutex);
  // Balances the successful CoInitialize in RunQuillon and stays last, after whatever may still
  // use COM is gone.
  CoUninitialize();
  return exitCode;
}

}  // namespace

HRESULT ParseCommandLine(const wchar_t* text, CommandLine* result) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(text, &count);
  if (!arguments) return E_FAIL;
  for (int i = 0; i < count; ++i) std::printf("%d: %ls\n", i, arguments[i]);
  ParseArguments(count, arguments, result);
  // The array and its strings are one block, so this single call frees both; no argument pointer
  // may be used after it.
  LocalFree(arguments);
  return S_OK;
}

void BuildWindowTitle(const wchar_t* instanceName, wchar_t* title, size_t capacity) {
  const std::wstring product = ShellString(IDS_TITLE);
  if (instanceName && instanceName[0])
    FormatWide(title, capacity, L"%ls (%ls)", product.c_str(), instanceName);
  else
    FormatWide(title, capacity, L"%ls", product.c_str());
}

// The lambdas capture nothing and read the globals at the moment of the call, so a replaced guide
// window or a changed flag is seen without installing the hooks again.
void InstallShellHooks() {
  g_EngineHooks.setViewMode = [](uint8_t mode) { SetViewMode(mode); };
  g_EngineHooks.showStatusOsd = ShowStatusOsd;
  g_EngineHooks.closeStatusDisplay = CloseStatusOsd;
  g_EngineHooks.controlPanelHeight = ControlPanelHeight;
  g_EngineHooks.aspectMode = [] { return g_AspectMode; };
  // Hands out the shell's own digits, not a copy. The returned count says how many are valid;
  // clearing them resets that count and leaves the characters.
  g_UiHooks.typedDigits = [](const char** characters) {
    *characters = g_Shell.typedDigits;
    return int(g_Shell.typedDigitCount);
  };
  g_UiHooks.clearTypedDigits = [] { g_Shell.typedDigitCount = 0; };
  g_UiHooks.enterChannelDigit = EnterChannelDigit;
  g_UiHooks.guideWindow = [] { return g_GuideWindow; };
  g_UiHooks.wasMaximised = [] { return g_Shell.wasMaximised; };
  g_UiHooks.hasCommonControls6 = [] { return g_Shell.commonControls6; };
  g_UiHooks.setBannerCountdown = [](int seconds) { g_Shell.bannerCountdown = seconds; };
}

void InstallAllHooks() {
  InstallGraphHooks();
  InstallShellHooks();
}

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXW cls = {};
  cls.cbSize = sizeof cls;
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = MainWndProc;
  cls.hInstance = instance;
  cls.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_QUILLON));
  cls.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_QUILLON), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // A system colour passed as a brush needs 1 added, so that colour 0 is not taken for no brush.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszMenuName = MAKEINTRESOURCEW(IDR_MAIN_MENU);
  cls.lpszClassName = kMainWindowClass;
  // A class still registered from an earlier call in the same process counts as success, so the
  // step can be repeated.
  return RegisterClassExW(&cls) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateMainWindow(HINSTANCE instance) {
  TunerManager& m = *g_tunerManager;
  OptionsBlock& o = m.options;
  // The window's own size messages store its placement while it is made: keep the saved one.
  StoredPlacement saved = o.Placement;
  WindowModePlacement p = {};
  p.style = kMainWindowStyle;
  p.x = saved.normalPosition[0];
  p.y = saved.normalPosition[1];
  p.width = saved.normalPosition[2] - saved.normalPosition[0];
  p.height = saved.normalPosition[3] - saved.normalPosition[1];
  // The saved rectangle is filled in beforehand because the minimised mode and unknown modes leave
  // the rectangle as it is.
  GetWindowModePlacement(&p, kMainWindowStyle, o.WindowMode);
  DWORD style = p.style;
  // A maximised window is created with its normal rectangle plus WS_MAXIMIZE, so that restoring it
  // has a size to return to: a saved 100, 100, 900, 700 gives 800 by 600.
  if (saved.showCmd == SW_SHOWMAXIMIZED) {
    p.x = saved.normalPosition[0];
    p.y = saved.normalPosition[1];
    p.width = saved.normalPosition[2] - saved.normalPosition[0];
    p.height = saved.normalPosition[3] - saved.normalPosition[1];
    style = (style & ~WS_POPUP) | WS_MAXIMIZE;
  }
  // Created hidden, so that the menu and the topmost state are set before the window is shown.
  style &= ~WS_VISIBLE;
  HWND main = CreateWindowExW(0, kMainWindowClass, g_Shell.title, style, p.x, p.y, p.width, p.height, nullptr, nullptr,
                              instance, nullptr);
  if (!main) return nullptr;
  RegisterRawInput(main);

  g_Shell.mainWindow = main;
  m.mainWindow = reinterpret_cast<HWND__*>(main);
  SetErrorBoxOwner(main);
  // The menu came from the window class. Its handle is kept because SetMenu with null detaches a
  // menu without destroying it, and ToggleFullScreen puts it back later.
  g_Shell.mainMenu = GetMenu(main);
  UpdateMenuState(g_Shell.mainMenu);
  SetMenu(main, (o.ViewFlags & kViewMenuBar) ? g_Shell.mainMenu : nullptr);
  SetWindowPos(main, (o.ViewFlags & kViewTopmost) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  WINDOWPLACEMENT placement;
  static_assert(sizeof placement == sizeof saved);
  std::memcpy(&placement, &saved, sizeof placement);
  // SetWindowPlacement fails unless this field holds the structure's size, so the stored value is
  // not relied on.
  placement.length = sizeof placement;
  SetWindowPlacement(main, &placement);

  if (o.FullScreen) {
    // ToggleFullScreen goes by this flag: left at 1, the call would leave full screen instead of
    // entering it.
    o.FullScreen = 0;
    ToggleFullScreen(main);
  }
  CreateGuideViewState();
  RegisterGlassStatic();

  HWND panel = CreateDialogParamW(instance, MAKEINTRESOURCEW(kControlPanelTemplate), main, ControlPanelDlgProc, 0);
  if (panel) {
    SetParent(panel, main);
    g_ControlPanel = panel;
    SendMessageW(main, WM_SIZE, 0, 0);  // centres the panel
    ShowWindow(panel, (o.ViewFlags & kViewControlPanel) ? SW_SHOW : SW_HIDE);
  }
  ShowWindow(main, SW_SHOW);
  return main;
}

void OfferChannelScan(HWND main) {
  bool noChannels;
  {
    // The lock covers just the look at the list. The dialog below runs its own message loop and
    // must not hold it.
    ChannelListGuard lock;
    noChannels = ChannelList.Empty();
  }
  if (!noChannels) return;
  // The open command carried out directly: it is the start's own, not the viewer's, and must not
  // cancel a close the viewer asked for while the start's mode change showed a box.
  OpenLiveViewing();
  DialogBoxParamW(g_Shell.instance, MAKEINTRESOURCEW(IDD_CHANNELS), main, ChannelScanDlgProc, 0);
}

void ShutDown() {
  SetErrorBoxOwner(nullptr);  // the main window is gone: boxes from here on have no owner
  // The panel is a child of the main window and is normally destroyed with it, so the handle is
  // tested before use.
  if (g_ControlPanel && IsWindow(g_ControlPanel)) DestroyWindow(g_ControlPanel);
  g_ControlPanel = nullptr;
  // Walks the channel list, so it has to come before FreeChannelList.
  WriteGuideText();
  if (CBDAFilterGraph* graph = CurrentGraph()) SetModeInTransition(*graph, 0, 0);
  DestroyTunerGraphs(*g_tunerManager);
  FreeDwm();
  FreeChannelList();
}

int RunQuillon(HINSTANCE instance, const wchar_t* commandLine) {
  g_Shell.instance = instance;
  ParseCommandLine(commandLine, &g_Shell.commandLine);
  if (g_Shell.commandLine.instanceNameRefused) {
    StartupBox(IDS_BAD_INSTANCE_NAME);
    return 0;
  }
  GetDataFolderPath(g_Shell.commandLine.instanceName, g_DataFolder);
  if (FAILED(CoInitialize(nullptr))) {
    StartupBox(IDS_COM_FAILED);
    return 0;
  }
  InitCommonControls();
  BuildWindowTitle(g_Shell.commandLine.instanceName, g_Shell.title, std::size(g_Shell.title));
  HANDLE instanceMutex = nullptr;
  if (CheckSingleInstance(g_Shell.title, kInstanceWaitMs, &instanceMutex) == InstanceCheck::Exit)
    return EndRun(nullptr, 0);
  _tzset();
  g_Shell.commonControls6 = HasCommonControls6();
  LoadDesktopCompositionLibrary();  // from the system folder only
  // Looked up at run time; the pointer stays null on a system whose user32 does not export the
  // function.
  if (HMODULE user = GetModuleHandleW(L"user32.dll"))
    g_Shell.registerPowerSettingNotification = reinterpret_cast<RegisterPowerSettingNotificationFunction>(
        reinterpret_cast<void*>(GetProcAddress(user, "RegisterPowerSettingNotification")));

  auto* manager = new (std::nothrow) TunerManager;
  if (!manager) {
    StartupBox(IDS_NO_TUNER_MANAGER);
    return EndRun(instanceMutex, 0);
  }
  InitTunerManager(manager);
  g_tunerManager = manager;
  InstallAllHooks();

  // Defaults first, then the file over them. The placement is normalised after loading and before
  // CreateMainWindow uses it.
  SetDefaultOptions();
  // The high bit means the key is down at this moment; holding Shift during the start opens the
  // settings dialog.
  const bool shiftDown = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool settingsMissing = LoadSettings() == 1;
  NormaliseSavedPlacement(manager->options);

  HWND main = RegisterMainWindowClass(instance) ? CreateMainWindow(instance) : nullptr;
  if (!main) {
    StartupBox(IDS_NO_MAIN_WINDOW);
    return EndRun(instanceMutex, 0);
  }

  if (FAILED(StartGraphs(16, 1, settingsMissing || shiftDown || g_Shell.commandLine.showSettings))) {
    // Cancelled in the settings dialog: nothing is saved, everything made so far goes.
    DestroyTunerGraphs(*manager);
    DestroyWindow(main);
    SetErrorBoxOwner(nullptr);
    return EndRun(instanceMutex, 0);
  }
  SetViewMode(kViewLive);

  OfferChannelScan(main);

  // Accelerators go to the main window whichever window has the focus.
  HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
  MSG msg = {};
  // WM_QUIT gives 0 and an error gives -1; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (accelerators && TranslateAcceleratorW(main, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  ShutDown();
  return EndRun(instanceMutex, int(msg.wParam));
}

// Window modes, full screen, window sizes, the control panel's strip, painting and the menus of
// the main window.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/video_window.h"
#include "app/window_messages.h"
#include "resources/shell_ids.h"
#include "shell/main_window.h"
#include "shell/menus.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/view_mode.h"
#include "shell/window_mode.h"
#include "tests/shell/recorder_window.h"
#include "tests/shell/shell_fixture.h"
#include "ui/control_panel.h"
#include "ui/ui_messages.h"

namespace {

// The result is in screen coordinates and takes in the frame and caption, so it can be compared
// directly with Screen() and WorkArea().
RECT WindowRect(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return r;
}

// Right and bottom lie one past the last pixel, so the plain difference is the size: (0,0,533,300)
// gives 533 by 300.
SIZE Size(const RECT& r) { return SIZE{r.right - r.left, r.bottom - r.top}; }

// RECT has no operator==, so the tests compare rectangles as text, and a failure then prints all
// four edges. The casts make the arguments fit %ld whatever the width of LONG is.
std::string Text(const RECT& r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%ld,%ld,%ld,%ld)", long(r.left), long(r.top), long(r.right), long(r.bottom));
  return text;
}

// This is the primary monitor without the taskbar, which is what a maximised window is expected to
// cover; full screen is compared with Screen() instead.
RECT WorkArea() {
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// The primary monitor has its origin at 0,0, so its width and height serve directly as the right
// and bottom edges.
RECT Screen() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The area is compared with client sizes below, so it is read again after each command instead of
// being kept across a layout change.
RECT VideoArea() {
  RECT r;
  GetVideoArea(&r);
  return r;
}

RECT PanelStrip() {
  RECT r;
  GetStatusBarArea(&r);
  return r;
}

// Fixture for tests of the real main window. The panel is optional: a test that needs the strip
// calls AddPanel first, and the others run with a null panel pointer.
class WindowTest : public ShellTest {
 protected:
  // The order is left, top, right, bottom, the same as in a RECT. The fields hold edges and not a
  // size, and the start-up test reads them back in this order.
  void SetSaved(const RECT& r) {
    int32_t* n = g_tunerManager->options.Placement.normalPosition;
    n[0] = r.left;
    n[1] = r.top;
    n[2] = r.right;
    n[3] = r.bottom;
  }
  // A control panel of 380 by 40 pixels along the bottom.
  void AddPanel() {
    // The recorder window takes the place of the real control panel. Its 380 by 40 pixels are the
    // source of the 40-pixel strip and the centring sums in the tests below.
    panel = std::make_unique<RecorderWindow>(main, 380, 40);
    g_ControlPanel = panel->window;
    // The pointer and the view flag are both set before WM_SIZE is sent, so that the handler finds
    // a panel that exists and is switched on.
    g_tunerManager->options.ViewFlags |= kViewControlPanel;
    SendMessageW(main, WM_SIZE, 0, 0);
  }
  // Owned by the fixture object, so it lasts through the whole test body; as a member of the
  // derived class it is destroyed before the ShellTest part.
  std::unique_ptr<RecorderWindow> panel;
};

TEST_F(WindowTest, EachWindowModeGivesItsStyleAndRectangle) {
  SetSaved(RECT{100, 80, 700, 500});
  // WS_MINIMIZE is set on the way in, so the cases that list it under "without" prove that the bit
  // is cleared and was not just absent.
  const DWORD base = kMainWindowStyle | WS_MINIMIZE;
  struct Case {
    uint32_t mode;
    // Every bit of the first mask must be set in the result and every bit of the second must be
    // clear; bits in neither mask are not checked.
    DWORD with, without;
    RECT rect;
  };
  // This is the placement the loop starts from, turned from position and size into edges: x -7
  // with width 11 ends at 4, y -7 with height 13 ends at 6. Minimising must leave it alone.
  const RECT untouched = {-7, -7, -7 + 11, -7 + 13};
  const Case cases[] = {
      {kWindowNormal, WS_CAPTION | WS_THICKFRAME, WS_MINIMIZE | WS_MAXIMIZE, RECT{100, 80, 700, 500}},
      {kWindowMaximised, WS_MAXIMIZE | WS_CAPTION | WS_THICKFRAME, WS_MINIMIZE, WorkArea()},
      {kWindowMinimised, WS_MINIMIZE | WS_CAPTION | WS_THICKFRAME, WS_MAXIMIZE, untouched},
      {kWindowFullScreen, WS_MAXIMIZE, WS_MINIMIZE | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME, Screen()},
  };
  for (const Case& c : cases) {
    // Odd starting values make a field that was not written stand out; mode -1 is none of the
    // modes under test.
    WindowModePlacement p = {-1, 0, -7, -7, 11, 13};
    GetWindowModePlacement(&p, base, c.mode);
    EXPECT_EQ(p.mode, int32_t(c.mode));
    EXPECT_EQ(p.style & c.with, c.with) << c.mode;
    EXPECT_EQ(p.style & c.without, 0u) << c.mode;
    // The placement holds a width and height while the saved rectangle holds edges, so they are
    // added up here: 100,80 with 600 by 420 gives (100,80,700,500).
    EXPECT_EQ(Text(RECT{p.x, p.y, p.x + p.width, p.y + p.height}), Text(c.rect)) << c.mode;
  }
  WindowModePlacement p = {-1, 0x1234, 1, 2, 3, 4};
  GetWindowModePlacement(&p, base, 9);  // unknown: only the mode
  EXPECT_EQ(p.mode, 9);
  EXPECT_EQ(p.style, 0x1234u);
  EXPECT_EQ(p.width, 3);
}

TEST_F(WindowTest, FullScreenFromANormalAndFromAMaximisedWindow) {
  // Taken before the first switch, because leaving full screen has to bring back exactly this
  // rectangle.
  const RECT saved = WindowRect(main);
  SendMessageW(main, WM_COMMAND, IDM_FULL_SCREEN, 0);
  EXPECT_EQ(Text(WindowRect(main)), Text(Screen()));
  EXPECT_EQ(GetWindowLongW(main, GWL_STYLE) & WS_CAPTION, 0);
  // The menu bar is detached and not destroyed: the same handle, g_Shell.mainMenu, is expected
  // back on the window after full screen ends.
  EXPECT_EQ(GetMenu(main), nullptr);
  EXPECT_EQ(g_tunerManager->options.WindowMode, kWindowFullScreen);
  EXPECT_EQ(g_tunerManager->options.FullScreen, 1u);
  SendMessageW(main, WM_LBUTTONDBLCLK, 0, 0);  // a double click leaves it
  EXPECT_EQ(Text(WindowRect(main)), Text(saved));
  EXPECT_EQ(GetMenu(main), g_Shell.mainMenu);
  EXPECT_EQ(g_tunerManager->options.WindowMode, kWindowNormal);

  SendMessageW(main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(IsZoomed(main));
  EXPECT_EQ(g_tunerManager->options.WindowMode, kWindowMaximised);
  SendMessageW(main, WM_COMMAND, IDM_FULL_SCREEN, 0);
  // The flag carries the maximised state across full screen. The next toggle uses it to return to
  // the work area and not to the normal rectangle, and clears it.
  EXPECT_TRUE(g_Shell.wasMaximised);
  SendMessageW(main, WM_COMMAND, IDM_FULL_SCREEN, 0);
  EXPECT_EQ(Text(WindowRect(main)), Text(WorkArea()));
  EXPECT_EQ(g_tunerManager->options.WindowMode, kWindowMaximised);
  EXPECT_FALSE(g_Shell.wasMaximised);

  // Restore in full screen leaves full screen without the default handling.
  SendMessageW(main, WM_COMMAND, IDM_FULL_SCREEN, 0);
  SendMessageW(main, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(g_tunerManager->options.FullScreen, 0u);
  // The window was maximised before this last switch, yet Restore ends in the normal mode; the
  // toggle command would have gone back to maximised.
  EXPECT_EQ(g_tunerManager->options.WindowMode, kWindowNormal);
}

TEST_F(WindowTest, SystemCommandsSetTheWindowMode) {
  struct Case {
    UINT command;
    uint32_t mode;
  };
  // The order matters: minimising comes last, so that the checks after the loop start from an
  // iconic window.
  for (Case c :
       {Case{IDM_MAXIMIZE, kWindowMaximised}, Case{IDM_RESTORE, kWindowNormal}, Case{IDM_MINIMIZE, kWindowMinimised}}) {
    Command(c.command);
    Pump();
    EXPECT_EQ(g_tunerManager->options.WindowMode, c.mode) << c.command;
  }
  EXPECT_TRUE(IsIconic(main));
  Command(IDM_RESTORE_WINDOW);  // minimised: restored
  Pump();
  EXPECT_FALSE(IsIconic(main));
  EXPECT_EQ(g_tunerManager->options.WindowMode, kWindowNormal);
}

// The size commands name the size of the picture, and the window grows around it. For 533 by 300
// the client area is 340 high and the strip is (0,300,533,340).
TEST_F(WindowTest, SizesAreThePicturesWithThePanelAndTheMenuAround) {
  AddPanel();
  // The 853 by 480 case is last because the checks after the loop use the layout it leaves behind.
  for (auto [command, w, h] : {std::tuple{IDM_SIZE_533X300, 533, 300}, std::tuple{IDM_SIZE_640X480, 640, 480},
                               std::tuple{IDM_SIZE_400X300, 400, 300}, std::tuple{IDM_SIZE_853X480, 853, 480}}) {
    Command(command);
    const SIZE video = Size(VideoArea());
    EXPECT_EQ(video.cx, w) << command;
    EXPECT_EQ(video.cy, h) << command;
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(client.bottom, h + 40);
    EXPECT_EQ(Text(PanelStrip()), Text(RECT{0, h, w, h + 40}));
  }
  // The panel is centred at the bottom.
  RECT panelRect = WindowRect(panel->window);
  // A RECT is two adjacent points, hence the count of 2. The call turns screen coordinates into
  // client coordinates, in which the expected values are given.
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&panelRect), 2);
  // With integer division (853 - 380) / 2 is 236, so the panel runs from 236 to 616 across and
  // from 480 to 520 down.
  EXPECT_EQ(Text(panelRect), Text(RECT{(853 - 380) / 2, 480, (853 - 380) / 2 + 380, 520}));
  EXPECT_EQ(Text(g_Shell.controlPanelRect), Text(panelRect));
  // Its size is the smallest the window can be made.
  MINMAXINFO info = {};
  SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT smallest = {0, 0, 380, 40};
  // The minimum applies to the whole window, so the client size of 380 by 40 is widened by the
  // frame of the current style and, through TRUE, by one menu row.
  AdjustWindowRect(&smallest, DWORD(GetWindowLongW(main, GWL_STYLE)), TRUE);
  EXPECT_EQ(info.ptMinTrackSize.x, smallest.right - smallest.left);
  EXPECT_EQ(info.ptMinTrackSize.y, smallest.bottom - smallest.top);
}

TEST_F(WindowTest, TogglingTheMenuOrThePanelKeepsThePictureSize) {
  AddPanel();
  Command(IDM_SIZE_640X480);
  // Each option is toggled twice in turn, so all four combinations of menu and panel occur and the
  // last step returns to the starting one. The picture must stay 640 by 480 at each of them.
  for (UINT command : {IDM_MENU_BAR, IDM_CONTROL_PANEL, IDM_MENU_BAR, IDM_CONTROL_PANEL}) {
    Command(command);
    const SIZE video = Size(VideoArea());
    EXPECT_EQ(video.cx, 640) << command;
    EXPECT_EQ(video.cy, 480) << command;
    EXPECT_EQ(GetMenu(main) != nullptr, (g_tunerManager->options.ViewFlags & kViewMenuBar) != 0);
    EXPECT_EQ(IsWindowVisible(panel->window) != 0, (g_tunerManager->options.ViewFlags & kViewControlPanel) != 0);
    // The check mark is read from g_Shell.mainMenu and not from GetMenu, because the bar is not
    // attached to the window while it is switched off but its items must still be right.
    EXPECT_EQ((GetMenuState(g_Shell.mainMenu, command, MF_BYCOMMAND) & MF_CHECKED) != 0,
              (g_tunerManager->options.ViewFlags & (command == IDM_MENU_BAR ? kViewMenuBar : kViewControlPanel)) != 0);
  }
}

TEST_F(WindowTest, FullScreenShowsThePanelOnlyUnderTheMouse) {
  AddPanel();
  Command(IDM_FULL_SCREEN);
  // Copied after the switch, since full screen moves the panel; the mouse positions below are
  // client coordinates relative to this rectangle.
  const RECT r = g_Shell.controlPanelRect;
  SendMessageW(main, WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 5, r.top + 5));
  EXPECT_TRUE(IsWindowVisible(panel->window));
  // The left edge counts as outside here, unlike in PtInRect, which takes the left and top edges
  // as inside. Replacing the hit test with PtInRect would fail this line.
  SendMessageW(main, WM_MOUSEMOVE, 0, MAKELPARAM(r.left, r.top + 5));  // on the edge: outside
  EXPECT_FALSE(IsWindowVisible(panel->window));
  SendMessageW(main, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(IsWindowVisible(panel->window));
  Command(IDM_FULL_SCREEN);
  EXPECT_TRUE(IsWindowVisible(panel->window));
  // One refresh for entering full screen and one for leaving it. The count is exact, so extra
  // refreshes from layout or from showing and hiding the panel would fail too.
  EXPECT_EQ(panel->refreshes, 2);  // the full-screen button follows
}

// A 24-bit bottom-up BMP of a capture, for a person to look at.
void SaveBitmap(const char* name, HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info = {};
  // A positive height asks for rows from the bottom up, the order in which the pixels are then
  // written to the file.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Rows of a bitmap are padded to a multiple of four bytes: 533 pixels take 1599 bytes, which
  // become 1600.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<BYTE> pixels(size_t(stride) * size_t(height));
  GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
  // The pixels start right after the two headers, at 14 + 40 = 54 bytes. For 533 by 340 the file
  // size is 54 + 1600 * 340 = 544054.
  BITMAPFILEHEADER file = {0x4D42, DWORD(sizeof file + sizeof info.bmiHeader + pixels.size()), 0, 0,
                           DWORD(sizeof file + sizeof info.bmiHeader)};
  // If the file cannot be opened the picture is dropped silently, so a read-only directory does
  // not fail the test.
  if (FILE* f = std::fopen(name, "wb")) {
    std::fwrite(&file, sizeof file, 1, f);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
  }
}

TEST_F(WindowTest, PaintsThePictureBlackAndThePanelStrip) {
  AddPanel();
  Command(IDM_SIZE_533X300);
  RECT client;
  GetClientRect(main, &client);
  HDC screen = GetDC(main);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the window's DC, because a new memory DC holds a monochrome bitmap and one
  // compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = client;
  // White is filled in first so that an area the window does not paint shows up, since the picture
  // has to come out black.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SendMessageW(main, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
  // The last pixel of the 533 by 300 picture, which catches a fill that stops one short.
  EXPECT_EQ(GetPixel(dc, 532, 299), RGB(0, 0, 0));
  // Row 320 is inside the strip, and column 2 is left of the panel, which starts at (533 - 380) /
  // 2 = 76, so this is the strip's own background.
  EXPECT_EQ(GetPixel(dc, 2, 320), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, 532, 339), GetSysColor(COLOR_BTNFACE));
  SaveBitmap("main_window_533x300.bmp", dc, bitmap, client.right, client.bottom);
  // In full screen the picture takes the whole client area.
  Command(IDM_FULL_SCREEN);
  GetClientRect(main, &client);
  // The bitmap keeps its old size, so "all" still covers it although the client area has grown.
  // The full-screen paint is clipped to this top left part, which is enough to test a point where
  // the strip was.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SendMessageW(main, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  EXPECT_EQ(GetPixel(dc, 2, 320), RGB(0, 0, 0));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in before
  // DeleteObject.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(main, screen);
}

// Each case gives a stored placement and what it must become. The show command and the window mode
// have to change together, as both describe the same state.
TEST_F(WindowTest, SavedPlacementIsNormalisedAtStartUp) {
  OptionsBlock& o = g_tunerManager->options;
  struct Case {
    UINT showCmd, flags;
    uint32_t mode;
    RECT saved;
    UINT expectedShow;
    uint32_t expectedMode;
    RECT expected;
  };
  // The expected rectangles are built from the real work area. A 400 by 300 window far to the
  // lower right lands in that corner with its size kept; one 1000 wide and 4990 high keeps its
  // width and is cut to the height of the work area.
  const RECT work = WorkArea();
  const Case cases[] = {
      // Minimised comes back restored, or maximised when it was maximised before.
      {SW_SHOWMINIMIZED, 0, kWindowMinimised, RECT{100, 100, 500, 400}, SW_SHOWNORMAL, kWindowNormal,
       RECT{100, 100, 500, 400}},
      {SW_SHOWMINIMIZED, WPF_RESTORETOMAXIMIZED, kWindowMinimised, RECT{100, 100, 500, 400}, SW_SHOWMAXIMIZED,
       kWindowMaximised, RECT{100, 100, 500, 400}},
      {SW_SHOWMAXIMIZED, 0, kWindowMaximised, RECT{100, 100, 500, 400}, SW_SHOWMAXIMIZED, kWindowMaximised,
       RECT{100, 100, 500, 400}},
      // A monitor that is gone: into the nearest work area, shrunk when it is larger.
      {SW_SHOWNORMAL, 0, kWindowNormal, RECT{5000, 3000, 5400, 3300}, SW_SHOWNORMAL, kWindowNormal,
       RECT{work.right - 400, work.bottom - 300, work.right, work.bottom}},
      {SW_SHOWNORMAL, 0, kWindowNormal, RECT{-9000, 10, -8000, 5000}, SW_SHOWNORMAL, kWindowNormal,
       RECT{work.left, work.top, work.left + 1000, work.bottom}},
      // Partly visible stays where it is.
      {SW_SHOWNORMAL, 0, kWindowNormal, RECT{-100, -50, 300, 200}, SW_SHOWNORMAL, kWindowNormal,
       RECT{-100, -50, 300, 200}},
  };
  for (const Case& c : cases) {
    // All the inputs are written again for each case, because NormaliseSavedPlacement changes the
    // options in place and would otherwise pass on the previous result.
    o.Placement.showCmd = c.showCmd;
    o.Placement.flags = c.flags;
    o.WindowMode = c.mode;
    SetSaved(c.saved);
    NormaliseSavedPlacement(o);
    EXPECT_EQ(o.Placement.showCmd, c.expectedShow) << Text(c.saved);
    EXPECT_EQ(o.WindowMode, c.expectedMode) << Text(c.saved);
    const int32_t* n = o.Placement.normalPosition;
    EXPECT_EQ(Text(RECT{n[0], n[1], n[2], n[3]}), Text(c.expected));
  }
}

TEST_F(WindowTest, AWindowSavedMinimisedRestartsNormal) {
  SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(IsIconic(main));
  // The placement is read from the live window, so this has to come before DestroyWindow.
  StorePlacement(main);
  ASSERT_EQ(g_tunerManager->options.Placement.showCmd, UINT(SW_SHOWMINIMIZED));
  DestroyWindow(main);
  Pump();
  NormaliseSavedPlacement(g_tunerManager->options);
  // The new handle replaces the destroyed one in main, so that later code using main reaches a
  // window that exists.
  main = CreateMainWindow(g_Shell.instance);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsIconic(main));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(g_tunerManager->options.WindowMode, kWindowNormal);
}

TEST_F(WindowTest, MenuStateFollowsTheOptions) {
  struct Case {
    uint32_t flags, renderer;
    int aspect;
  };
  // The flag bits are 1, 4, 8 and 16: 0x1D sets all four, 0x05 the menu bar and panel, 0x18 the
  // other two. In that last case captions are checked and greyed together, since renderer 0 is
  // neither 6 nor 7.
  const Case cases[] = {{0x00, 6, 0}, {0x1D, 7, 3}, {0x05, 1, 2}, {0x18, 0, 1}};
  // The same function serves both menus, so each case runs on both. The test loaded the second one
  // and has to destroy it; the first belongs to the shell.
  HMENU menus[] = {g_Shell.mainMenu, LoadMenuW(g_Shell.instance, MAKEINTRESOURCEW(IDR_CONTEXT_MENU))};
  for (const Case& c : cases) {
    g_tunerManager->options.ViewFlags = c.flags;
    g_tunerManager->options.RendererType = c.renderer;
    g_AspectMode = c.aspect;
    for (HMENU menu : menus) {
      UpdateMenuState(menu);
      // GetMenuState returns all bits set for an item it cannot find, so a missing item reads as
      // checked and fails wherever no check mark is expected.
      auto checked = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
      EXPECT_EQ(checked(IDM_MENU_BAR), (c.flags & 1) != 0);
      EXPECT_EQ(checked(IDM_CONTROL_PANEL), (c.flags & 4) != 0);
      EXPECT_EQ(checked(IDM_ALWAYS_ON_TOP), (c.flags & 8) != 0);
      EXPECT_EQ(checked(IDM_CAPTIONS), (c.flags & 16) != 0);
      EXPECT_EQ((GetMenuState(menu, IDM_CAPTIONS, MF_BYCOMMAND) & MF_GRAYED) != 0, c.renderer != 6 && c.renderer != 7);
      // The index is the value of g_AspectMode. It differs from the order in the menu, where 16:9
      // stands before 4:3, so neither list can be derived from the other.
      const UINT aspects[] = {IDM_ASPECT_ORIGINAL, IDM_ASPECT_4_3, IDM_ASPECT_16_9, IDM_ASPECT_FIT};
      for (int a = 0; a < 4; ++a) EXPECT_EQ(checked(aspects[a]), a == c.aspect);
    }
  }
  DestroyMenu(menus[1]);
  UpdateMenuState(nullptr);  // a detached menu bar: nothing happens
}

// Flattens one level of a menu into text and number, so whole menus can be compared at once. An
// invalid menu has a count of -1 and gives an empty list.
std::vector<std::pair<std::wstring, UINT>> Items(HMENU menu) {
  std::vector<std::pair<std::wstring, UINT>> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = L"";
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
    info.dwTypeData = text;
    // The call overwrites this with the length of the text it found, so it must be set again for
    // each item or the next text could be cut.
    info.cch = 128;
    GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
    // A submenu is tested first and gives 0xFFFFFFFF, a separator gives 0, and other items give
    // their command number.
    items.emplace_back(text, info.hSubMenu ? 0xFFFFFFFF : (info.fType & MFT_SEPARATOR) ? 0 : info.wID);
  }
  return items;
}

TEST_F(WindowTest, MenusHoldTheirItems) {
  HMENU file = GetSubMenu(g_Shell.mainMenu, 0), view = GetSubMenu(g_Shell.mainMenu, 1);
  using Items_ = std::vector<std::pair<std::wstring, UINT>>;
  // The command numbers are written out and not taken from the resource header, so changing a
  // constant there fails this test.
  const Items_ fileItems = {{L"&Settings...\tS", 40043},
                            {L"&Channels...\tC", 40072},
                            {L"&Guide Toggle...\tG", 120},
                            {L"&Video Decoder Properties...\tV", 40054},
                            {L"&Audio Decoder Properties...\tA", 40045},
                            {L"Channel &Properties...\tP", 40037},
                            {L"Close\tAlt+F4", 40164}};
  EXPECT_EQ(Items(file), fileItems);
  const Items_ viewItems = {{L"Menu", 40145},
                            {L"Control Panel", 40071},
                            {L"Closed Captions\tU", 40224},
                            {L"Always On Top", 40155},
                            {L"", 0},
                            {L"Window Size", 0xFFFFFFFF},
                            {L"Aspect Ratio", 0xFFFFFFFF},
                            {L"Overscan...", 40154},
                            {L"Toggle Fullscreen\tAlt+Enter", 40124}};
  EXPECT_EQ(Items(view), viewItems);
  const Items_ sizes = {{L"533\u00D7300\t(16:9)", 40053},
                        {L"853\u00D7480\t(16:9)", 40042},
                        {L"1280\u00D7720\t(16:9)", 40033},
                        {L"1920\u00D71080\t(16:9)", 40034},
                        {L"", 0},
                        {L"400\u00D7300\t(4:3)", 40052},
                        {L"640\u00D7480\t(4:3)", 40029},
                        {L"1024\u00D7768\t(4:3)", 40030},
                        {L"1280\u00D71024\t(4:3)", 40031}};
  // Positions 5 and 6 are the two entries marked 0xFFFFFFFF in viewItems; adding an item above
  // them means changing these numbers as well.
  EXPECT_EQ(Items(GetSubMenu(view, 5)), sizes);
  const Items_ aspects = {{L"Original", 40128}, {L"16:9", 40132}, {L"4:3", 40133}, {L"Fit Window", 40134}};
  EXPECT_EQ(Items(GetSubMenu(view, 6)), aspects);

  // The context menu: the File items (the guide's without its mnemonic), a separator, the View items.
  HMENU context = LoadMenuW(g_Shell.instance, MAKEINTRESOURCEW(IDR_CONTEXT_MENU));
  Items_ expected = fileItems;
  expected[2].first = L"Guide Toggle...\tG";
  expected.emplace_back(L"", 0);
  expected.insert(expected.end(), viewItems.begin(), viewItems.end());
  // LoadMenu returns an outer menu whose first entry holds the popup, hence the step through
  // GetSubMenu.
  EXPECT_EQ(Items(GetSubMenu(context, 0)), expected);
  // Destroying the outer menu also destroys its submenus, so the popup needs no call of its own.
  DestroyMenu(context);

  HMENU tray = LoadMenuW(g_Shell.instance, MAKEINTRESOURCEW(IDR_TRAY_MENU));
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(Items(GetSubMenu(tray, 0)), (Items_{{L"Open Quillon DVR...", 40151}, {L"", 0}, {L"Close", 40152}}));
  DestroyMenu(tray);
  HMENU test = LoadMenuW(g_Shell.instance, MAKEINTRESOURCEW(IDR_TEST_MENU));
  wchar_t title[32] = L"";
  GetMenuStringW(test, 0, title, 32, MF_BYPOSITION);
  EXPECT_STREQ(title, L"Context Menu");
  DestroyMenu(test);
}

// Ends the popup menu's modal loop from inside it, noting the default item first.
bool g_menuShown = false;
// Runs from the timer while the menu waits for input. The timer is removed first, as it would
// otherwise fire again every 200 milliseconds.
void CALLBACK EndMenuSoon(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_menuShown = true;
  EndMenu();
}

TEST_F(WindowTest, ContextAndTrayMenusOpenAndClose) {
  for (bool tray : {false, true}) {
    g_menuShown = false;
    // Set before the message is sent, because SendMessageW does not return while the menu is open.
    // With no window the system chooses the timer's id and passes it to the callback.
    SetTimer(nullptr, 0, 200, EndMenuSoon);
    if (tray)
      SendMessageW(main, WM_TRAY_NOTIFY, 100, WM_RBUTTONUP);
    else
      SendMessageW(main, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(main), MAKELPARAM(200, 200));
    // Nothing between SetTimer and this line pumps messages in the test itself, so the flag can be
    // set only if a loop ran inside SendMessageW, as an open menu's does.
    EXPECT_TRUE(g_menuShown) << tray;
    Pump();
  }
}

}  // namespace

namespace {

TEST_F(WindowTest, TheRemotesCollectionsAreRegistered) {
  UINT count = 0;
  // With a null array the call returns 0 and stores the number of devices in count, which sizes
  // the vector for the second call.
  ASSERT_EQ(GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE)), 0u);
  std::vector<RAWINPUTDEVICE> devices(count);
  ASSERT_EQ(GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE)), count);
  std::vector<std::pair<USHORT, USHORT>> usages;
  for (const RAWINPUTDEVICE& d : devices) {
    usages.emplace_back(d.usUsagePage, d.usUsage);
    // Input has to go to the main window by name; a null target would make it follow the keyboard
    // focus instead.
    EXPECT_EQ(d.hwndTarget, main);
  }
  // The vectors are compared in order and in length, so an additional or missing registration
  // fails as well.
  EXPECT_EQ(usages, (std::vector<std::pair<USHORT, USHORT>>{{0x000C, 0x0001}, {0xFFBC, 0x0088}}));
}

}  // namespace

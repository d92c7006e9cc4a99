// The control panel on a stand-in main window under Xvfb: what each button sends or posts and to
// whom, the repeat buttons (held, released, losing the mouse), the icons in both common-controls
// paths, the position slider and the keys.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/osd_ids.h"
#include "tests/ui/osd_fixture.h"
#include "ui/control_panel.h"
#include "ui/status_osd.h"
#include "ui/ui_messages.h"

namespace {

constexpr LONGLONG kSecond = 10'000'000;

class ControlPanel : public OsdFixture {
 protected:
  void SetUp() override {
    OsdFixture::SetUp();
    guide = CreateRecordingChild(main);
    Hooks().guide = guide;
    RecordedBy(guide).clear();
    panel = CreatePanel();
  }
  void TearDown() override {
    if (IsWindow(panel)) DestroyWindow(panel);
    OsdFixture::TearDown();
  }
  HWND CreatePanel() {
    HWND p = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONTROL_PANEL), main,
                                ControlPanelDlgProc, 0);
    EXPECT_TRUE(p);
    EXPECT_EQ(g_ControlPanel, p);
    return p;
  }
  HWND Button(int id) { return GetDlgItem(panel, id); }
  // Keeps a capture of the panel as screenshots/<name>.bmp, and checks that the file, as a picture
  // viewer shows it, has the text of every enabled button that carries one ("V+", "OSD", "1"…).
  void SaveAndCheckTexts(const Image& capture, const char* name) {
    SaveScreenshot(capture, name);
    int checked = 0;
    EXPECT_EQ(TextsNotShown(name, panel, &checked), std::vector<std::string>{}) << name;
    EXPECT_EQ(checked, 30) << name;
  }
  void Clear() {
    Recorded().clear();
    RecordedBy(guide).clear();
  }

  HWND guide = nullptr;
  HWND panel = nullptr;
};

using Messages = std::vector<RecordedMessage>;

TEST_F(ControlPanel, ButtonsForwardTheKeyboardsCommands) {
  enum Delivery { Posted, Sent };
  struct Case {
    int id;
    bool click;  // a button on the panel; otherwise the main window forwards the command
    Delivery delivery;
    Messages main, guide;
  };
  const LPARAM kPanel = LPARAM(panel);
  Case cases[] = {
      {1008, true, Posted, {{WM_KEYDOWN, VK_RETURN, 0}}, {{WM_COMMAND, 1008, 0}}},
      {1010, true, Posted, {{WM_COMMAND, 118, 0}}, {}},
      {1013, true, Posted, {{WM_COMMAND, 119, 0}}, {}},
      {1040, true, Posted, {{WM_COMMAND, 117, 0}}, {}},
      {1041, true, Posted, {{WM_COMMAND, 116, 0}}, {}},
      {1037, true, Posted, {{WM_COMMAND, 1037, 0}}, {}},
      {1048, true, Posted, {{WM_COMMAND, 1048, 0}}, {}},
      {1038, true, Posted, {{WM_APPCOMMAND, WPARAM(kPanel), 0x81000}}, {}},
      {1043, true, Posted, {{WM_COMMAND, 120, 0}}, {}},
      {1021, true, Posted, {{WM_KEYDOWN, '1', 0}}, {}},
      {1022, true, Posted, {{WM_KEYDOWN, '2', 0}}, {}},
      {1023, true, Posted, {{WM_KEYDOWN, '3', 0}}, {}},
      {1024, true, Posted, {{WM_KEYDOWN, '4', 0}}, {}},
      {1026, true, Posted, {{WM_KEYDOWN, '5', 0}}, {}},  // "5" carries the id after "6"'s
      {1025, true, Posted, {{WM_KEYDOWN, '6', 0}}, {}},
      {1027, true, Posted, {{WM_KEYDOWN, '7', 0}}, {}},
      {1028, true, Posted, {{WM_KEYDOWN, '8', 0}}, {}},
      {1029, true, Posted, {{WM_KEYDOWN, '9', 0}}, {}},
      {1030, true, Posted, {{WM_KEYDOWN, '0', 0}}, {}},
      {1068, true, Posted, {{WM_KEYDOWN, VK_OEM_PERIOD, 0}}, {}},
      {1018, true, Posted, {}, {{WM_COMMAND, 1018, 0}}},
      {1019, true, Posted, {}, {{WM_COMMAND, 1019, 0}}},
      {1020, true, Posted, {}, {{WM_COMMAND, 1020, 0}}},
      {1046, true, Posted, {}, {{WM_COMMAND, 1046, 0}}},
      {1047, true, Posted, {}, {{WM_COMMAND, 1047, 0}}},
      {1049, true, Posted, {}, {{WM_COMMAND, 1049, 0}}},
      {1042, true, Posted, {{WM_COMMAND, 40161, 0}}, {}},
      {1014, true, Sent, {{WM_COMMAND, 122, 0}}, {}},
      {1094, false, Sent, {{WM_COMMAND, 1094, 0}}, {}},
      {1121, true, Sent, {{WM_CLOSE, 0, 0}}, {}},
      {40124, true, Sent, {{WM_COMMAND, 40124, 0}}, {}},
      {1098, true, Posted, {{WM_COMMAND, 1098, 0}}, {}},
      {1099, true, Posted, {{WM_COMMAND, 1099, 0}}, {}},
      {1091, true, Posted, {{WM_APPCOMMAND, WPARAM(kPanel), 0x2E1000}}, {}},
      {1092, false, Sent, {{WM_COMMAND, 1092, 0}}, {}},
  };
  for (const Case& c : cases) {
    Clear();
    if (c.click) {
      HWND button = Button(c.id);
      ASSERT_TRUE(button) << c.id;
      SendMessageW(button, BM_CLICK, 0, 0);
    } else {
      SendMessageW(panel, WM_COMMAND, c.id, 0);
    }
    // What was sent is there at once; what was posted arrives with the next messages.
    Messages atOnce = Recorded();
    Pump();
    EXPECT_EQ(Recorded(), c.main) << c.id;
    EXPECT_EQ(RecordedBy(guide), c.guide) << c.id;
    if (c.delivery == Sent)
      EXPECT_EQ(atOnce, c.main) << c.id;
    else
      EXPECT_TRUE(atOnce.empty()) << c.id;
  }
  // Without a guide nothing is posted for it (a null window would make it a thread message).
  Hooks().guide = nullptr;
  Clear();
  SendMessageW(Button(1018), BM_CLICK, 0, 0);
  MSG stray;
  EXPECT_FALSE(PeekMessageW(&stray, HWND(-1), 0, 0, PM_NOREMOVE));
  Pump();
  EXPECT_TRUE(Recorded().empty());
  SaveAndCheckTexts(Capture(panel), "control_panel");
}

// The panel as the screen shows it: every button inside the panel, the bottom row as far from the
// panel's lower edge as the top row is from its upper one, and "Rec" offered only as disabled,
// since nothing in the program starts a recording.
TEST_F(ControlPanel, RowsKeepTheirMarginAndRecIsNotOffered) {
  RECT client;
  GetClientRect(panel, &client);
  int top = client.bottom, bottom = 0;
  for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_GE(r.left, 0) << GetDlgCtrlID(c);
    EXPECT_LE(r.right, client.right) << GetDlgCtrlID(c);
    top = std::min(top, int(r.top));
    bottom = std::max(bottom, int(r.bottom));
  }
  RECT v;  // "V+" opens the top row
  GetWindowRect(Button(IDC_PANEL_VOLUME_UP), &v);
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&v), 2);
  EXPECT_GT(client.bottom - bottom, 0);
  EXPECT_EQ(client.bottom - bottom, v.top);
  for (int id : {IDC_PANEL_PLAY, IDC_PANEL_PAUSE, IDC_PANEL_SKIP_BACK, IDC_PANEL_SKIP_FORWARD, IDC_PANEL_REWIND,
                 IDC_PANEL_FAST_FORWARD}) {
    ASSERT_TRUE(Button(id)) << id;
    EXPECT_TRUE(IsWindowEnabled(Button(id))) << id;
  }
  ASSERT_TRUE(Button(IDC_PANEL_RECORD_KEY));
  EXPECT_FALSE(IsWindowEnabled(Button(IDC_PANEL_RECORD_KEY)));
  SaveAndCheckTexts(ScreenCapture(panel), "control_panel_screen");
}

// Holding a volume button repeats every 200 ms, a channel button every 500 ms, until the button
// is released or loses the mouse.
TEST_F(ControlPanel, RepeatButtonsRepeatWhileHeld) {
  auto count = [](WPARAM command) {
    Pump();
    int n = 0;
    for (const RecordedMessage& m : Recorded()) n += m.message == WM_COMMAND && m.wParam == command;
    return n;
  };
  for (auto [id, command] : {std::pair{IDC_PANEL_VOLUME_UP, WPARAM(117)}, {IDC_PANEL_CHANNEL_UP, WPARAM(118)}}) {
    HWND button = Button(id);
    // A second's hold: at once, then every repeat.
    Clear();
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(GetCapture(), button);
    EXPECT_TRUE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    for (int i = 0; i < 5; ++i) SendMessageW(button, WM_TIMER, 1, 0);
    SendMessageW(button, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(count(command), 6) << id;
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessageW(button, WM_TIMER, 1, 0);  // a late tick after the release
    EXPECT_EQ(count(command), 6) << id;

    // The real repeat timer runs while held.
    Clear();
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    Pump(command == 117 ? 300 : 600);
    EXPECT_GE(count(command), 2) << id;
    // Released outside: another window takes the mouse. The repeat stops with it.
    SetCapture(main);
    ReleaseCapture();
    EXPECT_FALSE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    int held = count(command);
    Pump(command == 117 ? 250 : 550);
    EXPECT_EQ(count(command), held) << id;
  }
}

TEST_F(ControlPanel, IconsInBothCommonControlsPaths) {
  // Before version 6: the icon itself on each button.
  struct Expect {
    int button, icon;
  } icons[] = {{1121, 157}, {40124, 161}, {1020, 163}, {1019, 164}, {1046, 165}, {1018, 166}};
  for (const Expect& e : icons) {
    ASSERT_TRUE(GetControlPanelIcon(e.icon)) << e.icon;
    EXPECT_EQ(HICON(SendMessageW(Button(e.button), BM_GETIMAGE, IMAGE_ICON, 0)), GetControlPanelIcon(e.icon));
    EXPECT_EQ(GetControlPanelImageList(e.icon), nullptr);
  }
  // The full-screen button follows the window mode.
  struct Mode {
    uint32_t fullScreen;
    bool wasMaximised;
    int icon;
  } modes[] = {{1, true, 160}, {0, true, 161}, {1, false, 159}, {0, false, 161}};
  for (const Mode& m : modes) {
    manager->options.FullScreen = m.fullScreen;
    Hooks().wasMaximised = m.wasMaximised;
    SendMessageW(panel, WM_REFRESH, 0, 0);
    EXPECT_EQ(HICON(SendMessageW(Button(40124), BM_GETIMAGE, IMAGE_ICON, 0)), GetControlPanelIcon(m.icon));
  }
  SaveAndCheckTexts(Capture(panel), "control_panel_icons");
  DestroyWindow(panel);
  EXPECT_EQ(g_ControlPanel, nullptr);
  EXPECT_EQ(GetControlPanelIcon(157), nullptr);  // freed with the panel

  // Version 6: one image list of one 32x32 image per icon, given to its button.
  Hooks().commonControls6 = true;
  panel = CreatePanel();
  for (const Expect& e : icons) {
    HIMAGELIST list = GetControlPanelImageList(e.icon);
    ASSERT_TRUE(list) << e.icon;
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    EXPECT_EQ(cx, 32);
    EXPECT_EQ(cy, 32);
    // The test program's manifest asks for common controls 6, so its buttons take image lists.
    BUTTON_IMAGELIST given = {};
    EXPECT_TRUE(SendMessageW(Button(e.button), BCM_GETIMAGELIST, 0, LPARAM(&given)));
    EXPECT_EQ(given.himl, list);
    EXPECT_EQ(given.uAlign, UINT(BUTTON_IMAGELIST_ALIGN_CENTER));
  }
  SaveAndCheckTexts(Capture(panel), "control_panel_v6");
}

TEST_F(ControlPanel, PositionSliderFollowsAndSeeks) {
  HWND slider = Button(IDC_PANEL_POSITION);
  int maximum = int(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
  ASSERT_GT(maximum, 0);
  graph->playerState = 2;
  Hooks().earliest = 10 * kSecond;
  Hooks().current = 40 * kSecond;
  Hooks().latest = 70 * kSecond;
  SendMessageW(panel, WM_TIMER, 1, 0);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), maximum / 2);
  // Nothing to play over: the start.
  Hooks().latest = Hooks().earliest;
  SendMessageW(panel, WM_TIMER, 1, 0);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 0);
  // Live viewing leaves it alone.
  graph->playerState = 1;
  Hooks().latest = 70 * kSecond;
  SendMessageW(panel, WM_TIMER, 1, 0);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 0);

  // A drag from the end of a recording: stop it, pause once, seek with every move.
  graph->playerState = 3;
  graph->endReached = 1;
  Clear();
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 250), LPARAM(slider));
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 300), LPARAM(slider));
  EXPECT_EQ(Recorded(), Messages({{WM_COMMAND, 40120, 0}}));
  EXPECT_EQ(graph->endReached, 0);
  SendMessageW(slider, TBM_SETPOS, TRUE, 300);
  SendMessageW(panel, WM_TIMER, 1, 0);  // the viewer holds the thumb
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 300);
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(slider));
  SendMessageW(panel, WM_TIMER, 1, 0);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), maximum / 2);
  SendMessageW(slider, TBM_SETPOS, TRUE, 400);
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(TB_PAGEDOWN, 0), LPARAM(slider));
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(TB_LINEDOWN, 0), LPARAM(slider));  // does nothing
  std::string m = std::to_string(maximum);
  std::vector<std::string> expected = {"pause", "seek 250/" + m, "seek 300/" + m, "run", "seek 400/" + m};
  EXPECT_EQ(Hooks().calls, expected);
  EXPECT_TRUE(g_StatusWindow);
  CloseStatusOsd();
}

TEST_F(ControlPanel, PauseAndFastTransport) {
  graph->playerState = 2;
  graph->playerRunState = 2;
  SendMessageW(Button(IDC_PANEL_PAUSE), BM_CLICK, 0, 0);
  EXPECT_EQ(Hooks().calls, std::vector<std::string>{"pause"});
  EXPECT_TRUE(g_StatusWindow);
  CloseStatusOsd();
  // Only while viewing, and only behind live or in a recording.
  for (auto [view, player] : {std::pair{2, 2}, {1, 1}}) {
    manager->viewMode = uint8_t(view);
    graph->playerState = uint8_t(player);
    SendMessageW(Button(IDC_PANEL_PAUSE), BM_CLICK, 0, 0);
  }
  EXPECT_EQ(Hooks().calls.size(), 1u);
  EXPECT_FALSE(g_StatusWindow);

  // From pause: play first, then the rate; running: the rate; stopped: only the display.
  struct Case {
    int button;
    uint8_t runState;
    Messages main;
    std::vector<std::string> calls;
  } cases[] = {
      {IDC_PANEL_FAST_FORWARD, 1, {{WM_COMMAND, 40110, 0}}, {"rate 4"}},
      {IDC_PANEL_REWIND, 2, {}, {"rate -4"}},
      {IDC_PANEL_REWIND, 0, {}, {}},
  };
  for (const Case& c : cases) {
    Clear();
    Hooks().calls.clear();
    graph->playerRunState = c.runState;
    SendMessageW(Button(c.button), BM_CLICK, 0, 0);
    EXPECT_EQ(Recorded(), c.main);
    EXPECT_EQ(Hooks().calls, c.calls);
    EXPECT_TRUE(g_StatusWindow);
    CloseStatusOsd();
  }
}

TEST_F(ControlPanel, KeysWhileThePanelHasTheFocus) {
  EXPECT_EQ(SendMessageW(panel, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  manager->viewMode = 3;
  SendMessageW(panel, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Hooks().enteredDigits, "\n");
  manager->viewMode = 2;
  Clear();
  SendMessageW(panel, WM_KEYDOWN, VK_RETURN, 0);
  for (WPARAM key : {WPARAM(VK_NUMPAD7), WPARAM('3'), WPARAM(VK_DECIMAL), WPARAM(VK_DELETE), WPARAM('A')})
    SendMessageW(panel, WM_KEYDOWN, key, 0);
  Pump();
  EXPECT_EQ(RecordedBy(guide), Messages({{WM_COMMAND, 1008, 0}}));
  EXPECT_EQ(Recorded(),
            Messages({{WM_KEYDOWN, '7', 0}, {WM_KEYDOWN, '3', 0}, {WM_KEYDOWN, 46, 0}, {WM_KEYDOWN, 46, 0}}));
  EXPECT_EQ(Hooks().enteredDigits, "\n");
}

}  // namespace

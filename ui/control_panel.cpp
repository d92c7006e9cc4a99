/*
 * Turns button clicks, key presses and slider moves on a child dialog into messages for its parent
 * window, posts to the guide window, or direct calls into the playback hooks. The dialog procedure
 * dispatches to Command, Key, Scroll and FollowPosition, which look up the current graph or view
 * mode afresh at each use. A one-second timer moves the slider after the player, and a drag flag
 * shared with the scroll handling stops that while the viewer holds the thumb. Hooks may be unset,
 * so each is tested before its call.
 */
#include "ui/control_panel.h"

#include <commctrl.h>

#include <initializer_list>

#include "app/engine_hooks.h"
#include "resources/osd_ids.h"
#include "ui/current_graph.h"
#include "ui/status_osd.h"
#include "ui/ui_hooks.h"
#include "ui/ui_messages.h"

HWND g_ControlPanel = nullptr;

namespace {

constexpr UINT_PTR kPositionTimer = 1;
// Steps of the position slider over the available range.
constexpr int kSliderSteps = 1000;

// Main window commands the panel forwards.
constexpr WPARAM kVolumeDown = 116, kVolumeUp = 117, kChannelUp = 118, kChannelDown = 119, kGuideToggle = 120,
                 kNextTuner = 122, kPlay = 40110, kStop = 40120, kFullScreen = 40124, kOpenRecording = 40161;
constexpr LPARAM kAppCommandMute = 0x81000;   // APPCOMMAND_VOLUME_MUTE << 16
constexpr LPARAM kAppCommandPlay = 0x2E1000;  // APPCOMMAND_MEDIA_PLAY << 16
// VK_DELETE, which Key also sends on for the decimal and period keys.
constexpr WPARAM kDeleteKey = 46;

// The viewer is dragging the position slider.
bool g_sliderDragging = false;

HWND Main(HWND panel) { return GetParent(panel); }

// Null both when no hook is installed and when the hook reports no window.
HWND Guide() { return g_UiHooks.guideWindow ? g_UiHooks.guideWindow() : nullptr; }

void PostToGuide(WPARAM command) {
  // A null window would make this a thread message.
  if (HWND guide = Guide()) PostMessageW(guide, WM_COMMAND, command, 0);
}

// Posts the key-down alone, with an lParam of 0; no key-up follows.
void PostKey(HWND panel, WPARAM key) { PostMessageW(Main(panel), WM_KEYDOWN, key, 0); }

// Without a tuner manager the mode reads as 0, which matches none of the modes tested below.
uint8_t ViewMode() { return g_tunerManager ? g_tunerManager->viewMode : 0; }

// Full screen shows one of two restore icons, depending on whether the window was maximised
// before; with no hook to ask, the plain one is used.
void RefreshFullScreenIcon(HWND panel) {
  HWND button = GetDlgItem(panel, IDC_PANEL_FULL_SCREEN);
  int icon = IDI_PANEL_FULL_SCREEN;
  if (g_tunerManager && g_tunerManager->options.FullScreen)
    icon = g_UiHooks.wasMaximised && g_UiHooks.wasMaximised() ? IDI_PANEL_RESTORE_MAXIMISED : IDI_PANEL_RESTORE;
  SetControlPanelIcon(button, icon);
  InvalidateRect(button, nullptr, TRUE);
}

// Fast forward (4x) or rewind (-4x) from pause or play.
void SetRate(HWND panel, double rate) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  // Copied first because the play command below may change the graph's state, and the rate test
  // must see the state from before it.
  uint8_t runState = graph->playerRunState;
  // Sent, not posted, so that play has been handled before the rate is set.
  if (runState == 1) SendMessageW(Main(panel), WM_COMMAND, kPlay, 0);
  if ((runState == 1 || runState == 2) && g_EngineHooks.setPlaybackRate) g_EngineHooks.setPlaybackRate(*graph, rate);
  ShowStatusOsd();
}

void Command(HWND panel, WORD id) {
  HWND main = Main(panel);
  switch (id) {
    case IDC_PANEL_OK:
      // The main window and the guide both hear of OK, the first as the Return key, the second as
      // the button's command.
      PostKey(panel, VK_RETURN);
      PostToGuide(IDC_PANEL_OK);
      break;
    case IDC_PANEL_CHANNEL_UP:
      PostMessageW(main, WM_COMMAND, kChannelUp, 0);
      break;
    case IDC_PANEL_CHANNEL_DOWN:
      PostMessageW(main, WM_COMMAND, kChannelDown, 0);
      break;
    case IDC_PANEL_VOLUME_UP:
      PostMessageW(main, WM_COMMAND, kVolumeUp, 0);
      break;
    case IDC_PANEL_VOLUME_DOWN:
      PostMessageW(main, WM_COMMAND, kVolumeDown, 0);
      break;
    case IDC_PANEL_BANNER:
    case IDC_PANEL_INFO:
      // Forwarded under the button's own id, so these ids have to mean the same to the main
      // window.
      PostMessageW(main, WM_COMMAND, id, 0);
      break;
    case IDC_PANEL_MUTE:
      // WM_APPCOMMAND carries its command in the high word of lParam and the originating window in
      // wParam.
      PostMessageW(main, WM_APPCOMMAND, reinterpret_cast<WPARAM>(panel), kAppCommandMute);
      break;
    case IDC_PANEL_GUIDE:
      PostMessageW(main, WM_COMMAND, kGuideToggle, 0);
      break;
    case IDC_PANEL_DIGIT_1:
    case IDC_PANEL_DIGIT_2:
    case IDC_PANEL_DIGIT_3:
    case IDC_PANEL_DIGIT_4:
      // Needs the ids of "1" to "4" to be consecutive: the third button gives '1' + 2 = '3'.
      PostKey(panel, '1' + (id - IDC_PANEL_DIGIT_1));
      break;
    // "5" and "6" carry each other's ids.
    case IDC_PANEL_DIGIT_5:
      PostKey(panel, '5');
      break;
    case IDC_PANEL_DIGIT_6:
      PostKey(panel, '6');
      break;
    case IDC_PANEL_DIGIT_7:
    case IDC_PANEL_DIGIT_8:
    case IDC_PANEL_DIGIT_9:
      // Likewise for "7" to "9": the last gives '7' + 2 = '9'.
      PostKey(panel, '7' + (id - IDC_PANEL_DIGIT_7));
      break;
    case IDC_PANEL_DIGIT_0:
      PostKey(panel, '0');
      break;
    case IDC_PANEL_SEPARATOR:
      PostKey(panel, VK_OEM_PERIOD);
      break;
    case IDC_PANEL_DOWN:
    case IDC_PANEL_RIGHT:
    case IDC_PANEL_LEFT:
    case IDC_PANEL_UP:
    case IDC_PANEL_PAGE_UP:
    case IDC_PANEL_PAGE_DOWN:
      // The main window gets nothing for these, so without a guide the click has no effect.
      PostToGuide(id);
      break;
    case IDC_PANEL_SKIP_FORWARD:
    case IDC_PANEL_SKIP_BACK:
      PostMessageW(main, WM_COMMAND, id, 0);
      break;
    case IDC_PANEL_PLAY:
      PostMessageW(main, WM_APPCOMMAND, reinterpret_cast<WPARAM>(panel), kAppCommandPlay);
      break;
    case IDC_PANEL_STOP_KEY:
    case IDC_PANEL_RECORD_KEY:
      SendMessageW(main, WM_COMMAND, id, 0);
      break;
    case IDC_PANEL_NEXT_TUNER:
      SendMessageW(main, WM_COMMAND, kNextTuner, 0);
      break;
    case IDC_PANEL_OPEN:
      PostMessageW(main, WM_COMMAND, kOpenRecording, 0);
      break;
    case IDC_PANEL_PAUSE:
      if (CBDAFilterGraph* graph = CurrentGraph()) {
        // Pause acts only in view mode 1 with the player in state 2 or 3, the same states in which
        // FollowPosition moves the slider.
        if (ViewMode() == 1 && (graph->playerState == 2 || graph->playerState == 3)) {
          if (g_EngineHooks.pausePlayback) g_EngineHooks.pausePlayback(*graph);
          ShowStatusOsd();
        }
      }
      break;
    case IDC_PANEL_FAST_FORWARD:
      SetRate(panel, 4.0);
      break;
    case IDC_PANEL_REWIND:
      SetRate(panel, -4.0);
      break;
    case IDC_PANEL_CLOSE:
      SendMessageW(main, WM_CLOSE, 0, 0);
      break;
    case IDC_PANEL_FULL_SCREEN:
      // Sent, so the command is finished before the refresh below reads the full-screen option to
      // pick the icon.
      SendMessageW(main, WM_COMMAND, kFullScreen, 0);
      SendMessageW(panel, WM_REFRESH, 0, 0);
      break;
  }
}

// Returns whether the key was used; the dialog procedure leaves any other to default handling.
bool Key(HWND panel, WPARAM key) {
  if (key == VK_RETURN) {
    uint8_t mode = ViewMode();
    // In modes 1 and 3 Return goes to the channel-digit entry as a newline; in mode 2 it acts as
    // the guide's OK. In other modes it is swallowed.
    if ((mode == 1 || mode == 3) && g_UiHooks.enterChannelDigit) g_UiHooks.enterChannelDigit('\n');
    if (mode == 2) PostToGuide(IDC_PANEL_OK);
    return true;
  }
  if (key == VK_DELETE || key == VK_DECIMAL || key == VK_OEM_PERIOD) {
    PostKey(panel, kDeleteKey);
    return true;
  }
  if (key >= '0' && key <= '9') {
    PostKey(panel, key);
    return true;
  }
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
    // Numeric keypad digits become the top-row ones: VK_NUMPAD5 gives '0' + 5 = '5'.
    PostKey(panel, '0' + (key - VK_NUMPAD0));
    return true;
  }
  return false;
}

int SliderMaximum(HWND slider) { return int(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0)); }

// Follows the player's position once a second, unless the viewer holds the thumb.
void FollowPosition(HWND panel) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph || (graph->playerState != 2 && graph->playerState != 3) || !g_EngineHooks.getPlaybackPositions) return;
  LONGLONG current, earliest, latest;
  // A failed query leaves the slider where it is.
  if (FAILED(g_EngineHooks.getPlaybackPositions(&current, &earliest, &latest))) return;
  HWND slider = GetDlgItem(panel, IDC_PANEL_POSITION);
  LONGLONG maximum = SliderMaximum(slider);
  // With earliest 100, latest 500, current 200 and a maximum of 1000 this gives 100 * 1000 / 400 =
  // 250. Multiplying first keeps the fraction that integer division would drop, and an empty range
  // gives 0 instead of dividing by zero.
  LONGLONG position = latest == earliest ? 0 : (current - earliest) * maximum / (latest - earliest);
  // `current` may lie outside the range: 600 in the example gives 1250, which is cut to 1000.
  if (position < 0) position = 0;
  if (position > maximum) position = maximum;
  if (!g_sliderDragging) SendMessageW(slider, TBM_SETPOS, TRUE, LPARAM(position));
}

void Seek(CBDAFilterGraph& graph, int position, int maximum) {
  if (g_EngineHooks.seekToFraction) g_EngineHooks.seekToFraction(graph, position, maximum);
}

void Scroll(HWND panel, WPARAM wParam, HWND slider) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph || slider != GetDlgItem(panel, IDC_PANEL_POSITION)) return;
  int maximum = SliderMaximum(slider);
  switch (LOWORD(wParam)) {
    case TB_PAGEUP:
    case TB_PAGEDOWN:
      // By the time of this notification the trackbar has already moved its thumb, so its position
      // is the target.
      Seek(*graph, int(SendMessageW(slider, TBM_GETPOS, 0, 0)), maximum);
      ShowStatusOsd();
      break;
    case TB_THUMBTRACK:
      // The first move of a drag pauses the player (a finished recording is stopped first so it
      // can play again); every move seeks.
      if (!g_sliderDragging) {
        // From here FollowPosition leaves the thumb alone, and later moves of the same drag skip
        // the pause.
        g_sliderDragging = true;
        if (graph->endReached) {
          SendMessageW(Main(panel), WM_COMMAND, kStop, 0);
          // Cleared after the sent stop has been handled, so that the next drag does not stop the
          // player again.
          graph->endReached = 0;
        }
        if (g_EngineHooks.pausePlayback) g_EngineHooks.pausePlayback(*graph);
      }
      // The thumb position arrives in the high word, 16 bits, which the slider's range of 0 to
      // 1000 fits.
      Seek(*graph, HIWORD(wParam), maximum);
      ShowStatusOsd();
      break;
    case TB_ENDTRACK:
      g_sliderDragging = false;
      // The trackbar also ends a page click with this notification, so playback runs on after
      // either kind of seek.
      if (g_EngineHooks.runPlayback) g_EngineHooks.runPlayback(*graph);
      ShowStatusOsd();
      break;
  }
}

// A dialog procedure's return value only says that the message was handled; the actual result
// travels in DWLP_MSGRESULT.
INT_PTR Result(HWND dialog, LONG_PTR result) {
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK ControlPanelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_ControlPanel = dialog;
      // The flag is static and could still be set from an earlier panel, which would stop the
      // slider following.
      g_sliderDragging = false;
      // Must precede the SetControlPanelIcon calls, which hand out the loaded images.
      LoadControlPanelIcons();
      SetControlPanelIcon(GetDlgItem(dialog, IDC_PANEL_CLOSE), IDI_PANEL_CLOSE);
      SetControlPanelIcon(GetDlgItem(dialog, IDC_PANEL_FULL_SCREEN), IDI_PANEL_FULL_SCREEN);
      SetControlPanelIcon(GetDlgItem(dialog, IDC_PANEL_LEFT), IDI_PANEL_LEFT);
      SetControlPanelIcon(GetDlgItem(dialog, IDC_PANEL_RIGHT), IDI_PANEL_RIGHT);
      SetControlPanelIcon(GetDlgItem(dialog, IDC_PANEL_UP), IDI_PANEL_UP);
      SetControlPanelIcon(GetDlgItem(dialog, IDC_PANEL_DOWN), IDI_PANEL_DOWN);
      SendDlgItemMessageW(dialog, IDC_PANEL_POSITION, TBM_SETRANGE, FALSE, MAKELPARAM(0, kSliderSteps));
      SetTimer(dialog, kPositionTimer, 1000, nullptr);
      for (int id : {IDC_PANEL_VOLUME_UP, IDC_PANEL_VOLUME_DOWN})
        SubclassRepeatButton(GetDlgItem(dialog, id), VolumeRepeatButtonProc);
      for (int id : {IDC_PANEL_CHANNEL_UP, IDC_PANEL_CHANNEL_DOWN, IDC_PANEL_UP, IDC_PANEL_DOWN, IDC_PANEL_LEFT,
                     IDC_PANEL_RIGHT})
        SubclassRepeatButton(GetDlgItem(dialog, id), ChannelRepeatButtonProc);
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, kPositionTimer);
      // The buttons let go of the images before they are freed.
      for (int id :
           {IDC_PANEL_CLOSE, IDC_PANEL_FULL_SCREEN, IDC_PANEL_LEFT, IDC_PANEL_RIGHT, IDC_PANEL_UP, IDC_PANEL_DOWN}) {
        // Both the image list and the plain icon are cleared, whichever of the two was in use.
        BUTTON_IMAGELIST none = {};
        none.himl = nullptr;
        SendDlgItemMessageW(dialog, id, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&none));
        SendDlgItemMessageW(dialog, id, BM_SETIMAGE, IMAGE_ICON, 0);
      }
      FreeControlPanelIcons();
      // A newer panel that has already registered itself is not cleared.
      if (g_ControlPanel == dialog) g_ControlPanel = nullptr;
      return TRUE;
    case WM_GETDLGCODE:
      // Asks for all keys, so that arrows and Return arrive as WM_KEYDOWN instead of moving the
      // dialog's focus.
      return Result(dialog, DLGC_WANTALLKEYS);
    case WM_KEYDOWN:
      return Key(dialog, wParam) ? Result(dialog, 0) : FALSE;
    case WM_COMMAND:
      Command(dialog, LOWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam != kPositionTimer) return FALSE;
      FollowPosition(dialog);
      return TRUE;
    case WM_HSCROLL:
      Scroll(dialog, wParam, reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_REFRESH:
      RefreshFullScreenIcon(dialog);
      return TRUE;
  }
  return FALSE;
}

// The main window's command table: menus, accelerators, the control panel, the remote and
// outside senders all arrive here as WM_COMMAND numbers.
#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/settings_file.h"
#include "app/tuner_manager.h"
#include "app/volume.h"
#include "app/video_window.h"
#include "resources/dialogs_ids.h"
#include "resources/shell_ids.h"
#include "shell/adjacent_channel.h"
#include "shell/filter_property_pages.h"
#include "shell/graph_mode_change.h"
#include "shell/main_window.h"
#include "shell/menus.h"
#include "shell/remote_input.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/start_graphs.h"
#include "shell/tuner_switch.h"
#include "shell/view_mode.h"
#include "shell/window_mode.h"
#include "ui/channel_banner.h"
#include "ui/channel_properties_dialog.h"
#include "ui/channel_scan_dialog.h"
#include "ui/control_panel.h"
#include "ui/overscan_dialog.h"
#include "ui/status_osd.h"
#include "ui/ui_messages.h"
#include "ui/volume_osd.h"
#include "ui/next_timer_dialog.h"
#include "ui/timers_dialog.h"
#include "ui/timer_dialog.h"
#include "ui/guide_window.h"

namespace {

constexpr LONGLONG kSkipForward = 300000000;  // 30 seconds in 100-ns units
constexpr LONGLONG kSkipBack = -100000000;    // 10 seconds
constexpr UINT kScanTestPeriodMs = 10050;
constexpr UINT kLaunchTestPeriodMs = 20000;
constexpr WPARAM kDeleteKey = 46;

OptionsBlock& Options() { return g_tunerManager->options; }

// Posting lets the current command finish before the new one runs. The null test covers a guide or
// panel that does not exist: PostMessageW with a null window would put the message in the thread's
// own queue instead.
void PostCommand(HWND to, UINT command) {
  if (to) PostMessageW(to, WM_COMMAND, command, 0);
}

// The options' volume and mute on the graph's audio renderer.
void ApplyVolume(CBDAFilterGraph* graph) {
  // Does nothing until the graph, its renderer and the hook are all present, so callers can change
  // the options and then call this without checks of their own.
  if (graph && graph->audioRenderer && g_EngineHooks.applyVolume) g_EngineHooks.applyVolume(graph->audioRenderer);
}

// False for a null graph, so a caller may use the graph once this has passed.
bool LiveOrBuffered(const CBDAFilterGraph* graph) {
  return graph && (graph->playerState == 1 || graph->playerState == 2);
}

// Takes 1 for up and -1 for down, and steps from the graph's current channel. The step is refused
// in tuner state 48 and when the player is in neither state 1 nor state 2.
void ChannelStep(HWND window, CBDAFilterGraph* graph, int direction) {
  if (!LiveOrBuffered(graph) || graph->tunerState == 48) return;
  const TuneRequest next = GetAdjacentChannel(graph->currentChannel, direction);
  // IDM_BANNER is a toggle that closes the banner while the countdown is nonzero. Clearing the
  // countdown first makes the posted command open it, even if it was already showing.
  g_Shell.bannerCountdown = 0;
  PostCommand(window, IDM_BANNER);  // shows the banner once the tune is on its way
  // Drops a half-typed number, so the next digit starts a new one.
  g_Shell.typedDigitCount = 0;
  graph->PostTuneRequest(next, true);
}

// Skips by delta in 100-ns units, negative for back. In run state 2 the skip is immediate; in run
// state 1 the player is started first. Other run states ignore the command.
void Skip(HWND window, CBDAFilterGraph* graph, LONGLONG delta) {
  if (!graph || (graph->playerRunState != 1 && graph->playerRunState != 2)) return;
  if (graph->playerRunState == 1) {
    if (graph->endReached) {
      // These commands are sent, not posted, because stop and then play must both have been
      // handled before SkipBy runs. At the end of the source the player is stopped and the mark
      // cleared before it is started again.
      SendMessageW(window, WM_COMMAND, IDM_STOP_SOURCE, 0);
      graph->endReached = 0;
    }
    SendMessageW(window, WM_COMMAND, IDM_PLAY_SOURCE, 0);
  }
  graph->SkipBy(delta);
  ShowStatusOsd();
}

// Acts on the action decoded from lParam. A SendCommand action re-enters the window's command
// handling and finishes before this returns, while a PanelCommand is posted to the control panel.
void AppCommand(HWND window, CBDAFilterGraph* graph, LPARAM lParam) {
  const AppCommandAction action = AppCommandActionFor(lParam);
  switch (action.kind) {
    case AppCommandKind::ToggleMute:
      // Mute follows the rule of the volume commands and works in the live view alone.
      if (g_tunerManager->viewMode != kViewLive) return;
      Options().Mute = !Options().Mute;
      ApplyVolume(graph);
      ShowVolumeOsd();
      return;
    case AppCommandKind::SendCommand:
      SendMessageW(window, WM_COMMAND, action.value, 0);
      return;
    case AppCommandKind::PanelCommand:
      PostCommand(g_ControlPanel, action.value);
      return;
    case AppCommandKind::Play:
      // Behind live or in a recording: run the player (as "Play source graph") at the normal rate.
      if (!graph || (graph->playerState != 2 && graph->playerState != 3)) return;
      SendMessageW(window, WM_COMMAND, IDM_PLAY_SOURCE, 0);
      // A rate left over from an earlier rate command, such as 4, is replaced by 1.0 once the play
      // command has been handled.
      if (g_EngineHooks.setPlaybackRate) g_EngineHooks.setPlaybackRate(*graph, 1.0);
      ShowStatusOsd();
      return;
    case AppCommandKind::None:
      return;
  }
}

// Turns a remote key into the input it stands for. Apart from the full-screen toggle, which runs
// here, the actions are posted and take effect after this call has returned.
void RemoteKey(HWND window, LPARAM key) {
  const RemoteAction action = RemoteKeyAction(key);
  switch (action.kind) {
    case RemoteActionKind::PostKeyDown:
      PostMessageW(window, WM_KEYDOWN, action.value, 0);
      return;
    case RemoteActionKind::PostCommand:
      PostCommand(window, action.value);
      return;
    case RemoteActionKind::PostAppCommand:
      // WM_APPCOMMAND carries a window in wParam and the packed command in lParam, so the action's
      // value must already be in that packed form.
      PostMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), LPARAM(action.value));
      return;
    case RemoteActionKind::PanelCommand:
      PostCommand(g_ControlPanel, action.value);
      return;
    case RemoteActionKind::ToggleFullScreen:
      ToggleFullScreenAndPanel(window);
      return;
    case RemoteActionKind::PostClose:
      PostMessageW(window, WM_CLOSE, 0, 0);
      return;
    case RemoteActionKind::None:
      return;
  }
}

// Odd uses start a test timer, even uses stop it.
void ToggleTestTimer(HWND window, uint32_t* uses, UINT_PTR id, UINT periodMs) {
  // The count goes up before the test: 0 becomes 1 and starts the timer, 1 becomes 2 and stops it.
  // Wrapping from 4294967295 to 0 keeps the alternation.
  if (++*uses % 2)
    SetTimer(window, id, periodMs, nullptr);
  else
    KillTimer(window, id);
}

void SettingsLoop() {
  // The restart tears every graph down: a recording must not be cut short by it.
  if (IsAnyTunerRecording(*g_tunerManager)) {
    ShowStringBox(IDS_RECORDING_IN_PROGRESS);
    return;
  }
  // OK followed by a failed restart shows the box and then the dialog again, so the user can
  // choose differently. Cancel ends the loop without another restart.
  while (ShowSettingsDialog(g_Shell.mainWindow) == IDOK) {
    if (SUCCEEDED(RestartGraphs())) break;
    ShowStringBox(IDS_RESTART_FAILED);
  }
  UpdateMenuState(g_Shell.mainMenu);
}

SIZE VideoSize() {
  RECT r;
  GetVideoArea(&r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void ToggleControlPanel(HWND window) {
  // Measured before the panel changes and handed back to SetClientSize at the end, so that the
  // video area, not the window, keeps its size.
  const SIZE video = VideoSize();
  if (HWND panel = g_ControlPanel) ShowWindow(panel, IsWindowVisible(panel) ? SW_HIDE : SW_SHOW);
  Options().ViewFlags ^= kViewControlPanel;
  UpdateMenuState(g_Shell.mainMenu);
  SetClientSize(window, video.cx, video.cy);
}

void ToggleMenuBar(HWND window) {
  const SIZE video = VideoSize();
  Options().ViewFlags ^= kViewMenuBar;
  // SetMenu with null detaches the bar without destroying the menu, so the handle in g_Shell stays
  // valid for UpdateMenuState and for showing the bar again.
  SetMenu(window, (Options().ViewFlags & kViewMenuBar) ? g_Shell.mainMenu : nullptr);
  UpdateMenuState(g_Shell.mainMenu);
  SetClientSize(window, video.cx, video.cy);
}

void ToggleTopmost(HWND window) {
  // The flag still holds the old state here: set means the window is topmost now and must leave
  // that layer. It is flipped after the call.
  SetWindowPos(window, (Options().ViewFlags & kViewTopmost) ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE);
  Options().ViewFlags ^= kViewTopmost;
  UpdateMenuState(g_Shell.mainMenu);
}

void SetAspectMode(HWND window, int mode) {
  // Stored before the menu update and the placement of the video window, so that both run with the
  // new mode in force.
  g_AspectMode = mode;
  UpdateMenuState(GetMenu(window));
  if (g_EngineHooks.placeVideoWindow) g_EngineHooks.placeVideoWindow();
}

// The result is dropped, so a command for an absent filter (null gives E_POINTER) or for one
// without property pages opens nothing and shows no error.
void PropertyPages(HWND window, IUnknown* filter) { ShowFilterPropertyPages(filter, window); }

IUnknown* Slot(CBDAFilterGraph* graph, int slot) { return graph ? graph->filterSlots[slot] : nullptr; }

struct WindowSize {
  UINT command;
  int width, height;
};
// OnMainCommand searches this table before its switch, so a new size needs a row here and no case
// there.
constexpr WindowSize kWindowSizes[] = {
    {IDM_SIZE_533X300, 533, 300},     {IDM_SIZE_853X480, 853, 480},     {IDM_SIZE_1280X720, 1280, 720},
    {IDM_SIZE_1920X1080, 1920, 1080}, {IDM_SIZE_400X300, 400, 300},     {IDM_SIZE_640X480, 640, 480},
    {IDM_SIZE_1024X768, 1024, 768},   {IDM_SIZE_1280X1024, 1280, 1024},
};

// The digit commands in accelerator order: '1', '2', '0', then '3' to '9'.
char DigitOf(UINT command) {
  switch (command) {
    case IDM_DIGIT_1:
      return '1';
    case IDM_DIGIT_2:
      return '2';
    case IDM_DIGIT_0:
      return '0';
    default:
      // Relies on the ids for 3 to 9 being consecutive: IDM_DIGIT_3 + 4 gives '7'. Callers must
      // pass digit commands alone, since any other number would also yield some character.
      return char('3' + (command - IDM_DIGIT_3));
  }
}

// While a graph's mode changes on this thread (an error box's loop dispatches messages in the
// middle of it), commands that change modes or tear graphs down must not run: the open command
// and the tray's Close wait for the change to end, the others are refused.
bool HeldBackByTransition(HWND window, UINT command) {
  // A counter, raised by SetModeInTransition; at zero nothing is held back.
  if (!g_InTransition) return false;
  switch (command) {
    case IDM_OPEN:
      // Setting a timer that is already running restarts it, so repeated open commands during one
      // change end in a single timer.
      SetTimer(window, kDeferredOpenTimer, kDeferredOpenRetryMs, nullptr);
      return true;
    case IDM_TRAY_CLOSE:
      DeferClose(window, WM_COMMAND);
      return true;
    case IDM_NEXT_TUNER:
    case IDM_OPEN_FILE:
    case IDM_SETTINGS:
    case IDM_LOAD_CHANNELS:
      // Returning true reports the command as handled, so it is dropped and not tried again later.
      return true;
    default:
      return false;
  }
}

}  // namespace

// Asks for tuner state 16 and player state 1, which LiveOrBuffered accepts. Without a graph there
// is nothing to open, and that counts as success.
HRESULT OpenLiveViewing() {
  CBDAFilterGraph* graph = CurrentGraph();
  return graph ? SetModeInTransition(*graph, 16, 1) : S_OK;
}

// Returns true when the command was taken, with *result as the answer to the message: zero unless
// saving, loading or opening sets it. False leaves the message to the caller. The transition check
// must stay ahead of the dispatch, or a command arriving from an error box's message loop could
// tear down the graph whose mode is changing. The tuner manager must exist by now, as the view is
// read from it.
bool OnMainCommand(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // The high word of wParam tells a menu choice from an accelerator, so it is cut off to treat
  // both alike.
  const UINT command = LOWORD(wParam);
  // Only an open as it arrives: the one brought back after a mode change (kDeferredOpenTimer)
  // must not cancel a close asked for after it.
  if (command == IDM_OPEN) CancelDeferredClose(window);
  if (HeldBackByTransition(window, command)) return true;
  // The view is read once, so the tests below see it as it was when the command arrived, even if a
  // case changes it.
  const uint8_t view = g_tunerManager->viewMode;
  const bool live = view == kViewLive, guide = view == kViewGuide;
  CBDAFilterGraph* graph = CurrentGraph();
  HWND guideWindow = g_GuideWindow;

  for (const WindowSize& size : kWindowSizes) {
    if (command == size.command) {
      SetClientSize(window, size.width, size.height);
      return true;
    }
  }
  if ((command == IDM_DIGIT_1 || command == IDM_DIGIT_2 || (command >= IDM_DIGIT_0 && command <= IDM_DIGIT_9) ||
       command == IDM_DIGIT_DOT)) {
    // In other views, such as the guide, a digit is still taken but has no effect.
    if (live || view == kViewDigits) EnterChannelDigit(command == IDM_DIGIT_DOT ? '.' : DigitOf(command));
    return true;
  }

  switch (command) {
    case IDM_REMOTE_KEY:
      RemoteKey(window, lParam);
      return true;
    // The arrows mean volume and channel in the live view and movement in the guide. The bare
    // numbers posted to the guide are ids from resources/guide_ids.h: 1019 right, 1020 left, 1046
    // up, 1018 down.
    case IDM_RIGHT:
      if (live) PostCommand(window, IDM_VOLUME_UP);
      if (guide) PostCommand(guideWindow, 1019);
      // While a number is being typed, the right arrow acts as the Delete key.
      if (view == kViewDigits) PostMessageW(window, WM_KEYDOWN, kDeleteKey, 0);
      return true;
    case IDM_LEFT:
      if (live) PostCommand(window, IDM_VOLUME_DOWN);
      if (guide) PostCommand(guideWindow, 1020);
      return true;
    case IDM_UP:
      if (live) PostCommand(window, IDM_CHANNEL_UP);
      if (guide) PostCommand(guideWindow, 1046);
      return true;
    case IDM_DOWN:
      if (live) PostCommand(window, IDM_CHANNEL_DOWN);
      if (guide) PostCommand(guideWindow, 1018);
      return true;
    case IDM_VOLUME_DOWN:
      if (live) {
        StepVolume(*g_tunerManager, graph, -1);
        ShowVolumeOsd();
      }
      return true;
    case IDM_VOLUME_UP:
      if (live) {
        OptionsBlock& o = Options();
        // Stops at 20: 19 becomes 20, and 20 stays. Turning the volume up also lifts the mute,
        // even at the top of the range.
        o.Volume = o.Volume >= 20 ? 20 : o.Volume + 1;
        o.Mute = 0;
        ApplyVolume(graph);
        ShowVolumeOsd();
      }
      return true;
    case IDM_CHANNEL_UP:
    case IDM_CHANNEL_DOWN:
      if (live) ChannelStep(window, graph, command == IDM_CHANNEL_UP ? 1 : -1);
      // In the guide the channel commands turn pages: 1047 is page up and 1049 page down.
      if (guide) PostCommand(guideWindow, command == IDM_CHANNEL_UP ? 1047 : 1049);
      return true;
    case IDM_GUIDE:
      ShowGuide();
      return true;
    case IDM_NEXT_TUNER:
      // The graph pointer above was read before the switch and may name the former tuner's graph,
      // so it must not be used after this call.
      SwitchToNextTuner();
      g_Shell.bannerCountdown = 6;
      ShowChannelBanner(true, false);
      return true;
    case IDM_APP_COMMAND:
    case IDM_MEDIA_PLAY:
    case IDM_MEDIA_END:
    case IDM_MEDIA_RECORD:
      // The four commands are not told apart here; AppCommand decides by lParam alone.
      AppCommand(window, graph, lParam);
      return true;
    case IDM_BANNER:
      if (live) {
        // A nonzero countdown stands for a visible banner. Both branches drop the description, so
        // the next IDM_INFO opens it afresh.
        if (g_Shell.bannerCountdown) {
          g_Shell.bannerCountdown = 0;
          ShowChannelBanner(false, false);
        } else {
          g_Shell.bannerCountdown = 6;
          ShowChannelBanner(true, false);
        }
        g_Shell.descriptionShown = false;
      }
      return true;
    case IDM_INFO:
      if (live) {
        // A hidden banner, or one without the description, becomes a banner with the description
        // and a countdown of 12. With the description already showing, the command closes it.
        // After IDM_BANNER, one press therefore adds the text and a second one hides everything.
        if (g_Shell.bannerCountdown == 0 || !g_Shell.descriptionShown) {
          g_Shell.descriptionShown = true;
          g_Shell.bannerCountdown = 12;
          ShowChannelBanner(true, true);
        } else {
          g_Shell.bannerCountdown = 0;
          ShowChannelBanner(false, false);
          g_Shell.descriptionShown = false;
        }
      }
      return true;
    case IDM_SKIP_FORWARD:
    case IDM_SKIP_BACK:
      if (live) Skip(window, graph, command == IDM_SKIP_FORWARD ? kSkipForward : kSkipBack);
      // Unlike the arrows, a skip reaches the guide under its own number.
      if (guide) PostCommand(guideWindow, command);
      return true;
    case IDM_SCAN_TEST:
      ToggleTestTimer(window, &g_Shell.scanTestUses, kScanTestTimer, kScanTestPeriodMs);
      return true;
    case IDM_RESTORE_WINDOW:
      // A minimized, maximized or full-screen window goes through the system's restore command;
      // one in its normal state gets IDM_RESTORED instead.
      if (IsIconic(window) || IsZoomed(window) || Options().FullScreen)
        PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      else
        PostCommand(window, IDM_RESTORED);
      return true;
    case IDM_SAVE_CHANNELS:
      *result = SaveCurrentChannelAndSettings();  // a failure has shown its box
      return true;
    case IDM_LOAD_CHANNELS:
      *result = ReloadSettings();
      return true;
    case IDM_CHANNEL_PROPERTIES:
      DialogBoxParamW(g_Shell.instance, MAKEINTRESOURCEW(IDD_CHANNEL_PROPERTIES), window, ChannelPropertiesDlgProc, 0);
      return true;
    case IDM_NETWORK_PROVIDER_PROPERTIES:
      PropertyPages(window, graph ? graph->networkProvider : nullptr);
      return true;
    case IDM_SETTINGS:
      SettingsLoop();
      return true;
    case IDM_AUDIO_DECODER_PROPERTIES:
      PropertyPages(window, Slot(graph, kSlotAudioDecoder));
      return true;
    case IDM_VIDEO_DECODER_PROPERTIES:
      PropertyPages(window, Slot(graph, kSlotVideoDecoder));
      return true;
    case IDM_VIDEO_RENDERER_PROPERTIES:
      PropertyPages(window, Slot(graph, kSlotVideoRenderer));
      return true;
    case IDM_DEMULTIPLEXER_PROPERTIES:
      PropertyPages(window, Slot(graph, kSlotDemux));
      return true;
    case IDM_AUDIO_RENDERER_PROPERTIES:
      PropertyPages(window, graph ? graph->audioRenderer : nullptr);
      return true;
    case IDM_MAXIMIZE:
      PostMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      return true;
    case IDM_RESTORE:
      PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      return true;
    case IDM_MINIMIZE:
      PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      return true;
    case IDM_CONTROL_PANEL:
      ToggleControlPanel(window);
      return true;
    case IDM_CHANNELS:
      // The scan dialog opens in tuner states 16 and 32; in any other state, 48 included, the
      // command does nothing.
      if (graph && (graph->tunerState == 16 || graph->tunerState == 32))
        DialogBoxParamW(g_Shell.instance, MAKEINTRESOURCEW(IDD_CHANNELS), window, ChannelScanDlgProc, 0);
      return true;
    case IDM_PLAY_SOURCE:
      if (graph && g_EngineHooks.runPlayback) g_EngineHooks.runPlayback(*graph);
      return true;
    case IDM_RATE_4X:
    case IDM_RATE_1X:
    case IDM_RATE_MINUS_1X:
    case IDM_RATE_MINUS_4X:
      if (graph && g_EngineHooks.setPlaybackRate) {
        const double rate = command == IDM_RATE_4X         ? 4
                            : command == IDM_RATE_1X       ? 1
                            : command == IDM_RATE_MINUS_1X ? -1
                                                           : -4;
        g_EngineHooks.setPlaybackRate(*graph, rate);
      }
      ShowStatusOsd();
      return true;
    case IDM_STOP_SOURCE:
      if (live) {
        if (graph && g_EngineHooks.stopPlayback) g_EngineHooks.stopPlayback(*graph);
        ShowStatusOsd();
      }
      return true;
    case IDM_FULL_SCREEN:
      ToggleFullScreenAndPanel(window);
      return true;
    case IDM_ASPECT_ORIGINAL:
      SetAspectMode(window, 0);
      return true;
    case IDM_ASPECT_4_3:
      SetAspectMode(window, 1);
      return true;
    case IDM_ASPECT_16_9:
      SetAspectMode(window, 2);
      return true;
    case IDM_ASPECT_FIT:
      SetAspectMode(window, 3);
      return true;
    case IDM_SET_TIMER:
      ShowSetTimerDialog(window, nullptr);
      return true;
    case IDM_MENU_BAR:
      ToggleMenuBar(window);
      return true;
    case IDM_OPEN:
      *result = OpenLiveViewing();
      return true;
    case IDM_TRAY_CLOSE:
      // A recording blocks the close. Otherwise the save comes first, while the window and the
      // current graph still exist, and its result is not looked at, so a failed save does not keep
      // the program open.
      if (IsAnyTunerRecording(*g_tunerManager)) {
        ShowStringBox(IDS_RECORDING_IN_PROGRESS);
      } else {
        SaveCurrentChannelAndSettings();
        DestroyWindow(window);
      }
      return true;
    case IDM_OVERSCAN:
      DialogBoxParamW(g_Shell.instance, MAKEINTRESOURCEW(IDD_OVERSCAN), window, OverscanDlgProc, 0);
      return true;
    case IDM_ALWAYS_ON_TOP:
      ToggleTopmost(window);
      return true;
    case IDM_TIMERS:
      if (graph) {
        // Player state 0 gets a message box in place of the list; without a graph nothing appears.
        if (graph->playerState != 0)
          ShowTimersDialog(window);
        else
          ShowStringBox(IDS_PLAYER_NOT_BUILT);
      }
      return true;
    case IDM_OPEN_FILE:
      if (live && graph) graph->OpenAndPlayFile();
      return true;
    case IDM_CLOSE:
      PostMessageW(window, WM_CLOSE, 0, 0);
      return true;
    case IDM_ENTER:
      // The line feed makes EnterChannelDigit parse and tune what was typed, under the same state
      // checks as ChannelStep. With nothing typed the entry parses as Nothing, so the banner shows
      // and no tune is posted. In the guide, 1008 tunes the selection.
      if ((live || view == kViewDigits) && LiveOrBuffered(graph) && graph->tunerState != 48) EnterChannelDigit('\n');
      if (guide) PostCommand(guideWindow, 1008);
      return true;
    case IDM_RANDOM_TIMERS:
      RunRandomTimerTest();
      return true;
    case IDM_PAGE_UP:
    case IDM_PAGE_DOWN:
      if (guide) PostCommand(guideWindow, command == IDM_PAGE_UP ? 1047 : 1049);
      return true;
    case IDM_LAUNCH_TEST:
      ToggleTestTimer(window, &g_Shell.launchTestUses, kLaunchTestTimer, kLaunchTestPeriodMs);
      return true;
    case IDM_NEXT_RECORD_TIMER:
      ShowNextTimerDialog(window);
      return true;
    case IDM_CAPTIONS: {
      // Flipped before the graph is told, so SetCaptions receives the new state. Without a graph
      // the choice is still kept in the options and the menu.
      Options().ViewFlags ^= kViewCaptions;
      UpdateMenuState(g_Shell.mainMenu);
      if (graph) graph->SetCaptions((Options().ViewFlags & kViewCaptions) != 0);
      return true;
    }
    case IDM_PLAY_SINK:
      if (graph) graph->SetProgramPids();
      return true;
    case IDM_STOP_SINK:
      if (graph) graph->StopTunerGraph();
      return true;
    default:
      // Commands without a case are reported as not handled.
      return false;
  }
}

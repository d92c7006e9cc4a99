/*
 * Lets the user enter a timer's start, duration, name, channel and days, then stores them in the
 * caller's record or adds a new timer to the table. InitDialog copies the source into a working
 * record owned by the dialog and fills the controls from it; Accept reads the controls back,
 * checks them and writes only when all checks pass. The working record stays as it was loaded, so
 * Accept can compare the entered start with the original one. FillChannels also fills the shared
 * TimerChannelChoices, through which Accept turns the selected entry back into a tune request.
 */
#include "ui/timer_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <memory>

#include "app/bda_filter_graph.h"
#include "app/center_window.h"
#include "app/error_box.h"
#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "common/format_text.h"
#include "resources/guide_ids.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "ui/current_graph.h"
#include "ui/local_time.h"
#include "ui/ui_messages.h"

// One process-wide array, overwritten by each FillChannels; an entry is valid only below that
// dialog's channelCount.
TuneRequest TimerChannelChoices[kTimerChannelChoices];

namespace {

// The day boxes and their labels, Sunday first.
constexpr int kDayBoxes[7] = {IDC_TIMER_SUNDAY,   IDC_TIMER_MONDAY, IDC_TIMER_TUESDAY, IDC_TIMER_WEDNESDAY,
                              IDC_TIMER_THURSDAY, IDC_TIMER_FRIDAY, IDC_TIMER_SATURDAY};
constexpr int kDayLabels[7] = {IDC_TIMER_SUNDAY_LABEL,    IDC_TIMER_MONDAY_LABEL,   IDC_TIMER_TUESDAY_LABEL,
                               IDC_TIMER_WEDNESDAY_LABEL, IDC_TIMER_THURSDAY_LABEL, IDC_TIMER_FRIDAY_LABEL,
                               IDC_TIMER_SATURDAY_LABEL};

// What the dialog owns from WM_INITDIALOG to WM_DESTROY.
struct SetTimerState {
  // A copy of the caller's record or the defaults of a new timer. It is not changed after
  // InitDialog.
  TimerRecord working;
  TimerRecord* caller;  // null: the dialog adds the timer itself
  int channelCount;     // entries of the channel box
};

SetTimerState* State(HWND dialog) { return reinterpret_cast<SetTimerState*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// SYSTEMTIME has the weekday before the day of the month and LocalCalendar has it after, so the
// two conversions swap these fields.
SYSTEMTIME ToSystemTime(const LocalCalendar& c) {
  return {WORD(c.year), WORD(c.month), WORD(c.weekday), WORD(c.day), WORD(c.hour), WORD(c.minute), WORD(c.second), 0};
}
LocalCalendar FromSystemTime(const SYSTEMTIME& st) {
  return {st.wYear, st.wMonth, st.wDay, st.wDayOfWeek, st.wHour, st.wMinute, st.wSecond};
}

void SetPicker(HWND dialog, int id, const wchar_t* format, const SYSTEMTIME& value) {
  SendDlgItemMessageW(dialog, id, DTM_SETFORMATW, 0, LPARAM(format));
  SendDlgItemMessageW(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&value));
}

bool ReadPicker(HWND dialog, int id, SYSTEMTIME* value) {
  return SendDlgItemMessageW(dialog, id, DTM_GETSYSTEMTIME, 0, LPARAM(value)) == GDT_VALID;
}

// Position i in the box must stand for TimerChannelChoices[i], so only enabled channels advance
// the count and the box has to keep the order of adding. The guard is held for the whole walk, as
// the channel nodes belong to the shared list.
void FillChannels(HWND dialog, SetTimerState* state) {
  HWND box = GetDlgItem(dialog, IDC_TIMER_CHANNEL);
  // Entry 0 stays selected when the record's channel is not among those listed.
  int selected = 0;
  state->channelCount = 0;
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (!channel->record.enabled) continue;
    if (state->channelCount == kTimerChannelChoices) break;
    const ChannelRecord& r = channel->record;
    TimerChannelChoices[state->channelCount] = r.tune;
    wchar_t name[16] = {};
    // The last element of the stored name is left out, so the zero-filled copy keeps its
    // terminator.
    std::copy(std::begin(r.name), std::end(r.name) - 1, name);
    wchar_t text[64];
    FormatWide(text, std::size(text), L"%u.%u %ls", unsigned(r.Key().Major() & 0xFFFF), unsigned(r.Key().Minor()),
               name);
    SendMessageW(box, CB_ADDSTRING, 0, LPARAM(text));
    if (r.Key() == state->working.Channel.key) selected = state->channelCount;
    ++state->channelCount;
  }
  SendMessageW(box, CB_SETCURSEL, WPARAM(selected), 0);
}

void InitDialog(HWND dialog, TimerRecord* caller) {
  CenterWindow(dialog);
  auto* state = new SetTimerState{};
  SetWindowLongPtrW(dialog, DWLP_USER, LONG_PTR(state));
  InitTimerRecord(&state->working);
  state->caller = caller;
  TimerRecord& w = state->working;
  if (caller) {
    // A plain copy: Cancel needs no undo, because the caller's record is written only by Accept.
    w = *caller;
  } else {
    w.Mode = kTimerOnce;
    if (CBDAFilterGraph* graph = CurrentGraph()) w.Channel = graph->currentChannel;
  }
  SetTimerDays(dialog, w.WeekdayMask);

  // The start in local time with the rules of its own date.
  LocalCalendar start;
  // If the local conversion fails, the seconds are split into calendar fields without any time
  // zone shift.
  if (!ToLocalCalendar(w.Start, &start)) start = CalendarFromSeconds(w.Start);
  SetPicker(dialog, IDC_TIMER_START, L"yyyy/MM/dd hh:mm tt", ToSystemTime(start));
  SetDlgItemTextW(dialog, IDC_TIMER_NAME, reinterpret_cast<const wchar_t*>(w.Name));
  // The duration as a time of day on 1970-01-01.
  SetPicker(dialog, IDC_TIMER_DURATION, L"HH:mm", ToSystemTime(CalendarFromSeconds(int64_t(w.End) - int64_t(w.Start))));

  // Weekly() tests for index 1, so "Weekly" has to remain the second entry.
  HWND frequency = GetDlgItem(dialog, IDC_TIMER_FREQUENCY);
  SendMessageW(frequency, CB_ADDSTRING, 0, LPARAM(L"Once"));
  SendMessageW(frequency, CB_ADDSTRING, 0, LPARAM(L"Weekly"));
  SendMessageW(frequency, CB_SETCURSEL, w.Mode == kTimerWeekly ? 1 : 0, 0);
  FillChannels(dialog, state);
  // Comes last because Refresh reads the frequency selection to enable or disable the day boxes.
  SendMessageW(dialog, WM_REFRESH, 0, 0);
}

bool Weekly(HWND dialog) { return SendDlgItemMessageW(dialog, IDC_TIMER_FREQUENCY, CB_GETCURSEL, 0, 0) == 1; }

// The day boxes and their labels take part only in a weekly timer; they keep their checks.
void Refresh(HWND dialog) {
  const BOOL weekly = Weekly(dialog);
  for (int k = 0; k < 7; ++k) {
    EnableWindow(GetDlgItem(dialog, kDayBoxes[k]), weekly);
    EnableWindow(GetDlgItem(dialog, kDayLabels[k]), weekly);
  }
}

// False, with the reason shown, when the values cannot make a timer; the dialog stays open.
bool Accept(HWND dialog) {
  SetTimerState* state = State(dialog);
  if (!state) return false;
  SYSTEMTIME st, length;
  if (!ReadPicker(dialog, IDC_TIMER_START, &st) || !ReadPicker(dialog, IDC_TIMER_DURATION, &length)) return false;
  // The pickers show no seconds, so a timer starts on the full minute. A record whose start had
  // seconds therefore fails the comparison with `shown` below and is converted afresh.
  st.wSecond = st.wMilliseconds = 0;
  // The start and the local start name one moment. In the hour the clocks repeat one local time
  // names two: a start left as it was shown keeps the record's own. A time the clocks skip names
  // none, and is refused below.
  const LocalCalendar local = FromSystemTime(st);
  const int64_t localStart = CalendarSeconds(local);
  int64_t start = localStart, shown = 0;
  // A start converted from local time is converted back and must give the same local seconds. If
  // the clocks jump from 02:00 to 03:00, no moment reads as 02:30, so the result differs and this
  // becomes false. When the way back cannot be computed, the start is accepted.
  bool exists = true;
  if (LocalSeconds(state->working.Start, &shown) && shown == localStart)
    start = state->working.Start;
  else if (LocalCalendarToUnix(local, &start))
    exists = !LocalSeconds(start, &shown) || shown == localStart;
  else
    start = localStart;
  // The picker's date part is ignored: 01:30 gives 3600 + 1800 = 5400 seconds. 00:00 gives 0 and
  // is refused below.
  const int32_t duration = length.wHour * 3600 + length.wMinute * 60;

  TimerRecord& w = state->working;
  wchar_t name[256] = {};
  GetDlgItemTextW(dialog, IDC_TIMER_NAME, name, int(std::size(name)));
  const uint8_t mode = Weekly(dialog) ? kTimerWeekly : kTimerOnce;
  const LRESULT entry = SendDlgItemMessageW(dialog, IDC_TIMER_CHANNEL, CB_GETCURSEL, 0, 0);
  // Without an enabled channel to choose, the record keeps the channel it came with.
  TuneRequest channel = entry >= 0 && entry < state->channelCount ? TimerChannelChoices[entry] : w.Channel;

  if (duration <= 0 || duration > kMaxTimerDuration) {
    ShowErrorBox("Invalid duration.");
    return false;
  }
  // Read and stored for a one-time timer as well, where an empty mask is allowed; only a weekly
  // timer needs a day.
  const uint8_t days = GetTimerDays(dialog);
  if (mode == kTimerWeekly && days == 0) {
    ShowErrorBox("Weekly timers must have at least one day checked.");
    return false;
  }
  if (!exists) {
    ShowErrorBox("The start time does not exist on that day: the clocks skip it.");
    return false;
  }
  // Reached when no box entry applies and the working record has no channel either, as with a new
  // timer made without a graph.
  if (channel.key.value == 0) {
    ShowErrorBox("No channel to record.");
    return false;
  }
  // The sum is formed in 64 bits and then narrowed to the record's unsigned 32-bit seconds.
  const uint32_t start32 = uint32_t(start), end32 = uint32_t(start + duration);
  // The edited record is written directly, so it must stay valid and in place while the dialog is
  // open. Only a new timer goes through AddTimer.
  if (state->caller) {
    TimerRecord& r = *state->caller;
    r.Channel = channel;
    r.Start = start32;
    r.End = end32;
    r.LocalStart = localStart;
    r.Duration = duration;
    // The whole field is zeroed first, so a shorter name leaves no tail of the old one.
    std::fill(std::begin(r.Name), std::end(r.Name), u'\0');
    std::copy(name, name + std::wcslen(name), r.Name);
    r.Mode = mode;
    r.WeekdayMask = days;
    return true;
  }
  if (!g_tunerManager) return false;
  // A refusal (a full table, a conflict) has shown its reason; what was entered stays.
  return SUCCEEDED(AddTimer(&g_tunerManager->timers, channel, start32, end32, reinterpret_cast<const char16_t*>(name),
                            mode, days, localStart, duration));
}

}  // namespace

uint8_t GetTimerDays(HWND dialog) {
  uint8_t mask = 0;
  // Day k has the bit 0x40 >> k: Monday (k = 1) is 0x20 and Wednesday (k = 3) is 0x08, so these
  // two together give 0x28.
  for (int k = 0; k < 7; ++k)
    if (IsDlgButtonChecked(dialog, kDayBoxes[k]) == BST_CHECKED) mask |= uint8_t(0x40 >> k);
  return mask;
}

void SetTimerDays(HWND dialog, uint8_t mask) {
  for (int k = 0; k < 7; ++k) CheckDlgButton(dialog, kDayBoxes[k], (mask & (0x40 >> k)) ? BST_CHECKED : BST_UNCHECKED);
}

INT_PTR CALLBACK TimerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(dialog, reinterpret_cast<TimerRecord*>(lParam));
      return TRUE;
    case WM_REFRESH:
      Refresh(dialog);
      return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->code == DTN_DATETIMECHANGE) Refresh(dialog);
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_TIMER_FREQUENCY:
        case IDC_TIMER_START:
          Refresh(dialog);
          return TRUE;
        case IDOK:
          // The dialog ends only on success; after a refusal the controls keep what was entered.
          if (Accept(dialog)) EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // Deleting null is harmless, and clearing the slot makes State() return null for messages
      // that come later.
      delete State(dialog);
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}

// The call is modal and returns only once the dialog has ended; -1 means that it could not be
// created.
INT_PTR ShowSetTimerDialog(HWND owner, TimerRecord* record) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SET_TIMER), owner, TimerDlgProc,
                         LPARAM(record));
}

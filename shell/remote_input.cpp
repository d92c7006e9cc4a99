/*
 * Translates input numbers into action values without touching a window. Key numbers, application
 * commands and HID reports each go through a switch, where an unlisted number gives the None
 * action or 0. Wheel movement is the one input with memory: the caller keeps the remainder between
 * calls and passes it back in.
 */
#include "shell/remote_input.h"

#include "resources/shell_ids.h"

namespace {

constexpr uint32_t kKeyReturn = 0x0D;
// Shifted right by 16 this gives 8, the case that AppCommandActionFor turns into ToggleMute; the
// 0x1000 in the low word is dropped by the shift.
constexpr uint32_t kAppCommandMuteParam = 0x81000;  // APPCOMMAND_VOLUME_MUTE in bits 16-27

RemoteAction Post(uint32_t command) { return {RemoteActionKind::PostCommand, command}; }
RemoteAction Panel(uint32_t command) { return {RemoteActionKind::PanelCommand, command}; }

}  // namespace

RemoteAction RemoteKeyAction(intptr_t key) {
  // The virtual-key codes of the digits equal their characters, so key 7 becomes 0x37, which is
  // '7'.
  if (key >= 0 && key <= 9) return {RemoteActionKind::PostKeyDown, uint32_t('0' + key)};
  switch (key) {
    case 23:
      return Post(IDM_CHANNEL_UP);
    case 24:
      return Post(IDM_CHANNEL_DOWN);
    case 25:
      return Post(IDM_VOLUME_UP);
    case 26:
      return Post(IDM_VOLUME_DOWN);
    case 27:
      return {RemoteActionKind::PostAppCommand, kAppCommandMuteParam};
    case 28:
    case 41:
    case 49:
      return Post(IDM_BANNER);
    case 30:
      return Post(IDM_UP);
    case 31:
      return Post(IDM_DOWN);
    case 32:
      return Post(IDM_LEFT);
    case 33:
      return Post(IDM_RIGHT);
    case 34:
      return {RemoteActionKind::PostKeyDown, kKeyReturn};
    case 35:
      return Panel(IDM_SKIP_FORWARD);
    case 36:
      return Panel(IDM_SKIP_BACK);
    case 37:
      return Panel(IDM_MEDIA_PLAY);
    case 38:
      return Post(IDM_PAUSE_SOURCE);
    case 39:
      return Panel(IDM_MEDIA_END);
    case 40:
      return Post(IDM_MEDIA_RECORD);
    case 48:
      return {RemoteActionKind::ToggleFullScreen, 0};
    case 51:
      return Post(IDM_INFO);
    case 52:
      return {RemoteActionKind::PostClose, 0};
    case 59:
      return Post(IDM_GUIDE);
    default:
      return {};
  }
}

AppCommandAction AppCommandActionFor(intptr_t lParam) {
  // The mask removes the top four bits, which tell the kind of input device: 0x80090000 shifts to
  // 0x8009 and leaves 9, volume down.
  const uint32_t command = uint32_t(lParam >> 16) & 0x0FFF;
  switch (command) {
    case 8:  // volume mute
      return {AppCommandKind::ToggleMute, 0};
    case 9:  // volume down
      return {AppCommandKind::SendCommand, IDM_VOLUME_DOWN};
    case 10:  // volume up
      return {AppCommandKind::SendCommand, IDM_VOLUME_UP};
    case 11:  // next track
    case 49:  // fast forward
      return {AppCommandKind::PanelCommand, IDM_SKIP_FORWARD};
    case 12:  // previous track
    case 50:  // rewind
      return {AppCommandKind::PanelCommand, IDM_SKIP_BACK};
    case 46:  // play: after a pause, or fast forward or rewind, at the normal rate again
      return {AppCommandKind::Play, 0};
    case 51:  // channel up
      return {AppCommandKind::SendCommand, IDM_CHANNEL_UP};
    case 52:  // channel down
      return {AppCommandKind::SendCommand, IDM_CHANNEL_DOWN};
    default:
      return {};
  }
}

uint32_t RemoteReportCommand(const uint8_t* report, size_t size) {
  // The size is checked before the second byte is read. The first byte, the report ID in raw HID
  // input, plays no part in the choice.
  if (!report || size < 2) return 0;
  switch (report[1]) {
    case 0x09:
      return IDM_INFO;
    case 0x48:
      return IDM_OPEN_FILE;
    case 0x8D:
      return IDM_GUIDE;
    default:
      return 0;
  }
}

void TakeWheelNotches(int32_t* accumulator, int delta, int* ups, int* downs) {
  *ups = *downs = 0;
  // The 64-bit sum cannot overflow. With 100 kept and a delta of 150 the sum is 250: two ups, and
  // 10 is kept. With 100 kept and a delta of -120 it is -20: no step.
  int64_t sum = int64_t(*accumulator) + delta;
  while (sum >= 120) {
    ++*ups;
    sum -= 120;
  }
  while (sum <= -120) {
    ++*downs;
    sum += 120;
  }
  *accumulator = int32_t(sum);
}

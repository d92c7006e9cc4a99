#include "ui/status_text.h"

#include <cwchar>

namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;

// " h:mm:ss" pieces of a span; a negative span (a position read a moment after the range moved)
// shows as 0.
void SplitSeconds(int64_t units, int* h, int* m, int* s) {
  int64_t seconds = units > 0 ? units / kUnitsPerSecond : 0;
  *h = int(seconds / 3600);
  *m = int(seconds / 60 % 60);
  *s = int(seconds % 60);
}

}  // namespace

void FormatStatusText(const PlaybackStatus& status, wchar_t* out, size_t capacity) {
  if (!out || capacity == 0) return;
  wchar_t time[64] = L"";
  if (status.havePositions && status.playerState == 2) {
    int h, m, s;
    SplitSeconds(status.latest - status.current, &h, &m, &s);
    std::swprintf(time, 64, L" %0d:%02d:%02d", h, m, s);
  } else if (status.havePositions && status.playerState == 3) {
    int h, m, s, lh, lm, ls;
    SplitSeconds(status.current - status.earliest, &h, &m, &s);
    SplitSeconds(status.latest - status.earliest, &lh, &lm, &ls);
    std::swprintf(time, 64, L"%0d:%02d:%02d / %0d:%02d:%02d", h, m, s, lh, lm, ls);
  }
  int written;
  switch (status.filterState) {
    case 1:
      written = std::swprintf(out, capacity, L"Pause %ls", time);
      break;
    case 2:
      if (status.rate == 1.0)
        written = std::swprintf(out, capacity, L"Play %ls", time);
      else if (status.rate < 0)
        written = std::swprintf(out, capacity, L"RW %.0fX %ls", -status.rate, time);
      else
        written = std::swprintf(out, capacity, L"FF %.0fX %ls", status.rate, time);
      break;
    case 0:
      written = std::swprintf(out, capacity, L"Stop %ls", time);
      break;
    default:
      written = std::swprintf(out, capacity, L"not set");
      break;
  }
  // swprintf writes nothing useful when the text does not fit: keep what fits.
  if (written < 0) out[capacity - 1] = 0;
}

#include "tables/names/guide_text.h"

#include <cstdarg>
#include <string>

#include "common/data_file_path.h"
#include "common/format_text.h"
#include "common/replace_file_whole.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

// Our records keep UTF-16 in char16_t; on Windows that is wchar_t's width.
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

void AppendLine(std::wstring& out, const wchar_t* format, ...) {
  wchar_t line[512];
  va_list args;
  va_start(args, format);
  int n = FormatWideV(line, 512, format, args);
  va_end(args);
  out.append(line, size_t(n));
}

}  // namespace

bool WriteGuideText() {
  wchar_t path[kPathCapacity];
  return DataFilePath(L"Guide.txt", path) && WriteGuideTextTo(path);
}

bool WriteGuideTextTo(const wchar_t* path) {
  std::wstring text(1, L'\xFEFF');
  {
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk channels(ChannelList);
    while (ChannelNode* channel = channels.TakeNext()) {
      const ChannelRecord& r = channel->record;
      wchar_t name[16];
      for (size_t i = 0; i < 16; ++i) name[i] = wchar_t(r.name[i]);
      name[15] = L'\0';
      AppendLine(text, L"%2d.%-2d %-8ls source_id:0x%08X\r\n", int(r.Key().Major() & 0xFFFF), int(r.Key().Minor()),
                 name, unsigned(r.sourceId));
      SortedList<EventRecord>::Walk events(channel->events);
      while (EventRecord* e = events.TakeNext()) {
        char from[32], to[32];
        FormatGpsTime(from, sizeof from, e->start);
        FormatGpsTime(to, sizeof to, e->start + e->duration);
        AppendLine(text, L"  %hs-%hs %-48.127ls id:%5d ver:0x%02X\r\n", from, to, Wide(e->title), int(e->eventId),
                   unsigned(e->version));
      }
    }
  }
  // Written as the bytes of little-endian UTF-16, as they lie in memory on Windows; the old file
  // stays whole until the new one is.
  return ReplaceFileWhole(path, text.data(), text.size() * sizeof(wchar_t)) == ERROR_SUCCESS;
}

// Timer records straight from a settings file: every test and text over them stays defined.
#include <cstring>
#include <memory>

#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "common/bounded_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TimerTable* table = new TimerTable();
  BoundedReader in(data, size);
  int64_t now = int64_t(in.U64LE());
  uint32_t span = in.U32LE();
  table->count = 0;
  table->owner = nullptr;
  // Few records: the tests are quadratic in the table and the input should stay fast.
  while (table->count < 8 && in.Remaining() >= sizeof(TimerRecord)) {
    TimerRecord& r = table->records[table->count++];
    in.Read(&r, sizeof r);
    r.RecordingGraph = nullptr;
  }
  for (int32_t i = 0; i < table->count; ++i) {
    const TimerRecord& r = table->records[i];
    CountTimerConflicts(table, r.Start, r.End, r.Mode, r.WeekdayMask, r.LocalStart, r.Duration);
    CountPeakTimers(table, r.Mode, r.WeekdayMask, r.LocalStart, r.Duration);
    IsTimerActive(table, now, span, r.Channel.key.value);
    wchar_t line[128];
    FormatTimerLine(r, line, 128);
  }
  GetSecondsToNextTimer(table, now);
  return 0;
}

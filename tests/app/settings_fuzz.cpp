// Any file: reading stays inside it, and what was taken from it saves and reads back the same.
// Most mutations break a chunk's CRC, so the input is also read as a list of chunks that are
// written with good CRCs: the payload checks (options, record sizes, names) see random bytes.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "app/settings_codec.h"
#include "tests/app/settings_test_support.h"

namespace {

// Two states made once and cleared for every read: allocating and clearing a whole 350 KB
// state four times per input made the target slow. The timer records are left as they are:
// the reader overwrites every record it appends and nothing reads past the count.
TunerManager* ClearedState(int which) {
  static TunerManager* states[2] = {new TunerManager(), new TunerManager()};
  TunerManager* state = states[which];
  auto* bytes = reinterpret_cast<uint8_t*>(state);
  constexpr size_t kRecordsBegin = offsetof(TunerManager, timers) + offsetof(TimerTable, records);
  constexpr size_t kRecordsEnd = kRecordsBegin + sizeof(TimerTable::records);
  std::memset(bytes, 0, kRecordsBegin);
  std::memset(bytes + kRecordsEnd, 0, sizeof(TunerManager) - kRecordsEnd);
  return state;
}

// Reads `file`, saves what it gave, and checks that the save reads back whole and unchanged.
void ReadSaveRead(const uint8_t* data, size_t size) {
  TunerManager* state = ClearedState(0);
  FreeChannelList();
  BoundedReader file(data, size);
  ReadSettingsChunks(file, state);

  MemorySink saved;
  if (!WriteSettingsChunks(saved, *state)) std::abort();
  FreeChannelList();
  TunerManager* again = ClearedState(1);
  BoundedReader reread(saved.bytes.data(), saved.bytes.size());
  SettingsReadResult result = ReadSettingsChunks(reread, again);
  if (result.damaged || result.malformed) std::abort();
  MemorySink resaved;
  WriteSettingsChunks(resaved, *again);
  FreeChannelList();
  if (resaved.bytes != saved.bytes) std::abort();
}

// Input as chunks: a tag selector byte, a u16 length, that many payload bytes.
std::vector<uint8_t> GoodCrcChunks(const uint8_t* data, size_t size) {
  static constexpr uint32_t kTags[] = {kChannelChunkTag, kOptionsChunkTag, kTimerChunkTag,
                                       SettingsTag('X', 'Y', 'Z', '!')};
  static constexpr size_t kSizes[] = {sizeof(ChannelRecord), 0, sizeof(TimerRecord), 0};
  MemorySink sink;
  SettingsWriter writer(sink);
  BoundedReader in(data, size);
  while (in.Remaining() >= 3) {
    uint8_t selector = in.U8();
    size_t length = in.U16LE();
    // Records mostly get their own size so their contents are reached.
    if ((selector & 0x80) && kSizes[selector & 3]) length = kSizes[selector & 3];
    length = std::min(length, in.Remaining());
    const uint8_t* payload = in.Take(length);
    writer.BeginChunk(kTags[selector & 3], length);
    writer.Write(payload, length);
    writer.EndChunk();
  }
  WriteEndChunk(writer);
  return sink.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadSaveRead(data, size);
  std::vector<uint8_t> chunks = GoodCrcChunks(data, size);
  ReadSaveRead(chunks.data(), chunks.size());
  return 0;
}

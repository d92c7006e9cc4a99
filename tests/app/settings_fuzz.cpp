// Any file: reading stays inside it, and what was taken from it saves and reads back the same.
// Most mutations break a chunk's CRC, so the input is also read as a list of chunks that are
// written with good CRCs: the payload checks (options, record sizes, names) see random bytes.
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/settings_codec.h"
#include "tests/app/settings_test_support.h"

namespace {

// A cleared state: the reader only appends to the tables, so zeros do (and cost less than
// making 512 fresh timer records per input).
std::unique_ptr<TunerManager> NewState() {
  auto state = std::make_unique<TunerManager>();
  std::memset(static_cast<void*>(state.get()), 0, sizeof(TunerManager));
  return state;
}

// Reads `file`, saves what it gave, and checks that the save reads back whole and unchanged.
void ReadSaveRead(const uint8_t* data, size_t size) {
  auto state = NewState();
  FreeChannelList();
  BoundedReader file(data, size);
  ReadSettingsChunks(file, state.get());

  MemorySink saved;
  if (!WriteSettingsChunks(saved, *state)) std::abort();
  FreeChannelList();
  auto again = NewState();
  BoundedReader reread(saved.bytes.data(), saved.bytes.size());
  SettingsReadResult result = ReadSettingsChunks(reread, again.get());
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

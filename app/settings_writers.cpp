// Writing "Settings v2.bin" chunk by chunk.
#include <cstring>

#include "app/settings_codec.h"
#include "tables/store/channel_list.h"

namespace {

// Stops at capacity - 1 even when no zero is found, so the caller's terminator still fits in the
// field: a full field of 8 units counts as 7.
size_t BoundedLength(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n + 1 < capacity && text[n]) ++n;
  return n;
}

constexpr size_t kFriendlyNameChars = sizeof(TunerEntry::FriendlyName) / sizeof(char16_t);
constexpr size_t kDisplayNameChars = sizeof(TunerEntry::DisplayName) / sizeof(char16_t);

// Must match byte for byte what WriteCountedString writes, since the chunk length is built from
// it. "abc" takes 2 + 2 * 4 = 10 bytes, an empty text 4.
uint64_t CountedStringBytes(const char16_t* text, size_t capacity) {
  return 2 + 2 * (BoundedLength(text, capacity) + 1);
}

}  // namespace

// A u16 count of units including the terminator, then the units; a field without a terminator
// is cut so the last unit written is 0.
void WriteCountedString(SettingsWriter& writer, const char16_t* text, size_t capacity) {
  size_t length = BoundedLength(text, capacity);
  writer.WriteU16(uint16_t(length + 1));
  for (size_t i = 0; i < length; ++i) writer.WriteU16(uint16_t(text[i]));
  writer.WriteU16(0);
}

void WriteChannelChunks(SettingsWriter& writer) {
  // The callback captures nothing, so the writer travels through the context pointer.
  SaveChannelRecords(
      [](const ChannelRecord& record, void* context) {
        auto& w = *static_cast<SettingsWriter*>(context);
        w.BeginChunk(kChannelChunkTag, sizeof record);
        w.Write(&record, sizeof record);
        w.EndChunk();
      },
      &writer);
}

void WriteOptionsChunk(SettingsWriter& writer, const TunerManager& state) {
  uint32_t tuners = state.tunerCount < kMaxTuners ? state.tunerCount : kMaxTuners;
  // The length goes out ahead of the payload, so this sum has to follow the writes below item by
  // item; the 4 is the tuner count. A field added to one must be added to the other.
  uint64_t length = 4;
  for (uint32_t i = 0; i < tuners; ++i)
    length += CountedStringBytes(state.tuners[i].FriendlyName, kFriendlyNameChars) +
              CountedStringBytes(state.tuners[i].DisplayName, kDisplayNameChars) + sizeof(TuneRequest);
  length += CountedStringBytes(state.videoDecoder, kDecoderNameChars) +
            CountedStringBytes(state.audioDecoder, kDecoderNameChars) + sizeof(OptionsBlock);

  writer.BeginChunk(kOptionsChunkTag, length);
  writer.WriteU32(tuners);
  for (uint32_t i = 0; i < tuners; ++i) {
    WriteCountedString(writer, state.tuners[i].FriendlyName, kFriendlyNameChars);
    WriteCountedString(writer, state.tuners[i].DisplayName, kDisplayNameChars);
    writer.Write(&state.tunerChannels[i], sizeof(TuneRequest));
  }
  WriteCountedString(writer, state.videoDecoder, kDecoderNameChars);
  WriteCountedString(writer, state.audioDecoder, kDecoderNameChars);
  // Stays last: the reader takes the options it knows and ignores bytes behind them, so new
  // options can only be appended.
  writer.Write(&state.options, sizeof(OptionsBlock));
  writer.EndChunk();
}

void WriteTimerChunks(SettingsWriter& writer, const TimerTable& timers) {
  for (int32_t i = 0; i < timers.count && i < kMaxTimers; ++i) {
    // The graph reference means nothing outside this run: the file gets zeros, not an address.
    TimerRecord record;
    // A copy is changed, so a timer that is recording keeps its graph reference in the live table.
    std::memcpy(&record, &timers.records[i], sizeof record);
    record.RecordingGraph = nullptr;
    // The reader accepts a timer only at exactly this size; changing the record's layout makes
    // timers in existing files malformed.
    writer.BeginChunk(kTimerChunkTag, sizeof record);
    writer.Write(&record, sizeof record);
    writer.EndChunk();
  }
}

void WriteEndChunk(SettingsWriter& writer) {
  // The reader stops successfully only here; a file that ends earlier is reported as damaged.
  writer.BeginChunk(kEndChunkTag, 0);
  writer.EndChunk();
}

// The single check at the end stands for all the writes, as the chunk functions return nothing.
// The reader goes by tag, so only the end chunk's place is fixed.
bool WriteSettingsChunks(SettingsSink& sink, const TunerManager& state) {
  SettingsWriter writer(sink);
  WriteChannelChunks(writer);
  WriteOptionsChunk(writer, state);
  WriteTimerChunks(writer, state.timers);
  WriteEndChunk(writer);
  return writer.Ok();
}

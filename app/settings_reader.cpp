// Reading "Settings v2.bin": nothing from the file is trusted, every field is read through the
// bounded reader and every record is applied only when its payload is whole.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/settings_codec.h"
#include "tables/store/channel_list.h"

namespace {

// A counted string cut to its field and terminated; `out` null skips it. False when its units
// run past the payload.
bool ReadCountedString(BoundedReader& in, char16_t* out, size_t capacity) {
  uint16_t count = in.U16LE();
  const uint8_t* units = in.Take(size_t(count) * 2);
  if (!units) return false;
  if (!out) return true;
  size_t n = 0;
  for (; n < count && n + 1 < capacity; ++n) {
    char16_t c = char16_t(units[2 * n] | units[2 * n + 1] << 8);
    if (c == 0) break;
    out[n] = c;
  }
  std::fill(out + n, out + capacity, u'\0');
  return true;
}

constexpr size_t kFriendlyNameChars = sizeof(TunerEntry::FriendlyName) / sizeof(char16_t);
constexpr size_t kDisplayNameChars = sizeof(TunerEntry::DisplayName) / sizeof(char16_t);

struct OptionsPayload {
  uint32_t tunerCount = 0;
  TunerEntry tuners[kMaxTuners];
  TuneRequest tunerChannels[kMaxTuners];
  char16_t videoDecoder[kDecoderNameChars];
  char16_t audioDecoder[kDecoderNameChars];
  OptionsBlock options;
};

template <size_t N>
void Terminate(char16_t (&field)[N]) {
  field[N - 1] = 0;
}

void ApplyTimer(const SettingsChunk& chunk, TunerManager* state) {
  TimerTable& table = state->timers;
  if (table.count >= kMaxTimers) return;  // a full table drops the rest
  TimerRecord& record = table.records[table.count];
  std::memcpy(&record, chunk.payload, sizeof record);
  record.InProgress = 0;
  record.RecordingGraph = nullptr;
  Terminate(record.Name);
  ++table.count;
}

// The first record of a key wins; the list clears the EIT count. With `aside`, the record is
// kept there for the list instead.
bool ApplyChannel(const SettingsChunk& chunk, std::vector<ChannelRecord>* aside) {
  if (chunk.size != sizeof(ChannelRecord)) return false;
  ChannelRecord record;
  std::memcpy(&record, chunk.payload, sizeof record);
  Terminate(record.name);
  if (aside) {
    aside->push_back(record);
    return true;
  }
  return LoadChannelRecord(reinterpret_cast<const uint8_t*>(&record), sizeof record) != ChannelLoad::BadSize;
}

}  // namespace

bool ApplyOptionsPayload(const uint8_t* payload, size_t size, TunerManager* state) {
  auto parsed = std::make_unique<OptionsPayload>();
  BoundedReader in(payload, size);
  uint32_t count = in.U32LE();
  // Entries past the table's 16 are read over, so what follows them still lines up.
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    bool kept = i < kMaxTuners;
    TunerEntry* tuner = kept ? &parsed->tuners[i] : nullptr;
    if (!ReadCountedString(in, tuner ? tuner->FriendlyName : nullptr, kFriendlyNameChars) ||
        !ReadCountedString(in, tuner ? tuner->DisplayName : nullptr, kDisplayNameChars))
      return false;
    const uint8_t* channel = in.Take(sizeof(TuneRequest));
    if (!channel) return false;
    if (kept) std::memcpy(&parsed->tunerChannels[i], channel, sizeof(TuneRequest));
  }
  if (!in.Ok()) return false;
  parsed->tunerCount = std::min(count, kMaxTuners);
  if (!ReadCountedString(in, parsed->videoDecoder, kDecoderNameChars) ||
      !ReadCountedString(in, parsed->audioDecoder, kDecoderNameChars))
    return false;
  // A newer program may add options behind the known ones: the known part is read.
  if (!in.Read(&parsed->options, sizeof(OptionsBlock))) return false;
  Terminate(parsed->options.RecordingsFolder);
  Terminate(parsed->options.BufferFolder);

  state->tunerCount = parsed->tunerCount;
  std::memcpy(state->tuners, parsed->tuners, sizeof(TunerEntry) * parsed->tunerCount);
  std::memcpy(state->tunerChannels, parsed->tunerChannels, sizeof(TuneRequest) * parsed->tunerCount);
  std::memcpy(state->videoDecoder, parsed->videoDecoder, sizeof state->videoDecoder);
  std::memcpy(state->audioDecoder, parsed->audioDecoder, sizeof state->audioDecoder);
  state->options = parsed->options;
  return true;
}

SettingsReadResult ReadSettingsChunks(BoundedReader& file, TunerManager* state, std::vector<ChannelRecord>* channels) {
  SettingsReadResult result;
  for (;;) {
    SettingsChunk chunk;
    if (ReadSettingsChunk(file, &chunk) != kChunkRead) {
      result.damaged = true;
      return result;
    }
    switch (chunk.tag) {
      case kOptionsChunkTag:
        if (!ApplyOptionsPayload(chunk.payload, chunk.size, state)) result.malformed = true;
        break;
      case kTimerChunkTag:
        if (chunk.size == sizeof(TimerRecord))
          ApplyTimer(chunk, state);
        else
          result.malformed = true;
        break;
      case kChannelChunkTag:
        if (!ApplyChannel(chunk, channels)) result.malformed = true;
        break;
      case kEndChunkTag:
        return result;
      default:
        break;  // a chunk this program does not know
    }
  }
}

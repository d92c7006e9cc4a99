// The chunks of "Settings v2.bin": a four-byte tag, the marker 0xDEADBEEF, a u64 payload length,
// the payload and a CRC-32/MPEG-2 of header and payload, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bounded_reader.h"

// A tag compared as the 32-bit value of its four bytes.
constexpr uint32_t SettingsTag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kChannelChunkTag = SettingsTag('C', 'H', 'A', 'N');
constexpr uint32_t kOptionsChunkTag = SettingsTag('O', 'P', 'T', '\0');
constexpr uint32_t kTimerChunkTag = SettingsTag('T', 'I', 'M', ' ');
constexpr uint32_t kEndChunkTag = SettingsTag('E', 'N', 'D', ' ');
constexpr uint32_t kSettingsMarker = 0xDEADBEEFu;
constexpr size_t kSettingsChunkHeader = 16;

// One chunk read from the file; the payload points into the file's bytes.
struct SettingsChunk {
  uint32_t tag = 0;
  const uint8_t* payload = nullptr;
  size_t size = 0;
};

// ReadSettingsChunk results.
constexpr int kChunkRead = 0;
constexpr int kChunkShort = 1;  // the file ends inside the chunk
constexpr int kChunkBadCrc = 9;

// Reads the chunk at the reader's position. The marker is not checked (the CRC covers it).
int ReadSettingsChunk(BoundedReader& file, SettingsChunk* chunk);

// Where the writers put the file's bytes; false when the bytes could not all be written.
class SettingsSink {
 public:
  virtual bool Write(const void* data, size_t size) = 0;

 protected:
  ~SettingsSink() = default;
};

// Writes chunks with their running CRC. The first failed write makes every later one a no-op
// and Ok() false, so a save checks once at the end.
class SettingsWriter {
 public:
  explicit SettingsWriter(SettingsSink& sink) : sink_(sink) {}

  void ResetSettingsCrc() { crc_ = 0xFFFFFFFFu; }
  // Restarts the CRC and writes the 16-byte header.
  void BeginChunk(uint32_t tag, uint64_t length);
  // Appends the CRC of the chunk.
  void EndChunk();

  void Write(const void* data, size_t size);
  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);
  void WriteU64(uint64_t value);

  bool Ok() const { return ok_; }

 private:
  SettingsSink& sink_;
  uint32_t crc_ = 0xFFFFFFFFu;
  bool ok_ = true;
};

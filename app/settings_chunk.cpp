/*
 * Reads and writes one checksummed chunk at a time. Reading fills the result only once the stored
 * CRC matches. Writing needs BeginChunk, the payload writes and EndChunk in that order, because
 * they share one running CRC.
 */
#include "app/settings_chunk.h"

#include "common/crc32_mpeg2.h"

int ReadSettingsChunk(BoundedReader& file, SettingsChunk* chunk) {
  const uint8_t* header = file.Take(kSettingsChunkHeader);
  if (!header) return kChunkShort;
  BoundedReader fields(header, kSettingsChunkHeader);
  uint32_t tag = fields.U32LE();
  fields.U32LE();  // marker
  uint64_t length = fields.U64LE();
  // A length beyond the end of the file is a short read: nothing is allocated for it.
  if (length > file.Remaining()) return kChunkShort;
  const uint8_t* payload = file.Take(size_t(length));
  if (!payload && length) return kChunkShort;
  const uint8_t* stored = file.Take(4);
  if (!stored) return kChunkShort;
  uint32_t crc = Crc32Mpeg2(header, kSettingsChunkHeader);
  // Goes on from the header's CRC, so a damaged tag or length is caught as well.
  crc = Crc32Mpeg2(payload, size_t(length), crc);
  if (crc != BoundedReader(stored, 4).U32LE()) return kChunkBadCrc;
  chunk->tag = tag;
  chunk->payload = payload;
  chunk->size = size_t(length);
  return kChunkRead;
}

void SettingsWriter::Write(const void* data, size_t size) {
  if (!ok_ || size == 0) return;
  crc_ = Crc32Mpeg2(static_cast<const uint8_t*>(data), size, crc_);
  if (!sink_.Write(data, size)) ok_ = false;
}

void SettingsWriter::WriteU16(uint16_t value) {
  uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  Write(b, 2);
}

void SettingsWriter::WriteU32(uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  Write(b, 4);
}

void SettingsWriter::WriteU64(uint64_t value) {
  WriteU32(uint32_t(value));
  WriteU32(uint32_t(value >> 32));
}

// The length goes out before the payload, so the caller must know it beforehand and then write
// exactly that many bytes.
void SettingsWriter::BeginChunk(uint32_t tag, uint64_t length) {
  ResetSettingsCrc();
  WriteU32(tag);
  WriteU32(kSettingsMarker);
  WriteU64(length);
}

void SettingsWriter::EndChunk() {
  uint32_t crc = crc_;
  // These four bytes pass through Write and change crc_ too, so the next chunk depends on the
  // reset in BeginChunk.
  WriteU32(crc);
}

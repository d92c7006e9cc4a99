// Builds transport packets, PES packets, PSI sections and program-stream packs for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "common/crc32_mpeg2.h"

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// One transport packet. afc 1: payload only; 3: adaptation field (length afLength, flags, then
// stuffing) and payload; 2: adaptation field only. The payload is padded with 0xFF.
inline Bytes TsPacket(uint32_t pid, uint8_t cc, const Bytes& payload, bool unitStart = false, uint8_t afc = 1,
                      int afLength = -1, uint8_t afFlags = 0, bool error = false) {
  Bytes p(188, 0xFF);
  p[0] = 0x47;
  p[1] = uint8_t((error ? 0x80 : 0) | (unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
  p[2] = uint8_t(pid);
  p[3] = uint8_t(afc << 4 | (cc & 0x0F));
  size_t at = 4;
  if (afc & 2) {
    int length = afLength >= 0 ? afLength : (afc == 2 ? 183 : int(183 - payload.size()));
    p[4] = uint8_t(length);
    if (length > 0) p[5] = afFlags;
    at = 5 + size_t(length);
  }
  for (size_t i = 0; i < payload.size() && at + i < 188; ++i) p[at + i] = payload[i];
  return p;
}

// A PCR packet (afc 2) carrying base and extension.
inline Bytes PcrPacket(uint32_t pid, uint64_t base, uint32_t ext, bool error = false) {
  Bytes p = TsPacket(pid, 0, {}, false, 2, 183, 0x10, error);
  p[6] = uint8_t(base >> 25);
  p[7] = uint8_t(base >> 17);
  p[8] = uint8_t(base >> 9);
  p[9] = uint8_t(base >> 1);
  p[10] = uint8_t((base & 1) << 7 | 0x7E | (ext >> 8));
  p[11] = uint8_t(ext);
  return p;
}

inline void PutPts(uint8_t* p, uint64_t pts, uint8_t prefix = 0x2) {
  p[0] = uint8_t(prefix << 4 | ((pts >> 29) & 0x0E) | 1);
  p[1] = uint8_t(pts >> 22);
  p[2] = uint8_t((pts >> 14) | 1);
  p[3] = uint8_t(pts >> 7);
  p[4] = uint8_t((pts << 1) | 1);
}

// A PES packet; pts < 0 gives none. lengthField < 0 computes PES_packet_length.
inline Bytes PesPacket(uint8_t streamId, const Bytes& payload, int64_t pts = -1, int lengthField = -1) {
  Bytes p = {0, 0, 1, streamId, 0, 0, 0x80, uint8_t(pts >= 0 ? 0x80 : 0), uint8_t(pts >= 0 ? 5 : 0)};
  if (pts >= 0) {
    p.resize(14);
    PutPts(&p[9], uint64_t(pts));
  }
  Append(p, payload);
  size_t length = lengthField >= 0 ? size_t(lengthField) : p.size() - 6;
  p[4] = uint8_t(length >> 8);
  p[5] = uint8_t(length);
  return p;
}

// Cuts a PES packet (or any unit) into transport packets of one PID; the last one is padded
// with adaptation-field stuffing as a real multiplexer does.
inline Bytes Packetise(uint32_t pid, const Bytes& unit, uint8_t& cc) {
  Bytes out;
  size_t at = 0;
  bool first = true;
  while (at < unit.size() || first) {
    size_t left = unit.size() - at;
    Bytes chunk;
    if (left >= 184) {
      chunk.assign(unit.begin() + long(at), unit.begin() + long(at + 184));
      Append(out, TsPacket(pid, cc++, chunk, first));
      at += 184;
    } else {
      chunk.assign(unit.begin() + long(at), unit.end());
      int af = int(183 - chunk.size());
      Append(out, TsPacket(pid, cc++, chunk, first, 3, af, 0));
      at = unit.size();
    }
    first = false;
  }
  return out;
}

// A long-form PSI section with its CRC; body is what follows last_section_number.
inline Bytes Section(uint8_t tableId, uint16_t extension, uint8_t version, const Bytes& body, uint8_t sectionNumber = 0,
                     uint8_t lastSection = 0) {
  size_t sectionLength = 5 + body.size() + 4;
  Bytes s = {tableId,
             uint8_t(0xB0 | (sectionLength >> 8)),
             uint8_t(sectionLength),
             uint8_t(extension >> 8),
             uint8_t(extension),
             uint8_t(0xC1 | (version << 1)),
             sectionNumber,
             lastSection};
  Append(s, body);
  uint32_t crc = Crc32Mpeg2(s.data(), s.size());
  s.push_back(uint8_t(crc >> 24));
  s.push_back(uint8_t(crc >> 16));
  s.push_back(uint8_t(crc >> 8));
  s.push_back(uint8_t(crc));
  return s;
}

// A pack header with SCR base/extension and stuffing.
inline Bytes PackHeader(uint64_t scrBase, uint32_t scrExt, uint32_t muxRate = 25200, uint8_t stuffing = 0) {
  Bytes p = {0, 0, 1, 0xBA};
  p.push_back(uint8_t(0x44 | ((scrBase >> 27) & 0x38) | ((scrBase >> 28) & 3)));
  p.push_back(uint8_t(scrBase >> 20));
  p.push_back(uint8_t(((scrBase >> 12) & 0xF8) | 4 | ((scrBase >> 13) & 3)));
  p.push_back(uint8_t(scrBase >> 5));
  p.push_back(uint8_t(((scrBase << 3) & 0xF8) | 4 | ((scrExt >> 7) & 3)));
  p.push_back(uint8_t((scrExt << 1) | 1));
  p.push_back(uint8_t(muxRate >> 14));
  p.push_back(uint8_t(muxRate >> 6));
  p.push_back(uint8_t((muxRate << 2) | 3));
  p.push_back(uint8_t(0xF8 | stuffing));
  for (int i = 0; i < stuffing; ++i) p.push_back(0xFF);
  return p;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  Append(a, b);
  return a;
}

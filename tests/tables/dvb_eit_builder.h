// Builds DVB event information table sections (EN 300 468) for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/crc32_mpeg2.h"

struct DvbEventSpec {
  uint16_t eventId;
  uint16_t mjd;
  uint32_t startBcd;     // 0xHHMMSS
  uint32_t durationBcd;  // 0xHHMMSS
  std::vector<uint8_t> descriptors;
};

inline std::vector<uint8_t> ShortEventDescriptor(const std::string& name, const std::string& text = "") {
  std::vector<uint8_t> d{0x4D, 0, 'e', 'n', 'g', uint8_t(name.size())};
  d.insert(d.end(), name.begin(), name.end());
  d.push_back(uint8_t(text.size()));
  d.insert(d.end(), text.begin(), text.end());
  d[1] = uint8_t(d.size() - 2);
  return d;
}

inline std::vector<uint8_t> DvbEitSection(uint8_t tableId, uint16_t serviceId, uint8_t version,
                                          const std::vector<DvbEventSpec>& events, bool current = true) {
  std::vector<uint8_t> s{tableId,
                         0,
                         0,
                         uint8_t(serviceId >> 8),
                         uint8_t(serviceId),
                         uint8_t(0xC0 | (version & 0x1F) << 1 | (current ? 1 : 0)),
                         0,
                         0,
                         0x10,
                         0x01,  // transport_stream_id
                         0x20,
                         0x02,  // original_network_id
                         0,
                         tableId};
  for (const DvbEventSpec& e : events) {
    size_t loop = e.descriptors.size();
    s.insert(s.end(),
             {uint8_t(e.eventId >> 8), uint8_t(e.eventId), uint8_t(e.mjd >> 8), uint8_t(e.mjd),
              uint8_t(e.startBcd >> 16), uint8_t(e.startBcd >> 8), uint8_t(e.startBcd), uint8_t(e.durationBcd >> 16),
              uint8_t(e.durationBcd >> 8), uint8_t(e.durationBcd), uint8_t(0x80 | (loop >> 8 & 0x0F)), uint8_t(loop)});
    s.insert(s.end(), e.descriptors.begin(), e.descriptors.end());
  }
  size_t sectionLength = s.size() + 4 - 3;
  s[1] = uint8_t(0xF0 | (sectionLength >> 8 & 0x0F));
  s[2] = uint8_t(sectionLength);
  uint32_t crc = Crc32Mpeg2(s.data(), s.size());
  s.insert(s.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  return s;
}

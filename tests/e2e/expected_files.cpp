/*
 * Reads back the files a finished run leaves behind and compares them with text and values worked
 * out afresh from the broadcast lineup. The readers turn bytes into structs or strings without
 * using the test framework: ReadSettingsFile reports damage through `ok` and `error`, while the
 * two text readers only return what they found. The Expect functions take those results and
 * rebuild each expected name, key or line from the lineup. They return void because a failed
 * ASSERT leaves only the function it stands in, so a caller runs on after one. No state is shared
 * between calls.
 */
#include "tests/e2e/expected_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "common/crc32_mpeg2.h"
#include "common/gps_time.h"
#include "tests/doubles/read_all.h"
#include "tests/e2e/viewer_actions.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each byte is widened before its shift: a plain uint8_t promotes to signed int, and a top byte of
// 0x80 or more would shift into the sign bit.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

// Takes at most `units` code units and stops early at a NUL, so it serves both zero-padded fixed
// fields and counted strings.
std::wstring Utf16(const uint8_t* p, size_t units) {
  std::wstring s;
  for (size_t i = 0; i < units && U16(p + 2 * i); ++i) s += wchar_t(U16(p + 2 * i));
  return s;
}

// The C run-time's local time, which the program uses too.
std::tm Local(int64_t unixTime) {
  const time_t t = time_t(unixTime);
  // localtime returns a pointer to storage that later calls reuse, so the result is copied out at
  // once.
  std::tm out = *std::localtime(&t);
  return out;
}

// Halves round up: 89 becomes 60 and 90 becomes 120.
uint32_t RoundToMinute(uint32_t t) { return (t + 30) / 60 * 60; }

// "%04d-%02d-%02d %02d:%02d:%02d" and " dst" in daylight saving time.
std::wstring LocalDateTime(int64_t unixTime) {
  const std::tm t = Local(unixTime);
  wchar_t text[64];
  // The suffix tells apart the two passes through the hour that repeats when daylight saving time
  // ends.
  swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d:%02d%ls", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec, t.tm_isdst > 0 ? L" dst" : L"");
  return text;
}

// Splits at CR LF. A final line break adds no empty last line, which the end check in
// ExpectGuideText relies on; an empty line in the middle is kept.
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(L"\r\n", at);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace

// Walks the chunks from the start and sets `ok` only on reaching END. After an error, the chunks
// read so far stay in the result, so callers must check `ok` first.
SettingsFile ReadSettingsFile(const std::wstring& path) {
  SettingsFile out;
  const Bytes file = ReadAll(path);
  if (file.empty()) {
    out.error = "no settings file";
    return out;
  }
  size_t at = 0;
  for (;;) {
    // The smallest chunk is 20 bytes: a 4-byte tag, a 4-byte marker, an 8-byte length and, after
    // an empty payload, a 4-byte CRC.
    if (at + 20 > file.size()) {
      out.error = "the file ends before its END chunk";
      return out;
    }
    const uint8_t* header = &file[at];
    const std::string tag(reinterpret_cast<const char*>(header), 4);
    const uint64_t length = U64(header + 8);
    if (U32(header + 4) != 0xDEADBEEF || at + 20 + length > file.size()) {
      out.error = "a chunk header at " + std::to_string(at) + " is damaged";
      return out;
    }
    const uint8_t* payload = header + 16;
    // The CRC covers header and payload together, so a changed tag or length is caught as well.
    if (Crc32Mpeg2(header, size_t(16 + length)) != U32(payload + length)) {
      out.error = "chunk " + tag + " has a wrong CRC";
      return out;
    }
    if (tag == "END ") break;
    // A chunk with another tag or size is passed over once its CRC has matched; a channel lost
    // that way shows up in the count in ExpectChannels.
    if (tag == "CHAN" && length == 112) {
      SettingsChannel c;
      c.name = Utf16(payload, 16);
      c.key = U64(payload + 32);
      c.channelMap = payload[40];
      c.modulation = payload[41];
      c.enabled = payload[49];
      c.sourceId = U16(payload + 76);
      c.tsid = U16(payload + 78);
      c.programNumber = int16_t(U16(payload + 80));
      c.audioPid = U32(payload + 88);
      c.videoPid = U32(payload + 92);
      c.videoStreamType = int16_t(U16(payload + 96));
      c.audioStreamType = int16_t(U16(payload + 98));
      c.pcrPid = U32(payload + 100);
      out.channels.push_back(c);
    } else if (tag == std::string("OPT\0", 4)) {
      size_t p = 0;
      // Reads a 16-bit count and that many UTF-16 units. The position moves by the stored count
      // even if a NUL cuts the text short: 5 units advance it by 12 bytes.
      auto counted = [&](std::wstring& s) {
        const size_t units = U16(payload + p);
        s = Utf16(payload + p + 2, units);
        p += 2 + 2 * units;
      };
      const uint32_t tuners = U32(payload);
      p = 4;
      for (uint32_t i = 0; i < tuners && p < length; ++i) {
        std::wstring friendly, display;
        counted(friendly);
        counted(display);
        p += 16;
        out.tuners.push_back(friendly);
      }
      counted(out.videoDecoder);
      counted(out.audioDecoder);
      // The strings vary in length, so the fixed block of options is located from their end; an
      // exact remainder shows that they were stepped through correctly.
      if (p + 1192 != length) {
        out.error = "the options chunk has " + std::to_string(length - p) + " option bytes";
        return out;
      }
      out.rendererType = U32(payload + p + 40);
    } else if (tag == "TIM " && length == 648) {
      SettingsTimer t;
      t.channelKey = U64(payload + 24);
      t.start = U32(payload + 40);
      t.end = U32(payload + 44);
      t.name = Utf16(payload + 56, 256);
      t.mode = payload[604];
      out.timers.push_back(t);
    }
    // A channel chunk, with its 112-byte payload, moves the position by 132.
    at += 20 + size_t(length);
  }
  out.ok = true;
  return out;
}

std::wstring ReadUtf16File(const std::wstring& path) {
  const Bytes file = ReadAll(path);
  std::wstring text;
  size_t at = file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE ? 2 : 0;
  // An odd last byte is dropped.
  for (; at + 1 < file.size(); at += 2) text += wchar_t(file[at] | file[at + 1] << 8);
  return text;
}

std::string ReadTextFile(const std::wstring& path) {
  const Bytes file = ReadAll(path);
  return std::string(file.begin(), file.end());
}

std::wstring ScanTreeText(const VirtualChannel& c, uint8_t physical) {
  wchar_t text[128];
  // Padding the major number makes text order follow number order: 00007 sorts before 00012, while
  // a bare 7 would sort after 12.
  swprintf(text, 128, L"%05d.%d (A%d) %ls", c.major, c.minor, physical, Wide(c.shortName).c_str());
  return text;
}

std::wstring TimeLine(const GuideEvent& e) {
  auto clock = [](int64_t unixTime) {
    const std::tm t = Local(unixTime);
    // Hours 0 and 12 both show as 12, and 20 shows as 8.
    const int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    wchar_t text[32];
    swprintf(text, 32, L"%d:%02d %ls", hour, t.tm_min, t.tm_hour < 12 ? L"AM" : L"PM");
    return std::wstring(text);
  };
  return clock(GpsToUnix(RoundToMinute(e.start))) + L" - " + clock(GpsToUnix(RoundToMinute(e.End()))) + L"  " +
         Wide(e.ratingText);
}

void ExpectChannels(const SettingsFile& settings, const Lineup& lineup) {
  const auto want = lineup.ChannelsByKey();
  // Stops here on a mismatch, since the loop indexes both lists by the same position. Comparing by
  // position also checks the key order.
  ASSERT_EQ(settings.channels.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& [physical, c] = want[i];
    const SettingsChannel& got = settings.channels[i];
    SCOPED_TRACE(c->shortName);
    EXPECT_EQ(got.name, Wide(c->shortName));
    EXPECT_EQ(got.key, c->Key(physical));
    EXPECT_EQ(got.channelMap, 0);
    EXPECT_EQ(got.enabled, 1);
    EXPECT_EQ(got.sourceId, c->sourceId);
    EXPECT_EQ(got.tsid, 0x0A00 + physical);
    EXPECT_EQ(got.programNumber, c->programNumber);
    EXPECT_EQ(got.videoPid, c->videoPid);
    EXPECT_EQ(got.audioPid, c->audioPid);
    EXPECT_EQ(got.pcrPid, c->videoPid);
    EXPECT_EQ(got.videoStreamType, 0x02);
    EXPECT_EQ(got.audioStreamType, 0x81);
  }
}

void ExpectGuideText(const std::wstring& text, const Lineup& lineup, uint8_t complete) {
  ASSERT_FALSE(text.empty()) << "no Guide.txt";
  const std::vector<std::wstring> lines = Lines(text);
  size_t at = 0;
  for (const auto& [physical, c] : lineup.ChannelsByKey()) {
    wchar_t head[128];
    // A one-digit major number is padded with one space, as in " 7.1", so a channel line does not
    // start with the two spaces that mark an event line.
    swprintf(head, 128, L"%2d.%-2d %-8ls source_id:0x%08X", c->major, c->minor, Wide(c->shortName).c_str(),
             unsigned(c->sourceId));
    ASSERT_LT(at, lines.size()) << "Guide.txt ends before " << Narrow(head);
    EXPECT_EQ(lines[at], head);
    ++at;
    // The events follow in start order; each one as broadcast.
    std::map<std::wstring, const GuideEvent*> expected;
    for (const GuideEvent& e : c->events) {
      wchar_t line[256];
      swprintf(line, 256, L"  %ls-%ls %-48ls id:%5d ver:0x%02X", LocalDateTime(GpsToUnix(e.start)).c_str(),
               LocalDateTime(GpsToUnix(e.End())).c_str(), Wide(e.title).c_str(), e.eventId,
               unsigned(PsipLayout::kEitVersion));
      // Keyed by the whole line, so one lookup checks times, title, id and version together.
      expected[line] = &e;
    }
    std::set<const GuideEvent*> seen;
    uint32_t lastStart = 0;
    // `at` runs on across channels: this loop leaves it on the first line that is not an event,
    // where the next channel's heading must be.
    for (; at < lines.size() && lines[at].rfind(L"  ", 0) == 0; ++at) {
      const auto found = expected.find(lines[at]);
      if (found == expected.end()) {
        ADD_FAILURE() << c->shortName << ": an event line the broadcast did not make: " << Narrow(lines[at]);
        continue;
      }
      EXPECT_GE(found->second->start, lastStart) << "events out of order";
      lastStart = found->second->start;
      // A set, so a repeated line cannot make up for a missing event.
      seen.insert(found->second);
    }
    if (physical == complete) {
      EXPECT_EQ(seen.size(), c->events.size()) << c->shortName << ": events missing";
    }
  }
  EXPECT_EQ(at, lines.size()) << "lines after the last channel";
}

void ExpectPsipText(const std::string& text, const Lineup& lineup) {
  ASSERT_FALSE(text.empty()) << "no PSIP.txt";
  // Pieces are sought anywhere in the text, so their order plays no part.
  auto contains = [&](const std::string& piece) { return text.find(piece) != std::string::npos; };
  for (const Multiplex& m : lineup.multiplexes) {
    SCOPED_TRACE(m.fileName);
    char line[256];
    std::snprintf(line, sizeof line, "VSB:8-VSB Antenna US %d\r\n", m.physicalChannel);
    EXPECT_TRUE(contains(line)) << line;
    std::snprintf(line, sizeof line, "    PAT TSID=0x%04X Ver=0 current=1 Section=1/1\r\n", m.tsid);
    EXPECT_TRUE(contains(line)) << line;
    std::snprintf(line, sizeof line, "    TVCT TSID=0x%04X Ver=%d current=1 Section=1/1\r\n", m.tsid,
                  PsipLayout::kVctVersion);
    EXPECT_TRUE(contains(line)) << line;
    for (const VirtualChannel& c : m.channels) {
      // The closing space keeps 7.1 from matching a line for 7.10.
      std::snprintf(line, sizeof line, "        channel=%d.%d ", c.major, c.minor);
      EXPECT_TRUE(contains(line)) << line;
      std::snprintf(line, sizeof line, "      program_number = %d\r\n      PCR PID = 0x%04X\r\n", c.programNumber,
                    c.videoPid);
      EXPECT_TRUE(contains(line)) << line;
    }
    // The store keeps the EIT sections of every source on an EIT-k PID side by side; the first
    // channel's events stand for them, with their Huffman-coded titles decoded.
    for (const GuideEvent& e : m.channels.front().events) {
      if (e.table != 0) continue;
      EXPECT_TRUE(contains("        title_text = " + e.title + "\r\n")) << e.title;
    }
  }
  for (int k = 0; k < PsipLayout::kEitTables; ++k) {
    char line[128];
    // "% 2d" puts a space in the sign's place: version 5 prints as " 5" and 12 as " 12".
    std::snprintf(line, sizeof line, "        EIT-%03d PID 0x%04X TID 0xCB Version: % 2d\r\n", k,
                  PsipLayout::kEitPid0 + k, PsipLayout::kEitVersion);
    EXPECT_TRUE(contains(line)) << line;
  }
}

// A ring of program-stream files for the recording playback source's tests: every 2,048-byte
// block of a file is one unit (a pack with a video PES, a pack with a channel info PES and a
// padding pack, all at the unit's clock), and each unit's video payload carries its file and unit
// number, so the order the source delivers units in can be read back from its video samples.
#pragma once

#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/doubles/recording_sink.h"
#include "tests/filters/playback_graph.h"
#include "tests/tools/program_stream_writer.h"

namespace tagged {

using playback::Bytes;

constexpr size_t kBlock = 2048;
constexpr size_t kVideoBytes = 1000;
constexpr int64_t kSecond = 27000000;  // 27 MHz ticks
constexpr int64_t kUnitTicks = kSecond / 50;

struct Tag {
  int file = -1;
  int unit = -1;
  bool operator==(const Tag& o) const { return file == o.file && unit == o.unit; }
};

// For the test framework's messages: file:unit.
inline void PrintTo(const Tag& t, std::ostream* os) { *os << t.file << ":" << t.unit; }

inline std::string Describe(const std::vector<Tag>& tags) {
  std::string out;
  for (const Tag& t : tags) out += std::to_string(t.file) + ":" + std::to_string(t.unit) + " ";
  return out;
}

// A unit's video payload: its tag in text (never a zero byte, so never a start code), then filler.
inline Bytes Payload(Tag tag) {
  char text[16];
  snprintf(text, sizeof text, "F%03dU%05d", tag.file, tag.unit);
  Bytes out(kVideoBytes, 'x');
  for (size_t i = 0; text[i]; ++i) out[i] = uint8_t(text[i]);
  return out;
}

// The tag of a video sample that holds exactly one whole unit's payload; {-1, -1} otherwise.
inline Tag TagOf(const Bytes& sample) {
  Tag tag;
  if (sample.size() != kVideoBytes) return {};
  if (sscanf(reinterpret_cast<const char*>(sample.data()), "F%03dU%05d", &tag.file, &tag.unit) != 2) return {};
  return sample == Payload(tag) ? tag : Tag{};
}

inline std::vector<Tag> TagsOf(const std::vector<SinkEvent>& samples) {
  std::vector<Tag> tags;
  for (const SinkEvent& e : samples)
    if (e.kind == SinkEvent::Sample) tags.push_back(TagOf(e.bytes));
  return tags;
}

// Units `from` to `to - 1` of file `file`, unit u at firstScr + u x 20 ms, each in one block.
inline Bytes Units(int file, int from, int to, int64_t firstScr) {
  ProgramStreamWriter w;
  const Bytes text(16, 't');  // the text pin's 32 buffers pace the reader in some tests
  for (int u = from; u < to; ++u) {
    int64_t scr = firstScr + u * kUnitTicks;
    Bytes video = Payload({file, u});
    size_t start = w.bytes.size();
    w.Video(video.data(), video.size(), scr, scr);
    w.Text(text.data(), text.size(), scr, scr);
    w.Padding(kBlock - (w.bytes.size() - start) - 20, scr);  // a pack and a padding packet: 20 bytes
  }
  return std::move(w.bytes);
}

// The same units after a padding pack that moves each unit's video packet across a block
// boundary: a reader stopped between two blocks holds half a packet.
inline Bytes StraddlingUnits(int file, int units, int64_t firstScr) {
  ProgramStreamWriter w;
  w.Padding(1500, firstScr);  // 1,520 bytes: each unit's video packet from 1,534 to 2,548 of its block
  Bytes rest = Units(file, 0, units, firstScr);
  w.bytes.insert(w.bytes.end(), rest.begin(), rest.end());
  return std::move(w.bytes);
}

// The files of a recording list in a folder of their own, and the list that names them.
struct Ring {
  std::wstring dir;
  ListFile list;

  explicit Ring(const wchar_t* leaf) : dir(playback::TempDir(leaf)) {}
  ~Ring() {
    for (int i = 0; i < 64; ++i) DeleteFileW(FileName(i).c_str());
    DeleteFileW(ListName().c_str());
  }
  std::wstring ListName() const { return dir + L"buffer.lst"; }
  std::wstring FileName(int index) const { return dir + L"segment " + std::to_wstring(index) + L".mpg"; }

  // Names the file in the list; Write also writes it.
  void Name(int index) {
    std::wstring name = FileName(index);
    list.names[index % 8] = std::u16string(name.begin(), name.end());
  }
  void Write(int index, const Bytes& bytes) {
    playback::WriteAll(FileName(index), bytes);
    Name(index);
  }
  // Names files oldest to newest in a new list, replacing the old one whole as a writer does.
  void Publish(int oldest, int newest) {
    list.oldest = oldest;
    list.newest = newest;
    list.count = newest - oldest + 1;
    Replace();
  }
  // A list that names no files, as a writer publishes it when it begins a new ring.
  void PublishNone() {
    list.oldest = list.newest = list.count = 0;
    Replace();
  }

 private:
  void Replace() {
    ++list.changeCounter;
    std::wstring next = ListName() + L".new";
    playback::WriteAll(next, list.Bytes());
    MoveFileExW(next.c_str(), ListName().c_str(), MOVEFILE_REPLACE_EXISTING);
  }
};

}  // namespace tagged

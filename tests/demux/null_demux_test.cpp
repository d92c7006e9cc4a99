// The null demultiplexer that scripts/bench times as a whole process: over ffmpeg's stream it must
// find every stream from the tables and hand on, byte for byte, as much as ffmpeg extracts.
#include "tests/demux/null_demux.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_file.h"

namespace {

TEST(NullDemux, DemultiplexesEveryStreamTheTablesList) {
  std::string path = std::string(QUILLON_DEMUX_FIXTURES) + "/av.ts";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr) << path;
  NullDemux demux;
  bool read = demux.Run(file);
  std::fclose(file);
  ASSERT_TRUE(read);
  using Kind = NullDemux::Kind;
  struct Expected {
    uint32_t pid;
    Kind kind;
  };
  const Expected expected[] = {{0x0000, Kind::kPat}, {0x0011, Kind::kServices}, {0x0100, Kind::kPes},
                               {0x0100, Kind::kPcr}, {0x0101, Kind::kPes},      {0x1000, Kind::kPmt}};
  std::vector<NullDemux::Output> outputs = demux.Outputs();
  ASSERT_EQ(outputs.size(), std::size(expected));
  for (size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i].pid, expected[i].pid) << i;
    EXPECT_EQ(outputs[i].kind, expected[i].kind) << i;
    EXPECT_GT(outputs[i].units, 0u) << i;
  }
  EXPECT_EQ(outputs[2].bytes, ReadFixture("video.m2v").size());
  EXPECT_EQ(outputs[4].bytes, ReadFixture("audio.ac3").size());
  EXPECT_EQ(outputs[0].units, 1u);  // the same version of a table arrives once
  EXPECT_EQ(outputs[5].units, 1u);
  EXPECT_EQ(demux.Refused(), 0u);
}

}  // namespace

/*
 * Checks the lookups that turn table ids, table types, service types, stream types and descriptor
 * tags into display text. Most checks are lists of number and expected string, chosen around the
 * edges of ranges and including numbers without a name. Lookups that may have to format a number
 * take a buffer from the caller; the others take the number alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "tables/names/descriptor_name.h"
#include "tables/names/service_type_name.h"
#include "tables/names/stream_type_name.h"
#include "tables/names/table_name.h"
#include "tables/names/table_type_name.h"

namespace {

// An id without a name comes back as its hex number, padded to two places with a blank instead of
// a zero: 5 gives "0x 5".
TEST(Names, TableNames) {
  char buffer[16];
  const struct {
    uint8_t id;
    const char* name;
  } cases[] = {{0x00, "PAT"},  {0x46, "SDT"},  {0x4E, "EIT"},  {0x50, "EIT"},    {0x5F, "EIT"},
               {0xCB, "EIT"},  {0xC5, "STT2"}, {0xC9, "CVCT"}, {0xD4, "DCCSCT"}, {0xD7, "AETT"},
               {0x4F, "0x4F"}, {0x60, "0x60"}, {0x05, "0x 5"}, {0xFF, "0xFF"}};
  for (const auto& c : cases) EXPECT_STREQ(GetTableName(c.id, buffer, sizeof buffer), c.name) << int(c.id);
  // Each call formats into its own buffer: two results stay valid side by side.
  char other[16];
  const char* a = GetTableName(0x4F, buffer, sizeof buffer);
  const char* b = GetTableName(0x60, other, sizeof other);
  EXPECT_STREQ(a, "0x4F");
  EXPECT_STREQ(b, "0x60");
}

// The EIT index is the distance from 0x0100, so 0x0105 gives "EIT-5" and 0x017F gives "EIT-127".
// For 0x2105 the upper three bits are dropped first, which leaves 0x0105.
TEST(Names, TableTypeNames) {
  // Sixteen bytes hold "EIT-127" but not the long fixed names, so those can't be returned through
  // this buffer.
  char buffer[16];
  const struct {
    uint16_t type;
    const char* name;
  } cases[] = {
      {0x0000, "Terrestrial VCT with current_next_indicator=1"},
      {0x0003, "Cable VCT with current_next_indicator=0"},
      {0x0004, "Channel ETT"},
      {0x0005, "DCCSCT"},
      {0x0006, "[Reserved for future ATSC use]"},
      {0x0100, "EIT-0"},
      {0x0105, "EIT-5"},
      {0x2105, "EIT-5"},  // only 13 bits count
      {0x017F, "EIT-127"},
      {0x0180, "[Reserved for future ATSC use]"},
      {0x0200, "Event ETT-0 to event ETT-127"},
      {0x0280, "[Reserved for future ATSC use]"},
      {0x0300, "[Reserved for future ATSC use]"},
      {0x0301, "RRT with rating_region 1-255"},
      {0x0400, "[User private]"},
      {0x0FFE, "[User private]"},
      {0x0FFF, "unknown table type"},
      {0x1000, "[Reserved for future ATSC use]"},
      {0x1400, "DCCT with dcc_id 0x00 - 0xFF"},
      {0x14FF, "DCCT with dcc_id 0x00 - 0xFF"},
      {0x1500, "[Reserved for future ATSC use]"},
      {0xFFFF, "[Reserved for future ATSC use]"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GetTableTypeName(c.type, buffer, sizeof buffer), c.name) << c.type;
}

TEST(Names, ServiceStreamAndDescriptorNames) {
  // The longest text checked here, for service type 2, takes 31 bytes with its terminator.
  char buffer[32];
  EXPECT_STREQ(GetServiceTypeName(2, buffer, sizeof buffer), "0x02 - ATSC digital television");
  EXPECT_STREQ(GetServiceTypeName(4, buffer, sizeof buffer), "0x04 - ATSC_data_only_service");
  EXPECT_STREQ(GetServiceTypeName(0, buffer, sizeof buffer), "0x00 - [Reserved]");
  EXPECT_STREQ(GetServiceTypeName(0x3F, buffer, sizeof buffer), "0x3F - [Reserved]");

  EXPECT_STREQ(GetStreamTypeName(0x0F), "AAC Audio");
  // 0x11B is cut to 0x1B before the lookup.
  EXPECT_STREQ(GetStreamTypeName(0x11B), "H.264 Video");  // only 8 bits count
  EXPECT_STREQ(GetStreamTypeName(0x0E), "ISO 13818-1 auxiliary");
  EXPECT_STREQ(GetStreamTypeName(0x94), "SDDS Audio");
  EXPECT_STREQ(GetStreamTypeName(0x15), "unknown");

  EXPECT_STREQ(GetDescriptorName(0x87), "content_advisory_descr");
  EXPECT_STREQ(GetDescriptorName(0x4D), "short_event_descriptor");
  EXPECT_STREQ(GetDescriptorName(0x81), "AC3 Audio");
  EXPECT_STREQ(GetDescriptorName(0xB8), "Group_Link_descr");
  EXPECT_STREQ(GetDescriptorName(0x13), "unknown_descr");
  // Counts the named tags over the whole 8-bit range, so adding or losing a name fails here even
  // when no check above covers that tag. Update the count together with the table.
  int named = 0;
  for (int tag = 0; tag < 256; ++tag) named += std::string(GetDescriptorName(uint8_t(tag))) != "unknown_descr";
  EXPECT_EQ(named, 47);
}

}  // namespace

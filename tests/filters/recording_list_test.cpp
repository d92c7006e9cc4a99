// The recording list format: what a writer leaves, and lists that must be refused.
#include "filters/recording_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/program_stream_writer.h"

namespace {

// File i lives in slot i % 8, so files 13 to 17 fill slots 5, 6, 7, 0 and 1, a run that wraps past
// the end of the table. NameOf(15) has to read slot 7 and gives "seg 5", since the name ends in 15
// % 10.
TEST(RecordingList, ReadsWhatAWriterLeaves) {
  ListFile file;
  file.oldest = 13;
  file.newest = 17;
  file.count = 5;
  file.changeCounter = -7;
  for (int i = 13; i <= 17; ++i) file.names[i % 8] = u"C:\\buffer\\seg " + std::u16string(1, char16_t(u'0' + i % 10));
  // Slot 0 belongs to file 16. A name with units above ASCII shows that the parser keeps whole
  // 16-bit units.
  file.names[0] = std::u16string(u"\x00e9\x4E2D.mpg");
  std::vector<uint8_t> bytes = file.Bytes();
  RecordingList list;
  ASSERT_TRUE(ParseRecordingList(bytes.data(), bytes.size(), &list));
  EXPECT_EQ(list.oldest, 13);
  EXPECT_EQ(list.newest, 17);
  EXPECT_EQ(list.Last(), 17);
  EXPECT_EQ(list.count, 5);
  EXPECT_EQ(list.changeCounter, -7);
  EXPECT_EQ(std::u16string(list.NameOf(15)), u"C:\\buffer\\seg 5");
  EXPECT_EQ(std::u16string(list.names[0]), u"\x00e9\x4E2D.mpg");
  EXPECT_TRUE(list.Holds(13));
  EXPECT_FALSE(list.Holds(18));

  // The serialiser writes the same bytes.
  std::vector<uint8_t> again(kRecordingListBytes);
  SerializeRecordingList(list, again.data());
  EXPECT_EQ(again, bytes);
}

// Where it can, a row breaks one rule and keeps the rest. With oldest 4 and newest 3 the count 0
// still equals newest - oldest + 1, so only the order is wrong; files 0 and 8 would share slot 0.
TEST(RecordingList, RefusesMalformedLists) {
  struct Case {
    const char* name;
    int32_t newest, oldest, count;
    size_t size;
  } cases[] = {
      {"short", 0, 0, 1, kRecordingListBytes - 1},
      {"long", 0, 0, 1, kRecordingListBytes + 1},
      {"oldest > newest", 3, 4, 0, kRecordingListBytes},
      {"negative oldest", 2, -1, 4, kRecordingListBytes},
      {"negative index: a slot -1 % 8", -1, -1, 1, kRecordingListBytes},
      {"more than eight apart", 8, 0, 8, kRecordingListBytes},
      {"count 9", 8, 0, 9, kRecordingListBytes},
      {"negative count", 3, 3, -1, kRecordingListBytes},
      {"count that does not match the indexes", 5, 2, 2, kRecordingListBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFile file;
    file.newest = c.newest;
    file.oldest = c.oldest;
    file.count = c.count;
    std::vector<uint8_t> bytes = file.Bytes();
    bytes.resize(c.size);
    RecordingList list;
    // A marker set beforehand, so that a parser filling the list before it has checked everything
    // is caught.
    list.changeCounter = 99;
    EXPECT_FALSE(ParseRecordingList(bytes.data(), bytes.size(), &list));
    EXPECT_EQ(list.changeCounter, 99) << "a refused list changes nothing";
  }
}

TEST(RecordingList, EmptyListsAndUnterminatedNames) {
  ListFile file;  // zero files, as the sink writes it before the first segment
  // Newest - oldest + 1 would give 1 here, yet a count of 0 is accepted with both indexes at 0.
  file.newest = file.oldest = 0;
  std::vector<uint8_t> bytes = file.Bytes();
  RecordingList list;
  ASSERT_TRUE(ParseRecordingList(bytes.data(), bytes.size(), &list));
  EXPECT_EQ(list.count, 0);
  EXPECT_FALSE(list.Holds(0));

  // A name filling its whole field gets its last unit replaced by the NUL.
  file.count = 1;
  file.names[0] = std::u16string(260, u'a');
  bytes = file.Bytes();
  ASSERT_TRUE(ParseRecordingList(bytes.data(), bytes.size(), &list));
  EXPECT_EQ(std::u16string(list.names[0]), std::u16string(259, u'a'));
}

}  // namespace

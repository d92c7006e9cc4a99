#include "tables/store/channel_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tables/store/channel_key.h"
#include "tables/store/channel_list_lock.h"
#include "common/psi_section.h"
#include "tables/store/remove_stale_events.h"

namespace {

struct KeyCase {
  const char* what;
  ChannelKey key;
  uint64_t expected;
};

TEST(ChannelKey, Forms) {
  const ChannelKey current = ChannelKey::Make(0, 0xFFFF, 9);
  const KeyCase cases[] = {
      {"two-part 5.1 on 31", ChannelKey::FromVct(5, 1, 31), 0x0000000500000100ull | 31},
      {"two-part 1019.1023", ChannelKey::FromVct(0x3EF, 0x3FF, 2), 0x000003EF0003FF00ull | 2},
      {"one-part 0x3F5/0x123", ChannelKey::FromVct(0x3F5, 0x123, 40), (uint64_t((5 << 10) | 0x123) << 32) | 40},
      {"one-part top 0x3FF/0x3FF", ChannelKey::FromVct(0x3FF, 0x3FF, 1), (uint64_t(0x3FFF) << 32) | 1},
      {"PAT named by SDT", ChannelKey::FromPat(current, 21, 0x1234, true), (uint64_t(0x1234) << 32) | 21},
      {"PAT unnamed", ChannelKey::FromPat(current, 21, 3, false), (uint64_t(21) << 32) | (3 << 8) | 21},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(c.key.value, c.expected) << c.what;
  ChannelKey k = ChannelKey::FromVct(7, 2, 33);
  EXPECT_EQ(k.Major(), 7u);
  EXPECT_EQ(k.Minor(), 2u);
  EXPECT_EQ(k.Physical(), 33u);
  // Major before minor before physical in the sort.
  EXPECT_LT(ChannelKey::FromVct(4, 9, 60).SortKey(), ChannelKey::FromVct(5, 1, 2).SortKey());
  EXPECT_LT(ChannelKey::FromVct(5, 1, 60).SortKey(), ChannelKey::FromVct(5, 2, 2).SortKey());
}

ChannelRecord MakeRecord(ChannelKey key, const char16_t* name) {
  ChannelRecord record{};
  std::memcpy(record.name, name, 2 * std::char_traits<char16_t>::length(name));
  record.tune.key = key;
  record.tune.modulation = 1;
  record.enabled = 1;
  record.eitCount = 7;
  record.audioPid = record.videoPid = record.pcrPid = kNoPid;
  return record;
}

class ChannelListTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeChannelList(); }

  static ChannelLoad Load(const ChannelRecord& record) {
    uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    return LoadChannelRecord(bytes, sizeof bytes);
  }

  static std::vector<ChannelRecord> Saved() {
    std::vector<ChannelRecord> out;
    SaveChannelRecords(
        [](const ChannelRecord& r, void* c) { static_cast<std::vector<ChannelRecord>*>(c)->push_back(r); }, &out);
    return out;
  }

  static ChannelNode* Find(ChannelKey key) {
    for (ChannelNode* node = ChannelList.First(); node;) {
      if (node->record.tune.key == key) return node;
      node = node->link.next == ChannelList.head ? nullptr : SortedList<ChannelNode>::FromLink(node->link.next);
    }
    return nullptr;
  }

  // An event as an EIT of `tableId` brings it: ATSC (source_id 5) unless told otherwise.
  static void AddEvent(ChannelNode* channel, uint32_t start, uint16_t pid, uint8_t version,
                       uint8_t tableId = kTableIdAtscEit) {
    EventRecord* event = NewEventRecord();
    event->start = start;
    event->link.key = start;
    event->eitPid = pid;
    event->version = version;
    event->tableId = tableId;
    event->sourceId = tableId == kTableIdAtscEit ? 5 : 0;
    channel->events.Insert(event);
  }

  static std::vector<uint32_t> Starts(const ChannelNode* channel) {
    std::vector<uint32_t> out;
    SortedList<EventRecord>::Walk walk(channel->events);
    while (EventRecord* e = walk.TakeNext()) out.push_back(e->start);
    return out;
  }
};

TEST_F(ChannelListTest, LoadKeepsFirstOfAKeySortsAndSavesInKeyOrder) {
  const ChannelKey a = ChannelKey::FromVct(10, 2, 20), b = ChannelKey::FromVct(4, 1, 30);
  EXPECT_EQ(Load(MakeRecord(a, u"TEN-2")), ChannelLoad::Added);
  EXPECT_EQ(Load(MakeRecord(b, u"FOUR")), ChannelLoad::Added);
  EXPECT_EQ(Load(MakeRecord(a, u"LATER")), ChannelLoad::Duplicate);

  uint8_t shortPayload[111] = {};
  EXPECT_EQ(LoadChannelRecord(shortPayload, sizeof shortPayload), ChannelLoad::BadSize);

  // A name with no terminator in its 16 units is cut to 15.
  ChannelRecord unterminated = MakeRecord(ChannelKey::FromVct(12, 1, 40), u"ABCDEFGHIJKLMNOP");
  EXPECT_EQ(Load(unterminated), ChannelLoad::Added);

  std::vector<ChannelRecord> saved = Saved();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].tune.key, b);
  EXPECT_EQ(saved[1].tune.key, a);
  EXPECT_EQ(std::u16string(saved[2].name), u"ABCDEFGHIJKLMNO");
  EXPECT_EQ(std::u16string(saved[1].name), u"TEN-2");
  // The record comes back byte for byte, except that the EIT count starts again at 0.
  ChannelRecord expected = MakeRecord(a, u"TEN-2");
  expected.eitCount = 0;
  EXPECT_EQ(std::memcmp(&saved[1], &expected, sizeof expected), 0);

  ChannelNode* node = Find(a);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->link.key, a.SortKey());
  EXPECT_TRUE(node->events.Empty());
  EXPECT_TRUE(node->texts.Empty());
  EXPECT_EQ(node->treeItem, 0u);
}

// The multiplex of the tests below: physical channel 25 of the antenna map (the records' stamps);
// the same number on the cable map is another station.
constexpr MultiplexId kAntenna25{25, 0};

TEST_F(ChannelListTest, RemoveStaleEventsDropsOnlyOtherVersionsOfThatPidOnThatMultiplex) {
  const ChannelKey here1 = ChannelKey::FromVct(7, 1, 25), here2 = ChannelKey::FromVct(7, 2, 25),
                   elsewhere = ChannelKey::FromVct(9, 1, 26), cable = ChannelKey::FromVct(80, 1, 25);
  ChannelRecord cableRecord = MakeRecord(cable, u"K");
  cableRecord.tune.channelMap = 1;
  cableRecord.tune.modulation = 4;
  ASSERT_EQ(Load(MakeRecord(here1, u"A")), ChannelLoad::Added);
  ASSERT_EQ(Load(MakeRecord(here2, u"B")), ChannelLoad::Added);
  ASSERT_EQ(Load(MakeRecord(elsewhere, u"C")), ChannelLoad::Added);
  ASSERT_EQ(Load(cableRecord), ChannelLoad::Added);
  ChannelNode* c1 = Find(here1);
  ChannelNode* c2 = Find(here2);
  ChannelNode* c3 = Find(elsewhere);
  ChannelNode* c4 = Find(cable);

  AddEvent(c1, 60, 0x1D00, 3);                  // stale: goes
  AddEvent(c1, 120, 0x1D00, 4);                 // already the new version
  AddEvent(c1, 180, 0x1D01, 3);                 // other PID
  AddEvent(c1, 240, 0x1D00, 3);                 // stale, last
  AddEvent(c1, 270, 0x1D00, 3, 0x4E);           // a DVB event on that PID: ATSC tables leave it
  AddEvent(c2, 60, 0x1D00, 2);                  // stale, the only event
  AddEvent(c3, 60, 0x1D00, 3);                  // other physical channel
  AddEvent(c4, 60, 0x1D00, 3);                  // same physical number, other channel map
  EventRecord* placeholder = NewEventRecord();  // guide placeholder: PID 0
  placeholder->link.key = placeholder->start = 300;
  c1->events.Insert(placeholder);

  RemoveStaleEvents(0x1D00, 4, kAntenna25);
  EXPECT_EQ(Starts(c1), (std::vector<uint32_t>{120, 180, 270, 300}));
  EXPECT_TRUE(c2->events.Empty());
  EXPECT_EQ(Starts(c3), (std::vector<uint32_t>{60}));
  EXPECT_EQ(Starts(c4), (std::vector<uint32_t>{60}));

  // Asking again with the version every remaining event carries changes nothing.
  RemoveStaleEvents(0x1D00, 4, kAntenna25);
  EXPECT_EQ(Starts(c1), (std::vector<uint32_t>{120, 180, 270, 300}));
}

// The PIDs a new MGT lists for its EITs: ATSC events of any other PID on that multiplex go,
// whatever their version; DVB events and other physical channels stay.
TEST_F(ChannelListTest, RemoveUnlistedEitEventsDropsTheAtscEventsOfPidsNoLongerListed) {
  const ChannelKey here = ChannelKey::FromVct(7, 1, 25), elsewhere = ChannelKey::FromVct(9, 1, 26);
  ASSERT_EQ(Load(MakeRecord(here, u"A")), ChannelLoad::Added);
  ASSERT_EQ(Load(MakeRecord(elsewhere, u"C")), ChannelLoad::Added);
  ChannelNode* c1 = Find(here);
  ChannelNode* c2 = Find(elsewhere);
  AddEvent(c1, 60, 0x1D00, 3);       // no longer listed: goes
  AddEvent(c1, 120, 0x1D10, 3);      // listed
  AddEvent(c1, 180, 0x1D00, 3);      // no longer listed, last
  AddEvent(c1, 240, 0x1D01, 3);      // listed
  AddEvent(c1, 300, 0x12, 3, 0x50);  // a DVB event
  AddEvent(c2, 60, 0x1D00, 3);       // other physical channel

  const uint16_t listed[] = {0x1D10, 0x1D01};
  RemoveUnlistedEitEvents(listed, kAntenna25);
  EXPECT_EQ(Starts(c1), (std::vector<uint32_t>{120, 240, 300}));
  EXPECT_EQ(Starts(c2), (std::vector<uint32_t>{60}));
  RemoveUnlistedEitEvents({}, kAntenna25);  // every ATSC event of the multiplex
  EXPECT_EQ(Starts(c1), (std::vector<uint32_t>{300}));
}

// The holder takes the lock again without blocking; another thread waits until the holder has
// let go of both.
TEST(ChannelListLock, IsReentrantAndExcludesOtherThreads) {
  std::atomic<bool> trying{false}, taken{false};
  std::thread other;
  {
    ChannelListGuard outer;
    {
      ChannelListGuard inner;
      other = std::thread([&] {
        trying = true;
        ChannelListGuard lock;
        taken = true;
      });
      while (!trying) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(taken) << "taken while held twice";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken) << "taken while still held once";
  }
  other.join();
  EXPECT_TRUE(taken);
}

TEST(EttRecord, HoldsTextWithItsNulAndReplacesTheSameEtmId) {
  const char16_t text[] = u"News at six";
  const uint32_t eventEtm = 0x12340000u | (5 << 2) | 2;
  EttRecord* record = NewEttRecord(eventEtm, 3, text, 12);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->link.key, int64_t(0x12340016u));
  EXPECT_EQ(std::u16string(record->text), u"News at six");
  EXPECT_EQ(NewEttRecord(1, 0, text, 0), nullptr);

  SortedList<EttRecord> texts;
  ReplaceEttRecord(texts, record);
  ReplaceEttRecord(texts, NewEttRecord(0x12340000u, 3, u"Channel", 8));
  ReplaceEttRecord(texts, NewEttRecord(eventEtm, 4, u"News at seven", 14));
  std::vector<std::u16string> seen;
  SortedList<EttRecord>::Walk walk(texts);
  while (EttRecord* t = walk.TakeNext()) seen.push_back(std::u16string(t->text) + char16_t(u'0' + t->version));
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Channel3", u"News at seven4"}));
  FreeCircularList(texts);
}

}  // namespace

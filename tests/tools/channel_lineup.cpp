/*
 * Lays out an invented broadcast around one moment and answers lookups on it. MakeTestLineup turns
 * the fixed channel plans into multiplexes, derives their PIDs and table numbers, and gives each
 * channel a gapless run of events in ascending start. Events are kept in GPS seconds while OnAir
 * is asked in Unix time, so the lookup converts both ends. The pointers from OnAir and
 * ChannelsByKey lead into the lineup's own vectors and hold only while those stay alive and
 * unchanged.
 */
#include "tests/tools/channel_lineup.h"

#include <algorithm>

#include "common/gps_time.h"

namespace {

constexpr uint32_t kHalfHour = 1800, kHour = 3600, kSlot = 3 * kHour;

struct ChannelPlan {
  const char* shortName;
  const char* longName;
  uint16_t major, minor, program, source;
  const char* caption;
  std::vector<const char*> titles;  // the first is on air when the stream is made
};

// Titles use letters, digits and punctuation of the title table and one Latin-1 letter that the
// coder must escape.
const std::vector<std::pair<uint8_t, std::vector<ChannelPlan>>>& Plans() {
  // Built once, at the first call. Program and source numbers run from 1 to 4 across both
  // multiplexes without repeating. Major number 12 sits on physical channel 33, so virtual and
  // physical numbers differ there. A hex escape takes in every hex digit after it; \xE9 ends in
  // the right place because a space follows.
  static const std::vector<std::pair<uint8_t, std::vector<ChannelPlan>>> plans = {
      {7,
       {{"QLN-HD",
         "Quillon Test Network",
         7,
         1,
         1,
         1,
         "QUILLON SEVEN ONE",
         {"Quillon Evening News", "Weather Watch", "The Long Documentary", "Caf\xE9 Stories", "Late Movie: 2 Tickets",
          "Night Desk"}},
        {"QLN-WX",
         "Quillon Weather",
         7,
         2,
         2,
         2,
         "WEATHER ON SEVEN TWO",
         {"Radar Loop", "Forecast at the Top", "Marine Report", "Storm Season", "Overnight Radar"}}}},
      {33,
       {{"TOLV",
         "Tolvane Public Television",
         12,
         1,
         3,
         3,
         "TOLVANE TWELVE ONE",
         {"Garden Hour", "Science Today", "Symphony in C", "World Cinema", "Book Talk"}},
        {"TOLV-KD",
         "Tolvane Kids",
         12,
         4,
         4,
         4,
         "KIDS ON TWELVE FOUR",
         {"Puzzle Pals", "Cartoon Time", "Story Corner", "Bedtime Songs"}}}}};
  return plans;
}

// Ratings given to events by position: none, TV-G, TV-PG with violence, TV-14.
std::vector<RatingPair> RatingFor(size_t index, std::string& text) {
  // The index is the event's place in its channel, so the first event, on air when the stream is
  // made, has no rating. Each branch sets the text too, because it must name the same rating as
  // the pairs.
  switch (index % 4) {
    case 1:
      text = "TV-G";
      return {{0, 2}};
    case 2:
      text = "TV-PG,V";
      return {{0, 3}, {4, 1}};
    case 3:
      text = "TV-14";
      return {{0, 4}};
    default:
      text.clear();
      return {};
  }
}

}  // namespace

const GuideEvent* VirtualChannel::OnAir(int64_t unixTime) const {
  // One event's end is the next one's start; the half-open test gives that second to the later
  // event alone.
  for (const GuideEvent& e : events)
    if (GpsToUnix(e.start) <= unixTime && unixTime < GpsToUnix(e.End())) return &e;
  return nullptr;
}

uint32_t Lineup::GpsNow() const { return uint32_t(unixNow - kGpsUnixOffset); }

std::vector<std::pair<uint8_t, const VirtualChannel*>> Lineup::ChannelsByKey() const {
  std::vector<std::pair<uint8_t, const VirtualChannel*>> all;
  for (const Multiplex& m : multiplexes)
    for (const VirtualChannel& c : m.channels) all.emplace_back(m.physicalChannel, &c);
  // Keys stay below 2^48, so the signed comparison orders them as an unsigned one would: 7.1, 7.2,
  // 12.1, 12.4.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return int64_t(a.second->Key(a.first)) < int64_t(b.second->Key(b.first));
  });
  return all;
}

uint32_t UsAntennaCentreHz(uint8_t channel) {
  // Lower edges: 2-4 from 54 MHz, 5-6 from 76 MHz, 7-13 from 174 MHz, 14 and up from 470 MHz.
  uint32_t lowerMHz = channel <= 4    ? 54 + (channel - 2) * 6u
                      : channel <= 6  ? 76 + (channel - 5) * 6u
                      : channel <= 13 ? 174 + (channel - 7) * 6u
                                      : 470 + (channel - 14) * 6u;
  // Half of the 6 MHz width leads from the lower edge to the centre: channel 33 has its edge at
  // 470 + 19 x 6 = 584 MHz and gives 587,000,000 Hz.
  return lowerMHz * 1000000u + 3000000u;
}

Lineup MakeTestLineup(int64_t unixNow) {
  Lineup lineup;
  lineup.unixNow = unixNow;
  const uint32_t gpsNow = lineup.GpsNow();
  const uint32_t anchor = gpsNow / kHalfHour * kHalfHour;  // the half hour at or before now
  // The earliest event begins an hour before the anchor, so slots count from the three-hour
  // boundary at or before that hour. For gpsNow 1,000,000 the anchor is 999,000 and firstSlot is
  // 993,600.
  const uint32_t firstSlot = (anchor - kHour) / kSlot * kSlot;
  static constexpr uint32_t kLengths[] = {kHalfHour, kHour, kHalfHour, kHour + kHalfHour};

  int channelIndex = 0;
  for (const auto& [physical, plans] : Plans()) {
    Multiplex m;
    m.physicalChannel = physical;
    m.tsid = uint16_t(0x0A00 + physical);
    m.fileName = "channel" + std::to_string(physical) + ".ts";
    for (const ChannelPlan& plan : plans) {
      VirtualChannel c;
      c.shortName = plan.shortName;
      c.longName = plan.longName;
      c.text = std::string(plan.longName) + " on " + std::to_string(plan.major) + "." + std::to_string(plan.minor);
      c.major = plan.major;
      c.minor = plan.minor;
      c.programNumber = plan.program;
      c.sourceId = plan.source;
      // PIDs of program p from (p - 1) x 16 + 0x30: the layout a receiver assumes without tables.
      c.pmtPid = uint16_t((plan.program - 1) * 16 + 0x30);
      c.videoPid = uint16_t(c.pmtPid + 1);
      c.audioPid = uint16_t(c.pmtPid + 4);
      c.caption = plan.caption;

      // On air now: began 30 or 60 minutes before the half hour, ends 2.5 to 3.5 hours after it.
      uint32_t start = anchor - kHalfHour * uint32_t(1 + channelIndex % 2);
      uint32_t end = anchor + 5 * kHalfHour + kHalfHour * uint32_t(channelIndex % 3);
      size_t titleIndex = 0;
      auto add = [&](uint32_t from, uint32_t to) {
        GuideEvent e;
        e.eventId = uint16_t(0x100 + c.events.size());
        e.start = from;
        e.duration = to - from;
        const size_t n = c.events.size();
        e.title = plan.titles[titleIndex % plan.titles.size()];
        // Once the titles run out they start again with a number: with five titles, event 5 is the
        // first title plus " (2)".
        if (titleIndex >= plan.titles.size())
          e.title += " (" + std::to_string(titleIndex / plan.titles.size() + 1) + ")";
        ++titleIndex;
        if (n % 3 != 2)
          e.description = "About " + e.title + ": a programme of the " + plan.longName + " for the tests of the guide.";
        e.rating = RatingFor(n, e.ratingText);
        // The start alone picks the table. With firstSlot 993,600, an event from 1,008,000 is
        // 14,400 seconds in and goes to table 1.
        e.table = int(std::max<int64_t>(0, (int64_t(from) - firstSlot) / kSlot));
        c.events.push_back(e);
      };
      add(start, end);
      // Only the start is held below twelve hours, so the last event may end later. Starts rise,
      // so the erase after the loop cuts just the tail and leaves the event ids without gaps.
      for (size_t i = 0; end < anchor + 12 * kHour; ++i) {
        const uint32_t next = end + kLengths[(i + channelIndex) % 4];
        add(end, next);
        end = next;
      }
      // Events beyond the last EIT are not broadcast.
      std::erase_if(c.events, [](const GuideEvent& e) { return e.table >= PsipLayout::kEitTables; });
      m.channels.push_back(c);
      ++channelIndex;
    }
    lineup.multiplexes.push_back(m);
  }
  return lineup;
}

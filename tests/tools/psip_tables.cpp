/*
 * Encodes the PSI and PSIP tables that describe one multiplex, and the system time section on its
 * own. BuildMultiplexTables goes through the channels for the PAT, the PMTs, the virtual channel
 * table, the EITs and the ETTs, and makes the MGT last because that lists the byte size of the
 * PSIP tables before it. Text passes through AtscText, plain for channel names and channel texts,
 * Huffman-coded for event titles and descriptions. The carousels hold finished sections, so
 * nothing in them refers to the buffers used while encoding.
 */
#include "tests/tools/psip_tables.h"

#include "tests/tables/huffman_encoder.h"
#include "tests/tables/section_encoders.h"

namespace {

constexpr uint8_t kStreamTypeMpeg2Video = 0x02, kStreamTypeAc3 = 0x81;
constexpr uint8_t kModulation8Vsb = 0x04, kServiceTypeDigitalTv = 0x02;

// The PSIP tables are private sections (A/65: private_indicator 1).
SectionHeader PsipHeader(uint8_t tableId, uint16_t extension, uint8_t version) {
  SectionHeader h = LongHeader(tableId, extension, version);
  h.private_indicator = true;
  return h;
}

// The two encoders are built once, at the first call. Any type other than 0x01 gets the
// description table, so plain text (0x00) must not come here; AtscText handles it separately.
const HuffmanEncoder& Encoder(uint8_t compressionType) {
  static const HuffmanEncoder title(GetAtscHuffmanTable(0x01));
  static const HuffmanEncoder description(GetAtscHuffmanTable(0x02));
  return compressionType == 0x01 ? title : description;
}

Bytes Iso639English() { return {0x0A, 4, 'e', 'n', 'g', 0}; }

// A/52 AC-3 audio descriptor: 48 kHz, bsid 8, 64 kbit/s exactly, complete main service, 2/0.
Bytes Ac3AudioDescriptor() { return {0x81, 3, 0x08, 0x04 << 2, 0x05}; }

Bytes ServiceLocation(const VirtualChannel& c) {
  BitWriter w;
  // The length is 3 bytes for the PCR PID and the element count, plus 6 for each of two elements
  // (type, PID, language), so 15. The PCR PID is the video PID here and in the PMT, and the two
  // must agree.
  w.Put(8, 0xA1).Put(8, 3 + 2 * 6).Reserved(3).Put(13, c.videoPid).Put(8, 2);
  w.Put(8, kStreamTypeMpeg2Video).Reserved(3).Put(13, c.videoPid).Put(24, 0);
  w.Put(8, kStreamTypeAc3).Reserved(3).Put(13, c.audioPid).Put(24, 0x656E67);
  return w.bytes;
}

Bytes ExtendedChannelName(const VirtualChannel& c) {
  Bytes name = AtscText(c.longName, 0x00);
  // The length field is one byte. AtscText adds 8 bytes to a name of one segment, so "Quillon
  // Weather" takes 23, and a name may have at most 247 characters.
  Bytes d = {0xA0, uint8_t(name.size())};
  d.insert(d.end(), name.begin(), name.end());
  return d;
}

Bytes RatingDescriptor(const GuideEvent& e) {
  // An unrated event gets no descriptor at all, rather than an advisory with no ratings in it.
  if (e.rating.empty()) return {};
  std::vector<std::pair<uint8_t, uint8_t>> pairs;
  for (const RatingPair& p : e.rating) pairs.emplace_back(p.dimension, p.value);
  return ContentAdvisory({AdvisoryRegion{1, pairs}});
}

uint32_t TotalBytes(const std::vector<Bytes>& sections) {
  uint32_t n = 0;
  for (const Bytes& s : sections) n += uint32_t(s.size());
  return n;
}

}  // namespace

Bytes AtscText(const std::string& latin1, uint8_t compressionType) {
  // Each Huffman segment starts its coder afresh, so a long text is cut between characters.
  std::vector<Bytes> segments;
  // A segment's size is written in 8 bits. Plain text can therefore use 255 characters, while 160
  // coded ones fit as long as they average no more than 12.75 bits each. A description of 400
  // characters becomes segments of 160, 160 and 80.
  const size_t piece = compressionType == 0x00 ? 255 : 160;
  // The second condition lets an empty string through once, so the result always has at least one
  // segment.
  for (size_t at = 0; at < latin1.size() || segments.empty(); at += piece) {
    const std::string part = latin1.substr(at, piece);
    if (compressionType == 0x00) {
      segments.emplace_back(part.begin(), part.end());
    } else {
      Bytes coded;
      Encoder(compressionType).EncodeSegment(Bytes(part.begin(), part.end()), coded);
      segments.push_back(coded);
    }
  }
  BitWriter w;
  w.Put(8, 1).Put(24, 0x656E67).Put(8, segments.size());
  for (const Bytes& s : segments) {
    w.Put(8, compressionType).Put(8, compressionType == 0x00 ? 0x00 : 0xFF).Put(8, s.size());
    w.Append(s);
  }
  return w.bytes;
}

Bytes SystemTimeSection(uint32_t gpsSeconds) {
  SttSection stt;
  stt.header = PsipHeader(kTableIdStt, 0, 0);
  // This is GPS time with the leap seconds still counted in; a receiver subtracts GPS_UTC_offset
  // to get UTC.
  stt.system_time = gpsSeconds;
  stt.GPS_UTC_offset = PsipLayout::kGpsUtcOffset;
  stt.daylight_savings = 0x6000;  // DS_status 0, reserved bits set
  return EncodeStt(stt);
}

std::vector<TableCarousel> BuildMultiplexTables(const Multiplex& m) {
  std::vector<TableCarousel> tables;

  // Program association and program maps.
  PatSection pat;
  pat.header = LongHeader(kTableIdPat, m.tsid, 0);
  for (const VirtualChannel& c : m.channels) *pat.programs.Add() = {c.programNumber, c.pmtPid};
  tables.push_back({kPidPat, 0.25, {EncodePat(pat)}});

  // Has to outlive each Encode call that reads from it. The references that emplace_back returns
  // are used up before the next one is added.
  std::vector<Bytes> keep;  // descriptor bytes the encoders' spans point into
  keep.reserve(64);
  for (const VirtualChannel& c : m.channels) {
    PmtSection pmt;
    pmt.header = LongHeader(kTableIdPmt, c.programNumber, 0);
    pmt.PCR_PID = c.videoPid;
    *pmt.streams.Add() = {kStreamTypeMpeg2Video, c.videoPid, {}};
    Bytes& audio = keep.emplace_back(Ac3AudioDescriptor());
    // The language descriptor is appended before the stream entry takes the bytes, since growing
    // the vector later could move them away from under the span.
    const Bytes language = Iso639English();
    audio.insert(audio.end(), language.begin(), language.end());
    *pmt.streams.Add() = {kStreamTypeAc3, c.audioPid, audio};
    tables.push_back({c.pmtPid, 0.25, {EncodePmt(pmt)}});
  }

  // Virtual channels.
  VctSection vct;
  vct.header = PsipHeader(kTableIdTvct, m.tsid, PsipLayout::kVctVersion);
  for (const VirtualChannel& c : m.channels) {
    VctChannel& e = *vct.channels.Add();
    // Always fills seven units, with zeros after a short name and anything longer cut off. Going
    // through uint8_t keeps a Latin-1 byte such as 0xE9 from being sign-extended to 0xFFE9 where
    // char is signed.
    for (size_t i = 0; i < 7; ++i) e.short_name[i] = i < c.shortName.size() ? char16_t(uint8_t(c.shortName[i])) : 0;
    e.major_channel_number = c.major;
    e.minor_channel_number = c.minor;
    e.modulation_mode = kModulation8Vsb;
    e.carrier_frequency = UsAntennaCentreHz(m.physicalChannel);
    e.channel_TSID = m.tsid;
    e.program_number = c.programNumber;
    e.ETM_location = 1;  // the channel's text is in this transport stream
    e.service_type = kServiceTypeDigitalTv;
    e.source_id = c.sourceId;
    Bytes& d = keep.emplace_back(ExtendedChannelName(c));
    const Bytes location = ServiceLocation(c);
    d.insert(d.end(), location.begin(), location.end());
    e.descriptors = d;
  }
  vct.num_channels_in_section = uint8_t(vct.channels.size());
  // Encoded once and kept, because the MGT needs its size and the carousel sends the same bytes.
  const Bytes vctSection = EncodeVct(vct);

  // Events: one section per source in each EIT-k, their texts in ETT-k.
  std::vector<Bytes> eits[PsipLayout::kEitTables], etts[PsipLayout::kEitTables], channelTexts;
  for (const VirtualChannel& c : m.channels) {
    EttSection channelText;
    channelText.header = PsipHeader(kTableIdEtt, 0, 0);
    channelText.ETM_id = uint32_t(c.sourceId) << 16;
    const Bytes text = AtscText(c.text, 0x00);
    channelText.extended_text_message = text;
    channelTexts.push_back(EncodeEtt(channelText));

    // Each channel gets a section in every EIT-k, even with no event in that slot, so no EIT is
    // ever without sections. An ETT-k has sections only where an event has a description.
    for (int k = 0; k < PsipLayout::kEitTables; ++k) {
      AtscEitSection eit;
      eit.header = PsipHeader(kTableIdAtscEit, c.sourceId, PsipLayout::kEitVersion);
      for (const GuideEvent& e : c.events) {
        if (e.table != k) continue;
        AtscEitEvent& out = *eit.events.Add();
        out.event_id = e.eventId;
        out.start_time = e.start;
        out.ETM_location = e.description.empty() ? 0 : 1;
        out.length_in_seconds = e.duration;
        // Title and rating bytes go into `keep` because the EIT is encoded only after the event
        // loop. A description can stay local, as its ETT is encoded at once.
        out.title_text = keep.emplace_back(AtscText(e.title, 0x01));
        out.descriptors = keep.emplace_back(RatingDescriptor(e));
        if (!e.description.empty()) {
          EttSection ett;
          ett.header = PsipHeader(kTableIdEtt, e.eventId, PsipLayout::kEitVersion);
          // Event ids start again in each channel, so the source id in the upper half keeps the
          // texts apart. The id must fit in 14 bits to stay clear of it: source 2 and event 0x101
          // give 0x00020406, while the channel's own text has 0x00020000.
          ett.ETM_id = uint32_t(c.sourceId) << 16 | uint32_t(e.eventId) << 2 | 2;
          const Bytes message = AtscText(e.description, 0x02);
          ett.extended_text_message = message;
          etts[k].push_back(EncodeEtt(ett));
        }
      }
      eit.num_events_in_section = uint8_t(eit.events.size());
      eits[k].push_back(EncodeAtscEit(eit));
    }
  }

  // The guide to the tables.
  MgtSection mgt;
  // The version and PID in each entry below must match the section headers and the carousels,
  // because a receiver finds the tables and notices changes through them.
  mgt.header = PsipHeader(kTableIdMgt, 0, 0);
  *mgt.tables.Add() = {
      kMgtTerrestrialVctCurrent, kPidAtscBase, PsipLayout::kVctVersion, uint32_t(vctSection.size()), {}};
  *mgt.tables.Add() = {kMgtChannelEtt, PsipLayout::kChannelEttPid, 0, TotalBytes(channelTexts), {}};
  for (int k = 0; k < PsipLayout::kEitTables; ++k)
    *mgt.tables.Add() = {uint16_t(kMgtEitFirst + k),
                         uint16_t(PsipLayout::kEitPid0 + k),
                         PsipLayout::kEitVersion,
                         TotalBytes(eits[k]),
                         {}};
  // Empty ETTs are left out here and again when the carousels are added. Both tests must stay
  // alike, or the MGT would announce a table that is not sent.
  for (int k = 0; k < PsipLayout::kEitTables; ++k)
    if (!etts[k].empty())
      *mgt.tables.Add() = {uint16_t(kMgtEventEttFirst + k),
                           uint16_t(PsipLayout::kEttPid0 + k),
                           PsipLayout::kEitVersion,
                           TotalBytes(etts[k]),
                           {}};
  // Comes to 6 entries for the VCT, the channel ETT and four EITs, plus one for each ETT that has
  // sections, so at most 10.
  mgt.tables_defined = uint16_t(mgt.tables.size());

  tables.push_back({kPidAtscBase, 0.5, {EncodeMgt(mgt), vctSection}});
  tables.push_back({kPidAtscBase, 1.0, {}, true});
  tables.push_back({PsipLayout::kChannelEttPid, 2.0, channelTexts});
  for (int k = 0; k < PsipLayout::kEitTables; ++k) {
    tables.push_back({uint16_t(PsipLayout::kEitPid0 + k), k == 0 ? 1.0 : 2.0, eits[k]});
    if (!etts[k].empty()) tables.push_back({uint16_t(PsipLayout::kEttPid0 + k), 2.0, etts[k]});
  }
  return tables;
}

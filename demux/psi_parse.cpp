/*
 * Collects PSI sections out of packet payloads into a frame buffer and delivers each one when it
 * is complete. ProcessPacket resolves the pointer field and feeds RunSection, which gathers the
 * header, lets the subclass judge it, gathers the body and checks the CRC. section_, collected_
 * and totalLength_ carry a partial section from packet to packet. Abort returns them to idle from
 * any point.
 */
#include "demux/psi_parse.h"

#include <cstring>

CMpeg2PSIParse::CMpeg2PSIParse(uint32_t headerLength, CBufferSource* source, DemuxStats* stats)
    : CCopyFrameParser(kFrameSize, source, stats), headerLength_(headerLength) {}

bool CMpeg2PSIParse::CheckCrc(const uint8_t*, uint32_t) { return true; }
bool CMpeg2PSIParse::IsNewVersion() { return true; }
bool CMpeg2PSIParse::IsWantedSection(const uint8_t*) { return true; }
void CMpeg2PSIParse::ResetSectionState() {}
void CMpeg2PSIParse::ResetVersions(HRESULT) {}

void CMpeg2PSIParse::Abort() {
  AbortBuffer();
  collected_ = 0;
  section_ = Section::kIdle;
  totalLength_ = 0;
  ResetSectionState();
  // Stays set until a section is delivered successfully.
  discontinuityMark_ = true;
}

HRESULT CMpeg2PSIParse::Fail() {
  Abort();
  return E_FAIL;
}

HRESULT CMpeg2PSIParse::Skip(const uint8_t*& data, uint32_t& length) {
  // Any part of the section in later packets needs no counting: the parser is idle by then, so
  // ProcessPacket passes over it. With 300 bytes in total and 180 here, all 180 are skipped now.
  uint32_t left = totalLength_ > collected_ ? totalLength_ - collected_ : 0;
  uint32_t skip = left < length ? left : length;
  data += skip;
  length -= skip;
  Abort();
  return S_OK;
}

bool CMpeg2PSIParse::CollectUpTo(uint32_t target, const uint8_t*& data, uint32_t& length) {
  // Unsigned, so `target` must not be below collected_.
  uint32_t take = target - collected_;
  if (take > length) take = length;
  if (take > Room()) return false;
  std::memcpy(cursor_, data, take);
  cursor_ += take;
  collected_ += take;
  data += take;
  length -= take;
  return true;
}

HRESULT CMpeg2PSIParse::CompleteSection(ResyncRequest* resync) {
  HRESULT hr = CompleteBuffer(resync);
  if (SUCCEEDED(hr)) discontinuityMark_ = false;
  ResetVersions(hr);
  // Cleared whether or not delivery succeeded, so the next section starts from idle.
  collected_ = 0;
  section_ = Section::kIdle;
  totalLength_ = 0;
  return hr;
}

HRESULT CMpeg2PSIParse::RunSection(const uint8_t*& data, uint32_t& length, ResyncRequest* resync) {
  if (section_ != Section::kBody) {
    if (collected_ == 0 && length >= headerLength_) {
      // Checked in place: unwanted sections and repeats take no buffer.
      SectionHeader header = ParseSectionHeader(data);
      if (!header.valid) return Fail();
      totalLength_ = header.total;
      if (!header.wanted || !IsNewVersion() || !IsWantedSection(data)) return Skip(data, length);
      if (FAILED(GetFrameBuffer())) return Fail();
      std::memcpy(cursor_, data, headerLength_);
      cursor_ += headerLength_;
      collected_ = headerLength_;
      data += headerLength_;
      length -= headerLength_;
    } else {
      // A buffer is fetched for the first piece of a split header; later pieces are appended to
      // it.
      if (collected_ == 0 && FAILED(GetFrameBuffer())) return Fail();
      if (!CollectUpTo(headerLength_, data, length)) return Fail();
      if (collected_ < headerLength_) {
        section_ = Section::kHeader;
        return S_OK;
      }
      SectionHeader header = ParseSectionHeader(data_);
      if (!header.valid) return Fail();
      totalLength_ = header.total;
      if (!header.wanted || !IsNewVersion() || !IsWantedSection(data_)) return Skip(data, length);
    }
    section_ = Section::kBody;
  }
  if (!CollectUpTo(totalLength_, data, length)) return Fail();
  if (collected_ < totalLength_) return S_OK;
  if (!CheckCrc(data_, totalLength_)) {
    // Dropped at once so the bytes after it (and later packets) are parsed normally.
    Count(DemuxStats::kAbortedUnits);
    Count(DemuxStats::kSectionErrors);
    Abort();
    // Not a failure code, so ProcessPacket goes on with the sections behind this one and reports
    // E_FAIL at the end.
    return S_FALSE;
  }
  return CompleteSection(resync);
}

HRESULT CMpeg2PSIParse::ProcessPacket(CInputSample*, const PacketInfo& packet, bool transportError, bool discontinuity,
                                      bool, bool unitStart, int32_t, ResyncRequest* resync) {
  Count(DemuxStats::kParserPackets);
  // Offset 264 is the pack-header count in a program stream's layout.
  if (StatsKind() == DemuxStats::kTransport) Count(DemuxStats::kSectionPackets);
  if (packet.payloadLength == 0 || !packet.payload) return S_OK;
  if (transportError || discontinuity) Abort();
  const uint8_t* data = packet.payload;
  uint32_t length = packet.payloadLength;
  if (unitStart) {
    uint32_t pointer = data[0];
    // At least one byte has to remain after the pointed-to gap: with a payload of 184, pointer 182
    // is accepted and 183 is not.
    if (pointer >= length - 1) {
      Count(DemuxStats::kSectionErrors);
      Abort();
      return E_FAIL;
    }
    ++data;
    --length;
    if (InProgress()) {
      if (pointer > 0) {
        // The tail of the section in progress.
        const uint8_t* tail = data;
        uint32_t tailLength = pointer;
        // Limited to `pointer` bytes so it cannot run into the new section. The result is not
        // used: a section still open afterwards is dropped.
        RunSection(tail, tailLength, resync);
        if (InProgress()) Abort();
      } else {
        // A new section starts at once, so the open one can no longer be completed.
        Abort();
      }
    }
    data += pointer;
    length -= pointer;
  } else if (!InProgress()) {
    return S_OK;
  }
  HRESULT result = S_OK;
  do {
    HRESULT hr = RunSection(data, length, resync);
    if (FAILED(hr)) {
      Count(DemuxStats::kSectionErrors);
      return E_FAIL;
    }
    // The stuffing test comes after the run because a continued section may itself have 0xFF as
    // its first byte here.
    if (hr == S_FALSE) result = E_FAIL;
  } while (length > 0 && data[0] != 0xFF);
  return result;
}

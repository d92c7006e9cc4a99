/*
 * Probes a program stream through the sniffer to find its first pack, its first usable video and
 * audio streams, and its duration. FindStreams walks the headers and lets Examine judge each one,
 * while GetDuration compares the first clock reference (SCR) with the last one near the end.
 * firstPack_ and firstScr_ are cached between calls, with -1 for not yet known because 0 is a
 * valid value for both. The methods can therefore run in any order, and a later one reuses what an
 * earlier one found.
 */
#include "demux/program_stream_analyzer.h"

#include "demux/ps_header_routines.h"

CMpeg2ProgramStreamAnalyzer::CMpeg2ProgramStreamAnalyzer(CIAnalyzerPins* pins, CIAsyncByteReader* reader)
    : pins_(pins), sniffer_(reader) {}

// A known pack position is scanned again rather than searched for, because the caller also needs a
// current header pointer and byte count. A pack that starts exactly at kSearchLimit still counts.
bool CMpeg2ProgramStreamAnalyzer::FindFirstPack(int64_t* position, const uint8_t** header, uint32_t* available) {
  if (firstPack_ >= 0) {
    *position = firstPack_;
    return SUCCEEDED(sniffer_.ScanForHeader(position, header, available));
  }
  *position = 0;
  HRESULT hr = sniffer_.ScanForHeader(position, header, available);
  while (SUCCEEDED(hr) && hr != S_FALSE && *position <= kSearchLimit) {
    if ((*header)[3] == 0xBA) {
      firstPack_ = *position;
      return true;
    }
    hr = sniffer_.NextHeaderContiguous(position, header, available);
  }
  return false;
}

bool CMpeg2ProgramStreamAnalyzer::IsProgramStream() {
  int64_t position = 0;
  const uint8_t* header = nullptr;
  uint32_t available = 0;
  return FindFirstPack(&position, &header, &available);
}

// The result steers the walk in FindStreams: VFW_E_UNKNOWN_FILE_TYPE ends it, while any other
// failure just moves on to the next header.
HRESULT CMpeg2ProgramStreamAnalyzer::Examine(const uint8_t* p, uint32_t available) {
  uint8_t id = p[3];
  if (id == 0xBA) {
    if (firstScr_ < 0) {
      firstScr_ = GetPackSCR(p, available);
      if (firstScr_ < 0) return VFW_E_UNKNOWN_FILE_TYPE;
    }
    return S_OK;
  }
  uint32_t headerLength = 0, packetLength = 0;
  if (FAILED(GetPsHeaderLength(p, available, &headerLength)) || FAILED(GetPsPacketLength(p, available, &packetLength)))
    return E_FAIL;
  // A packet too short for its own header is passed over.
  if (headerLength > packetLength || packetLength > available) return E_FAIL;
  const uint8_t* payload = p + headerLength;
  uint32_t length = packetLength - headerLength;
  PsStreamFormat format;
  if (id >= 0xE0 && id <= 0xEF && !videoFound_) {
    format.kind = PsStreamFormat::Kind::kVideo;
    HRESULT hr = ParseVideoFormat(payload, length, &format.video);
    // videoFound_ is set only after both the format and the pin succeed, so a packet without a
    // usable video header leaves the search open for a later one.
    if (hr == S_OK) hr = pins_->CreateMappedPin(format, id);
    if (hr == S_OK) {
      videoFound_ = true;
      videoId_ = id;
    }
    return hr;
  }
  if (audioFound_) return S_OK;
  HRESULT hr = S_OK;
  if (id >= 0xC0 && id <= 0xDF) {
    format.kind = PsStreamFormat::Kind::kMpegAudio;
    hr = ParseMpegAudioFormat(payload, length, &format.audio);
  } else if (id == 0xBD) {
    // The first payload byte tells the sub-streams of 0xBD apart: 0xA0 to 0xA7 is taken as LPCM,
    // anything else is tried as AC-3. An empty payload reads as 0 and so goes the AC-3 way.
    uint8_t first = length ? payload[0] : 0;
    if (first >= 0xA0 && first <= 0xA7) {
      format.kind = PsStreamFormat::Kind::kLpcm;
      format.filterValue = first;
      format.dataOffset = 7;
      hr = ParseLpcmFormat(payload, length, &format.wave);
    } else {
      format.kind = PsStreamFormat::Kind::kAc3;
      bool subStream = length && first >= 0x80 && first <= 0x87;
      hr = ParseAc3Format(payload, length, subStream, &format.wave, &format.filterValue, &format.dataOffset);
      // Raw data without AC-3 frames is no reason to give up on the whole stream.
      if (!subStream && hr == VFW_E_UNKNOWN_FILE_TYPE) hr = E_FAIL;
    }
  } else {
    return S_OK;
  }
  if (hr == S_OK) hr = pins_->CreateMappedPin(format, id);
  if (hr == S_OK) {
    audioFound_ = true;
    audioId_ = id;
  }
  return hr;
}

HRESULT CMpeg2ProgramStreamAnalyzer::FindStreams() {
  int64_t position = firstPack_ >= 0 ? firstPack_ : 0;
  const uint8_t* header = nullptr;
  uint32_t available = 0;
  HRESULT walk = sniffer_.ScanForHeader(&position, &header, &available);
  HRESULT last = walk;
  while (walk == S_OK) {
    if (position > kSearchLimit) return S_OK;
    last = Examine(header, available);
    // Finding both streams is not enough to stop early; the walk goes on until a pack has also
    // supplied firstScr_.
    if (videoFound_ && audioFound_ && firstScr_ >= 0) return S_OK;
    if (last == VFW_E_UNKNOWN_FILE_TYPE) break;
    walk = sniffer_.NextHeaderContiguous(&position, &header, &available);
  }
  if (videoFound_ || audioFound_) return S_OK;
  // The walk can end after a successful Examine with nothing found, so a success code is turned
  // into E_FAIL here.
  return FAILED(last) ? last : E_FAIL;
}

HRESULT CMpeg2ProgramStreamAnalyzer::GetDuration(int64_t* byteLength, int64_t* duration) {
  if (firstScr_ < 0) {
    int64_t position = 0;
    const uint8_t* header = nullptr;
    uint32_t available = 0;
    if (!FindFirstPack(&position, &header, &available)) return E_FAIL;
    firstScr_ = GetPackSCR(header, available);
    if (firstScr_ < 0) return E_FAIL;
  }
  int64_t length = sniffer_.Reader().TotalLength();
  // The last pack header: windows of 4096 bytes from the end backwards.
  int64_t end = length;
  int64_t lastScr = -1, lastMuxRate = 0, tail = 0;
  // A file of 10000 bytes is searched from 5904, then from 1808 up to 5904, then from 0 up to
  // 1808. Within a window each pack overwrites the one before, which leaves the last. A failed
  // scan is final only in the window that starts at 0.
  while (lastScr < 0) {
    if (end <= 0) return E_FAIL;
    int64_t start = end - kTailWindow > 0 ? end - kTailWindow : 0;
    int64_t position = start;
    const uint8_t* header = nullptr;
    uint32_t available = 0;
    HRESULT hr = sniffer_.ScanForHeader(&position, &header, &available);
    if (FAILED(hr) && start == 0) return E_FAIL;
    while (SUCCEEDED(hr) && position < end) {
      if (header[3] == 0xBA) {
        lastScr = GetPackSCR(header, available);
        if (lastScr < 0) return VFW_E_UNKNOWN_FILE_TYPE;
        lastMuxRate = GetPackMuxRate(header, available);
        tail = length - position;
      }
      hr = sniffer_.NextHeader(&position, &header, &available);
    }
    end = start;
  }
  // SCR values count a 27 MHz clock, so 27000000 ticks times 10 / 27 give 10000000 units of 100
  // ns, one second. The 33-bit base times 300 sets the wrap point, and a single wrap is allowed
  // for.
  int64_t difference = lastScr - firstScr_;
  if (lastScr < firstScr_) difference += (int64_t(1) << 33) * 300;  // the SCR wrapped
  *duration = difference * 10 / 27;
  // A pack without a mux rate says nothing about the time its bytes take.
  if (lastMuxRate > 0) *duration += tail * 10000000 / (lastMuxRate * 50);
  *byteLength = length;
  return S_OK;
}

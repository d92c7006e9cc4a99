/*
 * Cuts whole elementary streams held in memory into timed units and plays them through source
 * pins, one unit per media sample. Create builds the media types from the stream headers, cuts the
 * streams and hands the units to the pins. Each pin then keeps its own position and time offset,
 * which OnThreadStartPlay rewinds and FillBuffer advances. When looping, a pin restarts at the end
 * of its own stream, independently of the other pin.
 */
#include "tests/doubles/av_source.h"

#include "tests/doubles/ac3_frame.h"

#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

// {0B1F3E6A-5C2D-4E8F-9A7B-6C5D4E3F2A1B}
static const CLSID CLSID_AvSource = {0x0b1f3e6a, 0x5c2d, 0x4e8f, {0x9a, 0x7b, 0x6c, 0x5d, 0x4e, 0x3f, 0x2a, 0x1b}};

// Reads only the first sequence header and leaves the outputs untouched when there is none, so
// callers can preset defaults. Width and height are 12 bits each, sharing the middle byte: 2D 01
// E0 gives 720 and 480.
bool ReadSequenceHeader(const std::vector<BYTE>& s, LONG* width, LONG* height, LONG* aspectX, LONG* aspectY) {
  for (size_t i = 0; i + 8 <= s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1 || s[i + 3] != 0xB3) continue;
    *width = (s[i + 4] << 4) | (s[i + 5] >> 4);
    *height = ((s[i + 5] & 0x0F) << 8) | s[i + 6];
    switch (s[i + 7] >> 4) {
      case 2:
        *aspectX = 4, *aspectY = 3;
        break;
      case 3:
        *aspectX = 16, *aspectY = 9;
        break;
      // Other aspect codes fall back to the picture's own dimensions, which amounts to square
      // pixels.
      default:
        *aspectX = *width, *aspectY = *height;
        break;
    }
    return *width > 0 && *height > 0;
  }
  return false;
}

std::vector<TimedUnit> CutPictures(const std::vector<BYTE>& s, REFERENCE_TIME frameTime) {
  // A unit starts at the first header (sequence, GOP or picture) after the previous picture.
  std::vector<size_t> starts;
  // Starting as true lets the very first header open a unit; bytes before it belong to none.
  bool pictureSeen = true;
  for (size_t i = 0; i + 4 <= s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
    BYTE code = s[i + 3];
    // Once a header has opened a unit, further headers join it until a picture has been seen. With
    // a sequence header at 0, a GOP at 12 and pictures at 20 and 900, the units start at 0 and
    // 900.
    if ((code == 0xB3 || code == 0xB8 || code == 0x00) && pictureSeen) {
      starts.push_back(i);
      pictureSeen = false;
    }
    if (code == 0x00) pictureSeen = true;
  }
  std::vector<TimedUnit> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
    TimedUnit unit;
    unit.bytes.assign(s.begin() + long(starts[k]), s.begin() + long(end));
    // Times follow stream order: at 400000 per frame, unit 3 starts at 1200000.
    unit.start = REFERENCE_TIME(k) * frameTime;
    unit.stop = unit.start + frameTime;
    units.push_back(std::move(unit));
  }
  return units;
}

std::vector<TimedUnit> CutAc3Frames(const std::vector<BYTE>& s) {
  std::vector<TimedUnit> units;
  size_t i = 0;
  while (i + 5 <= s.size()) {
    long length = s[i] == 0x0B && s[i + 1] == 0x77 ? ac3::FrameBytes(s[i + 4]) : 0;
    // Zero covers both a missing sync word and an invalid size code; the search moves on by one
    // byte.
    if (length == 0) {
      ++i;
      continue;
    }
    // A frame that runs past the end of the data is dropped, so each unit is complete.
    if (i + size_t(length) > s.size()) break;
    const REFERENCE_TIME frameTime = ac3::FrameTime(ac3::SampleRate(s[i + 4]));
    TimedUnit unit;
    unit.bytes.assign(s.begin() + long(i), s.begin() + long(i) + length);
    // Starting at the previous stop keeps the times gapless even if the sample rate changes
    // between frames.
    unit.start = units.empty() ? 0 : units.back().stop;
    unit.stop = unit.start + frameTime;
    units.push_back(std::move(unit));
    i += size_t(length);
  }
  return units;
}

CAvSourcePin::CAvSourcePin(CAvSource* filter, HRESULT* phr, LPCWSTR name, const CMediaType& type,
                           std::vector<TimedUnit> units)
    : CSourceStream(TEXT("A/V source pin"), phr, filter, name),
      m_pSource(filter),
      m_Type(type),
      m_Units(std::move(units)) {
  // Measured on the member, since the parameter has been moved from.
  for (const TimedUnit& u : m_Units) m_Largest = std::max(m_Largest, long(u.bytes.size()));
}

HRESULT CAvSourcePin::GetMediaType(CMediaType* pmt) {
  *pmt = m_Type;
  return S_OK;
}

HRESULT CAvSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want = *request, actual{};
  want.cBuffers = std::max(want.cBuffers, 8L);
  want.cbBuffer = std::max(want.cbBuffer, m_Largest);
  if (want.cbAlign <= 0) want.cbAlign = 1;
  HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may grant less than requested. Buffers smaller than the largest unit are
  // refused, because FillBuffer would cut that unit short.
  return actual.cbBuffer >= m_Largest ? S_OK : E_FAIL;
}

// Every start of play begins again at the first unit and time zero. The delivered count is not
// reset and runs on.
HRESULT CAvSourcePin::OnThreadStartPlay() {
  m_Next = 0;
  m_Offset = 0;
  return DeliverNewSegment(0, MAXLONGLONG, 1.0);
}

HRESULT CAvSourcePin::FillBuffer(IMediaSample* sample) {
  if (m_Next >= m_Units.size()) {
    // S_FALSE ends the stream. The empty check also protects the back() call below when looping.
    if (!m_pSource->Loops() || m_Units.empty()) return S_FALSE;
    // The next pass continues where the last ended: three pictures of 400000 put the second pass
    // at 1200000.
    m_Offset += m_Units.back().stop;
    m_Next = 0;
  }
  const TimedUnit& unit = m_Units[m_Next];
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  long length = std::min(long(unit.bytes.size()), sample->GetSize());
  std::memcpy(data, unit.bytes.data(), size_t(length));
  sample->SetActualDataLength(length);
  REFERENCE_TIME start = unit.start + m_Offset, stop = unit.stop + m_Offset;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  // Only the first sample after a start is marked; a loop restart is not, as its times run on.
  sample->SetDiscontinuity(m_Next == 0 && m_Offset == 0);
  ++m_Next;
  InterlockedIncrement(&m_Delivered);
  return S_OK;
}

CAvSource::CAvSource(bool loop, LifetimeFlagPtr flag, HRESULT* phr)
    : CSource(TEXT("A/V source"), nullptr, CLSID_AvSource, phr), m_bLoop(loop), m_Flag(std::move(flag)) {}

CAvSource::~CAvSource() {
  // Lets the holder of the flag see that the filter is really gone, for instance to detect a
  // leaked reference.
  if (m_Flag) m_Flag->destroyed = true;
}

CAvSource* CAvSource::Create(const std::vector<BYTE>& video, const std::vector<BYTE>& audio, bool loop,
                             LifetimeFlagPtr flag) {
  HRESULT hr = S_OK;
  auto* source = new CAvSource(loop, std::move(flag), &hr);
  // This reference passes to the caller on success and is released below on failure.
  source->AddRef();
  if (!video.empty()) {
    LONG w = 720, h = 480, ax = 4, ay = 3;
    // Without a sequence header the 720x480, 4:3 defaults above stay in force.
    ReadSequenceHeader(video, &w, &h, &ax, &ay);
    MPEG2VIDEOINFO info = {};
    VIDEOINFOHEADER2& vih = info.hdr;
    vih.rcSource = vih.rcTarget = {0, 0, w, h};
    // 40 ms in 100 ns units; CutPictures gets the same value, so the media type and the sample
    // times agree.
    vih.AvgTimePerFrame = 400000;
    vih.dwPictAspectRatioX = DWORD(ax);
    vih.dwPictAspectRatioY = DWORD(ay);
    vih.bmiHeader.biSize = sizeof vih.bmiHeader;
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;
    info.dwProfile = 4;  // main profile, main level
    info.dwLevel = 8;
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    type.SetFormatType(&FORMAT_MPEG2Video);
    type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    source->m_pVideo = new CAvSourcePin(source, &hr, L"Video", type, CutPictures(video, vih.AvgTimePerFrame));
  }
  if (!audio.empty()) {
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = 0x2000;  // AC-3
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 48000;
    // The first sync word with a valid rate code decides the announced rate; otherwise 48000
    // stays.
    for (size_t i = 0; i + 5 <= audio.size(); ++i)
      if (audio[i] == 0x0B && audio[i + 1] == 0x77 && ac3::SampleRate(audio[i + 4])) {
        wfx.nSamplesPerSec = ac3::SampleRate(audio[i + 4]);
        break;
      }
    wfx.nAvgBytesPerSec = 24000;
    wfx.nBlockAlign = 1;
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
    source->m_pAudio = new CAvSourcePin(source, &hr, L"Audio", type, CutAc3Frames(audio));
  }
  // Both pins and the filter report through the same hr, so one check here covers them.
  if (FAILED(hr)) {
    source->Release();
    return nullptr;
  }
  return source;
}

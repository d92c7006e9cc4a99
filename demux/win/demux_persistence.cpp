// The demultiplexer's saved state: the pull flag, the stream type, and every output pin with
// its media type and its PID or stream-id map. Written and read field by field, little-endian;
// what is read is checked before it is used.
#include <vfwmsgs.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "demux/win/demux_output_pin.h"
#include "demux/win/mpeg2_demultiplexer.h"

namespace {

constexpr uint32_t kMarker = 0xCA5EBABE;
// Covers the fixed part of a pin's entry. Name, format block and marker follow it, so changing
// this size or an offset makes existing saved states unreadable.
constexpr uint32_t kRecordSize = 112;
constexpr uint32_t kMaxFormat = 65536;

// Shifting gives the same bytes on any host: 0x12345678 is stored as 78 56 34 12.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint32_t GetU32(const uint8_t* at) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would run into the sign bit.
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
// The three integer fields are stored low byte first, while Data4 is already a byte array and is
// copied in order.
void PutGuid(uint8_t* at, const GUID& guid) {
  PutU32(at, guid.Data1);
  at[4] = uint8_t(guid.Data2);
  at[5] = uint8_t(guid.Data2 >> 8);
  at[6] = uint8_t(guid.Data3);
  at[7] = uint8_t(guid.Data3 >> 8);
  std::memcpy(at + 8, guid.Data4, 8);
}
GUID GetGuid(const uint8_t* at) {
  GUID guid;
  guid.Data1 = GetU32(at);
  guid.Data2 = uint16_t(at[4] | at[5] << 8);
  guid.Data3 = uint16_t(at[6] | at[7] << 8);
  std::memcpy(guid.Data4, at + 8, 8);
  return guid;
}

HRESULT WriteU32(IStream* stream, uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  return WriteStreamBytes(stream, bytes, 4);
}
// The value is zero after a failed read, so a caller never sees leftover stack contents.
HRESULT ReadU32(IStream* stream, uint32_t* value) {
  uint8_t bytes[4];
  HRESULT hr = ReadStreamBytes(stream, bytes, 4);
  *value = SUCCEEDED(hr) ? GetU32(bytes) : 0;
  return hr;
}

// Bytes left in the stream after its current position; false when the stream cannot tell.
bool BytesLeft(IStream* stream, uint64_t* left) {
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER position{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position))) return false;
  *left = stat.cbSize.QuadPart > position.QuadPart ? stat.cbSize.QuadPart - position.QuadPart : 0;
  return true;
}

// A pin's PID or stream-id map: the count its enumerator gives, then every entry.
template <typename Map, typename Enum, typename Entry, typename Write>
HRESULT WriteMap(IStream* stream, CMPEG2DemuxOutputPin* pin, REFIID iid,
                 HRESULT (STDMETHODCALLTYPE Map::*enumerate)(Enum**), Write write) {
  Map* map = nullptr;
  // On an output pin this query also sets the filter's stream type, so it has to agree with the
  // type already written.
  HRESULT hr = pin->QueryInterface(iid, reinterpret_cast<void**>(&map));
  if (FAILED(hr)) return hr;
  Enum* entries = nullptr;
  hr = (map->*enumerate)(&entries);
  map->Release();
  if (FAILED(hr)) return hr;
  ULONG count = 0;
  hr = entries->Next(0, nullptr, &count);
  if (SUCCEEDED(hr)) hr = WriteU32(stream, count);
  for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    Entry entry{};
    ULONG got = 0;
    hr = entries->Next(1, &entry, &got);
    // The count is already in the stream, so an enumerator that runs out early has to fail the
    // save. Otherwise a reader would take the bytes that follow for map entries.
    if (hr != S_OK || got != 1) hr = FAILED(hr) ? hr : E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = write(entry);
  }
  entries->Release();
  return hr;
}

// The count of a saved map, then `read` for each entry (it reads and maps one).
template <typename Map, typename Read>
HRESULT ReadMap(IStream* stream, CMPEG2DemuxOutputPin* pin, REFIID iid, Read read) {
  Map* map = nullptr;
  HRESULT hr = pin->QueryInterface(iid, reinterpret_cast<void**>(&map));
  if (FAILED(hr)) return hr;
  uint32_t count = 0;
  hr = ReadU32(stream, &count);
  // Stops at the first entry that cannot be read or mapped; mappings made before it stay on the
  // pin.
  for (uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) hr = read(map);
  map->Release();
  return hr;
}

}  // namespace

// Locks are taken in the order filter, receive, pin table, and ReadFromStream takes the first two
// in the same order. In pull mode the state is the flag alone.
HRESULT CMPEG2Demultiplexer::WriteToStream(IStream* stream) {
  CAutoLock lock(m_pLock);
  CAutoLock receive(&m_ReceiveLock);
  HRESULT hr = WriteU32(stream, IsPullMode() ? 1 : 0);
  if (FAILED(hr) || IsPullMode()) return hr;
  DWORD type = GetStreamType();
  std::vector<PinRecord*> records;
  {
    CAutoLock table(&m_PinTableLock);
    for (PinRecord* record : m_Pins) {
      // The references keep the records alive after the table lock is dropped, so the slow stream
      // writes and the calls into the pins run without it.
      record->AddRef();
      records.push_back(record);
    }
  }
  hr = WriteU32(stream, type);
  if (SUCCEEDED(hr)) hr = WriteU32(stream, uint32_t(records.size()));
  for (PinRecord* record : records) {
    if (SUCCEEDED(hr)) hr = WritePinRecord(stream, record);
    if (SUCCEEDED(hr) && type == 1) hr = WritePinPidMap(stream, record->pin);
    if (SUCCEEDED(hr) && type == 2) hr = WritePinStreamIdMap(stream, record->pin);
    // Runs for each record even after a failure, since the loop skips only the writes; leaving
    // early would leak the remaining references.
    record->Release();
  }
  return hr;
}

HRESULT CMPEG2Demultiplexer::WritePinRecord(IStream* stream, PinRecord* record) {
  CMediaType type;
  HRESULT hr = record->pin->GetMediaType(0, &type);
  if (FAILED(hr)) return hr;
  // The length counts the terminating zero: "Video" is stored as 6, followed by 12 bytes of name.
  uint32_t length = uint32_t(std::wcslen(record->name) + 1);
  // Zeroed first because bytes 4-7, 68-79 and 84-95 are never filled in; the reader ignores them.
  uint8_t fixed[kRecordSize] = {};
  PutU32(fixed + 0, length);
  PutGuid(fixed + 8, type.majortype);
  PutGuid(fixed + 24, type.subtype);
  PutU32(fixed + 40, type.bFixedSizeSamples ? 1 : 0);
  PutU32(fixed + 44, type.bTemporalCompression ? 1 : 0);
  PutU32(fixed + 48, type.lSampleSize);
  PutGuid(fixed + 52, type.formattype);
  PutU32(fixed + 80, type.cbFormat);
  PutU32(fixed + 96, uint32_t(record->pin->BatchSize()));
  PutU32(fixed + 100, record->pin->ExactBatch() ? 1 : 0);
  PutU32(fixed + 104, uint32_t(record->pin->BufferSize()));
  PutU32(fixed + 108, uint32_t(record->pin->BufferCount()));
  hr = WriteStreamBytes(stream, fixed, kRecordSize);
  if (SUCCEEDED(hr)) {
    std::vector<uint8_t> name(size_t(length) * 2);
    for (uint32_t i = 0; i < length; ++i) {
      name[2 * i] = uint8_t(record->name[i]);
      name[2 * i + 1] = uint8_t(record->name[i] >> 8);
    }
    hr = WriteStreamBytes(stream, name.data(), ULONG(name.size()));
  }
  if (SUCCEEDED(hr) && type.cbFormat) hr = WriteStreamBytes(stream, type.pbFormat, type.cbFormat);
  // Closes the entry. ReadPinRecord compares it to notice that the name or format length led it to
  // the wrong place.
  if (SUCCEEDED(hr)) hr = WriteU32(stream, kMarker);
  return hr;
}

HRESULT CMPEG2Demultiplexer::WritePinPidMap(IStream* stream, CMPEG2DemuxOutputPin* pin) {
  return WriteMap<IMPEG2PIDMap, IEnumPIDMap, PID_MAP>(
      stream, pin, IID_IMPEG2PIDMap, &IMPEG2PIDMap::EnumPIDMap, [stream](const PID_MAP& entry) {
        HRESULT hr = WriteU32(stream, entry.ulPID);
        return SUCCEEDED(hr) ? WriteU32(stream, uint32_t(entry.MediaSampleContent)) : hr;
      });
}

HRESULT CMPEG2Demultiplexer::WritePinStreamIdMap(IStream* stream, CMPEG2DemuxOutputPin* pin) {
  return WriteMap<IMPEG2StreamIdMap, IEnumStreamIdMap, STREAM_ID_MAP>(
      stream, pin, IID_IMPEG2StreamIdMap, &IMPEG2StreamIdMap::EnumStreamIdMap, [stream](const STREAM_ID_MAP& entry) {
        // Four fields make 16 bytes per entry. The signed data offset is stored as its unsigned
        // bit pattern and cast back on loading.
        const uint32_t fields[4] = {entry.stream_id, entry.dwMediaSampleContent, entry.ulSubstreamFilterValue,
                                    uint32_t(entry.iDataOffset)};
        HRESULT hr = S_OK;
        for (uint32_t field : fields)
          if (SUCCEEDED(hr)) hr = WriteU32(stream, field);
        return hr;
      });
}

// Adds up what WriteToStream would write, so the two must change together. A transport filter with
// one pin "Video", no format block and two PIDs needs 12 bytes of header, 112 + 12 + 4 for the pin
// and 4 + 2 x 8 for its map, 160 in all.
int CMPEG2Demultiplexer::SizeMax() {
  CAutoLock lock(m_pLock);
  uint64_t size = 4;
  if (!IsPullMode()) {
    size += 8;
    DWORD type = GetStreamType();
    std::vector<CMPEG2DemuxOutputPin*> pins = OutputPins();
    CAutoLock table(&m_PinTableLock);
    for (size_t i = 0; i < m_Pins.size(); ++i) {
      CMediaType mt = m_Pins[i]->pin->OwnMediaType();
      size += kRecordSize + 2 * (std::wcslen(m_Pins[i]->name) + 1) + mt.cbFormat + 4;
      if (type == 1 || type == 2) {
        // A sink that only counts, so the map's size is known without building an enumerator.
        struct Counter : CIMapEnumeratorSink {
          HRESULT AddEntry(uint32_t, CIMappedPin*, uint32_t, const uint8_t*) override {
            ++count;
            return S_OK;
          }
          uint64_t count = 0;
        } counter;
        if (m_pController) m_pController->EnumMappings(m_Pins[i]->pin->Mapped(), &counter);
        size += 4 + counter.count * (type == 1 ? 8 : 16);
      }
    }
    // Gives back the references that came with the list from OutputPins.
    for (CMPEG2DemuxOutputPin* pin : pins) pin->NonDelegatingRelease();
  }
  // A total that does not fit a positive int is reported as -1 instead of being cut short.
  return size > 0x7FFFFFFF ? -1 : int(size);
}

HRESULT CMPEG2Demultiplexer::ReadFromStream(IStream* stream) {
  CAutoLock lock(m_pLock);
  CAutoLock receive(&m_ReceiveLock);
  uint32_t pull = 0;
  HRESULT hr = ReadU32(stream, &pull);
  // A set pull flag ends the state, so nothing more is read and the call succeeds without creating
  // pins.
  if (FAILED(hr) || pull) return hr;
  uint32_t type = 0;
  hr = ReadU32(stream, &type);
  // The type has to be accepted before any pin is read, because it decides which map follows each
  // pin and whether the pin offers the matching interface.
  if (SUCCEEDED(hr)) hr = SetStreamType(type);
  uint32_t count = 0;
  if (SUCCEEDED(hr)) hr = ReadU32(stream, &count);
  // The count is not trusted: each entry reads what it needs and the stream's end stops it.
  for (uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
    PinRecord* record = nullptr;
    hr = ReadPinRecord(stream, &record);
    if (FAILED(hr)) break;
    if (type == 1) hr = ReadPinPidMap(stream, record);
    if (type == 2) hr = ReadPinStreamIdMap(stream, record);
    // Drops the reference ReadPinRecord handed out, also when reading the map failed.
    record->Release();
  }
  return hr;
}

HRESULT CMPEG2Demultiplexer::ReadPinRecord(IStream* stream, PinRecord** out) {
  *out = nullptr;
  uint8_t fixed[kRecordSize];
  HRESULT hr = ReadStreamBytes(stream, fixed, kRecordSize);
  if (FAILED(hr)) return hr;
  uint32_t length = GetU32(fixed);
  // The limit of 128 characters, terminator included, is what keeps the next read within the 256
  // bytes of raw.
  if (length < 1 || length > 128) return E_FAIL;
  uint8_t raw[256];
  hr = ReadStreamBytes(stream, raw, length * 2);
  if (FAILED(hr)) return hr;
  WCHAR name[129];
  for (uint32_t i = 0; i < length; ++i) name[i] = WCHAR(raw[2 * i] | raw[2 * i + 1] << 8);
  // The last character is overwritten whatever was stored, so wcslen cannot run past the array. A
  // stored length of 1 therefore gives an empty name, which is refused below.
  name[length - 1] = 0;
  // The same rules as a caller's CreateOutputPin.
  size_t used = std::wcslen(name);
  if (used == 0 || used >= 128) return E_INVALIDARG;

  CMediaType type;
  type.majortype = GetGuid(fixed + 8);
  type.subtype = GetGuid(fixed + 24);
  type.bFixedSizeSamples = GetU32(fixed + 40) != 0;
  type.bTemporalCompression = GetU32(fixed + 44) != 0;
  type.lSampleSize = GetU32(fixed + 48);
  type.formattype = GetGuid(fixed + 52);
  uint32_t formatLength = GetU32(fixed + 80);
  if (formatLength) {
    // An untrusted length: no more than the stream still holds, nor than any format needs.
    uint64_t left = 0;
    // When the stream cannot report its size, the fixed limit of 65536 bytes is the only bound
    // before allocating, and a short stream fails in the read that follows.
    if (formatLength > kMaxFormat || (BytesLeft(stream, &left) && formatLength > left))
      return VFW_E_INVALID_FILE_FORMAT;
    BYTE* format = type.AllocFormatBuffer(formatLength);
    if (!format) return E_OUTOFMEMORY;
    hr = ReadStreamBytes(stream, format, formatLength);
    if (FAILED(hr)) return hr;
  }
  uint32_t marker = 0;
  hr = ReadU32(stream, &marker);
  if (FAILED(hr)) return hr;
  // Checked before the pin is created, so a damaged entry adds no pin; pins from earlier entries
  // remain.
  if (marker != kMarker) return E_FAIL;
  // The batch and buffer settings stored are not used on loading.
  return CreatePin(name, kOutputPin, &type, 1, FALSE, kBufferSize, kBufferCount, out);
}

HRESULT CMPEG2Demultiplexer::ReadPinPidMap(IStream* stream, PinRecord* record) {
  return ReadMap<IMPEG2PIDMap>(stream, record->pin, IID_IMPEG2PIDMap, [stream](IMPEG2PIDMap* map) {
    uint32_t pid = 0, content = 0;
    HRESULT hr = ReadU32(stream, &pid);
    if (SUCCEEDED(hr)) hr = ReadU32(stream, &content);
    ULONG id = pid;
    // Goes through the pin's public method, so a saved content value it does not support fails the
    // load just as it would fail a caller.
    return SUCCEEDED(hr) ? map->MapPID(1, &id, MEDIA_SAMPLE_CONTENT(content)) : hr;
  });
}

HRESULT CMPEG2Demultiplexer::ReadPinStreamIdMap(IStream* stream, PinRecord* record) {
  return ReadMap<IMPEG2StreamIdMap>(stream, record->pin, IID_IMPEG2StreamIdMap, [stream](IMPEG2StreamIdMap* map) {
    uint32_t fields[4] = {};
    HRESULT hr = S_OK;
    for (uint32_t& field : fields)
      if (SUCCEEDED(hr)) hr = ReadU32(stream, &field);
    // The fields arrive in the order they were written: id, content, filter value, offset. The
    // last becomes signed again, so a stored 0xFFFFFFFF turns into -1 and MapStreamId rejects it.
    return SUCCEEDED(hr) ? map->MapStreamId(fields[0], fields[1], fields[2], int(int32_t(fields[3]))) : hr;
  });
}

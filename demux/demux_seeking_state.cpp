/*
 * Converts seek positions between byte offsets and 100-ns media time, and turns the flags of a
 * seek request into a new start and stop. Both conversion directions go through Convert, which
 * scales by the ratio of the stored length and duration and leaves it to MulDiv64 to refuse a zero
 * divisor. ResolvePositions touches no stored state: the caller passes in the duration and current
 * positions, and its outputs mean something only on S_OK.
 */
#include "demux/demux_seeking_state.h"

namespace {

constexpr uint32_t kPositioningMask = 0x3;
constexpr uint32_t kAbsolute = 0x1;
constexpr uint32_t kRelative = 0x2;
constexpr uint32_t kIncremental = 0x3;

bool CheckedAdd(int64_t a, int64_t b, int64_t* sum) { return !__builtin_add_overflow(a, b, sum); }

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

// The product of two 64-bit values fits in 128 bits, so only the quotient needs a range check.
bool MulDiv64(int64_t a, int64_t b, int64_t c, int64_t* result) {
  if (c <= 0) return false;
  __int128 value = static_cast<__int128>(a) * b / c;
  if (value > INT64_MAX || value < INT64_MIN) return false;
  *result = static_cast<int64_t>(value);
  return true;
}

// With a length of 1000 bytes and a duration of 5000, byte 250 becomes 250 * 5000 / 1000 = 1250,
// and 1250 goes back to 250. Results are capped at the end of the target range, while negative
// ones pass through. On failure *position is unchanged.
HRESULT DemuxSeekingState::Convert(int64_t* position, bool toBytes) const {
  switch (TimeFormat()) {
    case Format::kByte:
      return S_OK;
    case Format::kMediaTime: {
      int64_t duration = Duration(), length = ByteLength();
      if (duration < 0 || length < 0) return E_UNEXPECTED;
      int64_t to = toBytes ? length : duration;
      int64_t value = 0;
      if (!MulDiv64(*position, to, toBytes ? duration : length, &value)) return E_FAIL;
      *position = Min(value, to);
      return S_OK;
    }
    default:
      return E_FAIL;
  }
}

HRESULT DemuxSeekingState::BytesToCurrentFormat(int64_t* position) const { return Convert(position, false); }

HRESULT DemuxSeekingState::CurrentFormatToBytes(int64_t* position) const { return Convert(position, true); }

bool DemuxSeekingState::IsFormatUsable(Format format) const {
  if (format == Format::kByte) return ByteLength() >= 0;
  if (format == Format::kMediaTime) return Duration() >= 0;
  return false;
}

HRESULT DemuxSeekingState::GetSegment(int64_t startBytes, int64_t* start, int64_t* stop, double* rate) const {
  int64_t position = startBytes;
  HRESULT hr = BytesToCurrentFormat(&position);
  if (FAILED(hr)) return hr;
  Format format = TimeFormat();
  int64_t end = format == Format::kByte ? ByteLength() : Duration();
  if (format == Format::kByte) {
    // A segment is always in 100-ns units.
    int64_t duration = Duration(), length = ByteLength();
    if (duration < 0) return E_UNEXPECTED;
    // In byte format the conversion above left position in bytes, so both ends are scaled here. An
    // unknown or zero length fails inside MulDiv64.
    if (!MulDiv64(position, duration, length, &position) || !MulDiv64(end, duration, length, &end)) return E_FAIL;
    position = Min(position, duration);
    end = Min(end, duration);
  }
  *start = position;
  *stop = end;
  *rate = Rate();
  return S_OK;
}

HRESULT ResolvePositions(int64_t duration, int64_t now, int64_t stopNow, const int64_t* current, uint32_t currentFlags,
                         const int64_t* stop, uint32_t stopFlags, int64_t* newStart, int64_t* newStop, bool* setStart,
                         bool* setStop) {
  *setStart = (currentFlags & kPositioningMask) != 0;
  *setStop = (stopFlags & kPositioningMask) != 0;
  *newStart = now;
  *newStop = stopNow;
  if (*setStart) {
    if (!current) return E_POINTER;
    switch (currentFlags & kPositioningMask) {
      case kAbsolute:
        *newStart = Min(*current, duration);
        break;
      case kRelative:
        if (!CheckedAdd(now, *current, newStart)) return E_INVALIDARG;
        break;
      default:
        return E_INVALIDARG;  // incremental
    }
  }
  if (*setStop) {
    if (!stop) return E_POINTER;
    int64_t sum = 0;
    switch (stopFlags & kPositioningMask) {
      case kAbsolute:
        *newStop = Min(*stop, duration);
        break;
      case kRelative:
        if (!CheckedAdd(stopNow, *stop, &sum)) return E_INVALIDARG;
        *newStop = Min(sum, duration);
        break;
      case kIncremental:
        // The stop counts from *current, so a start must be set as well. An absolute start of 100
        // with a stop of 50 gives 150, capped to 120 when that is the duration.
        if (!*setStart || !current || !CheckedAdd(*current, *stop, &sum)) return E_INVALIDARG;
        *newStop = Min(sum, duration);
        break;
    }
  }
  if (!*setStart && !*setStop) return E_INVALIDARG;
  return S_OK;
}

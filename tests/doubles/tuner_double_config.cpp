/*
 * Turns text settings into a checked TunerDoubleConfig and computes the frequency of a channel.
 * Loading starts from the defaults and takes each known name from the environment, else from the
 * registry, as text. That text goes through Set, so start-up values and later changes meet the
 * same parsing rules. The parsers write their result only once the whole text is accepted, so a
 * rejected value leaves the setting as it was. Nothing here locks.
 */
#include "tests/doubles/tuner_double_config.h"

#include <cwchar>
#include <cwctype>

#include "filters/channel_map.h"

namespace {

// The names looked up at start-up. Set has its own chain of names, so a new setting must be added
// in both places, or it is rejected there or never loaded here.
const wchar_t* const kNames[] = {L"File",           L"Channels",      L"Bitrate",        L"Loop",         L"Nodes",
                                 L"AutoDemodulate", L"SignalQuality", L"SignalStrength", L"PinsOnDemand", L"Log"};

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && iswspace(text[begin])) ++begin;
  while (end > begin && iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Parts come back trimmed and empty ones are dropped, so "rf, ,qam," gives "rf" and "qam", and
// blank text gives an empty list.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t next = text.find(separator, start);
    std::wstring part = Trim(text.substr(start, next == std::wstring::npos ? std::wstring::npos : next - start));
    if (!part.empty()) parts.push_back(part);
    if (next == std::wstring::npos) return parts;
    start = next + 1;
  }
}

// Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. Text left after the
// number, as in "12k", makes it fail.
bool ParseInteger(const std::wstring& text, long long* value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  long long parsed = wcstoll(text.c_str(), &end, 0);
  if (!end || *end != L'\0') return false;
  *value = parsed;
  return true;
}

// Builds a bit mask from comma-separated names in either case. Repeats do no harm, and empty text
// succeeds with 0, which is how a setting says "no nodes".
bool ParseNodes(const std::wstring& text, unsigned* nodes) {
  static const struct {
    const wchar_t* name;
    unsigned bit;
  } kNodes[] = {{L"rf", kNodeRfTuner},
                {L"lnb", kNodeLnbInfo},
                {L"8vsb", kNode8Vsb},
                {L"qam", kNodeQam},
                {L"cofdm", kNodeCofdm},
                {L"pid", kNodePidFilter},
                {L"pidmode", kNodePidFilterMode}};
  unsigned result = 0;
  for (const std::wstring& part : Split(text, L',')) {
    bool known = false;
    for (const auto& node : kNodes) {
      if (_wcsicmp(part.c_str(), node.name) == 0) {
        result |= node.bit;
        known = true;
      }
    }
    if (!known) return false;
  }
  *nodes = result;
  return true;
}

// "[map:]channel[=file]" entries separated by ';'.
bool ParseChannels(const std::wstring& text, std::vector<LockedChannel>* channels) {
  std::vector<LockedChannel> result;
  for (const std::wstring& entry : Split(text, L';')) {
    LockedChannel locked;
    std::wstring numbers = entry;
    size_t equals = entry.find(L'=');
    // "0:36=a.ts; 40" gives channel 36 of map 0 with file a.ts, then channel 40 with map -1 and no
    // file. Only the first '=' splits, so a later one stays in the file name.
    if (equals != std::wstring::npos) {
      numbers = Trim(entry.substr(0, equals));
      locked.file = Trim(entry.substr(equals + 1));
    }
    long long value = 0;
    // Searched in the part before '=' only, so the colon of a drive letter in the file path is not
    // taken for a map separator.
    size_t colon = numbers.find(L':');
    if (colon != std::wstring::npos) {
      if (!ParseInteger(Trim(numbers.substr(0, colon)), &value) || value < 0 || value >= kChannelMapCount) return false;
      locked.map = int(value);
      numbers = Trim(numbers.substr(colon + 1));
    }
    if (!ParseInteger(numbers, &value) || value < 0 || value > 255) return false;
    locked.channel = int(value);
    result.push_back(locked);
  }
  *channels = result;
  return true;
}

// RegGetValueW ends the string with a null itself and fails when the value does not fit the
// buffer. A DWORD becomes decimal text so that it passes through the same parser as a string.
bool ReadRegistry(const wchar_t* name, std::wstring* value) {
  wchar_t buffer[4096];
  DWORD bytes = sizeof(buffer);
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quillon\\Tuner Double", name, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type,
                   buffer, &bytes) != ERROR_SUCCESS)
    return false;
  if (type == REG_DWORD) {
    DWORD number = 0;
    memcpy(&number, buffer, sizeof(number));
    *value = std::to_wstring(number);
  } else {
    *value = buffer;
  }
  return true;
}

bool ReadEnvironment(const wchar_t* name, std::wstring* value) {
  std::wstring variable = L"QUILLON_TUNER_";
  for (const wchar_t* p = name; *p; ++p) variable += wchar_t(towupper(*p));
  wchar_t buffer[4096];
  DWORD length = GetEnvironmentVariableW(variable.c_str(), buffer, 4096);
  // Zero means unset or empty, so an empty variable falls through to the registry. A length of
  // 4096 or more is the size needed, with no usable text in the buffer.
  if (length == 0 || length >= 4096) return false;
  *value = buffer;
  return true;
}

}  // namespace

bool TunerDoubleConfig::Set(const std::wstring& name, const std::wstring& value) {
  long long number = 0;
  const wchar_t* n = name.c_str();
  if (_wcsicmp(n, L"File") == 0) {
    file = Trim(value);
  } else if (_wcsicmp(n, L"Channels") == 0) {
    std::vector<LockedChannel> parsed;
    if (!ParseChannels(value, &parsed)) return false;
    channels = parsed;
    // Blank text clears the flag again, which returns to signal on every tune, while ";" sets it
    // with an empty list.
    channelsGiven = !Trim(value).empty();
  } else if (_wcsicmp(n, L"Bitrate") == 0) {
    if (!ParseInteger(Trim(value), &number) || number < 0 || number > 0xFFFFFFFFll) return false;
    bitrate = uint32_t(number);
  } else if (_wcsicmp(n, L"Loop") == 0) {
    if (!ParseInteger(Trim(value), &number)) return false;
    loop = number != 0;
  } else if (_wcsicmp(n, L"Nodes") == 0) {
    return ParseNodes(value, &nodes);
  } else if (_wcsicmp(n, L"AutoDemodulate") == 0) {
    return ParseNodes(value, &autoDemodulate);
  } else if (_wcsicmp(n, L"SignalQuality") == 0) {
    if (!ParseInteger(Trim(value), &number)) return false;
    signalQuality = LONG(number);
  } else if (_wcsicmp(n, L"SignalStrength") == 0) {
    if (!ParseInteger(Trim(value), &number)) return false;
    signalStrength = LONG(number);
  } else if (_wcsicmp(n, L"PinsOnDemand") == 0) {
    if (!ParseInteger(Trim(value), &number)) return false;
    pinsOnDemand = number != 0;
  } else if (_wcsicmp(n, L"Log") == 0) {
    logPath = Trim(value);
  } else {
    return false;
  }
  return true;
}

TunerDoubleConfig LoadTunerDoubleConfig() {
  TunerDoubleConfig config;
  for (const wchar_t* name : kNames) {
    std::wstring value;
    // A value that Set refuses leaves the default in place. The registry is not asked once the
    // variable has been read.
    if (ReadEnvironment(name, &value) || ReadRegistry(name, &value)) config.Set(name, value);
  }
  return config;
}

uint64_t LockedChannelHertz(int map, int channel) {
  ChannelTuning tuning{};
  if (!GetChannelTuning(map, channel, &tuning)) return 0;
  // The integer division drops what is below one multiplier step: 473142857 with a multiplier of
  // 1000 ends up at 473142000.
  return uint64_t(tuning.frequency / tuning.multiplier) * tuning.multiplier;
}

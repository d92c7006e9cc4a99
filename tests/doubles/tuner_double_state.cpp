/*
 * Holds the settings, log and tuning shared by the double's parts, with each public method taking
 * the one lock and returning copies, so callers on different threads need none of their own. A
 * tuning passes through StartChanges, the SetPending calls and Commit, which works out the
 * frequency in hertz, looks for a channel there and publishes a new stream source. Source and
 * Locked then report that result.
 */
#include "tests/doubles/tuner_double_state.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Makes a file name printable in the byte log: characters from 0x80 up become '?'.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += char(c < 0x80 ? c : '?');
  return out;
}

// Opens and closes the file for each line, so the text is there for other readers at once. Append
// access puts it at the end, and OPEN_ALWAYS creates a missing file. A failed open is ignored: the
// line stays in memory.
void AppendToFile(const std::wstring& path, const std::string& line) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

// Text beyond 1023 characters is cut off, since the buffer also holds the terminator. Formatting
// happens before the lock is taken.
void CTunerDoubleState::Log(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  // Held through the file write as well, which keeps the file's lines in the order of m_Log.
  CAutoLock lock(&m_Lock);
  // A long run (the poll asks for the signal every second) keeps the newest lines.
  if (m_Log.size() >= 100000) m_Log.erase(m_Log.begin(), m_Log.begin() + 50000);
  m_Log.emplace_back(buffer);
  if (!m_Config.logPath.empty()) AppendToFile(m_Config.logPath, buffer);
}

std::wstring CTunerDoubleState::LogText() {
  CAutoLock lock(&m_Lock);
  std::wstring text;
  for (const std::string& line : m_Log) {
    text.append(line.begin(), line.end());
    text += L'\n';
  }
  return text;
}

void CTunerDoubleState::ClearLog() {
  CAutoLock lock(&m_Lock);
  m_Log.clear();
}

TunerDoubleConfig CTunerDoubleState::Config() {
  CAutoLock lock(&m_Lock);
  return m_Config;
}

bool CTunerDoubleState::SetConfig(const std::wstring& name, const std::wstring& value) {
  CAutoLock lock(&m_Lock);
  return m_Config.Set(name, value);
}

bool CTunerDoubleState::HasNode(unsigned node) {
  CAutoLock lock(&m_Lock);
  return (m_Config.nodes & node) != 0;
}

bool CTunerDoubleState::AcceptsAutoDemodulate(unsigned node) {
  CAutoLock lock(&m_Lock);
  return (m_Config.autoDemodulate & node) != 0;
}

// Drops just the frequency; a pending multiplier or bandwidth carries over into the new change
// set.
void CTunerDoubleState::StartChanges() {
  CAutoLock lock(&m_Lock);
  m_FrequencyPending = false;
}

void CTunerDoubleState::SetPendingFrequency(ULONG frequency) {
  CAutoLock lock(&m_Lock);
  m_PendingFrequency = frequency;
  m_FrequencyPending = true;
}

void CTunerDoubleState::SetPendingMultiplier(ULONG multiplier) {
  CAutoLock lock(&m_Lock);
  m_PendingMultiplier = multiplier;
}

void CTunerDoubleState::SetPendingBandwidth(ULONG bandwidth) {
  CAutoLock lock(&m_Lock);
  m_PendingBandwidth = bandwidth;
}

// Multiplier and bandwidth are committed in any case. Without a pending frequency it stops there:
// the source and its generation stay, so the stream is not restarted.
void CTunerDoubleState::Commit() {
  CAutoLock lock(&m_Lock);
  m_Multiplier = m_PendingMultiplier;
  m_Bandwidth = m_PendingBandwidth;
  if (!m_FrequencyPending) return;
  m_FrequencyPending = false;
  m_Frequency = m_PendingFrequency;

  // Widened before multiplying: 11,700,000 times 1000 is 11.7 billion, more than 32 bits can hold.
  const uint64_t hertz = uint64_t(m_Frequency) * m_Multiplier;
  TunerStreamSource source;
  source.generation = m_Source.generation + 1;
  // With no channel list given, any frequency except 0 locks and plays the default file.
  if (!m_Config.channelsGiven) {
    source.locked = hertz != 0;
    source.file = m_Config.file;
  }
  // The first matching entry wins. An entry with map -1 is tried against maps 0 to 6, one with a
  // set map against that map alone.
  for (const LockedChannel& entry : m_Config.channels) {
    bool match = false;
    for (int map = 0; map < 7 && !match; ++map)
      match = (entry.map == -1 || entry.map == map) && LockedChannelHertz(map, entry.channel) == hertz;
    if (match) {
      source.locked = true;
      source.file = entry.file.empty() ? m_Config.file : entry.file;
      break;
    }
  }
  // Log takes m_Lock again below, which relies on a critical section letting its owning thread
  // re-enter.
  m_Source = source;
  if (source.locked)
    Log("Stream.Lock %llu Hz %s", static_cast<unsigned long long>(hertz), Narrow(source.file).c_str());
  else
    Log("Stream.NoSignal %llu Hz", static_cast<unsigned long long>(hertz));
}

ULONG CTunerDoubleState::Frequency() {
  CAutoLock lock(&m_Lock);
  return m_Frequency;
}

ULONG CTunerDoubleState::Multiplier() {
  CAutoLock lock(&m_Lock);
  return m_Multiplier;
}

ULONG CTunerDoubleState::Bandwidth() {
  CAutoLock lock(&m_Lock);
  return m_Bandwidth;
}

TunerStreamSource CTunerDoubleState::Source() {
  CAutoLock lock(&m_Lock);
  return m_Source;
}

bool CTunerDoubleState::Locked() {
  CAutoLock lock(&m_Lock);
  return m_Source.locked;
}

void CTunerDoubleState::AddDelivered(LONGLONG bytes) {
  CAutoLock lock(&m_Lock);
  m_Delivered += bytes;
}

LONGLONG CTunerDoubleState::Delivered() {
  CAutoLock lock(&m_Lock);
  return m_Delivered;
}

#include "app/settings_file.h"

#include <objbase.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/data_folder.h"
#include "app/error_box.h"
#include "common/format_text.h"
#include "common/replace_file_whole.h"
#include "app/hresult_name.h"
#include "app/settings_codec.h"
#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "tables/store/channel_list.h"

namespace {

constexpr wchar_t kSettingsName[] = L"Settings v2.bin";
// A file that did not read clean is kept here before anything is saved over it.
constexpr wchar_t kDamagedCopyName[] = L"Settings v2.bin.bad";

SettingsWriteFunction g_write = WriteFile;
SettingsReadFunction g_read = ReadFile;

// The settings file this run could not read and kept no copy of: nothing is saved over it until
// a later read succeeds, the file is gone, or it holds again what this run last had of it. Empty
// when there is none.
wchar_t g_unreadFile[MAX_PATH];
// What this run last read clean from the settings file or wrote to it: a file that could not be
// read while it was held holds nothing this run lacks once these bytes are back.
wchar_t g_knownFile[MAX_PATH];
std::vector<uint8_t> g_knownBytes;

void NewTimerIdentity(TimerIdentity* identity) {
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) std::memset(&guid, 0, sizeof guid);
  std::memcpy(identity, &guid, sizeof guid);
}

void ShowTimerMessage(const char* text) { ShowErrorBox("%s", text); }

// Timer identities come from the platform and timer refusals go to the error box.
const bool g_timerHooks = [] {
  SetTimerIdentitySource(NewTimerIdentity);
  SetTimerMessageSink(ShowTimerMessage);
  return true;
}();

const char* ErrorName(DWORD error) { return GetHResultName(HRESULT_FROM_WIN32(error)); }

// Collects the file's bytes: the channel list's lock is held only while they are made, never
// while the disk is written.
class BytesSink : public SettingsSink {
 public:
  bool Write(const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    try {
      bytes.insert(bytes.end(), p, p + size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  std::vector<uint8_t> bytes;
};

enum class FileRead { Missing, Failed, Read };

// The settings file whole. Missing only when the file or its folder does not exist; anything else
// that stops the read (another program holding it, no access, a read error) is Failed with the
// error, and is never taken for a short file.
FileRead ReadSettingsFile(const wchar_t* path, std::vector<uint8_t>* bytes, DWORD* error) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    if (*error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND) return FileRead::Missing;
    if (*error == ERROR_SUCCESS) *error = ERROR_OPEN_FAILED;
    return FileRead::Failed;
  }
  *error = ERROR_SUCCESS;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    *error = GetLastError();
  } else {
    try {
      bytes->resize(size_t(size.QuadPart));
    } catch (const std::bad_alloc&) {
      *error = ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  size_t done = 0;
  while (*error == ERROR_SUCCESS && done < bytes->size()) {
    DWORD piece = DWORD(std::min<size_t>(bytes->size() - done, 1u << 30)), read = 0;
    if (!g_read(file, bytes->data() + done, piece, &read, nullptr)) {
      *error = GetLastError();
      if (*error == ERROR_SUCCESS) *error = ERROR_READ_FAULT;
    } else if (read == 0) {
      break;  // the file ended early: a short file, which the reader reports as damage
    }
    done += read;
  }
  CloseHandle(file);
  if (*error != ERROR_SUCCESS) {
    bytes->clear();
    return FileRead::Failed;
  }
  bytes->resize(done);
  return FileRead::Read;
}

void NoteUnread(const wchar_t* path) { lstrcpynW(g_unreadFile, path, MAX_PATH); }
void NoteRead() { g_unreadFile[0] = L'\0'; }

void NoteKnown(const wchar_t* path, std::vector<uint8_t> bytes) {
  g_knownBytes = std::move(bytes);
  lstrcpynW(g_knownFile, path, MAX_PATH);
}

// A file that could not be read: said in a box, and not saved over until it has been read (see
// MayReplace).
void ReportUnreadable(const wchar_t* path, DWORD error) {
  NoteUnread(path);
  ShowErrorBoxW(L"Could not read the settings from %ls. Error: %hs\nNothing is saved over the file until it can be read.",
                path, ErrorName(error));
}

// A file that did not read clean: its bytes are kept beside it before any save replaces it. An
// empty file holds nothing to keep.
void ReportDamage(const std::vector<uint8_t>& bytes) {
  wchar_t copy[MAX_PATH];
  if (bytes.empty()) {
    ShowErrorBox("Error reading saved settings\n");
    NoteRead();
    return;
  }
  const DWORD error = DataFilePath(kDamagedCopyName, copy)
                          ? ReplaceFileWhole(copy, bytes.data(), bytes.size(), g_write)
                          : DWORD(ERROR_FILENAME_EXCED_RANGE);
  if (error == ERROR_SUCCESS) {
    NoteRead();
    ShowErrorBoxW(L"Error reading saved settings\nThe file as it was is kept as %ls.", copy);
    return;
  }
  wchar_t path[MAX_PATH];
  if (DataFilePath(kSettingsName, path)) NoteUnread(path);
  ShowErrorBoxW(L"Error reading saved settings\nNo copy of the file could be kept (Error: %hs), so nothing is saved "
                L"over it.",
                ErrorName(error));
}

// Reads the file; false when there was nothing to read (missing, or after its box).
bool ReadSettingsBytes(std::vector<uint8_t>* bytes) {
  wchar_t path[MAX_PATH];
  if (!DataFilePath(kSettingsName, path)) return false;
  DWORD error = ERROR_SUCCESS;
  switch (ReadSettingsFile(path, bytes, &error)) {
    case FileRead::Missing:
      NoteRead();  // nothing there to lose
      return false;
    case FileRead::Failed:
      ReportUnreadable(path, error);
      return false;
    case FileRead::Read:
      break;
  }
  return true;
}

// Reads `bytes` into the state (and the channel list, or `channels`); false after the damage box.
bool ReadSettingsInto(const std::vector<uint8_t>& bytes, TunerManager* state, std::vector<ChannelRecord>* channels) {
  BoundedReader reader(bytes.data(), bytes.size());
  const SettingsReadResult result = ReadSettingsChunks(reader, state, channels);
  if (result.damaged || result.malformed) {
    ReportDamage(bytes);
    return false;
  }
  NoteRead();
  wchar_t path[MAX_PATH];
  try {
    if (DataFilePath(kSettingsName, path)) NoteKnown(path, bytes);
  } catch (const std::bad_alloc&) {
    g_knownFile[0] = L'\0';  // nothing known: a file that cannot be read later stays unsaved over
  }
  return true;
}

// Whether a save may replace `path`: not while it holds settings this run could not read, unless
// it has gone since or holds what this run last read or wrote there (a "Load channel list" that
// found it held must not keep the session from ever being saved).
bool MayReplace(const wchar_t* path) {
  if (!g_unreadFile[0] || lstrcmpiW(g_unreadFile, path) != 0) return true;
  std::vector<uint8_t> now;
  DWORD error = ERROR_SUCCESS;
  switch (ReadSettingsFile(path, &now, &error)) {
    case FileRead::Missing:
      return true;
    case FileRead::Failed:
      return false;
    case FileRead::Read:
      break;
  }
  return lstrcmpiW(g_knownFile, path) == 0 && now == g_knownBytes;
}

// The options, tuners and decoders, the parts of the state the "OPT" chunk stores.
void CopyStoredChoices(const TunerManager& from, TunerManager* to) {
  to->options = from.options;
  to->tunerCount = from.tunerCount;
  std::memcpy(to->tuners, from.tuners, sizeof to->tuners);
  std::memcpy(to->tunerChannels, from.tunerChannels, sizeof to->tunerChannels);
  std::memcpy(to->videoDecoder, from.videoDecoder, sizeof to->videoDecoder);
  std::memcpy(to->audioDecoder, from.audioDecoder, sizeof to->audioDecoder);
}

}  // namespace

SettingsWriteFunction SetSettingsWriteFunction(SettingsWriteFunction write) {
  SettingsWriteFunction old = g_write;
  g_write = write ? write : WriteFile;
  return old;
}

SettingsReadFunction SetSettingsReadFunction(SettingsReadFunction read) {
  SettingsReadFunction old = g_read;
  g_read = read ? read : ReadFile;
  return old;
}

int LoadSettings() {
  std::vector<uint8_t> bytes;
  if (!g_tunerManager || !ReadSettingsBytes(&bytes)) return 1;
  ReadSettingsInto(bytes, g_tunerManager, nullptr);
  return 0;
}

std::unique_ptr<LoadedSettings> ReadSettingsAside() {
  if (!g_tunerManager) return nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadSettingsBytes(&bytes)) return nullptr;
  auto loaded = std::make_unique<LoadedSettings>();
  loaded->state.reset(new (std::nothrow) TunerManager);
  if (!loaded->state) {
    ShowErrorBoxW(L"Could not read the settings. Error: %hs", ErrorName(ERROR_NOT_ENOUGH_MEMORY));
    return nullptr;
  }
  // What the file does not hold stays as it is now; the timers and channels are the file's.
  InitTunerManager(loaded->state.get());
  CopyStoredChoices(*g_tunerManager, loaded->state.get());
  if (!ReadSettingsInto(bytes, loaded->state.get(), &loaded->channels)) return nullptr;
  return loaded;
}

void ApplyLoadedSettings(const LoadedSettings& loaded) {
  TunerManager& now = *g_tunerManager;
  const TunerManager& read = *loaded.state;
  CopyStoredChoices(read, &now);
  std::memcpy(now.timers.records, read.timers.records, sizeof now.timers.records);
  now.timers.count = read.timers.count;
  FreeChannelList();
  for (const ChannelRecord& record : loaded.channels)
    LoadChannelRecord(reinterpret_cast<const uint8_t*>(&record), sizeof record);
}

HRESULT SaveSettings() {
  if (!g_tunerManager) return E_UNEXPECTED;
  // No data folder: start-up has said so, and the file would land in the current folder.
  if (!g_DataFolder[0]) {
    Trace("can't open %ls", kSettingsName);
    return S_FALSE;
  }
  wchar_t path[MAX_PATH];
  if (!DataFilePath(kSettingsName, path)) {
    ShowErrorBoxW(L"Could not save the settings to %ls. Error: %hs", kSettingsName,
                  ErrorName(ERROR_FILENAME_EXCED_RANGE));
    return E_FAIL;
  }
  if (!MayReplace(path)) {
    ShowErrorBoxW(L"The settings were not saved: %ls could not be read, and saving would replace it.", path);
    return E_FAIL;
  }
  BytesSink sink;
  DWORD error = WriteSettingsChunks(sink, *g_tunerManager) ? ReplaceFileWhole(path, sink.bytes.data(),
                                                                              sink.bytes.size(), g_write)
                                                           : DWORD(ERROR_NOT_ENOUGH_MEMORY);
  if (error == ERROR_SUCCESS) {
    NoteRead();  // the file now holds what this run has
    NoteKnown(path, std::move(sink.bytes));
    return S_OK;
  }
  ShowErrorBoxW(L"Could not save the settings to %ls. Error: %hs", path, ErrorName(error));
  return E_FAIL;
}

HRESULT SaveCurrentChannelAndSettings() {
  if (!g_tunerManager) return E_UNEXPECTED;
  TunerManager& state = *g_tunerManager;
  if (state.currentGraph < state.graphCount && state.currentGraph < kMaxTuners && state.graphs[state.currentGraph])
    state.options.LastChannel = state.graphs[state.currentGraph]->currentChannel;
  return SaveSettings();
}

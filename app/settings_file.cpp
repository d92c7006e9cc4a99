#include "app/settings_file.h"

#include <objbase.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/data_folder.h"
#include "app/error_box.h"
#include "common/format_text.h"
#include "app/hresult_name.h"
#include "app/settings_codec.h"
#include "app/timer_table.h"
#include "app/tuner_manager.h"

namespace {

constexpr wchar_t kSettingsName[] = L"Settings v2.bin";
// Written first and moved over the real file once it is whole.
constexpr wchar_t kSettingsTempName[] = L"Settings v2.bin.new";

SettingsWriteFunction g_write = WriteFile;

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

// Data folder joined with `name`; false when there is no data folder (start-up could not make
// one: the file would land in whatever the current folder is) or the path does not fit.
bool SettingsPath(const wchar_t* name, wchar_t (&path)[MAX_PATH]) {
  return g_DataFolder[0] && DataFilePath(name, path);
}

// Buffers the chunks and writes them in large pieces, each one checked.
class FileSink : public SettingsSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) { buffer_.reserve(kBuffer); }

  bool Write(const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
    return buffer_.size() < kBuffer || Flush();
  }

  bool Flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      DWORD piece = DWORD(buffer_.size() - done), written = 0;
      if (!g_write(file_, buffer_.data() + done, piece, &written, nullptr)) return false;
      if (written == 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
      }
      done += written;
    }
    buffer_.clear();
    return true;
  }

 private:
  static constexpr size_t kBuffer = 64 * 1024;
  HANDLE file_;
  std::vector<uint8_t> buffer_;
};

// The whole file; false (with the last error) when it could not be read.
bool ReadWholeFile(HANDLE file, std::vector<uint8_t>* bytes) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return false;
  try {
    bytes->resize(size_t(size.QuadPart));
  } catch (const std::bad_alloc&) {
    bytes->clear();
    return false;
  }
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD piece = DWORD(std::min<size_t>(bytes->size() - done, 1u << 30)), read = 0;
    if (!ReadFile(file, bytes->data() + done, piece, &read, nullptr) || read == 0) break;
    done += read;
  }
  bytes->resize(done);  // a short read leaves a short file, which the reader reports
  return true;
}

}  // namespace

SettingsWriteFunction SetSettingsWriteFunction(SettingsWriteFunction write) {
  SettingsWriteFunction old = g_write;
  g_write = write ? write : WriteFile;
  return old;
}

int LoadSettings() {
  wchar_t path[MAX_PATH];
  if (!g_tunerManager || !SettingsPath(kSettingsName, path)) return 1;
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::vector<uint8_t> bytes;
  bool read = ReadWholeFile(file, &bytes);
  CloseHandle(file);

  SettingsReadResult result;
  if (read) {
    BoundedReader reader(bytes.data(), bytes.size());
    result = ReadSettingsChunks(reader, g_tunerManager);
  }
  if (!read || result.damaged || result.malformed) ShowErrorBox("Error reading saved settings\n");
  return 0;
}

HRESULT SaveSettings() {
  if (!g_tunerManager) return E_UNEXPECTED;
  wchar_t path[MAX_PATH], temp[MAX_PATH];
  if (!SettingsPath(kSettingsName, path) || !SettingsPath(kSettingsTempName, temp)) {
    Trace("can't open %ls", kSettingsName);
    return S_FALSE;
  }
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Trace("can't open %ls", path);
    return S_FALSE;
  }
  FileSink sink(file);
  bool ok = WriteSettingsChunks(sink, *g_tunerManager) && sink.Flush() && FlushFileBuffers(file);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    error = GetLastError();
  }
  if (ok && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = GetLastError();
  }
  if (ok) return S_OK;
  DeleteFileW(temp);
  ShowErrorBoxW(L"Could not save the settings to %ls. Error: %hs", path,
                GetHResultName(HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT)));
  return E_FAIL;
}

HRESULT SaveCurrentChannelAndSettings() {
  if (!g_tunerManager) return E_UNEXPECTED;
  TunerManager& state = *g_tunerManager;
  if (state.currentGraph < state.graphCount && state.currentGraph < kMaxTuners && state.graphs[state.currentGraph])
    state.options.LastChannel = state.graphs[state.currentGraph]->currentChannel;
  return SaveSettings();
}

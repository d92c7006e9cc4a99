// The time-shift sink of a time-shift tuner graph: the stream buffer engine's sink with its stub
// profile (recording format 1), or the own sink writing its recording list (format 0). Every
// file name is formatted into its field with its bound; a name that does not fit fails.
#include <objbase.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/error_box.h"
#include "app/filter_slots.h"
#include "app/hresult_name.h"
#include "app/tuner_manager.h"
#include "common/format_text.h"
#include "dshow/sdk/stream_buffer.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kStreamBufferKey[] = L"SOFTWARE\\Quillon DVR (x64)";
// Numbers run from 0 to 99, which fits the two digits of the stub name.
constexpr int kStubFiles = 100;

// The options' buffered video folder (UTF-16 in the file) as a wide string.
void BufferFolder(wchar_t (&folder)[MAX_PATH]) {
  // Without a tuner manager the folder stays empty.
  folder[0] = L'\0';
  if (!g_tunerManager) return;
  size_t i = 0;
  // Copied unit by unit because char16_t and wchar_t are distinct types; at most MAX_PATH - 1
  // units are taken, leaving room for the terminator.
  for (; i + 1 < MAX_PATH && g_tunerManager->options.BufferFolder[i]; ++i)
    folder[i] = wchar_t(g_tunerManager->options.BufferFolder[i]);
  folder[i] = L'\0';
}

// Formats into the buffer path; false when the name would be cut.
template <typename... Args>
bool FormatPath(wchar_t (&path)[MAX_PATH], const wchar_t* format, Args... args) {
  // One unit more than the field holds shows a name that does not fit.
  wchar_t name[MAX_PATH + 1];
  int written = FormatWide(name, MAX_PATH + 1, format, args...);
  // With MAX_PATH at 260, a name of 259 units passes and one of 260 is refused, as its terminator
  // would not fit. Zero or a negative result fails too.
  if (written <= 0 || written >= MAX_PATH) {
    // Emptied so that the graph does not keep a cut name or one from an earlier attempt.
    path[0] = L'\0';
    return false;
  }
  // Runs up to and including index `written`, which carries the terminator along.
  for (int i = 0; i <= written; ++i) path[i] = name[i];
  return true;
}

// Hands hr back unchanged, so a caller can show the box and return the error in one statement. The
// message needs one %s for the error's name.
HRESULT Failed(HRESULT hr, const char* message) {
  ShowErrorBox(message, GetHResultName(hr));
  return hr;
}

}  // namespace

// The order matters: the sink is added and connected, the engine's settings are stored under the
// registry key, the sink is given that same key, and only then is the profile locked. A failure
// returns at once and does not undo the earlier steps.
HRESULT CBDAFilterGraph::SetupStreamBuffer() {
  HRESULT hr = AddStreamBufferSink();
  if (FAILED(hr)) return hr;
  IBaseFilter* demux = SlotFilter(*this, kSlotDemux);
  IBaseFilter* analyzer = SlotFilter(*this, kSlotVideoAnalyzer);
  IBaseFilter* sink = SlotFilter(*this, kSlotStreamBufferSink);
  // Video through the analyzer; the last one connects the audio pin.
  ConnectFilters(demux, analyzer);
  ConnectFilters(analyzer, sink);
  ConnectFilters(demux, sink);
  // This result alone decides whether the setup goes on; a video or audio connection that fails
  // above does not stop it.
  hr = ConnectFilters(SlotFilter(*this, kSlotTextSource), sink);
  if (FAILED(hr)) return Failed(hr, "Can not connect stream buffer sink to text source filter. Error: %s");

  ComPtr<IStreamBufferConfigure> config;
  hr = CoCreateInstance(CLSID_StreamBufferConfig, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&config));
  if (FAILED(hr)) return Failed(hr, "Can not create stream buffer configuration object. Error: %s");
  // A key left from an earlier setup is closed first, so its handle is not lost when the member is
  // overwritten. The new one stays open in the member after this method returns.
  if (registryKey) RegCloseKey(registryKey);
  registryKey = nullptr;
  LONG rc = RegCreateKeyW(HKEY_CURRENT_USER, kStreamBufferKey, &registryKey);
  if (rc != ERROR_SUCCESS) {
    registryKey = nullptr;
    ShowErrorBox("Can not create registry key %ls. Error: %d", kStreamBufferKey, int(rc));
    return E_FAIL;
  }
  ComPtr<IStreamBufferInitialize> initialize;
  hr = config.As(&initialize);
  if (FAILED(hr)) return Failed(hr, "Can not query IStreamBufferInitialize interface on sbe sink filter. Error: %s");
  // The key has to be in place before the calls below, because the configuration object keeps its
  // settings under it.
  if (FAILED(hr = initialize->SetHKEY(registryKey)))
    return Failed(hr, "Can not set HKEY on IStreamBufferInitialize. Error: %s");
  wchar_t folder[MAX_PATH];
  BufferFolder(folder);
  if (FAILED(hr = config->SetDirectory(folder))) return Failed(hr, "Can not set Buffered Video Folder. Error: %s");
  ComPtr<IStreamBufferConfigure3> config3;
  if (FAILED(hr = config.As(&config3)))
    return Failed(hr, "Can not query interface on IStreamBufferConfigure3. Error: %s");
  if (FAILED(hr = config3->SetNamespace(nullptr)))
    return Failed(hr, "Can not set namespace on IStreamBufferConfigure3. Error: %s");
  // At least 20 and at most 22 backing files of 300 seconds each, set by the next call: 20 * 300 =
  // 6000 seconds, so about 100 minutes can be rewound, and up to 110 with all 22.
  if (FAILED(hr = config->SetBackingFileCount(20, 22)))
    return Failed(hr, "Can not set backing file count on IStreamBufferConfigure. Error: %s");
  if (FAILED(hr = config->SetBackingFileDuration(300)))
    return Failed(hr, "Can not set backing file duration on IStreamBufferConfigure. Error: %s");

  ComPtr<IStreamBufferSink> bufferSink;
  if (FAILED(hr = sink->QueryInterface(IID_PPV_ARGS(&bufferSink))))
    return Failed(hr, "Can not query IStreamBufferSink interface on sbe sink filter. Error: %s");
  ComPtr<IStreamBufferInitialize> sinkInitialize;
  if (FAILED(hr = sink->QueryInterface(IID_PPV_ARGS(&sinkInitialize))))
    return Failed(hr, "Can not query IStreamBufferInitialize interface on sbe sink filter. Error: %s");
  // The sink gets the key the configuration was written to; with another one it would not see the
  // folder, file count and duration set above.
  if (FAILED(hr = sinkInitialize->SetHKEY(registryKey)))
    return Failed(hr, "Can not set HKEY on IStreamBufferInitialize. Error: %s");

  // The first free stub name of a hundred.
  for (int number = 0; number < kStubFiles; ++number) {
    if (!FormatPath(bufferPath, L"%ls\\dvr-ms stub %02d.tmp", folder, number))
      return Failed(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), "Can not lock profile. Error: %s");
    // Any existing file of that name counts as in use, and the search moves on: with 00 and 01
    // present, 02 is taken. A failed query also reads as free, which leaves the verdict to
    // LockProfile.
    if (GetFileAttributesW(bufferPath) != INVALID_FILE_ATTRIBUTES) continue;
    hr = bufferSink->LockProfile(bufferPath);
    // An error here ends the setup; the remaining numbers are not tried.
    if (FAILED(hr)) return Failed(hr, "Can not lock profile. Error: %s");
    return S_OK;
  }
  // The member still holds the name numbered 99, a file this graph does not own, so it is cleared.
  bufferPath[0] = L'\0';
  ShowErrorBox("Too many stub files in use.");
  return E_FAIL;
}

// The counterpart for the own sink: it needs no registry key or engine settings, only the
// connections and a file name. The sink is taken from its slot, not added here. Failures after the
// connections are returned without a box.
HRESULT CBDAFilterGraph::SetupBufferFile() {
  IBaseFilter* demux = SlotFilter(*this, kSlotDemux);
  IBaseFilter* analyzer = SlotFilter(*this, kSlotVideoAnalyzer);
  IBaseFilter* sink = SlotFilter(*this, kSlotTimeShiftSink);
  ConnectFilters(demux, analyzer);
  ConnectFilters(analyzer, sink);
  ConnectFilters(demux, sink);
  HRESULT hr = ConnectFilters(SlotFilter(*this, kSlotTextSource), sink);
  if (FAILED(hr)) return Failed(hr, "Can not connect stream buffer sink to text source filter. Error: %s");
  ComPtr<IFileSinkFilter> file;
  hr = sink->QueryInterface(IID_PPV_ARGS(&file));
  if (FAILED(hr)) return hr;
  // A fresh GUID gives each recording list its own name, so no search for a free one is needed as
  // with the stubs.
  GUID id;
  hr = CoCreateGuid(&id);
  if (FAILED(hr)) return hr;
  wchar_t folder[MAX_PATH];
  BufferFolder(folder);
  // The GUID is written as 32 hex digits without braces or dashes: 8 + 4 + 4 from the first three
  // fields, then two for each of the eight bytes.
  if (!FormatPath(bufferPath, L"%ls\\%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X.lst", folder,
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                  id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]))
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  // bufferPath is already filled at this point and keeps the name even when the sink refuses it.
  return file->SetFileName(bufferPath, nullptr);
}

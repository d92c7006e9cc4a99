// Recording control: a time-shift tuner graph (TunerState 32) also writes the programme to a new
// file in the recordings folder (TunerState 48) and back. Recording format 1 records a ".dvr-ms"
// file through the stream buffer engine's recorder, format 0 points the own time-shift sink at a
// ".mpg" file; with the whole-stream option the "TS Sink" copies the transport stream to a ".ts"
// file of the same name meanwhile. A new recording never replaces a file: the name takes a
// number when one of its files exists.
#include <wrl/client.h>

#include <string>

#include "app/bda_filter_graph.h"
#include "app/error_box.h"
#include "app/filter_slots.h"
#include "app/hresult_name.h"
#include "app/recording_file_name.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/stream_buffer.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr HRESULT kNameTaken = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
constexpr HRESULT kPathTooLong = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
constexpr int kFirstNumber = 2;
constexpr int kLastStreamBufferNumber = 99, kLastOwnSinkNumber = 98;

const OptionsBlock* Options() { return g_tunerManager ? &g_tunerManager->options : nullptr; }

const wchar_t* RecordingsFolder() {
  const OptionsBlock* o = Options();
  return o ? reinterpret_cast<const wchar_t*>(o->RecordingsFolder) : L"";
}

bool WholeStream() {
  const OptionsBlock* o = Options();
  return o && o->WholeTransportStream;
}

RecordingFileName NameOfToday(const wchar_t* title) {
  SYSTEMTIME today;
  GetLocalTime(&today);
  return RecordingFileName(RecordingsFolder(), today, title);
}

HRESULT ReportTooLong(const RecordingFileName& name) {
  ShowErrorBoxW(L"Can not record to \"%ls\": the path is too long.", name.Base().c_str());
  return kPathTooLong;
}

HRESULT FileSink(IUnknown* filter, ComPtr<IFileSinkFilter>* sink) {
  if (!filter) return E_POINTER;
  return filter->QueryInterface(IID_PPV_ARGS(sink->ReleaseAndGetAddressOf()));
}

// Points the "TS Sink" at a file (null: its copy ends).
HRESULT SetStreamCopy(CBDAFilterGraph& graph, const wchar_t* name) {
  ComPtr<IFileSinkFilter> copy;
  HRESULT hr = FileSink(graph.filterSlots[kSlotStreamSink], &copy);
  return SUCCEEDED(hr) ? copy->SetFileName(name, nullptr) : hr;
}

// The names composed here always fit.
void KeepPath(wchar_t (&field)[MAX_PATH], const std::wstring& path) {
  size_t n = path.size() < MAX_PATH ? path.size() : MAX_PATH - 1;
  wmemcpy(field, path.c_str(), n);
  field[n] = 0;
}

}  // namespace

HRESULT CBDAFilterGraph::StartRecording(const wchar_t* title) {
  if (tunerState != 32) return E_FAIL;  // only a time-shift tuner graph records
  // An empty folder would put the recording at the root of the current drive.
  if (!RecordingsFolder()[0]) {
    ShowErrorBox("Can not record: no recordings folder is set.");
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  const bool wholeStream = WholeStream();

  if (timeShiftSinkKind == 1) {
    ComPtr<IStreamBufferSink> sink;
    HRESULT hr = E_POINTER;
    if (IUnknown* filter = filterSlots[kSlotStreamBufferSink]) hr = filter->QueryInterface(IID_PPV_ARGS(&sink));
    if (FAILED(hr)) {
      ShowErrorBox("Can't query IStreamBufferSink interface on stream buffer sink filter. Error: %s",
                   GetHResultName(hr));
      return hr;
    }
    const RecordingFileName name = NameOfToday(title);
    CheckRecordingsFolder(RecordingsFolder());
    // The engine refuses a recording file that exists; the ".ts" copy's is checked here.
    std::wstring stem;
    hr = kNameTaken;
    for (int number = 0; hr == kNameTaken && number <= kLastStreamBufferNumber;
         number = number ? number + 1 : kFirstNumber) {
      if (!name.Stem(number, L" %d", L".dvr-ms", &stem)) return ReportTooLong(name);
      if (wholeStream && FileExists(stem + L".ts")) continue;
      ReleaseSlot(*this, kSlotRecorder);
      hr = sink->CreateRecorder((stem + L".dvr-ms").c_str(), RECORDING_TYPE_CONTENT, &filterSlots[kSlotRecorder]);
    }
    if (FAILED(hr)) {
      filterSlots[kSlotRecorder] = nullptr;
      ShowErrorBox("Can't create record object. Error: %s", GetHResultName(hr));
      return hr;
    }
    ComPtr<IStreamBufferRecordControl> control;
    hr = filterSlots[kSlotRecorder]->QueryInterface(IID_PPV_ARGS(&control));
    if (FAILED(hr)) {
      ShowErrorBox(
          "Can't query IStreamBufferRecordControl interface on stream buffer sink filter record object. Error: %s",
          GetHResultName(hr));
      ReleaseSlot(*this, kSlotRecorder);
      return hr;
    }
    REFERENCE_TIME now = 0;
    hr = control->Start(&now);
    if (FAILED(hr)) {
      control.Reset();
      ReleaseSlot(*this, kSlotRecorder);
      return hr;
    }
    tunerState = 48;
    KeepPath(recordingPath, stem + L".dvr-ms");
    if (wholeStream) SetStreamCopy(*this, (stem + L".ts").c_str());
    return S_OK;
  }

  if (timeShiftSinkKind == 0) {
    ComPtr<IFileSinkFilter> sink;
    HRESULT hr = FileSink(filterSlots[kSlotTimeShiftSink], &sink);
    if (FAILED(hr)) return hr;
    CheckRecordingsFolder(RecordingsFolder());
    const RecordingFileName name = NameOfToday(title);
    std::wstring stem;
    bool found = false;
    for (int number = 0; !found && number <= kLastOwnSinkNumber; number = number ? number + 1 : kFirstNumber) {
      if (!name.Stem(number, L" %2d", L".mpg", &stem)) return ReportTooLong(name);
      found = !FileExists(stem + L".mpg") && !(wholeStream && FileExists(stem + L".ts"));
    }
    if (!found) {
      ShowErrorBoxW(L"Can not create recording \"%ls.mpg\": that name and its numbered names are all in use.",
                    name.Base().c_str());
      return kNameTaken;
    }
    const std::wstring recording = stem + L".mpg";
    hr = sink->SetFileName(recording.c_str(), nullptr);
    if (SUCCEEDED(hr) && wholeStream) {
      hr = SetStreamCopy(*this, (stem + L".ts").c_str());
      if (FAILED(hr)) {
        // Without its copy the start fails as a whole: the recording just begun goes again.
        sink->SetFileName(L"dummy.mpg", nullptr);
        DeleteFileW(recording.c_str());
        SetStreamCopy(*this, nullptr);
      }
    }
    // A failed start leaves the graph at 32, where its teardown finds every filter.
    if (FAILED(hr)) return hr;
    KeepPath(recordingPath, recording);
    tunerState = 48;
    return hr;
  }
  return E_FAIL;
}

HRESULT CBDAFilterGraph::StopRecording() {
  if (tunerState != 48) return E_FAIL;

  if (timeShiftSinkKind == 1) {
    IUnknown* recorder = filterSlots[kSlotRecorder];
    if (!recorder) return E_FAIL;
    ComPtr<IStreamBufferRecordControl> control;
    if (FAILED(recorder->QueryInterface(IID_PPV_ARGS(&control)))) {
      ReleaseSlot(*this, kSlotRecorder);
      return E_FAIL;
    }
    control->Stop(0);
    control.Reset();
    ReleaseSlot(*this, kSlotRecorder);
    SetStreamCopy(*this, L"");
    tunerState = 32;
    return S_OK;
  }

  if (timeShiftSinkKind == 0) {
    ComPtr<IFileSinkFilter> sink;
    HRESULT hr = FileSink(filterSlots[kSlotTimeShiftSink], &sink);
    if (FAILED(hr)) return hr;
    sink->SetFileName(L"dummy.mpg", nullptr);
    hr = SetStreamCopy(*this, nullptr);
    tunerState = 32;
    return hr;
  }
  return E_FAIL;
}

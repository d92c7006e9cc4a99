// The stream sink in a Wine graph: push source (-> tee) -> sink, the file on disk compared byte
// for byte; a disk that runs full behind a tee.
#include "filters/dump.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "filters/sink_events.h"
#include "filters/sink_write.h"
#include "filters/tee.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"

namespace {

using Bytes = std::vector<BYTE>;

std::wstring TempDir() {
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, path);
  std::wstring dir = std::wstring(path) + L"quillon-dump-test\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

Bytes ReadAll(const std::wstring& name) {
  Bytes data;
  CPushSource::LoadFile(name.c_str(), &data);
  return data;
}

Bytes Fixture() {
  Bytes data;
  std::string path = std::string(QUILLON_FIXTURES) + "/demux/av.ts";
  CPushSource::LoadFile(std::wstring(path.begin(), path.end()).c_str(), &data);
  return data;
}

CMediaType TransportStream() {
  CMediaType type(&MEDIATYPE_Stream);
  type.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
  return type;
}

// A disk with room for `room` more bytes: the write that does not fit fails as a full disk does.
std::atomic<long long> g_room{0};
BOOL WINAPI FillingDisk(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
  if (g_room < size) {
    *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  g_room -= size;
  return WriteFile(file, data, size, written, nullptr);
}

struct SinkGraph {
  ComScope com;
  CTestGraph graph;
  CUnknown* dump = nullptr;
  IBaseFilter* dumpFilter = nullptr;
  IFileSinkFilter* sinkFile = nullptr;
  CPushSource* source = nullptr;

  explicit SinkGraph(const Bytes& data) {
    EXPECT_EQ(graph.Init(), S_OK);
    HRESULT hr = E_FAIL;
    dump = CDump::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(dump->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&dumpFilter)), S_OK);
    EXPECT_EQ(dumpFilter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sinkFile)), S_OK);
    EXPECT_EQ(graph.Add(dumpFilter, L"TS Sink"), S_OK);
    PushSourceConfig config;
    config.type = TransportStream();
    config.data = data;
    config.sampleSize = 188 * 40;
    config.timed = false;
    source = CPushSource::Create(config);
    source->AddRef();
    EXPECT_EQ(graph.Add(source, L"source"), S_OK);
  }
  ~SinkGraph() {
    graph.Teardown();
    sinkFile->Release();
    dumpFilter->Release();
    source->Release();
  }
};

TEST(Dump, WritesTheStreamByteForByte) {
  Bytes data = Fixture();
  ASSERT_GT(data.size(), 90000u);
  std::wstring name = TempDir() + L"round trip.ts";
  SinkGraph g(data);
  LPOLESTR current = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(g.sinkFile->GetCurFile(&current, nullptr), S_OK);
  EXPECT_EQ(current, nullptr);
  ASSERT_EQ(g.graph.Connect(g.source, L"Out", g.dumpFilter, L"Input"), S_OK);
  ASSERT_EQ(g.sinkFile->SetFileName(name.c_str(), nullptr), S_OK);
  AM_MEDIA_TYPE type;
  memset(&type, 0xCC, sizeof type);
  ASSERT_EQ(g.sinkFile->GetCurFile(&current, &type), S_OK);
  EXPECT_EQ(std::wstring(current), name);
  EXPECT_EQ(type.majortype, GUID_NULL);
  CoTaskMemFree(current);
  // A never-blocking input: the upstream delivers on its own thread.
  IPin* input = nullptr;
  ASSERT_EQ(CTestGraph::FindPin(g.dumpFilter, L"Input", &input), S_OK);
  IMemInputPin* mem = nullptr;
  ASSERT_EQ(input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)), S_OK);
  EXPECT_EQ(mem->ReceiveCanBlock(), S_FALSE);
  mem->Release();
  input->Release();

  ASSERT_EQ(g.graph.Run(), S_OK);
  ASSERT_TRUE(g.graph.WaitForEvent(EC_COMPLETE, 10000));
  ASSERT_EQ(g.graph.Stop(), S_OK);
  ASSERT_EQ(g.sinkFile->SetFileName(nullptr, nullptr), S_OK);
  EXPECT_EQ(ReadAll(name), data);
  EXPECT_TRUE(DeleteFileW(name.c_str())) << "the file was closed";
}

TEST(Dump, FileNames) {
  SinkGraph g(Bytes(188, 0x47));
  std::wstring dir = TempDir();
  std::wstring first = dir + L"first.ts";
  ASSERT_EQ(g.sinkFile->SetFileName(first.c_str(), nullptr), S_OK);

  // Too long to open: refused, and the open file stays as it is.
  std::wstring tooLong = dir + std::wstring(MAX_PATH - dir.size(), L'x');
  EXPECT_EQ(tooLong.size(), size_t(MAX_PATH));
  EXPECT_EQ(g.sinkFile->SetFileName(tooLong.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  LPOLESTR current = nullptr;
  ASSERT_EQ(g.sinkFile->GetCurFile(&current, nullptr), S_OK);
  EXPECT_EQ(std::wstring(current), first);
  CoTaskMemFree(current);
  EXPECT_FALSE(DeleteFileW(first.c_str())) << "still open, not shared for delete";

  // The longest name a path allows opens.
  std::wstring longest = tooLong.substr(0, MAX_PATH - 1);
  EXPECT_EQ(g.sinkFile->SetFileName(longest.c_str(), nullptr), S_OK);
  EXPECT_NE(GetFileAttributesW(longest.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteFileW(first.c_str())) << "the earlier file was closed";

  // Names outside the ANSI code page are kept as they are.
  std::wstring wide = dir + L"\x4E2D\x6587 \x0416\x03A9.ts";
  ASSERT_EQ(g.sinkFile->SetFileName(wide.c_str(), nullptr), S_OK);
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((dir + L"?? ??.ts").c_str()), INVALID_FILE_ATTRIBUTES);

  // An empty name closes the file and is refused; a file that cannot be created is a failure.
  EXPECT_EQ(g.sinkFile->SetFileName(L"", nullptr), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_TRUE(DeleteFileW(wide.c_str()));
  EXPECT_TRUE(DeleteFileW(longest.c_str()));
  EXPECT_TRUE(FAILED(g.sinkFile->SetFileName((dir + L"no such folder\\x.ts").c_str(), nullptr)));
  EXPECT_EQ(g.sinkFile->SetFileName(nullptr, nullptr), S_OK);
}

// A full disk behind the tuner graph's tee: the other branch keeps receiving, the file keeps
// what was written, the sink reports once, and a restart writes on at the file's end.
TEST(Dump, FullDiskBehindATeeKeepsTheOtherBranchRunning) {
  Bytes data = Fixture();
  std::wstring name = TempDir() + L"full.ts";
  SinkGraph g(data);
  HRESULT hr = E_FAIL;
  CTee* tee = static_cast<CTee*>(CTee::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  IBaseFilter* teeFilter = tee;
  teeFilter->AddRef();
  CRecordingSink* live = CRecordingSink::Create();
  live->AddRef();
  ASSERT_EQ(g.graph.Add(teeFilter, L"Smart Tee"), S_OK);
  ASSERT_EQ(g.graph.Add(live, L"live"), S_OK);
  ASSERT_EQ(g.graph.Connect(g.source, L"Out", teeFilter, L"Input"), S_OK);
  ASSERT_EQ(g.graph.Connect(teeFilter, L"Output1", g.dumpFilter, L"Input"), S_OK);
  ASSERT_EQ(g.graph.Connect(teeFilter, L"Output2", live, L"In"), S_OK);
  ASSERT_EQ(g.sinkFile->SetFileName(name.c_str(), nullptr), S_OK);

  const long long room = 188 * 40 * 5 + 100;  // five samples and part of the sixth
  g_room = room;
  g_SinkWriteFile = FillingDisk;
  ASSERT_EQ(g.graph.Run(), S_OK);
  LONG_PTR param = 0;
  EXPECT_TRUE(g.graph.WaitForEvent(EC_DUMP_DISK_FULL, 5000, &param));
  EXPECT_EQ(HRESULT(param), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  size_t samples = (data.size() + 188 * 40 - 1) / (188 * 40);
  EXPECT_TRUE(live->WaitForSamples(samples));
  EXPECT_TRUE(live->WaitForEndOfStream());
  EXPECT_EQ(live->CountOf(SinkEvent::EndOfStream), 1u);
  EXPECT_FALSE(g.graph.WaitForEvent(EC_DUMP_DISK_FULL, 300)) << "reported once";
  ASSERT_EQ(g.graph.Stop(), S_OK);
  // Closed with the five samples that fitted.
  Bytes written = ReadAll(name);
  EXPECT_EQ(written, Bytes(data.begin(), data.begin() + 188 * 40 * 5));
  HANDLE exclusive = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(exclusive, INVALID_HANDLE_VALUE) << "nobody holds the file";
  CloseHandle(exclusive);

  // Room again: a restart goes on at the end of the same file.
  g_room = 1LL << 40;
  live->Clear();
  ASSERT_EQ(g.graph.Run(), S_OK);
  EXPECT_TRUE(live->WaitForEndOfStream());
  ASSERT_EQ(g.graph.Stop(), S_OK);
  g_SinkWriteFile = WriteFile;
  ASSERT_EQ(g.sinkFile->SetFileName(nullptr, nullptr), S_OK);
  written = ReadAll(name);
  ASSERT_EQ(written.size(), 188 * 40 * 5 + data.size());
  EXPECT_EQ(Bytes(written.begin() + 188 * 40 * 5, written.end()), data);
  g.graph.Teardown();
  live->Release();
  teeFilter->Release();
  DeleteFileW(name.c_str());
}

TEST(Dump, InterfacesAndSeekingPassThrough) {
  SinkGraph g(Bytes(188 * 40 * 3, 0x47));
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(g.dumpFilter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
  IMediaSeeking* again = nullptr;
  ASSERT_EQ(g.dumpFilter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(seeking, again) << "one pass-through";
  again->Release();
  // Unconnected, the pass-through has nobody to ask.
  LONGLONG duration = 0;
  EXPECT_TRUE(FAILED(seeking->GetDuration(&duration)));
  seeking->Release();
  IBaseFilter* viaSink = nullptr;
  ASSERT_EQ(g.sinkFile->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&viaSink)), S_OK);
  EXPECT_EQ(viaSink, g.dumpFilter);
  viaSink->Release();
  CLSID clsid = {};
  EXPECT_EQ(g.dumpFilter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_Dump);
  EXPECT_EQ(CTestGraph::PinNames(g.dumpFilter), std::vector<std::wstring>{L"Input"});
  EXPECT_EQ(g.sinkFile->GetCurFile(nullptr, nullptr), E_POINTER);
}

}  // namespace

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include "dshow/mem_allocator.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"

namespace {

// Receive's checks on a recording sink connected to a stopped push source without a graph.
TEST(BaseInputPin, ReceiveChecksConnectionStateFlushingAndTypeChanges) {
  ComScope com;
  PushSourceConfig config;
  config.type = CMediaType(&MEDIATYPE_Stream);
  CPushSource* source = CPushSource::Create(config);
  source->AddRef();
  RecordingSinkConfig sinkConfig;
  CMediaType refused(&MEDIATYPE_Audio);
  sinkConfig.refuse = {refused};
  CRecordingSink* sink = CRecordingSink::Create(sinkConfig);
  sink->AddRef();
  CRecordingSinkPin* pin = sink->InputPin();

  HRESULT hr = S_OK;
  auto* pool = new CMemAllocator(L"CMemAllocator", nullptr, &hr);
  IMemAllocator* alloc = nullptr;
  pool->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&alloc));
  ALLOCATOR_PROPERTIES want{1, 16, 1, 0}, actual{};
  alloc->SetProperties(&want, &actual);
  alloc->Commit();
  IMediaSample* sample = nullptr;
  ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);

  EXPECT_EQ(pin->Receive(sample), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(source->OutputPin()->Connect(pin, &config.type), S_OK);
  EXPECT_EQ(pin->Receive(sample), VFW_E_WRONG_STATE);  // stopped
  ASSERT_EQ(sink->Pause(), S_OK);
  EXPECT_EQ(pin->Receive(sample), S_OK);
  pin->BeginFlush();
  EXPECT_EQ(pin->Receive(sample), S_FALSE);
  pin->EndFlush();

  // A type change the pin accepts passes; one it refuses ends the stream for this run.
  CMediaType accepted(&MEDIATYPE_Stream);
  sample->SetMediaType(&accepted);
  EXPECT_EQ(pin->Receive(sample), S_OK);
  sample->SetMediaType(&refused);
  EXPECT_EQ(pin->Receive(sample), VFW_E_INVALIDMEDIATYPE);
  sample->SetMediaType(nullptr);
  EXPECT_EQ(pin->Receive(sample), VFW_E_RUNTIME_ERROR);
  EXPECT_EQ(sink->CountOf(SinkEvent::EndOfStream), 1u);  // the refusal ended the stream
  pin->BeginFlush();
  pin->EndFlush();  // a flush clears the error
  EXPECT_EQ(pin->Receive(sample), S_OK);
  EXPECT_EQ(sink->SampleCount(), 3u);

  // Inactive decommits the allocator the pin was told about, waking upstream waiters.
  ASSERT_EQ(pin->NotifyAllocator(alloc, TRUE), S_OK);
  EXPECT_TRUE(pin->IsReadOnly());
  sample->Release();
  ASSERT_EQ(sink->Stop(), S_OK);
  EXPECT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);

  source->OutputPin()->Disconnect();
  pin->Disconnect();
  alloc->Release();
  sink->Release();
  source->Release();
}

}  // namespace

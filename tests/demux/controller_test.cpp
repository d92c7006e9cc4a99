// The controllers' mapping table, parser factory and state changes, and the copying buffer
// source, against fake output pins.
#include <gtest/gtest.h>

#include "controller_rig.h"
#include "demux/media_sample_copy_buffer.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

// Checks the controllers through their public calls: tests map streams onto fake pins, sometimes
// feed bytes, then read back the mapping table and what the pins recorded. The rig is declared
// after the pins, so the controller is destroyed while the pins it refers to still exist. The
// later tests leave the controller out and drive one copying buffer source against one pin and a
// lock of its own.
struct Entry {
  uint32_t id;
  CIMappedPin* pin;
  uint32_t type;
};

struct EntryList : CIMapEnumeratorSink {
  HRESULT AddEntry(uint32_t id, CIMappedPin* pin, uint32_t type, const uint8_t*) override {
    entries.push_back({id, pin, type});
    return S_OK;
  }
  std::vector<Entry> entries;
};

// A null pin lists the mappings of all pins, a given pin only its own.
std::vector<Entry> Mappings(CMPEG2Controller* controller, CIMappedPin* pin = nullptr) {
  EntryList list;
  EXPECT_EQ(controller->EnumMappings(pin, &list), S_OK);
  return list.entries;
}

TEST(Controller, MapRemapAndUnmap) {
  FakeOutputPin pin;
  TransportRig rig;
  ASSERT_EQ(rig.setup, S_OK);
  // 8192 is 0x2000, one past the largest 13-bit PID, 0x1FFF.
  EXPECT_EQ(rig.controller->MapStream(8192, &pin, CMPEG2Controller::kPes, nullptr), E_INVALIDARG);
  ASSERT_EQ(rig.controller->MapStream(0x100, &pin, CMPEG2Controller::kPes, nullptr), S_OK);
  ASSERT_EQ(rig.controller->MapStream(0x100, &pin, CMPEG2Controller::kPes, nullptr), S_OK);  // the same: kept
  // Still one flush after two identical calls, so the repeated mapping did not restart the stream.
  EXPECT_EQ(pin.beginFlushes, 1);
  ASSERT_EQ(rig.controller->MapStream(0x100, &pin, CMPEG2Controller::kPsi, nullptr), S_OK);  // replaced
  auto entries = Mappings(rig.controller);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, uint32_t(CMPEG2Controller::kPsi));
  EXPECT_EQ(rig.controller->MapStream(0x101, &pin, 3, nullptr), E_NOTIMPL);
  // The refused type left no record behind; only the mapping of 0x100 is counted.
  EXPECT_EQ(rig.controller->MappingCount(), 1u);
  EXPECT_EQ(rig.controller->UnmapStream(0x555, &pin), E_FAIL);
  ASSERT_EQ(rig.controller->MapStream(0x102, &pin, CMPEG2Controller::kPsi, nullptr), S_OK);
  EXPECT_EQ(rig.controller->UnmapPin(&pin), S_OK);
  EXPECT_EQ(rig.controller->MappingCount(), 0u);
  // The fake pin counts from zero and never deletes itself, so zero here means that each AddRef
  // was matched by a Release while the controller is still alive.
  EXPECT_EQ(pin.refs.load(), 0u);  // the records and sources let the pin go
}

TEST(Controller, TableIsSortedByPinThenId) {
  FakeOutputPin pins[2];
  // Elements of one array have ordered addresses, so which pin must sort first is known in
  // advance.
  FakeOutputPin* low = &pins[0];
  FakeOutputPin* high = &pins[1];
  TransportRig rig;
  // Both ids and pins go in out of order. The expected table is low 0x40, then high 0x10, 0x20,
  // 0x30: the largest id comes first because the pin is compared before the id.
  for (uint32_t id : {0x30u, 0x10u, 0x20u}) rig.controller->MapStream(id, high, CMPEG2Controller::kPsi, nullptr);
  rig.controller->MapStream(0x40, low, CMPEG2Controller::kPsi, nullptr);
  auto all = Mappings(rig.controller);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].pin, low);
  EXPECT_EQ(all[1].id, 0x10u);
  EXPECT_EQ(all[3].id, 0x30u);
  EXPECT_EQ(Mappings(rig.controller, high).size(), 3u);
}

TEST(Controller, PacketsOfSeveralPidsOnOnePinShareOneStream) {
  FakeOutputPin other, whole;
  FakeOutputPin* first = &other < &whole ? &other : &whole;  // mappings of another pin sort first
  FakeOutputPin* packets = first == &other ? &whole : &other;
  TransportRig rig;
  rig.controller->MapStream(0x50, first, CMPEG2Controller::kPsi, nullptr);
  ASSERT_EQ(rig.controller->MapStream(0x200, packets, CMPEG2Controller::kTransportPacket, nullptr), S_OK);
  ASSERT_EQ(rig.controller->MapStream(0x201, packets, CMPEG2Controller::kTransportPacket, nullptr), S_OK);
  Bytes ts;
  // 174 rounds of two packets make 348 packets, or 65424 bytes. That fits the fake pin's
  // 65536-byte buffer, while one more packet of 188 bytes would not.
  for (int i = 0; i < 174; ++i) {
    Append(ts, TsPacket(0x200, uint8_t(i), {uint8_t(i), 0}));
    Append(ts, TsPacket(0x201, uint8_t(i), {uint8_t(i), 1}));
  }
  // 1000 is not a multiple of 188, so packets are split across input samples and must be joined
  // again.
  rig.Feed(ts, 1000);
  ASSERT_EQ(packets->samples.size(), 1u);  // 348 packets fill one buffer
  EXPECT_EQ(packets->samples[0].bytes, ts);
}

TEST(Controller, AnotherElementaryStreamRestartsEveryOneOutsideTheLock) {
  FakeOutputPin a, b, sections(true);
  TransportRig rig;
  // With the lock known to them, the pins count the flushes that arrive while the calling thread
  // holds it. It has to be set before the first mapping.
  for (FakeOutputPin* p : {&a, &b, &sections}) p->controllerLock = rig.controller->Lock();
  rig.controller->MapStream(0x100, &a, CMPEG2Controller::kPes, nullptr);
  rig.controller->MapStream(0x30, &sections, CMPEG2Controller::kPsi, nullptr);
  rig.controller->MapStream(0x101, &b, CMPEG2Controller::kPes, nullptr);
  // One flush for the pin's own mapping and one when 0x101 was mapped; the sections mapping in
  // between adds none.
  EXPECT_EQ(a.beginFlushes, 2);
  EXPECT_EQ(a.endFlushes, 2);
  EXPECT_EQ(b.beginFlushes, 1);
  EXPECT_EQ(sections.beginFlushes, 0);
  EXPECT_EQ(a.flushesUnderLock + b.flushesUnderLock, 0);
}

TEST(Controller, At255IdentifiersTheNextMappingFails) {
  FakeOutputPin pin;
  TransportRig rig;
  // PID 0 (the PAT) is mapped by the content manager.
  uint32_t mapped = 0;
  HRESULT last = S_OK;
  // PIDs 1 to 254 succeed and 255 is the first to fail, since PID 0 already takes one of the 255
  // places. The bound of 300 only ends the loop if the limit is lost.
  for (uint32_t pid = 1; pid < 300 && SUCCEEDED(last); ++pid) {
    last = rig.controller->MapStream(pid, &pin, CMPEG2Controller::kPsi, nullptr);
    if (SUCCEEDED(last)) ++mapped;
  }
  EXPECT_EQ(last, E_FAIL);
  EXPECT_EQ(mapped, 254u);
  // The content manager's own mapping of PID 0 is not part of this count.
  EXPECT_EQ(rig.controller->MappingCount(), 254u);
}

TEST(Controller, ProgramStreamIds) {
  FakeOutputPin pin;
  ProgramRig rig;
  ASSERT_EQ(rig.setup, S_OK);
  EXPECT_EQ(rig.controller->MapStream(0xB9, &pin, CMPEG2Controller::kPes, nullptr), E_INVALIDARG);
  EXPECT_EQ(rig.controller->MapStream(0xBA, &pin, CMPEG2Controller::kPes, nullptr), S_OK);
  EXPECT_EQ(rig.controller->MapStream(0xFF, &pin, CMPEG2Controller::kPes, nullptr), S_OK);
  // Accepted as ids, but no stream of the mapper carries them.
  EXPECT_TRUE(rig.controller->IsValidStreamId(0x10000000));
  EXPECT_TRUE(rig.controller->IsValidStreamId(0x20000000));
  EXPECT_TRUE(FAILED(rig.controller->MapStream(0x10000000, &pin, CMPEG2Controller::kPes, nullptr)));
  EXPECT_EQ(rig.controller->MapStream(0xE0, &pin, 11, nullptr), E_NOTIMPL);  // program stream map
  uint8_t badOffset[8] = {0x80, 0, 0, 0, 11, 0, 0, 0};
  EXPECT_EQ(rig.controller->MapStream(0xBD, &pin, CMPEG2Controller::kPes, badOffset), E_INVALIDARG);
  EXPECT_TRUE(rig.controller->SupportsPullMode());
}

TEST(Controller, ProgramControllerSignalsCopyProtectionWhileActive) {
  ProgramRig rig;
  ASSERT_EQ(rig.controller->Activate(), S_OK);
  // Collecting makes the fake targets log level 0 themselves, which is the first entry checked
  // below.
  EXPECT_EQ(rig.filter.targets.collects, 1);
  Bytes nav = {0, 0, 1, 0xBF, 0, 7, 0, 0, 0, 0, 0, 0xC5, 0};
  // The same navigation packet comes twice, so a level sent per packet would give three entries
  // instead of two.
  Bytes ps = PackHeader(1, 0) + nav + PackHeader(2, 0) + nav;
  rig.Feed(ps);
  ASSERT_EQ(rig.filter.targets.levels.size(), 2u);
  EXPECT_EQ(rig.filter.targets.levels[0], 0u);  // at collection
  EXPECT_EQ(rig.filter.targets.levels[1], 3u);  // once
  EXPECT_EQ(rig.controller->Deactivate(), S_OK);
  EXPECT_EQ(rig.controller->CopyProtectionSink(), nullptr);
  rig.Feed(PackHeader(3, 0) + nav);
  EXPECT_EQ(rig.filter.targets.levels.size(), 2u);
}

// --- the copying buffer source

struct CopyRig {
  // The pin shares the source's lock, so it can tell whether a delivery came with the lock held.
  CopyRig(bool sections, uint32_t report = 1, uint32_t sync = 1) : pin(sections) {
    lock = new CControllerLock;
    pin.controllerLock = lock;
    source = new CMediaSampleCopyBuffer(&pin, report, sync, lock, nullptr, 0x1FFB, nullptr);
  }
  ~CopyRig() {
    // The source goes first because it was given the lock and the pin; the pin member outlives
    // this destructor body.
    source->Release();
    lock->Release();
  }
  // Runs one unit through borrow, fill, deliver and release. A lent buffer is released even when
  // delivery fails, and the delivery's result is what the caller gets. Null times mean an
  // unstamped unit.
  HRESULT Unit(bool discontinuity, const int64_t* start = nullptr, const int64_t* stop = nullptr) {
    void* handle = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 100;
    HRESULT hr = source->GetBuffer(&handle, &data, &size);
    if (FAILED(hr)) return hr;
    data[0] = 0x5A;
    hr = source->DeliverWithTimes(handle, data, 1, discontinuity, start, stop, &resync);
    source->ReleaseBuffer(handle, data, size);
    return hr;
  }
  FakeOutputPin pin;
  CControllerLock* lock;
  CMediaSampleCopyBuffer* source;
  ResyncRequest resync;
};

TEST(CopyBuffer, SectionsPinCarriesThePidInTheTypeSpecificFlags) {
  CopyRig sections(true);
  sections.pin.freshFlags = 0xFFFFFFFF;
  ASSERT_EQ(sections.Unit(false), S_OK);
  sections.pin.freshFlags = 0;
  ASSERT_EQ(sections.Unit(false), S_OK);
  // Only the low 13 bits are replaced: 0xFFFFE000 | 0x1FFB gives 0xFFFFFFFB, so the upper flags
  // survive.
  EXPECT_EQ(sections.pin.samples[0].typeSpecificFlags, 0xFFFFFFFBu);
  EXPECT_EQ(sections.pin.samples[1].typeSpecificFlags, 0x1FFBu);
  CopyRig video(false);
  video.pin.freshFlags = 0xFFFFFFFF;
  ASSERT_EQ(video.Unit(false), S_OK);
  EXPECT_EQ(video.pin.samples[0].typeSpecificFlags, 0xFFFFFFFFu);
}

TEST(CopyBuffer, RegistrySwitchesAndTimes) {
  int64_t start = 100, stop = 101;
  // With both switches at 0 the discontinuity and sync marks are held back, yet the times still
  // reach the sample.
  CopyRig plain(false, 0, 0);
  ASSERT_EQ(plain.Unit(true, &start, &stop), S_OK);
  EXPECT_FALSE(plain.pin.samples[0].discontinuity);
  EXPECT_FALSE(plain.pin.samples[0].sync);
  EXPECT_TRUE(plain.pin.samples[0].timed);
  CopyRig marked(false);
  ASSERT_EQ(marked.Unit(true, &start, &stop), S_OK);
  ASSERT_EQ(marked.Unit(false), S_OK);
  EXPECT_TRUE(marked.pin.samples[0].discontinuity);
  EXPECT_TRUE(marked.pin.samples[0].sync);
  EXPECT_EQ(marked.pin.samples[0].start, 100);
  EXPECT_FALSE(marked.pin.samples[1].timed);  // no times: no stamp and no sync point
  EXPECT_FALSE(marked.pin.samples[1].sync);
  CopyRig unconnected(false);
  unconnected.pin.connected = false;
  EXPECT_EQ(unconnected.Unit(false), E_FAIL);
}

TEST(CopyBuffer, DeliveryLeavesTheControllerLockAtEveryLevel) {
  CopyRig rig(false);
  // The mapper's resync call-out holds the lock twice when a parser's resync delivers.
  rig.lock->Lock();
  rig.lock->Lock();
  ASSERT_EQ(rig.Unit(false), S_OK);
  // Zero means the lock was fully released for the delivery; giving up one of the two levels would
  // still count here.
  EXPECT_EQ(rig.pin.deliveriesUnderLock, 0);
  // Both levels must be back afterwards: the lock is still held after one Unlock and free only
  // after the second.
  EXPECT_TRUE(rig.lock->IsLockedByMe());
  rig.lock->Unlock();
  EXPECT_TRUE(rig.lock->IsLockedByMe());
  rig.lock->Unlock();
  EXPECT_FALSE(rig.lock->IsLockedByMe());
}

}  // namespace

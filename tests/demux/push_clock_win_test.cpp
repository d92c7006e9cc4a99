// The push clock as an IReferenceClock under Wine: the advise thread sets events and releases
// semaphores on time (with a tolerance), a cancelled request stays quiet; and the registry reader
// of the tuning values.
#include <gtest/gtest.h>

#include <windows.h>

#include "demux/win/host_time_win.h"
#include "demux/win/push_reference_clock.h"
#include "demux/win/registry_stream_key.h"

namespace {

// The filter's IUnknown stand-in.
struct Owner : IUnknown {
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constant because the owner is a plain member of the rig and is not freed by
  // Release.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

struct WinClockRig {
  WinClockRig() {
    HRESULT hr;
    core = new CMPEG2PushClock(true, nullptr, nullptr, WindowsHostTime(), 2000, 240000, 95, 105, 60, &hr);
    clock = new CPushReferenceClock(&owner, core);
  }
  ~WinClockRig() {
    // The reference clock was built on the core, so it goes first.
    delete clock;
    delete core;
  }
  Owner owner;
  CMPEG2PushClock* core;
  CPushReferenceClock* clock;
};

TEST(PushReferenceClock, AdviseTimeSetsTheEventOnTime) {
  WinClockRig rig;
  // An auto-reset event: the wait that succeeds also clears it.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  REFERENCE_TIME now = 0;
  ASSERT_EQ(rig.clock->GetTime(&now), S_OK);
  DWORD_PTR cookie = 0;
  DWORD start = GetTickCount();
  // Times are in units of 100 ns, so 500000 asks for a signal 50 ms after now.
  ASSERT_EQ(rig.clock->AdviseTime(now, 500000, reinterpret_cast<HEVENT>(event), &cookie), S_OK);
  EXPECT_TRUE(rig.clock->ThreadRunning());
  ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  DWORD elapsed = GetTickCount() - start;
  // The lower bound is 10 ms under the requested 50 because GetTickCount advances in coarse steps.
  // The upper bound only catches a signal that is badly late.
  EXPECT_GE(elapsed, 40u);
  EXPECT_LT(elapsed, 2000u);
  REFERENCE_TIME after = 0;
  rig.clock->GetTime(&after);
  EXPECT_GE(after, now + 490000);
  EXPECT_EQ(rig.clock->Unadvise(cookie), E_FAIL);  // fired: its cookie is spent
  CloseHandle(event);
}

TEST(PushReferenceClock, PeriodicRequestsUntilUnadvised) {
  WinClockRig rig;
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
  REFERENCE_TIME now = 0;
  rig.clock->GetTime(&now);
  DWORD_PTR cookie = 0;
  DWORD start = GetTickCount();
  // The first release is due 20 ms from now and the next ones every 20 ms, so the fifth falls at
  // about 100 ms. The check for 80 ms leaves one period of tolerance.
  ASSERT_EQ(rig.clock->AdvisePeriodic(now + 200000, 200000, reinterpret_cast<HSEMAPHORE>(semaphore), &cookie), S_OK);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(WaitForSingleObject(semaphore, 5000), WAIT_OBJECT_0) << i;
  EXPECT_GE(GetTickCount() - start, 80u);
  ASSERT_EQ(rig.clock->Unadvise(cookie), S_OK);
  // Releases made before the cancellation may still be counted in the semaphore. They are drained
  // first, or the wait below would succeed on an old one.
  while (WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0) {
  }
  // Five periods without a release.
  EXPECT_EQ(WaitForSingleObject(semaphore, 100), DWORD(WAIT_TIMEOUT));
  CloseHandle(semaphore);
}

TEST(PushReferenceClock, PendingRequestsAreDroppedAtDestruction) {
  // A manual-reset event stays set once signalled, so the check after the block would see a signal
  // given at any time during destruction.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    WinClockRig rig;
    REFERENCE_TIME now = 0;
    rig.clock->GetTime(&now);
    DWORD_PTR cookie = 0;
    // The request is due in 60 s, far beyond the life of the rig, so it is still pending when the
    // block ends.
    ASSERT_EQ(rig.clock->AdviseTime(now, 600000000, reinterpret_cast<HEVENT>(event), &cookie), S_OK);
  }
  EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));
  CloseHandle(event);
}

TEST(RegistryStreamKey, OnlyFourByteDwordsAreValues) {
  const char* path = "SOFTWARE\\Quillon\\MPEG2Demultiplexer\\Test";
  // A key left by an interrupted run would make "Missing" exist, so the test starts by deleting
  // it.
  RegDeleteKeyA(HKEY_CURRENT_USER, path);
  HKEY key = nullptr;
  ASSERT_EQ(OpenDemuxKey(path, &key), S_OK);
  DWORD value = 0;
  ASSERT_EQ(ReadRegistryDword(key, "Missing", 7, &value), S_OK);
  EXPECT_EQ(value, 7u);
  DWORD type = 0, stored = 0, size = sizeof stored;
  // Reads the value directly to show that the call above stored its default as a DWORD, besides
  // returning it.
  ASSERT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(stored, 7u);
  DWORD five = 5;
  RegSetValueExA(key, "Dword", 0, REG_DWORD, reinterpret_cast<BYTE*>(&five), sizeof five);
  // The default of 1 differs from the stored 5, so the result shows which of them was used.
  ASSERT_EQ(ReadRegistryDword(key, "Dword", 1, &value), S_OK);
  EXPECT_EQ(value, 5u);
  // A string or an eight-byte binary is no number: the default is used and written back.
  RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("12"), 3);
  ASSERT_EQ(ReadRegistryDword(key, "Text", 3, &value), S_OK);
  EXPECT_EQ(value, 3u);
  uint64_t wide = 9;
  RegSetValueExA(key, "Wide", 0, REG_BINARY, reinterpret_cast<BYTE*>(&wide), sizeof wide);
  // The stored 9 differs from the default of 4, so a reader that took the first four bytes would
  // be noticed.
  ASSERT_EQ(ReadRegistryDword(key, "Wide", 4, &value), S_OK);
  EXPECT_EQ(value, 4u);
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, path);
}

}  // namespace

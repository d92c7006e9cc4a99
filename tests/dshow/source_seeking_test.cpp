/*
 * Exercises position, rate, capability and format handling in CSourceSeeking, first on a bare
 * object and then through the interface of a real source pin. A small subclass counts the change
 * hooks, so the tests can tell a stored value from a notified change. The last test follows a
 * query from the pin to its IMediaSeeking and back, and checks that reference counts land on the
 * owning filter.
 */
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include "dshow/source_seeking.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"

namespace {

class CountingSeeking : public CSourceSeeking {
 public:
  // The base is constructed before m_Lock, so its constructor may keep the lock's address but must
  // not enter the lock. Duration and stop both begin at 1000, the end value the table below
  // expects wherever the stop is left alone.
  CountingSeeking() : CSourceSeeking(L"seeking", nullptr, nullptr, &m_Lock) { m_rtDuration = m_rtStop = 1000; }
  int starts = 0, stops = 0, rates = 0;
  HRESULT rateResult = S_OK;

 protected:
  HRESULT ChangeStart() override {
    ++starts;
    // The hook runs without the seeking lock, so it may take other locks freely.
    EXPECT_FALSE(m_Lock.IsLockedByMe());
    return S_OK;
  }
  // Counts real changes of the stop position: the table expects no call when the stop is set to
  // the value it already has.
  HRESULT ChangeStop() override {
    ++stops;
    return S_OK;
  }
  // Returns a result chosen by the test, which shows whether SetRate passes the hook's answer on.
  HRESULT ChangeRate() override {
    ++rates;
    return rateResult;
  }

 private:
  CCritSec m_Lock;
};

// The rows start from position 100 and stop 1000. A relative start of 50 gives 100 + 50 = 150; an
// incremental stop of 100 counts from the new start, 300 + 100 = 400. A refused call must leave
// both positions as they were and run no hook.
TEST(SourceSeeking, SetPositionsFollowsTheFlags) {
  struct Case {
    const char* name;
    LONGLONG current;
    DWORD currentFlags;
    LONGLONG stop;
    DWORD stopFlags;
    HRESULT result;
    LONGLONG start;
    LONGLONG end;
    int starts;
    int stops;
  } cases[] = {
      {"absolute start", 200, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning, S_OK, 200, 1000, 1, 0},
      {"relative start", 50, AM_SEEKING_RelativePositioning, 0, AM_SEEKING_NoPositioning, S_OK, 150, 1000, 1, 0},
      {"absolute stop", 0, AM_SEEKING_NoPositioning, 600, AM_SEEKING_AbsolutePositioning, S_OK, 100, 600, 0, 1},
      {"incremental stop", 300, AM_SEEKING_AbsolutePositioning, 100, AM_SEEKING_IncrementalPositioning, S_OK, 300, 400,
       1, 1},
      {"same stop is no change", 0, AM_SEEKING_NoPositioning, 1000, AM_SEEKING_AbsolutePositioning, S_OK, 100, 1000, 0,
       0},
      {"incremental start refused", 10, AM_SEEKING_IncrementalPositioning, 0, AM_SEEKING_NoPositioning, E_INVALIDARG,
       100, 1000, 0, 0},
      {"negative start refused", -5, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning, E_INVALIDARG, 100,
       1000, 0, 0},
      {"stop before start refused", 0, AM_SEEKING_NoPositioning, 50, AM_SEEKING_AbsolutePositioning, E_INVALIDARG, 100,
       1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each row keeps one row's positions and counts out of the next.
    CountingSeeking seeking;
    LONGLONG start = 100;
    ASSERT_EQ(seeking.SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    // The setup call above has already run ChangeStart once. It left the stop alone, so that
    // counter needs no reset.
    seeking.starts = 0;
    // SetPositions takes its values through writable pointers, so it gets copies and the table row
    // stays const.
    LONGLONG current = c.current, stop = c.stop;
    EXPECT_EQ(seeking.SetPositions(&current, c.currentFlags, &stop, c.stopFlags), c.result);
    LONGLONG gotStart = 0, gotStop = 0;
    seeking.GetPositions(&gotStart, &gotStop);
    EXPECT_EQ(gotStart, c.start);
    EXPECT_EQ(gotStop, c.end);
    EXPECT_EQ(seeking.starts, c.starts);
    EXPECT_EQ(seeking.stops, c.stops);
  }
}

TEST(SourceSeeking, ReturnTimeRateCapabilitiesAndFormats) {
  CountingSeeking seeking;
  // With the start still at 0, the relative 40 gives 40, and the incremental stop gives 40 + 10 =
  // 50. AM_SEEKING_ReturnTime has these absolute times written back over the arguments, which is
  // why stop goes in as 10 and comes out as 50.
  LONGLONG current = 40, stop = 10;
  ASSERT_EQ(seeking.SetPositions(&current, AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime, &stop,
                                 AM_SEEKING_IncrementalPositioning | AM_SEEKING_ReturnTime),
            S_OK);
  EXPECT_EQ(current, 40);
  EXPECT_EQ(stop, 50);
  // A flag that asks for a new start needs a value to read, so the null pointer is refused.
  EXPECT_EQ(seeking.SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);

  // A rate of zero is turned down before the hook is reached, so the count stays 0.
  EXPECT_EQ(seeking.SetRate(0.0), E_INVALIDARG);
  EXPECT_EQ(seeking.rates, 0);
  seeking.rateResult = E_NOTIMPL;
  EXPECT_EQ(seeking.SetRate(2.0), E_NOTIMPL);  // the hook's answer is the caller's
  double rate = 0;
  seeking.GetRate(&rate);
  // The new rate is stored even though the hook refused it: a failed SetRate does not restore the
  // earlier rate.
  EXPECT_EQ(rate, 2.0);

  // The argument is both question and answer. S_OK means that all requested bits are supported,
  // S_FALSE that some are and the mask has been cut down to those, E_FAIL that none is.
  DWORD caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
  EXPECT_EQ(seeking.CheckCapabilities(&caps), S_OK);
  caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards;
  EXPECT_EQ(seeking.CheckCapabilities(&caps), S_FALSE);
  EXPECT_EQ(caps, static_cast<DWORD>(AM_SEEKING_CanSeekAbsolute));
  caps = AM_SEEKING_CanPlayBackwards;
  EXPECT_EQ(seeking.CheckCapabilities(&caps), E_FAIL);

  EXPECT_EQ(seeking.IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(seeking.IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
  EXPECT_EQ(seeking.SetTimeFormat(&TIME_FORMAT_FRAME), E_INVALIDARG);
  LONGLONG converted = 0;
  // A null format stands for the current one, here media time, so 77 passes through unchanged. A
  // frame format on either side would need a conversion and is refused, as the last call shows.
  EXPECT_EQ(seeking.ConvertTimeFormat(&converted, nullptr, 77, &TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(converted, 77);
  EXPECT_EQ(seeking.ConvertTimeFormat(&converted, &TIME_FORMAT_FRAME, 77, nullptr), E_INVALIDARG);
}

// The push source's pin answers IMediaSeeking through the layer's forwarder.
TEST(SourceSeekingForwarder, APinAnswersWithItselfAndReachesTheSeekingState) {
  ComScope com;
  for (bool seekable : {false, true}) {
    SCOPED_TRACE(seekable ? "seekable" : "not seekable");
    PushSourceConfig config;
    config.type = CMediaType(&MEDIATYPE_Stream);
    // 1000 bytes in samples of 100 make 10 samples, and 10 samples of 40 time units make the
    // duration of 400 expected below.
    config.data.resize(1000);
    config.sampleSize = 100;
    config.sampleDuration = 40;
    config.seekable = seekable;
    CPushSource* source = CPushSource::Create(config);
    // The test's own reference, on which the counts below are built. The pin pointer fetched next
    // adds none.
    source->AddRef();
    IPin* pin = source->OutputPin();
    IMediaSeeking* seeking = nullptr;
    HRESULT hr = pin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    // The pointer, not hr, selects the branch, so it has to start as null for a refused query to
    // be recognised.
    if (!seeking) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_FALSE(seekable);
    } else {
      EXPECT_TRUE(seekable);
      // One object: the interface leads back to the pin, and its references are the filter's.
      IPin* back = nullptr;
      ASSERT_EQ(seeking->QueryInterface(IID_IPin, reinterpret_cast<void**>(&back)), S_OK);
      EXPECT_EQ(back, pin);
      back->Release();
      EXPECT_EQ(source->AddRef(), 3u);  // ours, the interface's, this one
      source->Release();
      LONGLONG duration = 0;
      EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
      EXPECT_EQ(duration, 400);
      LONGLONG start = 120;
      EXPECT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
      // A seek made through the interface must arrive at the seeking object inside the pin, not at
      // a separate copy of the state.
      EXPECT_EQ(source->OutputPin()->Seeking()->StartChanges(), 1);
      LONGLONG current = 0, stop = 0;
      EXPECT_EQ(seeking->GetPositions(&current, &stop), S_OK);
      EXPECT_EQ(current, 120);
      seeking->Release();
    }
    // Zero in both passes shows that neither the refused query nor the released interface left a
    // reference behind.
    EXPECT_EQ(source->Release(), 0u);
  }
}

}  // namespace

/*
 * Checks the sample allocator and its samples through their COM interfaces: sizes and alignment,
 * the commit and decommit rules, blocking for a free sample, lifetime after the last outside
 * reference, and the reset of a recycled sample. Tests follow the order the allocator requires:
 * SetProperties, Commit, GetBuffer, Release. Several use a pool of one sample, so that the next
 * GetBuffer must either wait, fail or return that same sample.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <process.h>
#include <vfwmsgs.h>

#include <cstring>
#include <vector>

#include "dshow/mem_allocator.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/finished_or_end.h"

namespace {

// The allocator with one outside reference, as a pin would hold it.
struct Allocator {
  // A new object starts with a reference count of zero, so the query both obtains the interface
  // and takes the first reference.
  Allocator() {
    HRESULT hr = S_OK;
    object = new CMemAllocator(L"CMemAllocator", nullptr, &hr);
    object->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&alloc));
  }
  // Drops the one reference; the allocator then goes away, unless a sample is still out and keeps
  // it alive.
  ~Allocator() {
    if (alloc) alloc->Release();
  }
  HRESULT Setup(long count, long size, long align = 1, long prefix = 0) {
    ALLOCATOR_PROPERTIES want{count, size, align, prefix};
    return alloc->SetProperties(&want, &actual);
  }
  // Borrowed pointer for calls outside IMemAllocator. The reference is held by alloc alone.
  CMemAllocator* object = nullptr;
  IMemAllocator* alloc = nullptr;
  ALLOCATOR_PROPERTIES actual{};
};

// Walks through the refusals in the order a pool meets them: bad arguments, then committed, then
// decommitted with a sample still out.
TEST(MemAllocator, SetPropertiesAlignsAndRefusesWhileCommittedOrOutstanding) {
  ComScope com;
  Allocator a;
  ASSERT_EQ(a.Setup(3, 100, 16, 4), S_OK);
  EXPECT_EQ(a.actual.cBuffers, 3);
  // Alignment applies to prefix and data together. 100 + 4 = 104 is not a multiple of 16; the next
  // one is 112, so cbBuffer has to grow to at least 108.
  EXPECT_EQ((a.actual.cbBuffer + a.actual.cbPrefix) % 16, 0);
  EXPECT_GE(a.actual.cbBuffer, 100);
  // An alignment must be a power of two, which 3 is not.
  EXPECT_EQ(a.Setup(1, 100, 3), VFW_E_BADALIGN);
  EXPECT_EQ(a.Setup(-1, 100), E_INVALIDARG);
  // 65536 times 65536 is 2^32, which would wrap to 0 in 32 bits.
  EXPECT_EQ(a.Setup(0x10000, 0x10000), E_OUTOFMEMORY);  // count times size does not fit

  ASSERT_EQ(a.Setup(2, 64, 16), S_OK);
  ASSERT_EQ(a.alloc->Commit(), S_OK);
  EXPECT_EQ(a.Setup(2, 64), VFW_E_ALREADY_COMMITTED);
  IMediaSample* s = nullptr;
  ASSERT_EQ(a.alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  BYTE* p = nullptr;
  s->GetPointer(&p);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(p) % 16, 0u);
  // Decommit succeeds with a sample out, but the memory cannot be replaced until that sample comes
  // back; hence the different error before and after the Release.
  ASSERT_EQ(a.alloc->Decommit(), S_OK);
  EXPECT_EQ(a.Setup(2, 64), VFW_E_BUFFERS_OUTSTANDING);
  s->Release();
  EXPECT_EQ(a.Setup(2, 64), S_OK);
}

// The cases include a prefix larger than the data, a prefix equal to the alignment and a
// whole-page alignment, where rounding mistakes would show.
TEST(MemAllocator, EveryDataPointerIsAlignedWithItsPrefixBeforeIt) {
  ComScope com;
  struct Case {
    long count, size, align, prefix;
  } cases[] = {{3, 100, 16, 4}, {4, 188, 64, 8}, {2, 10, 4096, 0}, {5, 1, 1, 3}, {3, 50, 32, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.size << " align " << c.align << " prefix " << c.prefix);
    Allocator a;
    ASSERT_EQ(a.Setup(c.count, c.size, c.align, c.prefix), S_OK);
    ASSERT_EQ(a.alloc->Commit(), S_OK);
    std::vector<IMediaSample*> samples;
    std::vector<BYTE*> data;
    for (long i = 0; i < c.count; ++i) {
      IMediaSample* s = nullptr;
      // No waiting: a pool with fewer samples than promised fails the test here instead of hanging
      // it.
      ASSERT_EQ(a.alloc->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
      BYTE* p = nullptr;
      s->GetPointer(&p);
      EXPECT_EQ(reinterpret_cast<ULONG_PTR>(p) % ULONG_PTR(c.align), 0u);
      EXPECT_GE(s->GetSize(), c.size);
      samples.push_back(s);
      data.push_back(p);
    }
    // Whole samples, prefix included, never overlap: write them all and read them back.
    for (size_t i = 0; i < data.size(); ++i) std::memset(data[i] - c.prefix, int(i + 1), size_t(c.prefix + c.size));
    // Reading starts after the last write. If sample 2 overlapped sample 1, sample 1's first
    // prefix byte or last data byte would hold 2 instead of 1.
    for (size_t i = 0; i < data.size(); ++i) {
      EXPECT_EQ(data[i][-c.prefix], BYTE(i + 1)) << i;
      EXPECT_EQ(data[i][c.size - 1], BYTE(i + 1)) << i;
    }
    for (IMediaSample* s : samples) s->Release();
  }
}

// Takes the steps out of order first: Commit before a size is set, then GetBuffer before Commit,
// each with its own error.
TEST(MemAllocator, GetBufferNeedsCommitAndNoWaitFailsWhenEmpty) {
  ComScope com;
  Allocator a;
  IMediaSample* s1 = nullptr;
  EXPECT_EQ(a.alloc->Commit(), VFW_E_SIZENOTSET);
  ASSERT_EQ(a.Setup(1, 10), S_OK);
  EXPECT_EQ(a.alloc->GetBuffer(&s1, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  ASSERT_EQ(a.alloc->Commit(), S_OK);
  ASSERT_EQ(a.alloc->GetBuffer(&s1, nullptr, nullptr, 0), S_OK);
  // A non-null start value, so that the null check below proves GetBuffer cleared the pointer on
  // failure.
  IMediaSample* s2 = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(a.alloc->GetBuffer(&s2, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  EXPECT_EQ(s2, nullptr);
  s1->Release();
  EXPECT_EQ(a.alloc->GetBuffer(&s2, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  s2->Release();
}

// Carries one blocking GetBuffer to another thread and its result back. It lives on the test's
// stack, so the thread must have ended before the fields are read or the test returns.
struct Waiter {
  IMemAllocator* alloc;
  // A value that stands out if the call never returned.
  HRESULT hr = E_PENDING;
  IMediaSample* sample = nullptr;
  static unsigned __stdcall Run(void* self) {
    auto* w = static_cast<Waiter*>(self);
    w->hr = w->alloc->GetBuffer(&w->sample, nullptr, nullptr, 0);
    return 0;
  }
};

TEST(MemAllocator, BlockedGetBufferWakesOnReleaseAndOnDecommit) {
  ComScope com;
  Allocator a;
  ASSERT_EQ(a.Setup(1, 10), S_OK);
  ASSERT_EQ(a.alloc->Commit(), S_OK);
  IMediaSample* held = nullptr;
  // Takes the only sample, so that the waiter has nothing to get.
  ASSERT_EQ(a.alloc->GetBuffer(&held, nullptr, nullptr, 0), S_OK);

  Waiter w{a.alloc};
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Waiter::Run, &w, 0, nullptr));
  EXPECT_EQ(WaitForSingleObject(t, 100), static_cast<DWORD>(WAIT_TIMEOUT));  // blocked
  // Returning the sample should wake the waiter. The pointer is kept just for the comparison
  // below.
  held->Release();
  FinishedOrEndTheProgram(t, 5000, "a GetBuffer waiting for the one sample");
  CloseHandle(t);
  EXPECT_EQ(w.hr, S_OK);
  EXPECT_EQ(w.sample, held);  // the one sample, recycled

  // The first waiter still owns the sample, so this one blocks too, and Decommit is the only thing
  // that can end its wait.
  Waiter w2{a.alloc};
  t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Waiter::Run, &w2, 0, nullptr));
  EXPECT_EQ(WaitForSingleObject(t, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  a.alloc->Decommit();
  FinishedOrEndTheProgram(t, 5000, "a GetBuffer waiting through the decommit");
  CloseHandle(t);
  EXPECT_EQ(w2.hr, VFW_E_NOT_COMMITTED);
  w.sample->Release();
}

// Covers a client that lets go of the allocator while a sample is still travelling downstream.
TEST(MemAllocator, SamplesReleasedAfterDecommitFreeThePoolAndOutliveTheLastReference) {
  ComScope com;
  auto* a = new Allocator;
  ASSERT_EQ(a->Setup(2, 10), S_OK);
  ASSERT_EQ(a->alloc->Commit(), S_OK);
  IMediaSample* s = nullptr;
  ASSERT_EQ(a->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  // Kept apart from the wrapper, which is deleted below; the outstanding sample keeps the object
  // itself alive.
  CMemAllocator* object = a->object;
  a->alloc->Decommit();
  EXPECT_EQ(object->AllocatedCount(), 2);  // one still out
  delete a;                                // the last outside reference goes while the sample is out
  // Counted after the wrapper is gone but with the allocator still alive, so a drop of exactly one
  // after the last Release shows that the allocator was destroyed then.
  LONG live = CBaseObject::ObjectsActive();
  s->Release();  // frees the pool and then the allocator
  EXPECT_EQ(CBaseObject::ObjectsActive(), live - 1);
}

// Sets times, flags, media type and type-specific flags on the one sample, returns it and expects
// none of them on the next use.
TEST(MediaSample, RecycledSampleComesBackClean) {
  ComScope com;
  Allocator a;
  ASSERT_EQ(a.Setup(1, 32), S_OK);
  ASSERT_EQ(a.alloc->Commit(), S_OK);
  IMediaSample* s = nullptr;
  REFERENCE_TIME start = 10, stop = 20;
  // Times handed to GetBuffer are stamped on the sample, as GetTime confirms.
  ASSERT_EQ(a.alloc->GetBuffer(&s, &start, &stop, 0), S_OK);
  REFERENCE_TIME t0 = 0, t1 = 0;
  EXPECT_EQ(s->GetTime(&t0, &t1), S_OK);
  EXPECT_EQ(t0, 10);
  s->SetSyncPoint(TRUE);
  s->SetDiscontinuity(TRUE);
  s->SetPreroll(TRUE);
  LONGLONG m0 = 5, m1 = 6;
  s->SetMediaTime(&m0, &m1);
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  ASSERT_EQ(s->SetMediaType(&mt), S_OK);
  IMediaSample2* s2 = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)), S_OK);
  AM_SAMPLE2_PROPERTIES props{};
  ASSERT_EQ(s2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  props.dwTypeSpecificFlags = 0x1FFB;
  ASSERT_EQ(s2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  s2->Release();
  s->Release();

  // With a pool of one, this is the sample just released.
  ASSERT_EQ(a.alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(s->GetTime(&t0, &t1), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(s->GetMediaTime(&m0, &m1), VFW_E_MEDIA_TIME_NOT_SET);
  EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(s->IsDiscontinuity(), S_FALSE);
  EXPECT_EQ(s->IsPreroll(), S_FALSE);
  // Starts non-null for the same reason as before: S_FALSE must come with the pointer set to null.
  AM_MEDIA_TYPE* got = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(s->GetMediaType(&got), S_FALSE);
  EXPECT_EQ(got, nullptr);
  ASSERT_EQ(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)), S_OK);
  ASSERT_EQ(s2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  EXPECT_EQ(props.dwTypeSpecificFlags, 0u);
  EXPECT_EQ(props.dwSampleFlags, 0u);
  s2->Release();
  s->Release();
}

TEST(MediaSample, LengthTimesAndPropertiesFollowTheContract) {
  ComScope com;
  Allocator a;
  ASSERT_EQ(a.Setup(1, 32), S_OK);
  ASSERT_EQ(a.alloc->Commit(), S_OK);
  IMediaSample* s = nullptr;
  ASSERT_EQ(a.alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(s->GetSize(), 32);
  // 33 is one more than the 32-byte buffer. A negative length gets the same error, while exactly
  // 32 is allowed.
  EXPECT_EQ(s->SetActualDataLength(33), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(s->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(s->SetActualDataLength(32), S_OK);
  EXPECT_EQ(s->GetActualDataLength(), 32);

  REFERENCE_TIME start = 100, t0 = 0, t1 = 0;
  // Without a stop time, GetTime reports the start plus one, 100 + 1 = 101, and says so with
  // VFW_S_NO_STOP_TIME.
  s->SetTime(&start, nullptr);
  EXPECT_EQ(s->GetTime(&t0, &t1), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(t1, 101);
  s->SetTime(nullptr, nullptr);
  EXPECT_EQ(s->GetTime(&t0, &t1), VFW_E_SAMPLE_TIME_NOT_SET);

  IMediaSample2* s2 = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)), S_OK);
  AM_SAMPLE2_PROPERTIES props{};
  ASSERT_EQ(s2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  EXPECT_EQ(props.cbBuffer, 32);
  // 40 bytes exceed the 32-byte buffer, so SetProperties applies the same limit as
  // SetActualDataLength.
  props.lActual = 40;
  EXPECT_EQ(s2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), VFW_E_BUFFER_OVERFLOW);
  BYTE elsewhere[8];
  AM_SAMPLE2_PROPERTIES moved = props;
  // A valid length, so that the refusal can come only from the changed buffer pointer.
  moved.lActual = 4;
  moved.pbBuffer = elsewhere;  // the buffer belongs to the allocator
  EXPECT_EQ(s2->SetProperties(sizeof(moved), reinterpret_cast<BYTE*>(&moved)), E_INVALIDARG);
  // Here pbBuffer is still the address that GetProperties returned, which makes the call
  // acceptable. The values set are then read back through the older IMediaSample methods.
  props.lActual = 8;
  props.tStart = 1;
  props.tStop = 2;
  props.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT;
  props.dwTypeSpecificFlags = 0x31;
  ASSERT_EQ(s2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  EXPECT_EQ(s->GetActualDataLength(), 8);
  EXPECT_EQ(s->IsSyncPoint(), S_OK);
  EXPECT_EQ(s->GetTime(&t0, &t1), S_OK);
  EXPECT_EQ(t1, 2);
  // A short read gets only the fields it has room for.
  AM_SAMPLE2_PROPERTIES part;
  // The fill pattern reveals which bytes GetProperties writes.
  std::memset(&part, 0xCC, sizeof(part));
  // Eight bytes cover cbData and dwTypeSpecificFlags, four each. dwSampleFlags begins at offset 8
  // and must keep the pattern.
  ASSERT_EQ(s2->GetProperties(8, reinterpret_cast<BYTE*>(&part)), S_OK);
  EXPECT_EQ(part.dwTypeSpecificFlags, 0x31u);
  EXPECT_EQ(part.dwSampleFlags, 0xCCCCCCCCu);
  s2->Release();
  s->Release();
}

}  // namespace

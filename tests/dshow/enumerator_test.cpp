/*
 * Checks how the pin and media type enumerators behave when the list they walk changes under them.
 * Each test builds a source without a graph, moves an enumerator, bumps the owner's version
 * counter and expects out-of-sync errors until Reset. Whatever Next hands out belongs to the test
 * and must be given back, or the reference check in Source's destructor fails.
 */
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"

namespace {

// A push source without a graph; the destructor checks that every reference came back.
struct Source {
  Source() {
    PushSourceConfig config;
    config.type = CMediaType(&MEDIATYPE_Stream);
    filter = CPushSource::Create(config);
    // This is the one reference the destructor gives back, so its Release must return 0.
    filter->AddRef();
  }
  ~Source() {
    // The count is read before the last Release, because the filter is gone afterwards.
    LONG before = CBaseObject::ObjectsActive();
    EXPECT_EQ(filter->Release(), 0u) << "an enumerator kept a reference";
    EXPECT_LT(CBaseObject::ObjectsActive(), before);
  }
  CPushSource* filter;
};

TEST(EnumPins, SnapshotGoesOutOfSyncWhenPinsChangeUntilReset) {
  // Declared before source so that it is destroyed after the filter has been released.
  ComScope com;
  Source source;
  IEnumPins* pins = nullptr;
  ASSERT_EQ(source.filter->EnumPins(&pins), S_OK);
  IPin* got[3] = {};
  ULONG fetched = 0;
  // Three pins are asked for and one exists, so only got[0] holds a reference to release.
  EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], static_cast<IPin*>(source.filter->OutputPin()));
  got[0]->Release();
  EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG);  // more than one needs a count

  HRESULT hr = S_OK;
  new CPushSourcePin(source.filter, &hr);  // a second pin; the filter owns it
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(pins->Reset(), S_OK);
  IEnumPins* clone = nullptr;
  ASSERT_EQ(pins->Clone(&clone), S_OK);
  EXPECT_EQ(pins->Skip(1), S_OK);
  EXPECT_EQ(pins->Next(1, got, &fetched), S_OK);
  got[0]->Release();
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  EXPECT_EQ(clone->Next(2, got, &fetched), S_OK);  // the clone kept the position before Skip
  EXPECT_EQ(fetched, 2u);
  got[0]->Release();
  got[1]->Release();
  clone->Release();

  source.filter->IncrementPinVersion();
  EXPECT_EQ(pins->Next(1, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  // clone still holds the address of the enumerator released above, so the null check below proves
  // that a failed Clone clears its output.
  EXPECT_EQ(pins->Clone(&clone), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(clone, nullptr);
  ASSERT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Next(1, got, &fetched), S_OK);
  got[0]->Release();
  pins->Release();

  EXPECT_EQ(source.filter->GetPinCount(), 2);
  // With two pins the valid indexes are 0 and 1; the values on either side give null.
  EXPECT_EQ(source.filter->GetPin(-1), nullptr);
  EXPECT_EQ(source.filter->GetPin(2), nullptr);
  IPin* found = nullptr;
  EXPECT_EQ(source.filter->FindPin(L"Out", &found), S_OK);
  found->Release();
  EXPECT_EQ(source.filter->FindPin(L"Nope", &found), VFW_E_NOT_FOUND);
  EXPECT_EQ(found, nullptr);
}

TEST(EnumMediaTypes, ListsThePinsTypesAndResyncsOnReset) {
  ComScope com;
  Source source;
  CPushSourcePin* pin = source.filter->OutputPin();
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(pin->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* got[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(types->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_TRUE(got[0]->majortype == MEDIATYPE_Stream);
  DeleteMediaType(got[0]);
  EXPECT_EQ(types->Skip(1), S_FALSE);

  pin->IncrementTypeVersion();
  EXPECT_EQ(types->Next(1, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  ASSERT_EQ(types->Reset(), S_OK);
  EXPECT_EQ(types->Next(1, got, &fetched), S_OK);
  DeleteMediaType(got[0]);
  types->Release();
}

}  // namespace

// The tuner double as an installer leaves it: regsvr32 registers it under the BDA network tuner
// category, where the platform's device enumerator lists it and creates it from its moniker,
// and removes it again.
#include "tests/doubles/tuner_double_registration.h"

#include <dshow.h>

#include <gtest/gtest.h>

#include <string>

#include "dshow/sdk/bda_guids.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/tuner_double_api.h"

namespace {

// The moniker of the tuner double among the BDA network tuners (one reference), or null.
IMoniker* FindTunerDouble(std::wstring* friendlyName) {
  ICreateDevEnum* devices = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devices))))
    return nullptr;
  IMoniker* found = nullptr;
  IEnumMoniker* monikers = nullptr;
  if (devices->CreateClassEnumerator(KSCATEGORY_BDA_NETWORK_TUNER, &monikers, 0) == S_OK) {
    IMoniker* moniker = nullptr;
    while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT clsid, name;
        VariantInit(&clsid);
        VariantInit(&name);
        if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR) {
          CLSID value{};
          if (SUCCEEDED(CLSIDFromString(clsid.bstrVal, &value)) && value == CLSID_QuillonTunerDouble) {
            found = moniker;
            found->AddRef();
            if (friendlyName && SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
              *friendlyName = name.bstrVal;
          }
        }
        VariantClear(&clsid);
        VariantClear(&name);
        bag->Release();
      }
      moniker->Release();
    }
    monikers->Release();
  }
  devices->Release();
  return found;
}

TEST(TunerDoubleRegistration, ListedUnderTheNetworkTunerCategoryWhileRegistered) {
  ComScope com;
  ASSERT_NE(GetFileAttributesW(TunerDoubleRegistration::DllPath().c_str()), INVALID_FILE_ATTRIBUTES);
  {
    TunerDoubleRegistration registration;
    ASSERT_TRUE(registration.Registered());

    std::wstring name;
    IMoniker* moniker = FindTunerDouble(&name);
    ASSERT_NE(moniker, nullptr) << "the device enumerator lists the tuner double";
    EXPECT_EQ(name, kTunerDoubleName);
    IBaseFilter* tuner = nullptr;
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&tuner)), S_OK);
    ITunerDouble* control = nullptr;
    EXPECT_EQ(tuner->QueryInterface(IID_ITunerDouble, reinterpret_cast<void**>(&control)), S_OK);
    if (control) control->Release();
    tuner->Release();
    moniker->Release();

    // The receiver component double is a COM class the tests create by its class identifier.
    IBaseFilter* receiver = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_QuillonReceiverDouble, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&receiver)),
              S_OK);
    receiver->Release();
  }
  IMoniker* moniker = FindTunerDouble(nullptr);
  EXPECT_EQ(moniker, nullptr) << "removed with the registration";
  if (moniker) moniker->Release();
  IBaseFilter* tuner = nullptr;
  EXPECT_NE(CoCreateInstance(CLSID_QuillonTunerDouble, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&tuner)),
            S_OK);
  if (tuner) tuner->Release();
  // Removing twice is harmless.
  EXPECT_EQ(RunRegsvr32(L"/u /s \"" + TunerDoubleRegistration::DllPath() + L"\""), 0u);
}

}  // namespace

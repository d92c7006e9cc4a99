// Registers the BDA tuner double (QuillonTunerDouble.dll) in the test prefix for the life of the
// object, with regsvr32 as an installer would, and removes it again. The registration is seen by
// every process in the prefix: a test that holds one, and a test that must find no tuner, carry
// the ctest resource lock "tuner_double" so that the two never run at the same time.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "tests/doubles/regsvr32.h"

class TunerDoubleRegistration {
 public:
  TunerDoubleRegistration() { m_Registered = RunRegsvr32(L"/s \"" + DllPath() + L"\"") == 0; }
  ~TunerDoubleRegistration() {
    if (m_Registered) RunRegsvr32(L"/u /s \"" + DllPath() + L"\"");
  }
  TunerDoubleRegistration(const TunerDoubleRegistration&) = delete;
  TunerDoubleRegistration& operator=(const TunerDoubleRegistration&) = delete;

  bool Registered() const { return m_Registered; }

  // The DLL in the build tree, through the drive Wine maps the Unix root to.
  static std::wstring DllPath() {
    const char* path = QUILLON_TUNER_DOUBLE_DLL;
    return L"Z:" + std::wstring(path, path + strlen(path));
  }

 private:
  bool m_Registered = false;
};

// A test fixture whose suite registers the tuner double for its run, as a card's driver is
// installed. A test's set-up checks TunerDoubleRegistered() first.
template <class Base>
class WithTunerDouble : public Base {
 protected:
  static void SetUpTestSuite() { registration = new TunerDoubleRegistration(); }
  static void TearDownTestSuite() {
    delete registration;
    registration = nullptr;
  }
  static bool TunerDoubleRegistered() { return registration && registration->Registered(); }

 private:
  static inline TunerDoubleRegistration* registration = nullptr;
};

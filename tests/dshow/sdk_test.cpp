#include <windows.h>

#include <gtest/gtest.h>

#include "dshow/sdk/bda_guids.h"
#include "dshow/sdk/filter_data.h"
#include "dshow/sdk/line21_decoder.h"
#include "dshow/sdk/pid_filter_mode.h"
#include "dshow/sdk/stream_buffer.h"

namespace {

// CLSIDFromString takes a non-const string pointer although it only reads the text, hence the
// cast. Text that does not parse is reported with the text itself; EXPECT_EQ does not end the
// test, so the caller's comparison still takes place.
GUID Parse(const wchar_t* text) {
  GUID g{};
  EXPECT_EQ(CLSIDFromString(const_cast<LPOLESTR>(text), &g), S_OK) << text;
  return g;
}

TEST(SdkDeclarations, IdentifiersMatchTheirPublishedText) {
  struct Case {
    const char* name;
    GUID declared;
    const wchar_t* text;
  } cases[] = {
      {"CLSID_StreamBufferSink", CLSID_StreamBufferSink, L"{2DB47AE5-CF39-43C2-B4D6-0CD8D90946F4}"},
      {"CLSID_StreamBufferSource", CLSID_StreamBufferSource, L"{C9F5FE02-F851-4EB5-99EE-AD602AF1E619}"},
      {"CLSID_StreamBufferConfig", CLSID_StreamBufferConfig, L"{FA8A68B2-C864-4BA2-AD53-D3876A87494B}"},
      {"IStreamBufferConfigure", __uuidof(IStreamBufferConfigure), L"{CE14DFAE-4098-4AF7-BBF7-D6511F835414}"},
      {"IStreamBufferRecordControl", __uuidof(IStreamBufferRecordControl), L"{BA9B6C99-F3C7-4FF2-92DB-CFDD4851BF31}"},
      {"IAMLine21Decoder", __uuidof(IAMLine21Decoder), L"{6E8D4A21-310C-11D0-B79A-00AA003767A7}"},
      {"CLSID_EnhancedVideoRenderer", CLSID_EnhancedVideoRenderer, L"{FA10746C-9B63-4B6C-BC49-FC300EA5F256}"},
      {"KSCATEGORY_BDA_NETWORK_TUNER", KSCATEGORY_BDA_NETWORK_TUNER, L"{71985F48-1CA1-11D3-9CC8-00C04F7971E0}"},
      {"KSCATEGORY_BDA_RECEIVER_COMPONENT", KSCATEGORY_BDA_RECEIVER_COMPONENT,
       L"{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}"},
      {"KSNODE_BDA_RF_TUNER", KSNODE_BDA_RF_TUNER, L"{71985F4C-1CA1-11D3-9CC8-00C04F7971E0}"},
      {"KSNODE_BDA_QAM_DEMODULATOR", KSNODE_BDA_QAM_DEMODULATOR, L"{71985F4D-1CA1-11D3-9CC8-00C04F7971E0}"},
      {"KSNODE_BDA_8VSB_DEMODULATOR", KSNODE_BDA_8VSB_DEMODULATOR, L"{71985F4F-1CA1-11D3-9CC8-00C04F7971E0}"},
      {"KSNODE_BDA_COFDM_DEMODULATOR", KSNODE_BDA_COFDM_DEMODULATOR, L"{2DAC6E05-EDBE-4B9C-B387-1B6FAD7D6495}"},
      {"KSNODE_BDA_PID_FILTER", KSNODE_BDA_PID_FILTER, L"{F5412789-B0A0-44E1-AE4F-EE999B1B7FBE}"},
      {"IPidFilterMode", __uuidof(IPidFilterMode), L"{48F05934-B01E-4218-91A0-C5BAE7C4F78B}"},
  };
  // The rows share one source line, so the streamed name is what identifies a failing identifier.
  // EXPECT_TRUE lets the remaining rows run after a mismatch.
  for (const Case& c : cases) EXPECT_TRUE(c.declared == Parse(c.text)) << c.name;
}

// Comparing these constants also needs their definitions at link time, so a missing definition
// breaks the build of the test rather than its run.
TEST(SdkDeclarations, FillTheGapsOfTheToolchainLibraries) {
  // The identifier the library defines is the one __uuidof now gives.
  EXPECT_TRUE(__uuidof(IMPEG2StreamIdMap) == IID_IMPEG2StreamIdMap);
  // Declared by bdamedia.h, defined by us.
  EXPECT_TRUE(KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT == Parse(L"{F4AEB342-0329-4FDD-A8FD-4AFF4926C978}"));
}

// Enumerations go by value through the decoder's methods: the COM calling convention passes
// them as 32-bit integers.
static_assert(sizeof(AM_LINE21_CCSERVICE) == 4 && sizeof(AM_LINE21_CCSTATE) == 4 &&
              sizeof(AM_LINE21_DRAWBGMODE) == 4 && sizeof(AM_LINE21_CCLEVEL) == 4);

}  // namespace

/*
 * Compares the texts returned for fixed graph event codes and HRESULT values with literal
 * expectations. An event lookup gets a buffer from its caller, and codes without a name of their
 * own have their text composed there, so two results can be held together as long as their buffers
 * differ. The HRESULT lookup takes only the code and falls back to one fixed word.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/graph_event_name.h"
#include "app/hresult_name.h"

namespace {

TEST(GraphEventName, KnownCodesAndBothFallbacks) {
  struct Case {
    long code;
    const char* name;
  };
  // 816 is the last named code of its run, and 817 falls through to the fallback as 0x331. A long
  // has 32 bits on Windows, so -1 prints as eight F digits.
  const Case cases[] = {
      {0x01, "EC_COMPLETE"},
      {0x0A, "EC_VIDEO_SIZE_CHANGED"},
      {0x53, "EC_VMR_RENDERDEVICE_SET"},
      {0x200, "EC_SNDDEV_IN_ERROR"},
      {0x252, "EC_WMT_EVENT"},
      {0x300, "EC_BUILT"},
      {806, "STREAMBUFFER_EC_TIMEHOLE"},
      {813, "STREAMBUFFER_EC_RATE_CHANGED"},
      {816, "STREAMBUFFER_EC_SETPOSITIONS_EVENTS_DONE"},
      {0x8000, "EC_PROGRAM_CHANGED"},
      {0x8001, "EC_USER 0x8001"},
      {0x7001, "Unknown event 0x7001"},
      {817, "Unknown event 0x331"},
      {-1, "Unknown event 0xFFFFFFFF"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    EXPECT_STREQ(GetGraphEventName(c.code, buffer, sizeof buffer), c.name) << c.code;
  }
  // Two fallbacks in flight at once keep their own texts.
  char a[32], b[32];
  const char* first = GetGraphEventName(0x8002, a, sizeof a);
  const char* second = GetGraphEventName(0x7002, b, sizeof b);
  EXPECT_STREQ(first, "EC_USER 0x8002");
  EXPECT_STREQ(second, "Unknown event 0x7002");
  // Eight bytes hold the seven characters of EC_USER and the terminator, so the number is cut off
  // and the text still ends properly.
  char tiny[8];
  EXPECT_STREQ(GetGraphEventName(0x8001, tiny, sizeof tiny), "EC_USER");
}

TEST(HResultName, CommonCodesWin32CodesAndUnknown) {
  EXPECT_STREQ(GetHResultName(S_OK), "S_OK");
  EXPECT_STREQ(GetHResultName(E_FAIL), "E_FAIL");
  EXPECT_STREQ(GetHResultName(E_OUTOFMEMORY), "E_OUTOFMEMORY");
  EXPECT_STREQ(GetHResultName(E_ACCESSDENIED), "E_ACCESSDENIED");
  EXPECT_STREQ(GetHResultName(HRESULT(0x80040209)), "VFW_E_NOT_CONNECTED");
  EXPECT_STREQ(GetHResultName(HRESULT(0x80040227)), "VFW_E_WRONG_STATE");
  EXPECT_STREQ(GetHResultName(HRESULT(0x00040103)), "VFW_S_NO_MORE_ITEMS");
  EXPECT_STREQ(GetHResultName(HRESULT(0x80070002)), "ERROR_FILE_NOT_FOUND");
  EXPECT_STREQ(GetHResultName(HRESULT(0x80070070)), "ERROR_DISK_FULL");
  EXPECT_STREQ(GetHResultName(HRESULT(0x12345678)), "Unknown");
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "dshow/am_thread.h"

namespace {

// Echoes each command plus 100; command 0 ends the thread; command 7 polls with
// CheckRequest until the next command arrives and then replies to both.
class EchoThread : public CAMThread {
 public:
  std::vector<DWORD> seen;

 protected:
  DWORD ThreadProc() override {
    for (;;) {
      DWORD command = GetRequest();
      seen.push_back(command);
      if (command == 0) {
        Reply(0);
        return 0;
      }
      if (command == 7) {
        Reply(107);
        DWORD next = 0;
        while (!CheckRequest(&next)) Sleep(1);
        continue;  // GetRequest takes the pending command
      }
      Reply(command + 100);
    }
  }
};

TEST(AMThread, CommandsAreAnsweredInOrderAndCloseEndsTheThread) {
  EchoThread t;
  EXPECT_FALSE(t.ThreadExists());
  EXPECT_EQ(t.CallWorker(1), static_cast<DWORD>(E_FAIL));  // no thread yet
  ASSERT_TRUE(t.Create());
  EXPECT_FALSE(t.Create());  // one worker at a time
  EXPECT_TRUE(t.ThreadExists());
  EXPECT_EQ(t.CallWorker(1), 101u);
  EXPECT_EQ(t.CallWorker(7), 107u);
  EXPECT_EQ(t.CallWorker(2), 102u);  // seen by CheckRequest, then taken by GetRequest once
  EXPECT_EQ(t.CallWorker(0), 0u);
  t.Close();
  EXPECT_FALSE(t.ThreadExists());
  EXPECT_EQ(t.seen, (std::vector<DWORD>{1, 7, 2, 0}));
  EXPECT_EQ(t.CallWorker(1), static_cast<DWORD>(E_FAIL));
}

class QuitAtOnce : public CAMThread {
 protected:
  DWORD ThreadProc() override { return 0; }
};

TEST(AMThread, CallWorkerDoesNotHangWhenTheWorkerEndedWithoutReply) {
  QuitAtOnce t;
  ASSERT_TRUE(t.Create());
  Sleep(50);
  EXPECT_EQ(t.CallWorker(3), static_cast<DWORD>(E_FAIL));
  t.Close();
}

}  // namespace

// The overscan dialog: the margins it shows, each typed change moving the picture at once, OK
// keeping what was typed (beyond the arrows' 50 too) and Cancel putting the margins back.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <vector>

#include "app/video_window.h"
#include "resources/dialogs_ids.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/overscan_dialog.h"

namespace {

// Runs the overscan dialog and checks the four margins in the options together with the margins at
// each picture placement. The fixture points g_OverscanPlacePicture at a recorder, so a placement
// asked for by the dialog adds a snapshot of the options to one list shared by the whole process.
// The steps type into the edits while the dialog is open and clear the list just before the action
// whose placements they count. What Cancel or OK left behind is read once the dialog has closed.
struct Margins {
  int16_t left, right, top, bottom;
  bool operator==(const Margins&) const = default;
};

std::vector<Margins>& Placements() {
  // Lives as long as the process, so it still holds the last test's entries until SetUp clears it.
  static std::vector<Margins> placements;
  return placements;
}

// Stands in for UpdateVideoPosition: notes the margins the picture would be placed with.
void RecordPlacement() {
  // A free function has no fixture to read from, so the options are reached through the global
  // manager.
  const OptionsBlock& o = g_tunerManager->options;
  Placements().push_back({o.OverscanLeft, o.OverscanRight, o.OverscanTop, o.OverscanBottom});
}

class OverscanDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    Placements().clear();
    g_OverscanPlacePicture = RecordPlacement;
    // Four different values, one negative and one zero, so that two margins swapped on the way to
    // an edit or back would show.
    manager->options.OverscanLeft = 4;
    manager->options.OverscanRight = -2;
    manager->options.OverscanTop = 0;
    manager->options.OverscanBottom = 12;
  }
  void TearDown() override {
    // The hook is global: left on the recorder, it would stay there for tests that run later in
    // the same process.
    g_OverscanPlacePicture = UpdateVideoPosition;
    DialogFixture::TearDown();
  }
  Margins Current() const {
    const OptionsBlock& o = manager->options;
    return {o.OverscanLeft, o.OverscanRight, o.OverscanTop, o.OverscanBottom};
  }
};

TEST_F(OverscanDialog, TypedMarginsMoveThePictureAtOnceAndCancelPutsThemBack) {
  const INT_PTR result =
      driver.Run(main, IDD_OVERSCAN, OverscanDlgProc, {[&] {
                   HWND dialog = FindDialog(L"Overscan");
                   if (!dialog) return false;
                   // Filling the edits applied nothing.
                   EXPECT_TRUE(Placements().empty());
                   EXPECT_EQ(ItemText(dialog, IDC_OVERSCAN_TOP), L"0");
                   EXPECT_EQ(ItemText(dialog, IDC_OVERSCAN_LEFT), L"4");
                   EXPECT_EQ(ItemText(dialog, IDC_OVERSCAN_RIGHT), L"-2");
                   EXPECT_EQ(ItemText(dialog, IDC_OVERSCAN_BOTTOM), L"12");
                   // Starting from -1 tells a range that was never written from a true lower end
                   // of 0.
                   int low = -1, high = -1;
                   SendDlgItemMessageW(dialog, IDC_OVERSCAN_TOP_SPIN, UDM_GETRANGE32, WPARAM(&low), LPARAM(&high));
                   EXPECT_EQ(low, 0);
                   EXPECT_EQ(high, 50);
                   // Each up-down control sets the number of the edit before it.
                   EXPECT_EQ(HWND(SendDlgItemMessageW(dialog, IDC_OVERSCAN_BOTTOM_SPIN, UDM_GETBUDDY, 0, 0)),
                             GetDlgItem(dialog, IDC_OVERSCAN_BOTTOM));
                   SetDlgItemTextW(dialog, IDC_OVERSCAN_TOP, L"25");
                   EXPECT_EQ(Current(), (Margins{4, -2, 25, 12}));
                   EXPECT_EQ(Placements().back(), (Margins{4, -2, 25, 12}));
                   // The arrow moves the number one up.
                   SendDlgItemMessageW(dialog, IDC_OVERSCAN_LEFT_SPIN, UDM_SETPOS32, 0, 5);
                   SetDlgItemTextW(dialog, IDC_OVERSCAN_LEFT, L"5");
                   EXPECT_EQ(Placements().back(), (Margins{5, -2, 25, 12}));
                   // Emptied here so that the list compared at the end holds just what Cancel
                   // causes: one placement, with the margins from SetUp.
                   Placements().clear();
                   ClickButton(dialog, IDCANCEL);
                   return true;
                 }});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Current(), (Margins{4, -2, 0, 12}));
  EXPECT_EQ(Placements(), (std::vector<Margins>{{4, -2, 0, 12}}));
}

TEST_F(OverscanDialog, OkKeepsTheTypedNumbersBeyondTheArrowsRange) {
  const INT_PTR result = driver.Run(main, IDD_OVERSCAN, OverscanDlgProc, {[&] {
                                      HWND dialog = FindDialog(L"Overscan");
                                      if (!dialog) return false;
                                      SetDlgItemTextW(dialog, IDC_OVERSCAN_BOTTOM, L"70");
                                      SetDlgItemTextW(dialog, IDC_OVERSCAN_RIGHT, L"-7");
                                      // More than a margin holds is held to the largest.
                                      SetDlgItemTextW(dialog, IDC_OVERSCAN_LEFT, L"40000");
                                      SetDlgItemTextW(dialog, IDC_OVERSCAN_TOP, L"");
                                      // Typing has already placed the picture; emptying the list
                                      // here shows that OK adds no placement of its own.
                                      Placements().clear();
                                      ClickButton(dialog, IDOK);
                                      return true;
                                    }});
  EXPECT_EQ(result, 0);
  // 40000 is cut to 32767, the largest int16_t, 70 stays although the arrows end at 50, and the
  // emptied top edit counts as 0.
  EXPECT_EQ(Current(), (Margins{32767, -7, 0, 70}));
  EXPECT_TRUE(Placements().empty());
}

}  // namespace

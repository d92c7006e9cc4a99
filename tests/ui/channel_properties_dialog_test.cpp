// The channel properties dialog: the fields of the channel being watched, its own extended text,
// the services of one multiplex told apart by their whole key, and a channel not in the list.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "resources/dialogs_ids.h"
#include "tests/tables/channel_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/channel_properties_dialog.h"

namespace {

class ChannelPropertiesDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    ChannelNode* atsc = AddTestChannel(ChannelKey::Make(7, 1, 21), u"QLN-HD", 0x8001);
    ChannelRecord& r = atsc->record;
    r.serviceType = 2;
    r.modulationMode = 4;
    r.gpsUtcOffset = 18;
    r.hidden = 1;
    r.eitCount = 8;
    r.tune.channelMap = 0;
    AddTestText(atsc, 0x80010000u | 0x12u << 2 | 2, u"An event's text");
    AddTestText(atsc, 0x80010000u, u"The channel's own text");
    // Two services of one DVB multiplex, keyed by program number with minor 0.
    const ChannelKey base = ChannelKey::Make(0, 0, 0);
    ChannelNode* first = AddTestChannel(ChannelKey::FromPat(base, 30, 101, true), u"First", 0);
    ChannelNode* second = AddTestChannel(ChannelKey::FromPat(base, 30, 102, true), u"Second", 0);
    for (ChannelNode* node : {first, second}) {
      node->record.tune.channelMap = 4;
      node->record.serviceType = 9;
      node->record.modulationMode = 9;
      node->record.accessControlled = 1;
    }
  }

  // The dialog's value fields for the channel `current`.
  std::map<int, std::wstring> Show(ChannelKey current) {
    TuneRequest request = {};
    request.key = current;
    if (!graph) AddGraph(request);
    graph->currentChannel = request;
    std::map<int, std::wstring> fields;
    const INT_PTR result = driver.Run(
        main, IDD_CHANNEL_PROPERTIES, ChannelPropertiesDlgProc, {[&] {
          HWND dialog = FindDialog(L"Channel Properties");
          if (!dialog) return false;
          for (int id : {IDC_PROP_PHYSICAL, IDC_PROP_VIRTUAL, IDC_PROP_NAME, IDC_PROP_SERVICE_TYPE,
                         IDC_PROP_MODULATION_MODE, IDC_PROP_LEAP_SECONDS, IDC_PROP_ACCESS_CONTROLLED, IDC_PROP_HIDDEN,
                         IDC_PROP_HIDE_GUIDE, IDC_PROP_GUIDE_HOURS, IDC_PROP_EXTENDED_TEXT, IDC_PROP_MODULATION})
            fields[id] = ItemText(dialog, id);
          SaveWindowShot(dialog, "channel_properties");
          ClickButton(dialog, IDOK);
          return true;
        }});
    EXPECT_EQ(result, 0);
    return fields;
  }
};

TEST_F(ChannelPropertiesDialog, ShowsTheTablesFieldsOfTheChannelBeingWatched) {
  std::map<int, std::wstring> f = Show(ChannelKey::Make(7, 1, 21));
  EXPECT_EQ(f[IDC_PROP_PHYSICAL], L"Antenna US 21");
  EXPECT_EQ(f[IDC_PROP_VIRTUAL], L"7.1");
  EXPECT_EQ(f[IDC_PROP_NAME], L"QLN-HD");
  EXPECT_EQ(f[IDC_PROP_SERVICE_TYPE], L"Video && Audio");  // one ampersand on the screen
  EXPECT_EQ(f[IDC_PROP_MODULATION_MODE], L"8-VSB");
  EXPECT_EQ(f[IDC_PROP_MODULATION], L"QAM:256-QAM");  // the hidden field reads the mode as a mask
  EXPECT_EQ(f[IDC_PROP_LEAP_SECONDS], L"18");
  EXPECT_EQ(f[IDC_PROP_ACCESS_CONTROLLED], L"0");
  EXPECT_EQ(f[IDC_PROP_HIDDEN], L"1");
  EXPECT_EQ(f[IDC_PROP_HIDE_GUIDE], L"0");
  EXPECT_EQ(f[IDC_PROP_GUIDE_HOURS], L"24");  // eight EITs of three hours
  // source_id 0x8001: the ETM_id compares as unsigned.
  EXPECT_EQ(f[IDC_PROP_EXTENDED_TEXT], L"The channel's own text");
}

TEST_F(ChannelPropertiesDialog, ServicesOfOneMultiplexAreToldApartByTheirWholeKey) {
  std::map<int, std::wstring> f = Show(ChannelKey::FromPat(ChannelKey::Make(0, 0, 0), 30, 101, true));
  EXPECT_EQ(f[IDC_PROP_NAME], L"First");
  EXPECT_EQ(f[IDC_PROP_PHYSICAL], L"Antenna EU 30");
  EXPECT_EQ(f[IDC_PROP_VIRTUAL], L"101.0");
  EXPECT_EQ(f[IDC_PROP_SERVICE_TYPE], L"0x9");
  EXPECT_EQ(f[IDC_PROP_MODULATION_MODE], L"0x9");
  EXPECT_EQ(f[IDC_PROP_ACCESS_CONTROLLED], L"1");
  EXPECT_EQ(f[IDC_PROP_EXTENDED_TEXT], L"");
  // A key that is not in the list falls back to physical channel and minor number.
  f = Show(ChannelKey::Make(9, 1, 21));
  EXPECT_EQ(f[IDC_PROP_NAME], L"QLN-HD");
}

TEST_F(ChannelPropertiesDialog, AChannelNotInTheListLeavesTheTemplateTexts) {
  std::map<int, std::wstring> f = Show(ChannelKey::Make(0, 3, 15));
  EXPECT_EQ(f[IDC_PROP_NAME], L"Static");
  EXPECT_EQ(f[IDC_PROP_GUIDE_HOURS], L"Static");
  EXPECT_EQ(f[IDC_PROP_EXTENDED_TEXT], L"");
}

}  // namespace

// The settings dialog on the test display, against what is registered in the test prefix: the
// decoder doubles of PlatformDoubles.dll and the renderers Wine creates. The lists are compared
// with the enumerators' own answers; OK writes the choices, Cancel leaves everything.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/device_enum.h"
#include "resources/dialogs_ids.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/tuner_double_api.h"
#include "tests/doubles/tuner_double_registration.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/settings_dialog.h"

namespace {

// Opens the settings dialog on a manager with known choices, works its controls while the dialog
// runs, and compares the manager afterwards. The expected lists come from the same enumerators, so
// the tests need the doubles to be listed but do not fix what else is. Two windows take part: the
// lists and check boxes are on a page inside the tab control, OK and Cancel on the dialog itself.
// The tuner tests fill tuners and tunerChannels in step, since an entry and its channel share an
// index and have to move together.
constexpr char16_t kVideoDisplayName[] =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{F92FFE61-ABE5-4D20-AA29-E84A7E958DCF}";
// The first test compares the stored string as a whole after OK, so this has to stay exactly the
// name under which the audio double is listed.
constexpr char16_t kAudioDisplayName[] =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{98FBD4CA-4A93-4D36-A049-B32FB60D22B7}";

using EnumFunction = HRESULT (*)(TunerEntry**, UINT*, DWORD);

// The enumerator's result is not looked at: if it fails and leaves the list null and the count 0,
// the answer is an empty vector. The names are copied out before the list, which belongs to the
// caller, is freed.
std::vector<std::wstring> Listed(EnumFunction enumerate, DWORD threshold) {
  TunerEntry* list = nullptr;
  UINT count = 0;
  enumerate(&list, &count, threshold);
  std::vector<std::wstring> names;
  for (UINT i = 0; i < count; ++i) names.push_back(Wide(list[i].FriendlyName));
  CoTaskMemFree(list);
  return names;
}

// Detection has to run before the global choices are read. Their order is kept, because the combo
// box is compared with these names entry by entry.
std::vector<std::wstring> RendererNames() {
  DetectVideoRenderers();
  std::vector<std::wstring> names;
  for (uint32_t i = 0; i < g_RendererChoiceCount; ++i) names.push_back(RendererName(g_RendererChoices[i]));
  return names;
}

// Gives the first match, or -1 when there is none. -1 is also CB_ERR, which a combo box without a
// selection answers, so a test should assert that a name is listed before comparing its index with
// a selection.
int IndexOf(const std::vector<std::wstring>& texts, const std::wstring& text) {
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) return int(i);
  return -1;
}

// #32770 is the window class of dialogs. The page is a direct child of the tab control, not of the
// settings dialog, so its controls have to be looked up through this handle.
HWND PageOf(HWND settings) {
  return FindWindowExW(GetDlgItem(settings, IDC_SETTINGS_TABS), nullptr, L"#32770", nullptr);
}

class SettingsDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    SetName(manager->videoDecoder, kVideoDisplayName);
    SetName(manager->audioDecoder, kAudioDisplayName);
    // The first test expects this type to be selected as "Video Mixing Renderer 9" and to become 1
    // once the overlay mixer is chosen.
    manager->options.RendererType = 6;
  }
};

TEST_F(SettingsDialog, ListsTheRegisteredFiltersSelectsTheChoicesAndOkStoresThem) {
  const std::vector<std::wstring> videoNormal = Listed(EnumVideoDecoders, kDecoderMeritNormal);
  const std::vector<std::wstring> videoAll = Listed(EnumVideoDecoders, kDecoderMeritShowAll);
  const std::vector<std::wstring> audioNormal = Listed(EnumAudioDecoders, kDecoderMeritNormal);
  const std::vector<std::wstring> renderers = RendererNames();
  // Without these three names the index comparisons below would prove nothing, so the test stops
  // here if one is missing.
  ASSERT_NE(IndexOf(videoNormal, kTestVideoDecoderName), -1);
  ASSERT_NE(IndexOf(audioNormal, kTestAudioDecoderName), -1);
  ASSERT_NE(IndexOf(renderers, L"Video Mixing Renderer 9"), -1);

  // Declared outside the steps because the second step goes on with the windows that the first one
  // found.
  HWND settings = nullptr, page = nullptr;
  const INT_PTR result = driver.Run(
      main, IDD_SETTINGS, SettingsDlgProc,
      {[&] {
         settings = FindDialog(L"Settings");
         page = settings ? PageOf(settings) : nullptr;
         if (!page) return false;
         HWND tabs = GetDlgItem(settings, IDC_SETTINGS_TABS);
         EXPECT_EQ(TabCtrl_GetItemCount(tabs), 1);
         wchar_t tabText[64] = {};
         TCITEMW item = {};
         item.mask = TCIF_TEXT;
         // The control copies the tab's text into the caller's buffer, so both the pointer and the
         // room in characters must be set before asking.
         item.pszText = tabText;
         item.cchTextMax = 64;
         TabCtrl_GetItem(tabs, 0, &item);
         EXPECT_STREQ(tabText, L"DirectShow Filters");
         EXPECT_TRUE(IsWindowVisible(page));
         // The page lies inside the tab control, below its tab.
         RECT tabRect, pageRect;
         // Both rectangles are in screen coordinates and can be compared directly, although one
         // window is the parent of the other.
         GetWindowRect(tabs, &tabRect);
         GetWindowRect(page, &pageRect);
         EXPECT_GT(pageRect.top, tabRect.top);
         EXPECT_LE(pageRect.bottom, tabRect.bottom);

         EXPECT_EQ(ComboTexts(page, IDC_FILTERS_VIDEO), videoNormal);
         EXPECT_EQ(ComboSelection(page, IDC_FILTERS_VIDEO), IndexOf(videoNormal, kTestVideoDecoderName));
         EXPECT_EQ(ComboTexts(page, IDC_FILTERS_AUDIO), audioNormal);
         EXPECT_EQ(ComboSelection(page, IDC_FILTERS_AUDIO), IndexOf(audioNormal, kTestAudioDecoderName));
         EXPECT_EQ(ComboTexts(page, IDC_FILTERS_RENDERER), renderers);
         EXPECT_EQ(ComboSelection(page, IDC_FILTERS_RENDERER), IndexOf(renderers, L"Video Mixing Renderer 9"));
         EXPECT_EQ(IsDlgButtonChecked(page, IDC_FILTERS_VIDEO_ALL), BST_UNCHECKED);
         SaveWindowShot(settings, "settings_dialog");
         return true;
       },
       [&] {
         // "Show All" lists the decoders down to the lower merit and keeps the choice.
         ClickButton(page, IDC_FILTERS_VIDEO_ALL);
         EXPECT_EQ(ComboTexts(page, IDC_FILTERS_VIDEO), videoAll);
         // The longer list may put the decoder at another index, so the place is looked up again
         // in videoAll.
         EXPECT_EQ(ComboSelection(page, IDC_FILTERS_VIDEO), IndexOf(videoAll, kTestVideoDecoderName));
         ClickButton(page, IDC_FILTERS_VIDEO_ALL);
         EXPECT_EQ(ComboTexts(page, IDC_FILTERS_VIDEO), videoNormal);
         // The third click leaves the box checked (on, off, on), which is why 1 is expected for
         // video, while the untouched audio box stays 0.
         ClickButton(page, IDC_FILTERS_VIDEO_ALL);
         ChooseComboEntry(page, IDC_FILTERS_RENDERER, IndexOf(renderers, L"Overlay Mixer + Video Renderer"));
         ClickButton(settings, IDOK);
         return true;
       }});
  // The dialog ends with 1 for OK and 2 for Cancel, the values of IDOK and IDCANCEL.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(manager->options.RendererType, 1u);
  EXPECT_EQ(manager->options.ShowAllVideoDecoders, 1u);
  EXPECT_EQ(manager->options.ShowAllAudioDecoders, 0u);
  EXPECT_EQ(std::u16string(manager->videoDecoder), kVideoDisplayName);
  EXPECT_EQ(std::u16string(manager->audioDecoder), kAudioDisplayName);
}

TEST_F(SettingsDialog, CancelChangesNothing) {
  // A tuner that is not in the machine is one that OK would drop, so Cancel has something to lose
  // here.
  manager->tunerCount = 1;
  SetName(manager->tuners[0].FriendlyName, u"Gone Tuner");
  SetName(manager->tuners[0].DisplayName, u"@device:pnp:gone");
  TunerManager before;
  // Copies the raw bytes, padding included, because memcmp compares those too; a copy member by
  // member need not carry the padding over.
  std::memcpy(static_cast<void*>(&before), manager.get(), sizeof before);
  const INT_PTR result = driver.Run(main, IDD_SETTINGS, SettingsDlgProc, {[&] {
                                      HWND settings = FindDialog(L"Settings");
                                      HWND page = settings ? PageOf(settings) : nullptr;
                                      if (!page) return false;
                                      ClickButton(page, IDC_FILTERS_AUDIO_ALL);
                                      ChooseComboEntry(page, IDC_FILTERS_RENDERER, 0);
                                      ClickButton(settings, IDCANCEL);
                                      return true;
                                    }});
  EXPECT_EQ(result, 2);
  EXPECT_EQ(std::memcmp(static_cast<void*>(&before), manager.get(), sizeof before), 0);
}

TEST_F(SettingsDialog, WithNoTunerToChooseTheFirstEntryGoesAndTheOthersAreKept) {
  // Three tuners from the file, none of them in the machine.
  const char16_t* names[] = {u"@device:pnp:first", u"@device:pnp:second", u"@device:pnp:third"};
  for (int i = 0; i < 3; ++i) {
    SetName(manager->tuners[i].FriendlyName, u"Tuner");
    SetName(manager->tuners[i].DisplayName, names[i]);
    // The channels are numbered after their tuners: 2.1 on 20, 3.1 on 21 and 4.1 on 22. After the
    // move each key tells which tuner it came with.
    manager->tunerChannels[i].key = ChannelKey::Make(i + 2, 1, uint8_t(20 + i));
  }
  manager->tunerCount = 3;
  std::vector<std::wstring> present;
  const INT_PTR result = driver.Run(main, IDD_SETTINGS, SettingsDlgProc, {[&] {
                                      HWND settings = FindDialog(L"Settings");
                                      HWND page = settings ? PageOf(settings) : nullptr;
                                      if (!page) return false;
                                      present = ComboTexts(page, IDC_FILTERS_TUNER);
                                      ClickButton(settings, IDOK);
                                      return true;
                                    }});
  EXPECT_EQ(result, 1);
  // The rest holds only when the dialog had no tuner to offer; with one present, OK would put that
  // one first.
  ASSERT_TRUE(present.empty()) << "a tuner is registered in the test prefix";
  // No tuner to choose: the first entry goes, the others move up with their channels.
  ASSERT_EQ(manager->tunerCount, 2u);
  EXPECT_EQ(std::u16string(manager->tuners[0].DisplayName), names[1]);
  EXPECT_EQ(std::u16string(manager->tuners[1].DisplayName), names[2]);
  EXPECT_EQ(manager->tunerChannels[0].key, ChannelKey::Make(3, 1, 21));
  EXPECT_EQ(manager->tunerChannels[1].key, ChannelKey::Make(4, 1, 22));
}

TEST_F(SettingsDialog, TheRegisteredTunerIsTheFirstAndFurtherTunersAreKeptOnce) {
  TunerDoubleRegistration registration;
  ASSERT_TRUE(registration.Registered());
  TunerEntry* list = nullptr;
  UINT count = 0;
  ASSERT_EQ(EnumTuners(&list, &count), S_OK);
  ASSERT_EQ(count, 1u);
  // Copied by value, since the list is freed on the next line and the entry is needed until the
  // end.
  const TunerEntry present = list[0];
  CoTaskMemFree(list);
  EXPECT_EQ(Wide(present.FriendlyName), kTunerDoubleName);

  // The file's tuners: one that is gone, the double, and another that is gone.
  manager->tuners[0] = {};
  SetName(manager->tuners[0].FriendlyName, u"Gone");
  SetName(manager->tuners[0].DisplayName, u"@device:pnp:gone");
  // Placed in the middle, so that OK has to bring it to the front together with its channel.
  manager->tuners[1] = present;
  // Takes over the friendly name "Gone" as well, so entries 0 and 2 differ in the display name
  // alone.
  manager->tuners[2] = manager->tuners[0];
  SetName(manager->tuners[2].DisplayName, u"@device:pnp:other");
  for (int i = 0; i < 3; ++i) manager->tunerChannels[i].key = ChannelKey::Make(i + 2, 1, uint8_t(20 + i));
  manager->tunerCount = 3;
  const INT_PTR result =
      driver.Run(main, IDD_SETTINGS, SettingsDlgProc, {[&] {
                   HWND settings = FindDialog(L"Settings");
                   HWND page = settings ? PageOf(settings) : nullptr;
                   if (!page) return false;
                   // Only the tuner that is present is offered; the two stored ones that are gone
                   // do not appear.
                   EXPECT_EQ(ComboTexts(page, IDC_FILTERS_TUNER), std::vector<std::wstring>{kTunerDoubleName});
                   EXPECT_EQ(ComboSelection(page, IDC_FILTERS_TUNER), 0);
                   ClickButton(settings, IDOK);
                   return true;
                 }});
  EXPECT_EQ(result, 1);
  // Three entries become two: the chosen double takes the place of the first, whose channel 2.1
  // goes with it, and is not repeated further down.
  ASSERT_EQ(manager->tunerCount, 2u);
  EXPECT_EQ(std::u16string(manager->tuners[0].DisplayName), std::u16string(present.DisplayName));
  EXPECT_EQ(std::u16string(manager->tuners[0].FriendlyName), std::u16string(present.FriendlyName));
  EXPECT_EQ(manager->tunerChannels[0].key, ChannelKey::Make(3, 1, 21));  // the double's own channel
  EXPECT_EQ(std::u16string(manager->tuners[1].DisplayName), u"@device:pnp:other");
  EXPECT_EQ(manager->tunerChannels[1].key, ChannelKey::Make(4, 1, 22));
}

}  // namespace

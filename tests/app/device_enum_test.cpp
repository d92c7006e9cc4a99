// Device enumeration against what is registered in the test prefix: the decoder doubles of
// PlatformDoubles.dll, and filters and devices the tests register for a moment under a media
// subtype and a device category of their own (so no other test ever lists them): merit
// thresholds, the allow and deny lists, names cut or refused, the renderer choice list, and
// binding the chosen video decoder again from its display name.
#include <windows.h>
#include <objbase.h>
#include <uuids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/desktop_composition.h"
#include "app/device_enum.h"
#include "app/error_box.h"
#include "tests/app/error_box_recorder.h"
#include "app/tuner_manager.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/platform_doubles.h"

using Microsoft::WRL::ComPtr;

namespace {


// A list returned by the enumerators, as (friendly name, display name) pairs.
struct Listed {
  std::u16string friendly, display;
};
// Takes ownership of the enumerator's block: the names are copied out and the block is freed, so
// the caller must not touch list afterwards. A null list with count 0 gives an empty vector, as
// CoTaskMemFree accepts null.
std::vector<Listed> Take(TunerEntry* list, UINT count) {
  std::vector<Listed> out;
  for (UINT i = 0; i < count; ++i) out.push_back({list[i].FriendlyName, list[i].DisplayName});
  CoTaskMemFree(list);
  return out;
}
bool HasName(const std::vector<Listed>& list, const std::u16string& name) {
  return std::any_of(list.begin(), list.end(), [&](const Listed& l) { return l.friendly == name; });
}
// wchar_t is 16 bits wide on Windows, so copying unit by unit keeps the text as it is, surrogate
// pairs included.
std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// Media subtypes and a device category no real filter uses: the list tests register here.
// {6388C272-3B23-481D-A0B9-5BCC93C88216}
constexpr GUID kListVideoSubtype = {0x6388C272, 0x3B23, 0x481D, {0xA0, 0xB9, 0x5B, 0xCC, 0x93, 0xC8, 0x82, 0x16}};
// {D5B79812-CC9E-441B-B08E-6898FB31A0D9}
constexpr GUID kListAudioSubtype = {0xD5B79812, 0xCC9E, 0x441B, {0xB0, 0x8E, 0x68, 0x98, 0xFB, 0x31, 0xA0, 0xD9}};
// {922FC2DB-9921-49ED-8578-BBCD67A75DEE}
constexpr GUID kListCategory = {0x922FC2DB, 0x9921, 0x49ED, {0x85, 0x78, 0xBB, 0xCD, 0x67, 0xA7, 0x5D, 0xEE}};

GUID Parse(const wchar_t* text) {
  GUID g = GUID_NULL;
  CLSIDFromString(text, &g);
  return g;
}

// Registers a filter with the mapper, as a decoder's set-up does, and removes it again.
class RegisteredFilter {
 public:
  // A constructor cannot return the registration's HRESULT, so it is kept in hr_ and the tests
  // assert Result() before they rely on the filter. COM must be running already, which the
  // fixture's com_ member sees to.
  RegisteredFilter(const CLSID& clsid, const wchar_t* name, DWORD merit, const GUID& major, const GUID& subtype,
                   const CLSID& category = CLSID_LegacyAmFilterCategory, const wchar_t* instance = nullptr)
      : clsid_(clsid), category_(category), instance_(instance ? instance : L"") {
    CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper_));
    // Only the input pin carries the major type and subtype under test; the output pin is declared
    // as video with a null subtype even for the audio filters.
    REGPINTYPES in = {&major, &subtype};
    REGPINTYPES out = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
    REGFILTERPINS pins[2] = {{const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &in},
                             {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &out}};
    REGFILTER2 rf2 = {};
    // Version 1 tells the mapper that rgPins holds REGFILTERPINS entries, not the REGFILTERPINS2
    // of version 2.
    rf2.dwVersion = 1;
    rf2.dwMerit = merit;
    rf2.cPins = 2;
    rf2.rgPins = pins;
    hr_ = mapper_->RegisterFilter(clsid, name, nullptr, &category, instance, &rf2);
  }
  // The instance key goes directly: Wine's UnregisterFilter overruns a buffer on long names.
  ~RegisteredFilter() {
    // A GUID in braces is 38 characters, so 40 units hold it with its NUL.
    wchar_t category[40], clsid[40];
    StringFromGUID2(category_, category, 40);
    StringFromGUID2(clsid_, clsid, 40);
    // Without an instance name the key is named after the CLSID; with one, such as "cut name", it
    // ends in \Instance\cut name. Removing it matters to later tests, since a leftover entry would
    // appear in their lists and break the exact counts.
    std::wstring key = std::wstring(L"CLSID\\") + category + L"\\Instance\\" + (instance_.empty() ? clsid : instance_);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  }
  HRESULT Result() const { return hr_; }

 private:
  ComPtr<IFilterMapper2> mapper_;
  CLSID clsid_, category_;
  std::wstring instance_;
  HRESULT hr_ = E_FAIL;
};

// Gives each test an empty error box record, a recording sink and a fresh manager published
// through g_tunerManager. Filters registered inside a test body are locals, so they are
// unregistered before TearDown and before com_ goes away.
class DeviceEnum : public ::testing::Test {
 protected:
  void SetUp() override {
    Boxes().clear();
    SetErrorBoxSink(&kRecorder);
    InitTunerManager(&manager_);
    g_tunerManager = &manager_;
  }
  void TearDown() override {
    // Cleared here because manager_ dies with the fixture and the global would be left dangling.
    g_tunerManager = nullptr;
    SetErrorBoxSink(nullptr);
  }
  // Declared before manager_, so it is constructed first and destroyed last.
  ComScope com_;
  TunerManager manager_;
};

std::vector<Listed> Decoders(const DecoderClassLists& lists, const GUID& major, const GUID& subtype, DWORD threshold) {
  TunerEntry* list = nullptr;
  // 99 is a marker: an enumerator that succeeds without setting the count does not pass for one
  // that found nothing.
  UINT count = 99;
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and so need a void
  // function.
  EXPECT_EQ(EnumDecoders(lists, major, subtype, threshold, &list, &count), S_OK);
  return Take(list, count);
}

TEST_F(DeviceEnum, TheRegisteredDecoderDoublesAreListedByDeviceName) {
  TunerEntry* list = nullptr;
  UINT count = 0;
  ASSERT_EQ(EnumVideoDecoders(&list, &count, kDecoderMeritNormal), S_OK);
  std::vector<Listed> video = Take(list, count);
  ASSERT_EQ(EnumAudioDecoders(&list, &count, kDecoderMeritNormal), S_OK);
  std::vector<Listed> audio = Take(list, count);

  // These must be fatal: the loop below compares the display name only for an entry it finds, and
  // would pass without checking anything if the decoder were missing.
  ASSERT_TRUE(HasName(video, U16(kTestVideoDecoderName)));
  ASSERT_TRUE(HasName(audio, U16(kTestAudioDecoderName)));
  EXPECT_FALSE(HasName(video, U16(kTestAudioDecoderName)));
  EXPECT_FALSE(HasName(audio, U16(kTestVideoDecoderName)));
  for (const Listed& l : video) {
    if (l.friendly != U16(kTestVideoDecoderName)) continue;
    // The display name is "@device:sw:" followed by the category's GUID, a backslash and the
    // filter's CLSID, the same string a later test binds from.
    EXPECT_EQ(l.display, u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{F92FFE61-ABE5-4D20-AA29-E84A7E958DCF}");
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DeviceEnum, MeritThresholdsAndTheAllowAndDenyLists) {
  const GUID ownA = Parse(L"{C739276D-E7C0-4D34-A37C-838130006757}");
  const GUID ownB = Parse(L"{DBF815F6-644A-4904-91C5-3C1A3E2870B0}");
  const GUID ownC = Parse(L"{F92FFE62-ABE5-4D20-AA29-E84A7E958DCF}");
  const GUID videoAllow = Parse(L"{D5B32736-693D-47E8-81F3-DDF1C550C580}");
  const GUID videoAllow2 = Parse(L"{212690FB-83E5-4526-8FD7-74478B7939CD}");
  const GUID videoDeny = Parse(L"{BCF9A35A-CD1F-4D4A-AD6D-0A13DCB132C9}");
  const GUID audioAllow = Parse(L"{FA245396-72FC-43F9-BB91-BB3544490C2D}");
  const GUID audioDeny = Parse(L"{7FEBD653-432A-42C3-9A9C-F5F92978848E}");
  const GUID audioDeny5 = Parse(L"{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}");
  const GUID& V = MEDIATYPE_Video;
  const GUID& A = MEDIATYPE_Audio;
  // The array unregisters its filters when the test ends, also when an ASSERT leaves early. The
  // merits sit on and around the two thresholds, 0x600000 and 0x200000, so that each case turns on
  // the threshold or on a list.
  RegisteredFilter filters[] = {
      {ownA, L"list normal", 0x600000, V, kListVideoSubtype},
      {ownB, L"list low", 0x400000, V, kListVideoSubtype},
      {ownC, L"list below use", 0x1FFFFF, V, kListVideoSubtype},
      {videoAllow, L"list allowed", 0x400000, V, kListVideoSubtype},
      {videoAllow2, L"list allowed two", 0x200000, V, kListVideoSubtype},
      {videoDeny, L"list denied", 0x800000, V, kListVideoSubtype},
      {audioAllow, L"list audio allowed", 0x300000, A, kListAudioSubtype},
      {audioDeny, L"list audio denied", 0x600000, A, kListAudioSubtype},
      {audioDeny5, L"list audio denied five", 0x900000, A, kListAudioSubtype},
  };
  for (const RegisteredFilter& f : filters) ASSERT_EQ(f.Result(), S_OK);

  struct Case {
    const char16_t* name;
    bool normal, showAll;
  };
  // Merit 0x600000 passes the normal threshold exactly, 0x400000 needs show-all, and 0x1FFFFF is
  // one short of even that. The allowed ones pass at normal despite low merits, and the denied one
  // is held back at normal despite 0x800000 but returns under show-all.
  const Case video[] = {{u"list normal", true, true},      {u"list low", false, true},
                        {u"list below use", false, false}, {u"list allowed", true, true},
                        {u"list allowed two", true, true}, {u"list denied", false, true}};
  // The same for audio: 0x300000 passes at normal through the allow list, while 0x600000 and
  // 0x900000 are denied there.
  const Case audio[] = {{u"list audio allowed", true, true},
                        {u"list audio denied", false, true},
                        {u"list audio denied five", false, true}};
  std::vector<Listed> videoNormal = Decoders(kVideoDecoderLists, V, kListVideoSubtype, kDecoderMeritNormal);
  std::vector<Listed> videoAll = Decoders(kVideoDecoderLists, V, kListVideoSubtype, kDecoderMeritShowAll);
  std::vector<Listed> audioNormal = Decoders(kAudioDecoderLists, A, kListAudioSubtype, kDecoderMeritNormal);
  std::vector<Listed> audioAll = Decoders(kAudioDecoderLists, A, kListAudioSubtype, kDecoderMeritShowAll);
  for (const Case& c : video) {
    EXPECT_EQ(HasName(videoNormal, c.name), c.normal) << std::string(c.name, c.name + 20);
    EXPECT_EQ(HasName(videoAll, c.name), c.showAll) << std::string(c.name, c.name + 20);
  }
  for (const Case& c : audio) {
    EXPECT_EQ(HasName(audioNormal, c.name), c.normal);
    EXPECT_EQ(HasName(audioAll, c.name), c.showAll);
  }
  // The lists are the video's and the audio's own: an audio allow entry does not pass video.
  EXPECT_EQ(videoNormal.size(), 3u);
  EXPECT_EQ(audioNormal.size(), 1u);
  EXPECT_EQ(DecoderMeritThreshold(0), 0x600000u);
  EXPECT_EQ(DecoderMeritThreshold(1), 0x200000u);
}

TEST_F(DeviceEnum, MeritIsReadFromTheFilterData) {
  const GUID clsid = Parse(L"{C739276D-E7C0-4D34-A37C-838130006757}");
  // 0x123456 is none of the usual merit values, so a default or a rounded value could not match
  // it.
  RegisteredFilter filter(clsid, L"merit probe", 0x123456, MEDIATYPE_Video, kListVideoSubtype);
  ASSERT_EQ(filter.Result(), S_OK);
  ComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper)), S_OK);
  ComPtr<IMoniker> moniker;
  ComPtr<IBindCtx> context;
  ULONG eaten = 0;
  ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
  // Reaches the filter just registered by its display name, category first and CLSID second, since
  // no instance name was given.
  ASSERT_EQ(MkParseDisplayName(context.Get(),
                               L"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"
                               L"{C739276D-E7C0-4D34-A37C-838130006757}",
                               &eaten, &moniker),
            S_OK);
  ComPtr<IPropertyBag> bag;
  // The bag gives access to the registered values of the filter, from which GetFilterMerit gets
  // the merit.
  ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag)), S_OK);
  DWORD merit = 1;
  EXPECT_EQ(GetFilterMerit(&merit, mapper.Get(), bag.Get()), S_OK);
  EXPECT_EQ(merit, 0x123456u);
  // A null mapper must also reset the output: merit still holds 0x123456 from the call before and
  // has to come back as 0.
  EXPECT_EQ(GetFilterMerit(&merit, nullptr, bag.Get()), E_POINTER);
  EXPECT_EQ(merit, 0u);
}

TEST_F(DeviceEnum, DeviceNamesAreCutOrTheDeviceIsSkipped) {
  const GUID clsid = Parse(L"{C739276D-E7C0-4D34-A37C-838130006757}");
  // 200 characters are more than an entry's friendly name takes; the list is expected to hold the
  // first 127.
  const std::wstring longFriendly(200, L'F');
  // "@device:sw:{category}\" is 50 characters: an instance of 206 makes a display name of 256.
  const std::wstring longInstance(206, L'i'), fittingInstance(205, L'k');
  // All three share one CLSID, so their instance names are what keep the registry keys apart.
  RegisteredFilter devices[] = {
      {clsid, longFriendly.c_str(), 0x200000, MEDIATYPE_Video, kListVideoSubtype, kListCategory, L"cut name"},
      {clsid, L"display too long", 0x200000, MEDIATYPE_Video, kListVideoSubtype, kListCategory, longInstance.c_str()},
      {clsid, L"display just fits", 0x200000, MEDIATYPE_Video, kListVideoSubtype, kListCategory,
       fittingInstance.c_str()},
  };
  for (const RegisteredFilter& d : devices) ASSERT_EQ(d.Result(), S_OK);

  TunerEntry* list = nullptr;
  UINT count = 0;
  ASSERT_EQ(EnumDeviceCategory(kListCategory, &list, &count), S_OK);
  std::vector<Listed> found = Take(list, count);
  // The device with the 256-character display name is left out whole, whereas the long friendly
  // name is only shortened. A cut display name could not be bound again, but a cut friendly name
  // is still fit to show.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(HasName(found, std::u16string(127, u'F')));
  EXPECT_TRUE(HasName(found, u"display just fits"));
  for (const Listed& l : found) {
    if (l.friendly == u"display just fits") {
      // 50 characters of prefix and 205 of instance make 255, the longest display name that is
      // kept.
      EXPECT_EQ(l.display.size(), 255u);
    }
  }
  // Exactly one box, naming the skipped device by its friendly name; shortening the other name
  // raises none.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Tuner: display too long, display name is too long."});
}

TEST_F(DeviceEnum, AnEmptyCategoryGivesAnEmptyList) {
  // Both outputs start with wrong values, so the checks prove that the call overwrites them. The
  // pointer is never dereferenced or freed.
  TunerEntry* list = reinterpret_cast<TunerEntry*>(1);
  UINT count = 7;
  EXPECT_EQ(EnumDeviceCategory(kListCategory, &list, &count), S_OK);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(EnumTuners(nullptr, &count), E_POINTER);
}

TEST_F(DeviceEnum, RendererChoicesFollowTheCompositionLibrary) {
  // Wine creates all three renderers.
  HMODULE saved = g_DwmApi;
  g_DwmApi = GetModuleHandleW(L"kernel32.dll");  // any loaded module stands for "dwmapi.dll loaded"
  EXPECT_EQ(DetectVideoRenderers(), 15u);
  // With the library present 7 leads the list and is the default. Without it 7 drops to the end
  // and 3 becomes the default, while the detected mask stays 15.
  EXPECT_EQ(std::vector<uint32_t>(g_RendererChoices, g_RendererChoices + g_RendererChoiceCount),
            (std::vector<uint32_t>{7, 3, 1, 4, 6}));
  EXPECT_EQ(DefaultRendererType(), 7u);
  g_DwmApi = nullptr;
  EXPECT_EQ(DetectVideoRenderers(), 15u);
  EXPECT_EQ(std::vector<uint32_t>(g_RendererChoices, g_RendererChoices + g_RendererChoiceCount),
            (std::vector<uint32_t>{3, 1, 4, 6, 7}));
  EXPECT_EQ(DefaultRendererType(), 3u);
  g_DwmApi = saved;
  EXPECT_STREQ(RendererName(6), L"Video Mixing Renderer 9");
  EXPECT_STREQ(RendererName(0), L"No Renderer");
  // A number without a name gives an empty string, not null.
  EXPECT_STREQ(RendererName(9), L"");
}

// Clears the whole array first, so a short name leaves no tail of a longer one and ends in a NUL.
// The name must be shorter than the array, as the copy does not check.
void SetVideoDecoder(TunerManager& manager, const std::u16string& name) {
  std::fill(std::begin(manager.videoDecoder), std::end(manager.videoDecoder), u'\0');
  std::copy(name.begin(), name.end(), manager.videoDecoder);
}

TEST_F(DeviceEnum, TheChosenVideoDecoderIsBoundFromItsDisplayName) {
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
  SetVideoDecoder(manager_,
                  u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{F92FFE61-ABE5-4D20-AA29-E84A7E958DCF}");
  ComPtr<IBaseFilter> decoder;
  // The call is given only the graph; the name reaches it through g_tunerManager, which the
  // fixture points at manager_.
  ASSERT_EQ(AddVideoDecoderFromMoniker(graph.Get(), &decoder), S_OK);
  ComPtr<IBaseFilter> byName;
  EXPECT_EQ(graph->FindFilterByName(kTestVideoDecoderName, &byName), S_OK);
  // The filter found in the graph must be the very object handed back, not a second instance.
  EXPECT_EQ(byName.Get(), decoder.Get());
  EXPECT_TRUE(Boxes().empty());
  graph->RemoveFilter(decoder.Get());
}

TEST_F(DeviceEnum, ADecoderNameThatIsNoDeviceNameIsRefused) {
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
  // What a damaged settings file may hold: other moniker kinds the parser would bind.
  const std::u16string names[] = {u"clsid:F92FFE61-ABE5-4D20-AA29-E84A7E958DCF", u"C:\\windows\\system32\\calc.exe",
                                  u"", u"@devic"};
  for (const std::u16string& name : names) {
    // Emptied on each pass, so the comparison below sees just the one box of this name.
    Boxes().clear();
    SetVideoDecoder(manager_, name);
    ComPtr<IBaseFilter> decoder;
    EXPECT_EQ(AddVideoDecoderFromMoniker(graph.Get(), &decoder), MK_E_SYNTAX);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Parse video decoder display name failed. Error: MK_E_SYNTAX"});
  }
  ComPtr<IEnumFilters> filters;
  ASSERT_EQ(graph->EnumFilters(&filters), S_OK);
  ComPtr<IBaseFilter> any;
  // S_FALSE for one requested filter means that the graph is empty: none of the refused names left
  // a filter behind.
  EXPECT_EQ(filters->Next(1, &any, nullptr), S_FALSE);
  EXPECT_FALSE(IsDeviceDisplayName(static_cast<const wchar_t*>(nullptr)));
  EXPECT_TRUE(IsDeviceDisplayName(L"@device:pnp:\\\\?\\x"));
}

}  // namespace

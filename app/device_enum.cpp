/*
 * Turns COM monikers into arrays of name pairs, and turns a stored display name back into a filter
 * in a graph. The walks over a device category and over the filter mapper's matches both collect
 * into an EntryList and hand it over at the end, so a device that fails is left out without ending
 * the walk. Decoders must first pass a test of merit and class lists. Renderer detection stands
 * apart: it tries to create three filters and rewrites the shared choice list, whose first entry
 * becomes the default. COM must already be initialised on the calling thread.
 */
#include "app/device_enum.h"

#include <objbase.h>
#include <oleauto.h>
#include <uuids.h>
#include <wrl/client.h>

#include <cstring>

#include "app/desktop_composition.h"
#include "app/error_box.h"
#include "common/format_text.h"
#include "app/hresult_name.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/bda_guids.h"
#include "dshow/sdk/filter_data.h"

using Microsoft::WRL::ComPtr;

// Five slots are enough because the two offers of type 7 exclude each other, which leaves 7, 3, 1,
// 4 and 6 as the longest list.
uint32_t g_RendererChoices[5] = {};
uint32_t g_RendererChoiceCount = 0;

namespace {

// {D5B32736-693D-47E8-81F3-DDF1C550C580}, {212690FB-83E5-4526-8FD7-74478B7939CD}
constexpr CLSID kVideoAllow[] = {{0xD5B32736, 0x693D, 0x47E8, {0x81, 0xF3, 0xDD, 0xF1, 0xC5, 0x50, 0xC5, 0x80}},
                                 {0x212690FB, 0x83E5, 0x4526, {0x8F, 0xD7, 0x74, 0x47, 0x8B, 0x79, 0x39, 0xCD}}};
// {BCF9A35A-CD1F-4D4A-AD6D-0A13DCB132C9}
constexpr CLSID kVideoDeny[] = {{0xBCF9A35A, 0xCD1F, 0x4D4A, {0xAD, 0x6D, 0x0A, 0x13, 0xDC, 0xB1, 0x32, 0xC9}}};
// {FA245396-72FC-43F9-BB91-BB3544490C2D}
constexpr CLSID kAudioAllow[] = {{0xFA245396, 0x72FC, 0x43F9, {0xBB, 0x91, 0xBB, 0x35, 0x44, 0x49, 0x0C, 0x2D}}};
// Looked up only after the allow list has missed, and only at the normal threshold.
constexpr CLSID kAudioDeny[] = {{0x7FEBD653, 0x432A, 0x42C3, {0x9A, 0x9C, 0xF5, 0xF9, 0x29, 0x78, 0x84, 0x8E}},
                                {0xDDAA2ECD, 0x187E, 0x42E2, {0x9E, 0xB8, 0x98, 0xCD, 0x81, 0x08, 0xCA, 0xEF}},
                                {0xD154500A, 0xC3A3, 0x44A4, {0xA0, 0x74, 0x9C, 0xD2, 0x9D, 0xC3, 0xA3, 0xB1}},
                                {0x078CD434, 0xF1A6, 0x4112, {0xAB, 0x2F, 0xFE, 0x31, 0x21, 0x5B, 0x32, 0x0E}},
                                {0xE1F1A0B8, 0xBEEE, 0x490D, {0xBA, 0x7C, 0x06, 0x6C, 0x40, 0xB5, 0xE2, 0xB9}}};

// {FA10746C-9B63-4B6C-BC49-FC300EA5F256}
constexpr CLSID kEnhancedVideoRenderer = {0xFA10746C, 0x9B63, 0x4B6C, {0xBC, 0x49, 0xFC, 0x30, 0x0E, 0xA5, 0xF2, 0x56}};

// Both capacities count characters including the terminator, so the longest name kept is one
// character shorter.
constexpr size_t kFriendlyChars = sizeof(TunerEntry::FriendlyName) / sizeof(char16_t);
constexpr size_t kDisplayChars = sizeof(TunerEntry::DisplayName) / sizeof(char16_t);

// A list that grows by one entry per accepted device.
struct EntryList {
  // The block belongs to this object until Hand passes it on. It comes from the COM task allocator
  // because callers free the array with CoTaskMemFree.
  TunerEntry* entries = nullptr;
  UINT count = 0;

  // Copies both names, so the caller may free its strings afterwards. False means out of memory:
  // the new device is dropped and the earlier entries stay valid.
  bool Append(const wchar_t* friendlyName, const wchar_t* displayName) {
    auto* grown = static_cast<TunerEntry*>(CoTaskMemRealloc(entries, (count + 1) * sizeof(TunerEntry)));
    if (!grown) return false;
    // The block may have moved, so older pointers into it are dead. A failed realloc leaves the
    // old block alone, which is why `entries` is replaced only after the null test.
    entries = grown;
    TunerEntry& entry = entries[count++];
    // Memory added by the realloc is not initialised. The copy loops below write no terminator and
    // rely on these zeros for it.
    std::memset(&entry, 0, sizeof entry);
    // The friendly name is cut to fit; the display name was checked to fit whole.
    for (size_t i = 0; i + 1 < kFriendlyChars && friendlyName[i]; ++i)
      entry.FriendlyName[i] = char16_t(friendlyName[i]);
    for (size_t i = 0; i + 1 < kDisplayChars && displayName[i]; ++i) entry.DisplayName[i] = char16_t(displayName[i]);
    return true;
  }
  // Moves ownership to the caller. Clearing the members keeps the destructor from freeing the
  // array just given away; an empty list hands over null and 0.
  void Hand(TunerEntry** list, UINT* out) {
    *list = entries;
    *out = count;
    entries = nullptr;
    count = 0;
  }
  ~EntryList() { CoTaskMemFree(entries); }
};

// A string property of a moniker's property bag.
HRESULT ReadString(IPropertyBag* bag, const wchar_t* name, VARIANT* value) {
  VariantInit(value);
  // Tells the property bag which type is wanted. On success the caller owns the string and must
  // call VariantClear.
  value->vt = VT_BSTR;
  HRESULT hr = bag->Read(name, value, nullptr);
  // A bag may succeed with another type or a null string. Callers use `bstrVal` without looking,
  // so both cases become E_FAIL here, with the value already cleared.
  if (SUCCEEDED(hr) && (value->vt != VT_BSTR || !value->bstrVal)) {
    VariantClear(value);
    return E_FAIL;
  }
  return hr;
}

// The display name fits a TunerEntry whole, or the device is reported and skipped.
bool DisplayNameFits(const wchar_t* displayName, const wchar_t* friendlyName) {
  // Unlike the friendly name, a display name must not be cut: it is parsed back into a moniker
  // later, and a shortened one would no longer name the device.
  if (wcslen(displayName) < kDisplayChars) return true;
  ShowErrorBox("Tuner: %ls, display name is too long.", friendlyName);
  return false;
}

// Appends the device of this moniker when its names can be read.
void AppendDevice(IMoniker* moniker, IPropertyBag* bag, EntryList& list) {
  VARIANT friendly;
  // Read first, because the report about an overlong display name quotes the friendly name.
  if (FAILED(ReadString(bag, L"FriendlyName", &friendly))) return;
  LPOLESTR displayName = nullptr;
  ComPtr<IBindCtx> context;
  if (SUCCEEDED(CreateBindCtx(0, &context)) &&
      SUCCEEDED(moniker->GetDisplayName(context.Get(), nullptr, &displayName)) && displayName) {
    // A failed Append is passed over, so running out of memory only shortens the list.
    if (DisplayNameFits(displayName, friendly.bstrVal)) list.Append(friendly.bstrVal, displayName);
    CoTaskMemFree(displayName);
  }
  VariantClear(&friendly);
}

bool Listed(const CLSID& clsid, const CLSID* list, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (IsEqualCLSID(clsid, list[i])) return true;
  return false;
}

}  // namespace

// The header's extern declaration gives these const objects external linkage. They point into the
// static arrays above, so the pointers stay valid for the whole run.
const DecoderClassLists kVideoDecoderLists = {kVideoAllow, std::size(kVideoAllow), kVideoDeny, std::size(kVideoDeny)};
const DecoderClassLists kAudioDecoderLists = {kAudioAllow, std::size(kAudioAllow), kAudioDeny, std::size(kAudioDeny)};

HRESULT EnumDeviceCategory(REFCLSID category, TunerEntry** list, UINT* count) {
  if (!list || !count) return E_POINTER;
  *list = nullptr;
  *count = 0;
  EntryList found;
  ComPtr<ICreateDevEnum> devices;
  ComPtr<IEnumMoniker> monikers;
  // CreateClassEnumerator answers S_FALSE, a success code, with a null enumerator for an empty
  // category. Comparing with S_OK keeps the loop from using that null pointer.
  if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices))) &&
      devices->CreateClassEnumerator(category, &monikers, 0) == S_OK) {
    ComPtr<IMoniker> moniker;
    // Next also ends with S_FALSE, so SUCCEEDED would never stop this loop at the end of the list.
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
      ComPtr<IPropertyBag> bag;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
        AppendDevice(moniker.Get(), bag.Get(), found);
      moniker.Reset();
    }
  }
  // Reached also when the enumerator could not be created; the caller then gets S_OK with null and
  // 0.
  found.Hand(list, count);
  return S_OK;
}

HRESULT EnumTuners(TunerEntry** list, UINT* count) {
  return EnumDeviceCategory(KSCATEGORY_BDA_NETWORK_TUNER, list, count);
}

// Reads the registered "FilterData" block and has the filter mapper decode it. `*merit` is zeroed
// first and written only after a successful parse, so a caller may ignore the result and still
// compare the merit.
HRESULT GetFilterMerit(DWORD* merit, IFilterMapper2* mapper, IPropertyBag* bag) {
  if (!merit) return E_POINTER;
  *merit = 0;
  if (!mapper || !bag) return E_POINTER;
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_UI1 | VT_ARRAY;
  HRESULT hr = bag->Read(L"FilterData", &data, nullptr);
  if (FAILED(hr)) return hr;
  // The bytes are reached through `parray`, which is meaningful only if the bag really returned a
  // byte array.
  if (data.vt != (VT_UI1 | VT_ARRAY) || !data.parray) {
    VariantClear(&data);
    return E_FAIL;
  }
  // The filter mapper object is itself asked for the parser interface.
  ComPtr<IAMFilterData> parser;
  hr = mapper->QueryInterface(IID_PPV_ARGS(&parser));
  BYTE* bytes = nullptr;
  if (SUCCEEDED(hr)) hr = SafeArrayAccessData(data.parray, reinterpret_cast<void**>(&bytes));
  if (SUCCEEDED(hr)) {
    // Bounds are inclusive: 0 and 99 give 100 bytes. The starting values 0 and -1 give size 0 if
    // the bounds cannot be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(data.parray, 1, &lower);
    SafeArrayGetUBound(data.parray, 1, &upper);
    ULONG size = upper >= lower ? ULONG(upper - lower + 1) : 0;
    // The parsed block starts with a pointer to the REGFILTER2 it holds; one free releases all.
    BYTE* parsed = nullptr;
    hr = parser->ParseFilterData(bytes, size, &parsed);
    if (SUCCEEDED(hr) && parsed) {
      const REGFILTER2* filter = *reinterpret_cast<REGFILTER2**>(parsed);
      if (filter) *merit = filter->dwMerit;
      CoTaskMemFree(parsed);
    } else if (SUCCEEDED(hr)) {
      // Success without a parsed block is turned into a failure, as there is no merit to report.
      hr = E_FAIL;
    }
    // The array must be unlocked before VariantClear, which cannot destroy an array while its data
    // is being accessed.
    SafeArrayUnaccessData(data.parray);
  }
  VariantClear(&data);
  return hr;
}

// The mapper is always asked at the lower "Show All" merit and the caller's threshold is applied
// in the loop. That way an allow-listed decoder of merit 0x400000 is still seen and accepted when
// the threshold is 0x600000. A filter below 0x200000 does not reach the loop.
HRESULT EnumDecoders(const DecoderClassLists& lists, REFGUID majorType, REFGUID subtype, DWORD threshold,
                     TunerEntry** list, UINT* count) {
  if (!list || !count) return E_POINTER;
  *list = nullptr;
  *count = 0;
  EntryList found;
  ComPtr<IFilterMapper2> mapper;
  ComPtr<IEnumMoniker> monikers;
  // One pair of major type and subtype, hence the type count of 1 in the call below.
  const GUID types[2] = {majorType, subtype};
  if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper))) &&
      SUCCEEDED(mapper->EnumMatchingFilters(&monikers, 0, TRUE, kDecoderMeritShowAll, TRUE, 1, types, nullptr, nullptr,
                                            FALSE, TRUE, 0, nullptr, nullptr, nullptr)) &&
      monikers) {
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
      ComPtr<IPropertyBag> bag;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag)))) {
        DWORD merit = 0;
        // The result is ignored on purpose: an unreadable merit stays 0, below both header
        // thresholds, so only the allow list can still accept the decoder.
        GetFilterMerit(&merit, mapper.Get(), bag.Get());
        bool accept = merit >= threshold;
        VARIANT text;
        CLSID clsid = CLSID_NULL;
        // If the class id cannot be read or parsed, the merit decision stands.
        if (SUCCEEDED(ReadString(bag.Get(), L"CLSID", &text))) {
          if (SUCCEEDED(CLSIDFromString(text.bstrVal, &clsid))) {
            Trace("Decoder CLSID: %ls\n", text.bstrVal);
            // The allow list wins over the deny list. A denied decoder of merit 0x800000 is hidden
            // at threshold 0x600000 but listed at 0x200000, where the deny list is not consulted.
            if (Listed(clsid, lists.allow, lists.allowCount))
              accept = true;
            else if (threshold == kDecoderMeritNormal && Listed(clsid, lists.deny, lists.denyCount))
              accept = false;
          }
          VariantClear(&text);
        }
        if (accept) AppendDevice(moniker.Get(), bag.Get(), found);
      }
      moniker.Reset();
    }
  }
  found.Hand(list, count);
  return S_OK;
}

HRESULT EnumVideoDecoders(TunerEntry** list, UINT* count, DWORD threshold) {
  return EnumDecoders(kVideoDecoderLists, MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, threshold, list, count);
}

HRESULT EnumAudioDecoders(TunerEntry** list, UINT* count, DWORD threshold) {
  return EnumDecoders(kAudioDecoderLists, MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, threshold, list, count);
}

std::vector<TunerEntry> PresentTuners() {
  TunerEntry* list = nullptr;
  UINT count = 0;
  // The result can be ignored because both outputs are set either way; null and 0 make an empty
  // vector.
  EnumTuners(&list, &count);
  std::vector<TunerEntry> tuners(list, list + count);
  CoTaskMemFree(list);
  return tuners;
}

namespace {

// Creates the filter for real, since a registered class may still fail to load. The instance is
// released on return.
bool Creatable(const CLSID& clsid) {
  ComPtr<IBaseFilter> filter;
  return SUCCEEDED(
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_PPV_ARGS(&filter)));
}

}  // namespace

// With all three filters and composition the list is 7, 3, 1, 4, 6; without composition it is 3,
// 1, 4, 6, 7. Both return 15, as composition affects only the order. With none of the filters the
// list is just 1 and the result is 1.
DWORD DetectVideoRenderers() {
  bool vmr7 = Creatable(CLSID_VideoMixingRenderer);
  bool vmr9 = Creatable(CLSID_VideoMixingRenderer9);
  bool evr = Creatable(kEnhancedVideoRenderer);
  // Tests whether the library is loaded, so LoadDesktopCompositionLibrary has to run before
  // detection for type 7 to come first.
  bool composition = g_DwmApi != nullptr;
  g_RendererChoiceCount = 0;
  auto offer = [](uint32_t type) { g_RendererChoices[g_RendererChoiceCount++] = type; };
  if (composition && evr) offer(7);
  if (vmr7) offer(3);
  // Offered without a creation test, so the list is never empty and DefaultRendererType can read
  // its first entry.
  offer(1);
  if (vmr7) offer(4);
  if (vmr9) offer(6);
  if (!composition && evr) offer(7);
  return 1 | (vmr7 ? 2 : 0) | (vmr9 ? 4 : 0) | (evr ? 8 : 0);
}

// Also rebuilds the shared choice list, so indexes into the earlier list may no longer match.
uint32_t DefaultRendererType() {
  DetectVideoRenderers();
  return g_RendererChoices[0];
}

// The table index is the type itself, so the order of the names must not change. Types 2 and 5
// have names although detection does not offer them; 9 and above give "".
const wchar_t* RendererName(uint32_t type) {
  static const wchar_t* const kNames[] = {L"No Renderer",
                                          L"Overlay Mixer + Video Renderer",
                                          L"Video Mixing Renderer 7 (Windowed mode)",
                                          L"Video Mixing Renderer 7 (Use Overlays)",
                                          L"Video Mixing Renderer 7 (Use Offscreen Buffers)",
                                          L"Video Mixing Renderer 9 (Windowed mode)",
                                          L"Video Mixing Renderer 9",
                                          L"Enhanced Video Renderer",
                                          kOutsideRendererName};
  return type < std::size(kNames) ? kNames[type] : L"";
}

bool IsDeviceDisplayName(const wchar_t* name) { return name && wcsncmp(name, L"@device:", 8) == 0; }

bool IsDeviceDisplayName(const char16_t* name) {
  static const char16_t kPrefix[] = u"@device:";
  if (!name) return false;
  // A name shorter than the prefix differs at its terminator, so the loop stops before reading
  // past its end.
  for (size_t i = 0; i < 8; ++i)
    if (name[i] != kPrefix[i]) return false;
  return true;
}

// On success the caller owns both the context and the moniker. A refused name returns before
// either output is written, so callers must start them at null.
HRESULT ParseDecoderName(const char16_t* stored, IBindCtx** context, IMoniker** moniker) {
  wchar_t name[kDisplayChars] = {};
  // Stops one short of the zeroed buffer, which keeps it terminated. A null `stored` leaves the
  // name empty, and it is then refused as a syntax error.
  for (size_t i = 0; stored && i + 1 < kDisplayChars && stored[i]; ++i) name[i] = wchar_t(stored[i]);
  // The settings file may be damaged: no other kind of moniker is ever bound.
  if (!IsDeviceDisplayName(name)) return MK_E_SYNTAX;
  HRESULT hr = CreateBindCtx(0, context);
  ULONG eaten = 0;
  if (SUCCEEDED(hr)) hr = MkParseDisplayName(*context, name, &eaten, moniker);
  if (SUCCEEDED(hr)) Trace("Use device moniker: %ls\n", name);
  return hr;
}

// On failure `name` is left untouched, so a default placed there by the caller survives.
HRESULT ReadFriendlyName(IMoniker* moniker, IBindCtx* context, wchar_t* name, size_t capacity) {
  ComPtr<IPropertyBag> bag;
  HRESULT hr = moniker->BindToStorage(context, nullptr, IID_PPV_ARGS(&bag));
  if (FAILED(hr)) return hr;
  VARIANT value;
  hr = ReadString(bag.Get(), L"FriendlyName", &value);
  if (FAILED(hr)) return hr;
  FormatWide(name, capacity, L"%ls", value.bstrVal);
  VariantClear(&value);
  return S_OK;
}

HRESULT AddVideoDecoderFromMoniker(IGraphBuilder* graph, IBaseFilter** filter) {
  if (!graph || !filter) return E_POINTER;
  *filter = nullptr;
  ComPtr<IBindCtx> context;
  ComPtr<IMoniker> moniker;
  // Without a tuner manager the name is null, and the parse fails with MK_E_SYNTAX and is reported
  // like a damaged name.
  HRESULT hr = ParseDecoderName(g_tunerManager ? g_tunerManager->videoDecoder : nullptr, &context, &moniker);
  if (FAILED(hr)) {
    ShowErrorBox("Parse video decoder display name failed. Error: %s", GetHResultName(hr));
    return hr;
  }
  ComPtr<IBaseFilter> decoder;
  hr = moniker->BindToObject(context.Get(), nullptr, IID_PPV_ARGS(&decoder));
  if (FAILED(hr)) {
    ShowErrorBox("Create instance of video decoder failed. Error: %s", GetHResultName(hr));
    return hr;
  }
  wchar_t friendly[kFriendlyChars] = L"Video Decoder";
  // The result is ignored: a decoder without a readable friendly name joins the graph as "Video
  // Decoder".
  ReadFriendlyName(moniker.Get(), context.Get(), friendly, kFriendlyChars);
  // The graph takes its own reference. The one held by `decoder` goes to the caller at the end, or
  // is released on failure while `*filter` stays null.
  hr = graph->AddFilter(decoder.Get(), friendly);
  if (FAILED(hr)) {
    ShowErrorBox("Adding video decoder to filter graph failed. Error: %s", GetHResultName(hr));
    return hr;
  }
  Trace("loaded video decoder: %ls\n", friendly);
  *filter = decoder.Detach();
  return S_OK;
}

// Device enumeration: the BDA tuners present, the MPEG-2 video and AC-3 audio decoders the
// filter mapper knows (by merit, with fixed allow and deny lists), the video renderers the
// platform can create, and binding the chosen video decoder again from its display name.
// UI thread only.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

#include "app/tuner_entry.h"

// Merit a decoder needs to be listed, normally and with the list's "Show All" option.
constexpr DWORD kDecoderMeritNormal = 0x600000;
constexpr DWORD kDecoderMeritShowAll = 0x200000;
inline DWORD DecoderMeritThreshold(uint32_t showAll) { return showAll ? kDecoderMeritShowAll : kDecoderMeritNormal; }

// Device lists are allocated with CoTaskMemAlloc (grown by one entry per device); the caller
// frees the array with CoTaskMemFree. Both return S_OK, also with nothing found.
HRESULT EnumTuners(TunerEntry** list, UINT* count);
HRESULT EnumVideoDecoders(TunerEntry** list, UINT* count, DWORD threshold);
HRESULT EnumAudioDecoders(TunerEntry** list, UINT* count, DWORD threshold);
// The merit of the filter behind a moniker's property bag (0 when it cannot be read).
HRESULT GetFilterMerit(DWORD* merit, IFilterMapper2* mapper, IPropertyBag* bag);

// The same walks over any device category, and over any decoder input type with a pair of
// class lists: what the tuner and decoder lists are made of.
HRESULT EnumDeviceCategory(REFCLSID category, TunerEntry** list, UINT* count);
struct DecoderClassLists {
  const CLSID* allow;  // listed whatever their merit
  size_t allowCount;
  const CLSID* deny;  // hidden unless the threshold is the "Show All" one
  size_t denyCount;
};
extern const DecoderClassLists kVideoDecoderLists;
extern const DecoderClassLists kAudioDecoderLists;
HRESULT EnumDecoders(const DecoderClassLists& lists, REFGUID majorType, REFGUID subtype, DWORD threshold,
                     TunerEntry** list, UINT* count);

// The tuners present, for the creation of the tuner engines.
std::vector<TunerEntry> PresentTuners();

// Renderers: tries VMR-7, VMR-9 and EVR and rebuilds the renderer choice list; returns a bit
// set of those created (1 always, 2 VMR-7, 4 VMR-9, 8 EVR).
DWORD DetectVideoRenderers();
// The renderer choice list of the last detection (at most five types, in the order offered).
extern uint32_t g_RendererChoices[5];
extern uint32_t g_RendererChoiceCount;
// The first choice of a new detection: the default RendererType.
uint32_t DefaultRendererType();
// The outside renderer of type 8: its name in the renderer list and in the graph.
constexpr wchar_t kOutsideRendererName[] = L"External Video Renderer";
// The name the settings page shows for a RendererType ("" for an unknown one).
const wchar_t* RendererName(uint32_t type);

// Only moniker display names of devices ("@device:...") are bound; anything else read from the
// settings file is refused before it reaches the moniker parser.
bool IsDeviceDisplayName(const wchar_t* name);
bool IsDeviceDisplayName(const char16_t* name);

// Parses a decoder's display name as the settings file keeps it into its moniker; only a device's
// name is taken (MK_E_SYNTAX otherwise).
HRESULT ParseDecoderName(const char16_t* stored, IBindCtx** context, IMoniker** moniker);
// The "FriendlyName" of a moniker's property bag, cut to fit `name`.
HRESULT ReadFriendlyName(IMoniker* moniker, IBindCtx* context, wchar_t* name, size_t capacity);

// Binds the tuner manager's video decoder and adds it to the graph under its friendly name.
HRESULT AddVideoDecoderFromMoniker(IGraphBuilder* graph, IBaseFilter** filter);

/*
 * Builds a complete set of settings in the program's own global state and saves it from there. A
 * temporary TunerManager receives the defaults, the enumerated tuners and the chosen decoders,
 * while the channels go into the global list. The data folder has to be resolved before the save,
 * and the list and the manager are taken down after it.
 */
#include "tests/shell/run_settings.h"

#include <objbase.h>

#include <cstdio>
#include <cwchar>

#include "app/data_folder.h"
#include "app/device_enum.h"
#include "app/settings_file.h"
#include "app/tuner_manager.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

struct SeedChannel {
  uint8_t physical;
  uint16_t major, minor;
  const char16_t* name;
};

// The channels the tuner double streams live.ts on (antenna map, 8-VSB): the program's video on
// 0x31, its AC-3 on 0x34, the clock on the video PID.
constexpr SeedChannel kChannels[] = {{7, 7, 1, u"QUILLON"}, {9, 9, 1, u"TESTSRC"}};

// The entry whose friendly name is `preferred`, else the first; false when the list is empty.
bool Pick(TunerEntry* list, UINT count, const wchar_t* preferred, TunerEntry* chosen) {
  // `chosen` is not written in this case, so callers use it only after a true result.
  if (count == 0) return false;
  *chosen = list[0];
  for (UINT i = 0; i < count; ++i) {
    bool same = true;
    // Runs until both names have ended. If one is a prefix of the other, its terminator differs
    // from the other's next character, so the loop stops before reading past the shorter name.
    for (size_t k = 0; preferred[k] || list[i].FriendlyName[k]; ++k)
      if (char16_t(preferred[k]) != list[i].FriendlyName[k]) {
        same = false;
        break;
      }
    if (same) *chosen = list[i];
  }
  return true;
}

// `capacity` counts the terminator and must be at least 1: with 16, up to 15 characters are copied
// and the rest is cut off.
void CopyName(char16_t* out, const char16_t* name, size_t capacity) {
  size_t i = 0;
  for (; i + 1 < capacity && name[i]; ++i) out[i] = name[i];
  out[i] = 0;
}

}  // namespace

HRESULT SeedRunSettings(const wchar_t* instance) {
  if (FAILED(GetDataFolderPath(instance, g_DataFolder))) return E_FAIL;
  auto* manager = new TunerManager;
  InitTunerManager(manager);
  // SetDefaultOptions and SaveSettings take no manager, so the global is set before either is
  // called.
  g_tunerManager = manager;
  SetDefaultOptions();
  OptionsBlock& o = manager->options;
  o.RendererType = 6;  // VMR-9 windowless: the renderer that works under Wine
  o.ChannelMap = 0;
  o.Modulation = 1;

  TunerEntry* list = nullptr;
  UINT count = 0;
  EnumTuners(&list, &count);
  // Tuners beyond kMaxTuners are dropped. The entries are copied, so the list can be freed right
  // after.
  for (UINT i = 0; i < count && manager->tunerCount < kMaxTuners; ++i) manager->tuners[manager->tunerCount++] = list[i];
  CoTaskMemFree(list);
  TunerEntry decoder;
  EnumVideoDecoders(&list, &count, kDecoderMeritShowAll);
  if (Pick(list, count, L"Quillon Test MPEG-2 Video Decoder", &decoder))
    CopyName(manager->videoDecoder, decoder.DisplayName, kDecoderNameChars);
  CoTaskMemFree(list);
  EnumAudioDecoders(&list, &count, kDecoderMeritShowAll);
  if (Pick(list, count, L"Quillon Test AC-3 Decoder", &decoder))
    CopyName(manager->audioDecoder, decoder.DisplayName, kDecoderNameChars);
  CoTaskMemFree(list);

  for (const SeedChannel& c : kChannels) {
    ChannelRecord r{};
    CopyName(r.name, c.name, 16);
    r.tune.key = ChannelKey::Make(c.major, c.minor, c.physical);
    r.tune.channelMap = 0;
    r.tune.modulation = 1;
    r.enabled = 1;
    r.programNumber = 1;
    r.videoPid = 0x31;
    r.audioPid = 0x34;
    r.pcrPid = 0x31;
    r.videoStreamType = 2;
    r.audioStreamType = 0x81;
    // Held to the end of this pass of the loop, so the list is locked anew for each insertion.
    ChannelListGuard lock;
    ChannelList.Insert(NewChannelNode(r));
  }
  // Made from the same three numbers as the first record's key, so the last channel is one that
  // the list holds.
  o.LastChannel.key = ChannelKey::Make(kChannels[0].major, kChannels[0].minor, kChannels[0].physical);
  o.LastChannel.channelMap = 0;
  o.LastChannel.modulation = 1;

  const HRESULT hr = SaveSettings();
  std::printf("seeded %ls\\Settings v2.bin: %u tuner(s), video decoder %s, audio decoder %s, %zu channels: 0x%08lX\n",
              g_DataFolder, manager->tunerCount, manager->videoDecoder[0] ? "chosen" : "none",
              manager->audioDecoder[0] ? "chosen" : "none", std::size(kChannels), static_cast<unsigned long>(hr));
  // The channel list is global and not part of the manager, so deleting the manager would leave
  // its nodes behind.
  FreeChannelList();
  g_tunerManager = nullptr;
  delete manager;
  return hr;
}

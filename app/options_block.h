// The stored options: 1,192 little-endian bytes that travel byte for byte as the tail of the
// "OPT" chunk of "Settings v2.bin". Every offset, reserved bytes included, is part of the file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tables/store/tune_request.h"

// A WINDOWPLACEMENT as the file holds it.
struct StoredPlacement {
  uint32_t length;
  uint32_t flags;
  uint32_t showCmd;
  int32_t minPosition[2];
  int32_t maxPosition[2];
  int32_t normalPosition[4];  // left, top, right, bottom
};
// 12 bytes of leading fields, two points of 8 and a rectangle of 16 make 44, the size of the Win32
// structure.
static_assert(sizeof(StoredPlacement) == 44);

// The fields are ordered so that natural alignment adds no hidden padding, and gaps are spelled
// out as reserved members. The four 16-bit overscan values, for example, fill bytes 52 to 59, so
// Volume falls on 60.
struct OptionsBlock {
  TuneRequest LastChannel;
  uint8_t reserved16[4];
  uint8_t TimeShiftFormat;
  // Nonzero means on: the graph's poll turns it into 1 before passing it to MapPsiPids.
  uint8_t WholeTransportStream;
  uint8_t reserved22;
  uint8_t reserved23;
  uint32_t Mute;
  uint32_t reserved28;
  uint32_t ScanFlags;
  uint32_t reserved36;
  uint32_t RendererType;
  uint32_t ShowAllVideoDecoders;
  uint32_t ShowAllAudioDecoders;
  int16_t OverscanLeft;
  int16_t OverscanRight;
  int16_t OverscanTop;
  int16_t OverscanBottom;
  int32_t Volume;
  uint32_t FullScreen;
  uint32_t WindowMode;
  uint32_t ChannelMap;
  uint32_t Modulation;
  uint8_t reserved80[24];
  uint32_t ViewFlags;
  StoredPlacement Placement;
  // Each path holds 259 UTF-16 units and a terminating null, 520 bytes: this one runs from 152 to
  // 671, the next from 672 to 1191.
  char16_t RecordingsFolder[260];
  char16_t BufferFolder[260];
};

// The bytes are stored without conversion, so the host's byte order has to be the file's.
static_assert(std::endian::native == std::endian::little);
// A new field has to take over reserved bytes; adding one anywhere else changes the size and stops
// the build.
static_assert(sizeof(OptionsBlock) == 1192);
// The offsets catch what the total size cannot: swapping Mute and ScanFlags would still give 1192
// bytes but misread existing files.
static_assert(offsetof(OptionsBlock, LastChannel) == 0);
static_assert(offsetof(OptionsBlock, reserved16) == 16);
static_assert(offsetof(OptionsBlock, TimeShiftFormat) == 20);
static_assert(offsetof(OptionsBlock, WholeTransportStream) == 21);
static_assert(offsetof(OptionsBlock, reserved22) == 22);
static_assert(offsetof(OptionsBlock, reserved23) == 23);
static_assert(offsetof(OptionsBlock, Mute) == 24);
static_assert(offsetof(OptionsBlock, reserved28) == 28);
static_assert(offsetof(OptionsBlock, ScanFlags) == 32);
static_assert(offsetof(OptionsBlock, reserved36) == 36);
static_assert(offsetof(OptionsBlock, RendererType) == 40);
static_assert(offsetof(OptionsBlock, ShowAllVideoDecoders) == 44);
static_assert(offsetof(OptionsBlock, ShowAllAudioDecoders) == 48);
static_assert(offsetof(OptionsBlock, OverscanLeft) == 52);
static_assert(offsetof(OptionsBlock, OverscanRight) == 54);
static_assert(offsetof(OptionsBlock, OverscanTop) == 56);
static_assert(offsetof(OptionsBlock, OverscanBottom) == 58);
static_assert(offsetof(OptionsBlock, Volume) == 60);
static_assert(offsetof(OptionsBlock, FullScreen) == 64);
static_assert(offsetof(OptionsBlock, WindowMode) == 68);
static_assert(offsetof(OptionsBlock, ChannelMap) == 72);
static_assert(offsetof(OptionsBlock, Modulation) == 76);
static_assert(offsetof(OptionsBlock, reserved80) == 80);
static_assert(offsetof(OptionsBlock, ViewFlags) == 104);
static_assert(offsetof(OptionsBlock, Placement) == 108);
// Fields inside the placement are pinned to file positions too: 108 + 8 = 116 here, and 108 + 28 =
// 136 for the normal rectangle.
static_assert(offsetof(OptionsBlock, Placement) + offsetof(StoredPlacement, showCmd) == 116);
static_assert(offsetof(OptionsBlock, Placement) + offsetof(StoredPlacement, normalPosition) == 136);
static_assert(offsetof(OptionsBlock, RecordingsFolder) == 152);
static_assert(offsetof(OptionsBlock, BufferFolder) == 672);

// ViewFlags bits.
constexpr uint32_t kViewMenuBar = 0x01;
// Each flag is a separate bit, so they combine by OR: 0x0D is menu bar, control panel and topmost.
// Bit 0x02 has no name here.
constexpr uint32_t kViewControlPanel = 0x04;
constexpr uint32_t kViewTopmost = 0x08;
constexpr uint32_t kViewCaptions = 0x10;

// AC-3 sync frame sizes (ATSC A/52, frame size code table) for the doubles that frame AC-3.
#pragma once

#include <windows.h>

namespace ac3 {

// 16-bit words per frame by frame size code, for 48, 44.1 and 32 kHz.
constexpr WORD kWords[3][38] = {
    {64,  64,  80,  80,  96,  96,  112, 112, 128, 128, 160, 160, 192, 192,  224,  224,  256,  256,  320,
     320, 384, 384, 448, 448, 512, 512, 640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280},
    {69,  70,  87,  88,  104, 105, 121, 122, 139, 140, 174, 175, 208, 209,  243,  244,  278,  279,  348,
     349, 417, 418, 487, 488, 557, 558, 696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394},
    {96,  96,  120, 120, 144, 144, 168, 168, 192, 192,  240,  240,  288,  288,  336,  336,  384,  384,  480,
     480, 576, 576, 672, 672, 768, 768, 960, 960, 1152, 1152, 1344, 1344, 1536, 1536, 1728, 1728, 1920, 1920}};
constexpr DWORD kRates[3] = {48000, 44100, 32000};

// The length in bytes of the frame whose fifth header byte is given; 0 when it is not valid.
inline long FrameBytes(BYTE fscodAndSize) {
  int fscod = fscodAndSize >> 6, code = fscodAndSize & 0x3F;
  if (fscod > 2 || code >= 38) return 0;
  return long(kWords[fscod][code]) * 2;
}

inline DWORD SampleRate(BYTE fscodAndSize) {
  int fscod = fscodAndSize >> 6;
  return fscod <= 2 ? kRates[fscod] : 0;
}

// 1,536 samples per frame.
inline REFERENCE_TIME FrameTime(DWORD rate) { return rate ? REFERENCE_TIME(1536) * 10000000 / rate : 320000; }

}  // namespace ac3

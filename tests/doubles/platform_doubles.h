// The platform filters Wine lacks, as test doubles served by PlatformDoubles.dll and
// registered in the test prefix the way the real ones are (COM class keys plus the filter
// mapper's records, merits and pin types): an MPEG-2 video decoder and an AC-3 decoder under
// class identifiers of their own, and under the platform's own class identifiers the Line 21
// Decoder 2, the MPEG-2 video stream analyzer and the stream buffer engine's sink, source and
// configuration objects (whose sink makes the recorder of CreateRecorder). The test run
// registers the library before the tests that use it and removes it afterwards.
#pragma once

#include <windows.h>
#include <unknwn.h>

// The decoder doubles.
// {F92FFE61-ABE5-4D20-AA29-E84A7E958DCF}
inline constexpr CLSID CLSID_TestMpeg2VideoDecoder = {
    0xF92FFE61, 0xABE5, 0x4D20, {0xAA, 0x29, 0xE8, 0x4A, 0x7E, 0x95, 0x8D, 0xCF}};
// {98FBD4CA-4A93-4D36-A049-B32FB60D22B7}
inline constexpr CLSID CLSID_TestAc3Decoder = {
    0x98FBD4CA, 0x4A93, 0x4D36, {0xA0, 0x49, 0xB3, 0x2F, 0xB6, 0x0D, 0x22, 0xB7}};

inline constexpr wchar_t kTestVideoDecoderName[] = L"Quillon Test MPEG-2 Video Decoder";
inline constexpr wchar_t kTestAudioDecoderName[] = L"Quillon Test AC-3 Decoder";
// Merit of both decoders, that of a decoder a system offers by default (MERIT_NORMAL).
inline constexpr DWORD kTestDecoderMerit = 0x600000;

// The platform's class identifiers the doubles stand in for.
// Line 21 Decoder 2 {E4206432-01A1-4BEE-B3E1-3702C8EDC574}
inline constexpr CLSID CLSID_Line21Decoder2Double = {
    0xE4206432, 0x01A1, 0x4BEE, {0xB3, 0xE1, 0x37, 0x02, 0xC8, 0xED, 0xC5, 0x74}};
// MPEG-2 Video Stream Analyzer {6CFAD761-735D-4AA5-8AFC-AF91A7D61EBA}
inline constexpr CLSID CLSID_VideoAnalyzerDouble = {
    0x6CFAD761, 0x735D, 0x4AA5, {0x8A, 0xFC, 0xAF, 0x91, 0xA7, 0xD6, 0x1E, 0xBA}};

// What a test reads back from a double it finds in a graph.
// {D3F17358-EB13-4FBD-BE97-8F80A828A354}
inline constexpr IID IID_IPlatformDoubleStats = {
    0xD3F17358, 0xEB13, 0x4FBD, {0xBE, 0x97, 0x8F, 0x80, 0xA8, 0x28, 0xA3, 0x54}};
struct IPlatformDoubleStats : public IUnknown {
  // Input samples taken, and output samples delivered (decoded frames for the video decoder).
  virtual HRESULT STDMETHODCALLTYPE GetCounts(LONG* received, LONG* delivered) = 0;
};

// The colour of every picture the video decoder double delivers (0x00RRGGBB).
inline constexpr DWORD kTestPictureColour = 0x00C08040;
// The size of the picture when the input type gives none.
inline constexpr LONG kTestDefaultWidth = 720, kTestDefaultHeight = 480;

// While this environment variable is set in a process, the Line 21 decoder double cannot be
// created there (REGDB_E_CLASSNOTREG), as on a plain Wine system; other processes still see it.
inline constexpr wchar_t kLine21AbsentVariable[] = L"QUILLON_TEST_LINE21_ABSENT";

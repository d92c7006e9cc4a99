// PlatformDoubles.dll: the class table and exports of the platform filter doubles. Each filter
// is registered with the filter mapper under the types and merit a real one declares, so the
// platform's enumerators and the application find it the way they find the real one.
#include <windows.h>
#include <uuids.h>

#include "dshow/dll_entry.h"
#include "dshow/factory_template.h"
#include "dshow/sdk/stream_buffer.h"
#include "tests/doubles/ac3_decoder_double.h"
#include "tests/doubles/line21_decoder_double.h"
#include "tests/doubles/mpeg2_decoder_double.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/sbe_config_double.h"
#include "tests/doubles/sbe_sink_double.h"
#include "tests/doubles/sbe_source_double.h"
#include "tests/doubles/video_analyzer_double.h"

namespace {

const AMOVIESETUP_MEDIATYPE kMpeg2Video = {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO};
// A null subtype stands for any subtype, so this record does not tie the output to RGB32.
const AMOVIESETUP_MEDIATYPE kUncompressed = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_MEDIATYPE kAc3 = {&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3};
const AMOVIESETUP_MEDIATYPE kPcm = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const AMOVIESETUP_MEDIATYPE kLine21 = {&MEDIATYPE_AUXLine21Data, &MEDIASUBTYPE_Line21_BytePair};
// Null in both places matches any type at all.
const AMOVIESETUP_MEDIATYPE kAnything = {&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL};

// Fills one pin record with a single media type. The fixed values say that the pin does not render
// its input, that a filter has at least one instance of it, and that it names no filter or pin to
// connect to; many allows more than one instance. The cast is there because the structure takes a
// non-const name.
constexpr AMOVIESETUP_PIN Pin(const wchar_t* name, BOOL output, const AMOVIESETUP_MEDIATYPE* type, BOOL many = FALSE) {
  return {const_cast<LPWSTR>(name), FALSE, output, FALSE, many, &CLSID_NULL, nullptr, 1, type};
}

const AMOVIESETUP_PIN kVideoDecoderPins[] = {Pin(L"Video Input", FALSE, &kMpeg2Video),
                                             Pin(L"Video Output", TRUE, &kUncompressed)};
const AMOVIESETUP_PIN kAudioDecoderPins[] = {Pin(L"Audio Input", FALSE, &kAc3), Pin(L"Audio Output", TRUE, &kPcm)};
const AMOVIESETUP_PIN kLine21Pins[] = {Pin(L"Line21 In", FALSE, &kLine21), Pin(L"Line21 Out", TRUE, &kUncompressed)};
const AMOVIESETUP_PIN kAnalyzerPins[] = {Pin(L"Input", FALSE, &kMpeg2Video), Pin(L"Output", TRUE, &kMpeg2Video)};
const AMOVIESETUP_PIN kSinkPins[] = {Pin(L"Sink", FALSE, &kAnything, TRUE)};
const AMOVIESETUP_PIN kSourcePins[] = {Pin(L"DVR Out", TRUE, &kAnything, TRUE)};

// The number before the pin array must match its length: two here, one for the sink and the
// source.
const AMOVIESETUP_FILTER kVideoDecoder = {&CLSID_TestMpeg2VideoDecoder, kTestVideoDecoderName, kTestDecoderMerit, 2,
                                          kVideoDecoderPins};
const AMOVIESETUP_FILTER kAudioDecoder = {&CLSID_TestAc3Decoder, kTestAudioDecoderName, kTestDecoderMerit, 2,
                                          kAudioDecoderPins};
const AMOVIESETUP_FILTER kLine21Setup = {&CLSID_Line21Decoder2Double, L"Line 21 Decoder 2", MERIT_NORMAL, 2,
                                         kLine21Pins};
const AMOVIESETUP_FILTER kAnalyzer = {&CLSID_VideoAnalyzerDouble, L"MPEG-2 Video Stream Analyzer", MERIT_DO_NOT_USE, 2,
                                      kAnalyzerPins};
const AMOVIESETUP_FILTER kSink = {&CLSID_StreamBufferSink, L"StreamBufferSink", MERIT_DO_NOT_USE, 1, kSinkPins};
const AMOVIESETUP_FILTER kSource = {&CLSID_StreamBufferSource, L"StreamBufferSource", MERIT_DO_NOT_USE, 1, kSourcePins};

}  // namespace

// The class factory looks up a requested class identifier here and calls the CreateInstance beside
// it. The last column is the filter mapper's record; StreamBufferConfig has none, so it is
// registered as a COM class only. The base class code finds the table by the names g_Templates and
// g_cTemplates, so these must stay.
CFactoryTemplate g_Templates[] = {
    {kTestVideoDecoderName, &CLSID_TestMpeg2VideoDecoder, CMpeg2DecoderDouble::CreateInstance, nullptr, &kVideoDecoder},
    {kTestAudioDecoderName, &CLSID_TestAc3Decoder, CAc3DecoderDouble::CreateInstance, nullptr, &kAudioDecoder},
    {L"Line 21 Decoder 2", &CLSID_Line21Decoder2Double, CLine21DecoderDouble::CreateInstance, nullptr, &kLine21Setup},
    {L"MPEG-2 Video Stream Analyzer", &CLSID_VideoAnalyzerDouble, CVideoAnalyzerDouble::CreateInstance, nullptr,
     &kAnalyzer},
    {L"StreamBufferSink", &CLSID_StreamBufferSink, CSbeSinkDouble::CreateInstance, nullptr, &kSink},
    {L"StreamBufferSource", &CLSID_StreamBufferSource, CSbeSourceDouble::CreateInstance, nullptr, &kSource},
    {L"StreamBufferConfig", &CLSID_StreamBufferConfig, CSbeConfigDouble::CreateInstance, nullptr, nullptr},
};
// Counted from the table, so a new row needs no change here.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// TRUE registers the classes of the table; FALSE, in DllUnregisterServer, removes them again.
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

// Passes process and thread notifications on to the base classes' own entry point.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}

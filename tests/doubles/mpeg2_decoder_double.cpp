/*
 * Answers each picture start code in an MPEG-2 video stream with the same prepared RGB32 frame,
 * without decoding anything. Connecting the input settles size, frame time and aspect ratio and
 * fills the frame; GetOutputType then describes it. Process scans samples byte by byte and carries
 * the last four bytes, the next frame's time and a pending discontinuity from one call to the
 * next. OnFlush resets that carried state, so data from before a flush cannot join with data after
 * it.
 */
#include "tests/doubles/mpeg2_decoder_double.h"

#include "tests/doubles/double_counters.h"
#include "dshow/thread_name.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

CUnknown* WINAPI CMpeg2DecoderDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CMpeg2DecoderDouble(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CMpeg2DecoderDouble::CMpeg2DecoderDouble(LPUNKNOWN outer, HRESULT* phr)
    : CTransformDouble(TEXT("MPEG-2 video decoder double"), outer, CLSID_TestMpeg2VideoDecoder, phr, L"Video Input",
                       L"Video Output") {}

HRESULT CMpeg2DecoderDouble::CheckInputType(const CMediaType* pmt) {
  return *pmt->Type() == MEDIATYPE_Video && *pmt->Subtype() == MEDIASUBTYPE_MPEG2_VIDEO ? S_OK
                                                                                        : VFW_E_TYPE_NOT_ACCEPTED;
}

void CMpeg2DecoderDouble::OnInputConnected(const CMediaType& type) {
  // The picture size, frame time and aspect the upstream type announces, when it does.
  const VIDEOINFOHEADER2* vih2 = nullptr;
  // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2 and ends with a four-byte sequence header array,
  // so a block four bytes shorter, one without a sequence header, is accepted too.
  if ((*type.FormatType() == FORMAT_MPEG2Video && type.FormatLength() >= sizeof(MPEG2VIDEOINFO) - 4) ||
      (*type.FormatType() == FORMAT_VideoInfo2 && type.FormatLength() >= sizeof(VIDEOINFOHEADER2)))
    vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(type.Format());
  m_Width = kTestDefaultWidth;
  m_Height = kTestDefaultHeight;
  if (vih2) {
    // A size outside these limits is ignored and the default 720 by 480 stays. A negative height
    // marks a top-down picture and counts by its magnitude: -480 gives 480.
    if (vih2->bmiHeader.biWidth > 0 && vih2->bmiHeader.biWidth <= 4096 && vih2->bmiHeader.biHeight != 0 &&
        vih2->bmiHeader.biHeight <= 4096 && vih2->bmiHeader.biHeight >= -4096) {
      m_Width = vih2->bmiHeader.biWidth;
      m_Height = vih2->bmiHeader.biHeight < 0 ? -vih2->bmiHeader.biHeight : vih2->bmiHeader.biHeight;
    }
    if (vih2->AvgTimePerFrame > 0) m_FrameTime = vih2->AvgTimePerFrame;
    if (vih2->dwPictAspectRatioX && vih2->dwPictAspectRatioY) {
      m_AspectX = LONG(vih2->dwPictAspectRatioX);
      m_AspectY = LONG(vih2->dwPictAspectRatioY);
    }
  }
  // Even sizes, as a renderer's surfaces want them.
  m_Width &= ~1;
  m_Height &= ~1;
  m_Frame.assign(size_t(m_Width) * size_t(m_Height) * 4, 0);
  // Bytes lie in memory as blue, green, red: 0x00C08040 becomes 40 80 C0 FF.
  for (size_t i = 0; i + 3 < m_Frame.size(); i += 4) {
    m_Frame[i] = BYTE(kTestPictureColour);
    m_Frame[i + 1] = BYTE(kTestPictureColour >> 8);
    m_Frame[i + 2] = BYTE(kTestPictureColour >> 16);
    m_Frame[i + 3] = 0xFF;
  }
}

HRESULT CMpeg2DecoderDouble::GetOutputType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  // Two forms of the same picture are offered: VIDEOINFOHEADER2, which carries the aspect ratio,
  // and then VIDEOINFOHEADER for a renderer that takes no other.
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  BITMAPINFOHEADER bmi = {};
  bmi.biSize = sizeof bmi;
  bmi.biWidth = m_Width;
  bmi.biHeight = m_Height;
  bmi.biPlanes = 1;
  bmi.biBitCount = 32;
  bmi.biCompression = BI_RGB;
  bmi.biSizeImage = DWORD(m_Width * m_Height * 4);
  RECT rect = {0, 0, m_Width, m_Height};
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&MEDIASUBTYPE_RGB32);
  pmt->SetSampleSize(bmi.biSizeImage);
  if (position == 0) {
    VIDEOINFOHEADER2 vih = {};
    vih.rcSource = vih.rcTarget = rect;
    vih.AvgTimePerFrame = m_FrameTime;
    vih.dwPictAspectRatioX = DWORD(m_AspectX);
    vih.dwPictAspectRatioY = DWORD(m_AspectY);
    vih.bmiHeader = bmi;
    pmt->SetFormatType(&FORMAT_VideoInfo2);
    pmt->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
  } else {
    VIDEOINFOHEADER vih = {};
    vih.rcSource = vih.rcTarget = rect;
    vih.AvgTimePerFrame = m_FrameTime;
    vih.bmiHeader = bmi;
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
  }
  return S_OK;
}

HRESULT CMpeg2DecoderDouble::Process(IMediaSample* sample) {
  DoubleCounters* shared = SharedDoubleCounters();
  if (shared) InterlockedIncrement(&shared->videoReceived);
  // The thread that brings the pictures does the decoder's and the renderer's work.
  static thread_local bool named = (NameCurrentThread(L"video decoder"), true);
  (void)named;
  const AM_SAMPLE2_PROPERTIES* props = Input()->SampleProps();
  // Kept until a frame is delivered, since this sample may hold no picture start.
  if (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) m_Discontinuity = true;
  bool stamped = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  long length = sample->GetActualDataLength();
  HRESULT hr = S_OK;
  for (long i = 0; i < length && hr == S_OK; ++i) {
    // The value carries over between samples, so a code 00 00 01 00 split across two of them is
    // found at its last byte.
    m_StartCode = (m_StartCode << 8) | data[i];
    if (m_StartCode != 0x00000100) continue;
    // A picture starts: the sample's time belongs to the first picture that starts in it.
    if (stamped) {
      m_Next = props->tStart;
      stamped = false;
    }
    if (m_Frame.empty()) continue;
    // With a frame time of 333667 and a sample time of 1000000, the first picture runs to 1333667
    // and a second one in the same sample from there to 1667334.
    REFERENCE_TIME start = m_Next, stop = m_Next + m_FrameTime;
    // The moment the first picture after a discontinuity is handed to the renderer (a renderer's
    // Receive may hold it until its time).
    LARGE_INTEGER handedOver = {};
    if (m_Discontinuity) QueryPerformanceCounter(&handedOver);
    // Before any stamped sample m_Next is negative, and the frame goes out without times.
    hr = Send(m_Frame.data(), long(m_Frame.size()), m_Next >= 0 ? &start : nullptr, m_Next >= 0 ? &stop : nullptr, true,
              m_Discontinuity);
    if (hr == S_OK) {
      if (shared) {
        InterlockedIncrement(&shared->videoDelivered);
        if (m_Discontinuity) {
          // The time is stored before the count rises, so a reader that sees the new count finds
          // the time in place.
          shared->videoStartTime = handedOver.QuadPart;
          InterlockedIncrement(&shared->videoStarts);
        }
      }
      m_Discontinuity = false;
    }
    if (m_Next >= 0) m_Next += m_FrameTime;
  }
  // A renderer that is flushing or stopping answers S_FALSE: not an error of ours.
  return SUCCEEDED(hr) ? S_OK : hr;
}

void CMpeg2DecoderDouble::OnFlush() {
  // All ones, so that the zeros of a start code must really arrive: starting from 0, the bytes 01
  // 00 alone would pass for a picture.
  m_StartCode = 0xFFFFFFFF;
  m_Next = -1;
  m_Discontinuity = true;
}

// An input of the time-shift sink: "Video" (MPEG-2 video, through the video analyzer), "Audio"
// (AC-3) or "Text" (the channel info stream). Each sample is copied into the writer's queue;
// receiving never waits for the disk.
#pragma once

#include "dshow/rendered_input_pin.h"

class CTimeShiftSink;

class CTimeShiftSinkPin : public CRenderedInputPin {
 public:
  enum Stream { kVideo = 0, kAudio = 1, kText = 2 };

  CTimeShiftSinkPin(CTimeShiftSink* sink, CCritSec* lock, HRESULT* phr, LPCWSTR name, Stream stream);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

 private:
  CTimeShiftSink* m_pSink;
  Stream m_Stream;
};

// Program streams: the pack headers are mapped and every SCR goes to the push clock.
#pragma once

#include "demux/pcr_record_buffer_source.h"
#include "demux/stream_content_manager.h"

class CPSContentManager : public CMpeg2StreamContentManager {
 public:
  using CMpeg2StreamContentManager::CMpeg2StreamContentManager;
  ~CPSContentManager() override;

  HRESULT AddAVStream(uint32_t) override { return S_OK; }
  void RemoveAVStream(uint32_t) override {}
  void StopClockReference() override;
  HRESULT StartClockReference() override;

 private:
  CPCRRecordBufferSource* scrSource_ = nullptr;
  CDemuxBaseParser* scrParser_ = nullptr;
};

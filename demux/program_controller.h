// The controller of a program stream: a program mapper keyed by stream id, the program content
// manager, and while active the analog copy-protection sink on private_stream_2.
#pragma once

#include "demux/controller.h"

class CMPEG2ProgramController : public CMPEG2Controller {
 public:
  // The copy-protection sink: the level a navigation packet carries goes to every target.
  class CMpeg2AnalogCopyProtection : public CBufferSource {
   public:
    // Takes ownership of the targets.
    CMpeg2AnalogCopyProtection(CICopyProtectionTargets* targets, DemuxStats* stats);

    HRESULT GetBuffer(void** handle, uint8_t** data, uint32_t* size) override;
    HRESULT Deliver(void* handle, uint8_t* data, uint32_t length, bool discontinuity, ResyncRequest* resync) override;
    HRESULT ReleaseBuffer(void* handle, uint8_t* data, uint32_t size) override;
    CICopyProtectionTargets* Targets() const { return targets_; }

   protected:
    ~CMpeg2AnalogCopyProtection() override;

   private:
    CICopyProtectionTargets* targets_;
    uint32_t level_ = 0;
  };

  CMPEG2ProgramController(CIStreamKey* key, CIDemuxFilter* filter, DemuxStats* stats, CMPEG2PushClock* clock,
                          HRESULT* hr, CIHostTime* time = nullptr);
  ~CMPEG2ProgramController() override;

  CMpeg2StreamAnalyzer* CreateStreamAnalyzer(CIAnalyzerPins* pins, CIAsyncByteReader* reader) override;
  void DeleteStreamAnalyzer(CMpeg2StreamAnalyzer* analyzer) override;
  bool UseCopyBuffer(uint32_t) override { return true; }
  bool IsValidStreamId(uint32_t id) override {
    return (id >= 0xBA && id <= 0xFF) || id == 0x10000000 || id == 0x20000000;
  }
  HRESULT Activate() override;
  HRESULT Deactivate() override;
  bool SupportsPullMode() override { return true; }
  void SetPullMode(bool pull) override { pullMode_ = pull; }

  CMpeg2AnalogCopyProtection* CopyProtectionSink() const { return copyProtection_; }

 private:
  void RemoveCopyProtection();

  CMpeg2AnalogCopyProtection* copyProtection_ = nullptr;
  CDemuxBaseParser* copyProtectionParser_ = nullptr;
};

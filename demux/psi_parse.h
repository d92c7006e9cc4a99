// Assembles PSI sections from the payloads of one PID: pointer_field, sections split over
// packets, several sections and stuffing in one packet.
#pragma once

#include "demux/copy_frame_parser.h"

class CMpeg2PSIParse : public CCopyFrameParser {
 public:
  static constexpr uint32_t kFrameSize = 4096;

  CMpeg2PSIParse(uint32_t headerLength, CBufferSource* source, DemuxStats* stats);

  HRESULT ProcessPacket(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity,
                        bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) override;
  void Abort() override;

 protected:
  struct SectionHeader {
    bool valid = false;
    bool wanted = false;
    uint32_t total = 0;
  };

  virtual SectionHeader ParseSectionHeader(const uint8_t* header) = 0;
  virtual bool CheckCrc(const uint8_t* section, uint32_t length);
  virtual bool IsNewVersion();
  virtual bool IsWantedSection(const uint8_t* header);
  virtual void ResetSectionState();
  virtual void ResetVersions(HRESULT delivery);

  uint32_t headerLength_;
  uint32_t totalLength_ = 0;
  uint32_t collected_ = 0;
  // No section, its header being collected, its body being collected.
  enum class Section { kIdle, kHeader, kBody } section_ = Section::kIdle;

 private:
  HRESULT RunSection(const uint8_t*& data, uint32_t& length, ResyncRequest* resync);
  HRESULT Skip(const uint8_t*& data, uint32_t& length);
  // Copies what is there of the section up to `target` collected bytes; false when the frame
  // buffer has no room for it.
  bool CollectUpTo(uint32_t target, const uint8_t*& data, uint32_t& length);
  HRESULT Fail();
  HRESULT CompleteSection(ResyncRequest* resync);
  bool InProgress() const { return section_ != Section::kIdle; }
};

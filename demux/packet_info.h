// The record that describes one packet (or one program-stream piece) to the parsers, and the
// re-sync request a parser raises when it finds the time base broken.
#pragma once

#include <cstdint>

struct PacketInfo {
  const uint8_t* packet = nullptr;
  uint32_t packetLength = 0;
  const uint8_t* payload = nullptr;  // null when the packet carries no payload
  uint32_t payloadLength = 0;
  uint32_t syncByte = 0;
  uint32_t transportErrorIndicator = 0;
  uint32_t payloadUnitStartIndicator = 0;
  uint32_t transportPriority = 0;
  uint32_t pid = 0;
  uint32_t transportScramblingControl = 0;
  uint32_t adaptationFieldControl = 0;
  uint32_t continuityCounter = 0;
  uint32_t adaptationFieldLength = 0;
  uint32_t discontinuityIndicator = 0;
  uint32_t randomAccessIndicator = 0;
  uint32_t elementaryStreamPriorityIndicator = 0;
  uint32_t pcrFlag = 0;
  uint32_t opcrFlag = 0;
  uint32_t splicingPointFlag = 0;
  uint32_t transportPrivateDataFlag = 0;
  uint32_t adaptationFieldExtensionFlag = 0;
  uint64_t pcrBase = 0;
  uint32_t pcrExtension = 0;
  uint64_t opcrBase = 0;
  uint32_t opcrExtension = 0;
  uint32_t spliceCountdown = 0;
  uint32_t transportPrivateDataLength = 0;
  const uint8_t* privateData = nullptr;
  uint32_t adaptationFieldExtensionLength = 0;
  uint32_t stuffingBytes = 0;
  const uint8_t* afterOptionalFields = nullptr;
};

// {armed, raised}: a consumer raises it by setting raised to armed; the mapper lowers it before
// each packet it hands on and once it has asked the filter to resynchronise.
struct ResyncRequest {
  int32_t armed = 1;
  int32_t raised = 1;

  void Raise() { raised = armed; }
  bool IsRaised() const { return raised == armed; }
};

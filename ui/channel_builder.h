// The channels of one physical channel that a scan has waited on, made from the table sections
// the section store collected meanwhile: the virtual channel tables' channels (ParseVct), and
// one channel for every program of the stored PATs whose PMT has a video stream, named by the
// service description table when the multiplex has one. Platform-free: it reads sections only
// through the table decoders and writes the channel list under the graph's channel-add lock and
// ChannelListLock. UI thread only (the section store has no lock).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/sections/dvb_eit.h"
#include "tables/sections/stored_program.h"
#include "tables/sections/table_target.h"
#include "tables/store/channel_record.h"
#include "tables/store/tune_request.h"

struct ChannelScanContext {
  uint8_t physicalChannel;  // the channel the tables were collected on
  uint8_t channelMap;       // the scan's channel map
  uint8_t modulation;       // the scan's modulation, in its one-byte form
  TuneRequest current;      // the graph's current channel: what PAT channels start from
};

// The channels of the virtual channel tables with the scan's channel map and modulation, then
// those of the programs. New channels are made only while `graph` scans.
void BuildScannedChannels(CITableTarget& graph, const ChannelScanContext& context, DvbTextDecoder decodeText);

// The steps of BuildScannedChannels, for the tests.
// The channels of the stored virtual channel tables (created or refreshed by ParseVct).
void BuildVctChannels(CITableTarget& graph, const ChannelScanContext& context);
// The channels of the stored PATs and PMTs; returns how many were added.
size_t BuildProgramChannels(CITableTarget& graph, const ChannelScanContext& context, DvbTextDecoder decodeText);

// Whether a service description table of this transport stream is stored for the physical
// channel, and the service's name from the newest one that describes it (empty when none does).
bool HasServiceTable(uint8_t physicalChannel);
void FindServiceName(uint8_t physicalChannel, uint16_t serviceId, DvbTextDecoder decodeText, char16_t (&name)[16]);

/*
 * Turns stored table sections into channel list entries for one physical channel. Virtual channel
 * tables go to ParseVct; PAT entries are matched with a stored program, named if a service table
 * exists, made into a record and inserted unless the list already has them. The section store must
 * have been filled before, as nothing here waits for data. Decoding is done before the locks are
 * taken, and the list is searched and changed under them.
 */
#include "ui/channel_builder.h"

#include <cstdio>

#include "common/psi_section.h"
#include "tables/sections/descriptor_loop.h"
#include "tables/sections/section_store.h"
#include "tables/sections/section_validators.h"
#include "tables/sections/service_descriptor.h"
#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

// A channel of the scan's physical channel that already carries the program (from a virtual
// channel table, an earlier PAT version or an earlier scan), or that has the new key.
bool IsKnown(uint8_t physicalChannel, uint16_t tsid, uint16_t programNumber, ChannelKey key) {
  // The walk needs ChannelListGuard held by the caller, who must keep it until the insertion that
  // rests on the answer.
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (const ChannelNode* node = walk.TakeNext()) {
    const ChannelRecord& r = node->record;
    if (r.Key() == key) return true;
    // Catches a program listed under another number, whose key therefore differs. The cast undoes
    // the signed storage: program 40000 is kept as -25536 and would not equal 40000 without it.
    if (r.Key().Physical() == physicalChannel && r.channelTsid == tsid && uint16_t(r.programNumber) == programNumber)
      return true;
  }
  return false;
}

ChannelRecord MakeProgramChannel(const ChannelScanContext& context, uint16_t tsid, uint16_t programNumber,
                                 const StoredProgram& program, bool named, const char16_t (&name)[16]) {
  ChannelRecord r{};
  // Tuning fields not set below carry over from the current channel, so the key, channel map and
  // modulation must be replaced after this copy.
  r.tune = context.current;
  r.tune.key = ChannelKey::FromPat(context.current.key, context.physicalChannel, programNumber, named);
  r.tune.channelMap = context.channelMap;
  r.tune.modulation = context.modulation;
  if (named) {
    for (size_t i = 0; i < 16; ++i) r.name[i] = name[i];
    r.name[15] = 0;
  } else {
    char text[16];
    // Physical channel 34 with program 3 is named "34.3". The copy below leaves out the
    // terminator, which the zero-initialised record supplies.
    std::snprintf(text, sizeof text, "%d.%d", int(context.physicalChannel), int(programNumber));
    for (size_t i = 0; i < sizeof text && text[i]; ++i) r.name[i] = char16_t(text[i]);
  }
  // A scrambled program still becomes a channel, but a disabled one.
  r.enabled = program.scrambled ? 0 : 1;
  r.channelTsid = tsid;
  r.programNumber = int16_t(programNumber);
  SetProgramPids(r, program);
  r.cvctOrPat = 1;
  return r;
}

}  // namespace

// Tests presence only, without decoding. The answer settles naming for the whole physical channel:
// a service that the table does not describe gets an empty name, not the "34.3" form.
bool HasServiceTable(uint8_t physicalChannel) {
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (const SectionNode* node = walk.TakeNext())
    if (IsStoredSection(*node, physicalChannel, kPidDvbSdt, kTableIdSdtActual)) return true;
  return false;
}

void FindServiceName(uint8_t physicalChannel, uint16_t serviceId, DvbTextDecoder decodeText, char16_t (&name)[16]) {
  name[0] = 0;
  // The newest section that names the service: a multiplex may spread its services over several
  // sections, and the store keeps each version.
  uint64_t newest = 0;
  bool found = false;
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (const SectionNode* node = walk.TakeNext()) {
    if (!IsStoredSection(*node, physicalChannel, kPidDvbSdt, kTableIdSdtActual)) continue;
    // Older sections are skipped before the work of decoding; the walk is not assumed to run in
    // sequence order.
    if (found && node->sequence < newest) continue;
    SdtSection sdt;
    if (!DecodeSdt(node->section, node->length, sdt) || !CheckSdt(sdt)) continue;
    for (const SdtService& service : sdt.services) {
      if (service.service_id != serviceId) continue;
      // The last service descriptor of the entry names it.
      ServiceDescriptor last;
      bool named = false;
      DescriptorLoop loop(service.descriptors);
      Descriptor d;
      while (loop.Next(d)) {
        // Decoded into a separate object so that a descriptor that fails to decode cannot spoil
        // the last good one.
        ServiceDescriptor candidate;
        if (d.descriptor_tag == kServiceDescriptorTag && DecodeServiceDescriptor(d.data, candidate)) {
          last = candidate;
          named = true;
        }
      }
      // A newer section that lists the service without a usable descriptor leaves the name from an
      // older section standing.
      if (!named) continue;
      // Cleared first, so that an older name does not remain when there is no decoder.
      name[0] = 0;
      if (decodeText) decodeText(name, 16, last.service_name.data(), last.service_name.size());
      name[15] = 0;
      newest = node->sequence;
      found = true;
    }
  }
}

void BuildVctChannels(CITableTarget& graph, const ChannelScanContext& context) {
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (const SectionNode* node = walk.TakeNext()) {
    const int64_t key = node->link.key;
    if (SectionKeyModulation(key) != context.modulation || SectionKeyChannelMap(key) != context.channelMap) continue;
    // Passing the section's own table ID leaves this test to settle the channel and PID; IsVct
    // then chooses the tables.
    if (!IsStoredSection(*node, context.physicalChannel, kPidAtscBase, SectionKeyTableId(key))) continue;
    if (!IsVct(SectionKeyTableId(key))) continue;
    ParseVct(graph, node->section, node->length, context.physicalChannel, context.channelMap, context.modulation);
  }
}

size_t BuildProgramChannels(CITableTarget& graph, const ChannelScanContext& context, DvbTextDecoder decodeText) {
  const uint8_t c = context.physicalChannel;
  const bool named = HasServiceTable(c);
  size_t added = 0;
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (const SectionNode* node = walk.TakeNext()) {
    if (!IsStoredSection(*node, c, kPidPat, kTableIdPat)) continue;
    PatSection pat;
    if (!DecodePat(node->section, node->length, pat) || !CheckPat(pat)) continue;
    for (const PatProgram& entry : pat.programs) {
      if (entry.program_number == 0) continue;  // the network PID
      const StoredProgram program = FindStoredProgram(c, entry.PID, entry.program_number);
      if (program.videoPid == kNoPid) continue;  // no picture, no channel
      char16_t name[16] = {};
      if (named) FindServiceName(c, entry.program_number, decodeText, name);
      const ChannelRecord record =
          MakeProgramChannel(context, pat.transport_stream_id, entry.program_number, program, named, name);

      // Both locks are taken for each program and in this order, the same as in AddBufferPrograms;
      // reversing it in one place could deadlock.
      ChannelAddGuard addLock(graph);
      ChannelListGuard listLock;
      if (graph.ScanChannel() == 0) continue;
      // The search and the insertion share one hold of the list lock, so no other holder can add
      // the same channel in between.
      if (IsKnown(c, pat.transport_stream_id, entry.program_number, record.Key())) continue;
      if (ChannelNode* channel = NewChannelNode(record)) {
        ChannelList.Insert(channel);
        ++added;
      }
    }
  }
  return added;
}

void BuildScannedChannels(CITableTarget& graph, const ChannelScanContext& context, DvbTextDecoder decodeText) {
  // The order matters: channels from the virtual tables must be in the list first, so that IsKnown
  // drops their programs below instead of listing them twice.
  BuildVctChannels(graph, context);
  BuildProgramChannels(graph, context, decodeText);
}

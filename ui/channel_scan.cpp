/*
 * Steps through a range of physical channels by messages to the owning dialog, which must pass
 * them to OnMessage. Start posts WM_SCAN_CHANNEL, whose handler tunes; WM_CHANNEL_CHANGED then
 * checks the signal and either moves on or sets a timer to let tables gather; the timer collects
 * the channels and Next posts the following step. The graph's scanChannel is the state they share:
 * 0 means no scan, and each handler compares it with its message to drop leftovers. A scan ends
 * past the range or by Stop, and both tune to the first channel of the list.
 */
#include "ui/channel_scan.h"

#include <cstdio>

#include "app/bda_filter_graph.h"
#include "app/hresult_name.h"
#include "app/tuner_manager.h"
#include "app/window_messages.h"
#include "common/format_text.h"
#include "common/modulation.h"
#include "dshow/sdk/bda_guids.h"
#include "filters/find_bda_node_type.h"
#include "tables/names/psip_dump.h"
#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/text/dvb_text.h"
#include "ui/channel_builder.h"
#include "ui/current_graph.h"

ScanRange g_ScanRange;

const ScanVariant kChannelsDialogScan = {4000, false, false, true};
const ScanVariant kEditChannelScan = {5000, true, true, false};

namespace {

void SetRange(int first, int last) { g_ScanRange = {first, last}; }

// Null while there is no tuner manager, in which case the two helpers below give 0. They read the
// options afresh on each call, so a change made during a scan counts from the next channel
// collected.
OptionsBlock* Options() { return g_tunerManager ? &g_tunerManager->options : nullptr; }

uint8_t ChannelMapByte() { return Options() ? uint8_t(Options()->ChannelMap) : 0; }
uint8_t ModulationByte() { return Options() ? ModulationToByte(Options()->Modulation) : 0; }

// The programs of the section buffer's own program table (the Edit dialog's way).
void AddBufferPrograms(CBDAFilterGraph& graph, uint8_t physicalChannel) {
  IPacketBuffer* buffer = graph.packetBuffer;
  LONG tsid = 0, count = 0;
  if (!buffer || FAILED(buffer->GetTransportStreamId(&tsid)) || FAILED(buffer->DumpPat(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    WORD program = 0, streams = 0;
    if (FAILED(buffer->GetProgramNumberAt(UINT(i), &program)) || FAILED(buffer->GetStreamCount(program, &streams)))
      continue;
    ChannelRecord r{};
    // kNoPid marks a PID as still unfilled, which the loop tests so that the first matching stream
    // wins: with video on PIDs 49 and 65, 49 is kept. The loop does not fill pcrPid.
    r.videoPid = r.audioPid = r.pcrPid = kNoPid;
    for (UINT k = 0; k < streams; ++k) {
      BYTE type = 0;
      WORD pid = 0;
      if (FAILED(buffer->GetStreamType(program, k, &type)) || FAILED(buffer->GetStreamPid(program, k, &pid))) continue;
      if ((type == 0x02 || type == 0x80) && r.videoPid == kNoPid) {
        r.videoPid = pid;
        r.videoStreamType = type;
      } else if (type == 0x81 && r.audioPid == kNoPid) {
        r.audioPid = pid;
        r.audioStreamType = type;
      }
    }
    // A program without one of the two video types, such as a radio service, makes no channel.
    if (r.videoPid == kNoPid) continue;
    const uint8_t major = graph.currentChannel.key.Physical();
    r.tune = graph.currentChannel;
    r.tune.key = ChannelKey::Make(major, program, physicalChannel);
    r.tune.channelMap = ChannelMapByte();
    r.tune.modulation = ModulationByte();
    char name[16];
    std::snprintf(name, sizeof name, "%d.%d", int(major), int(program));
    for (size_t c = 0; c < sizeof name && name[c]; ++c) r.name[c] = char16_t(name[c]);
    r.enabled = 1;
    r.channelTsid = uint16_t(tsid);
    r.programNumber = int16_t(program);
    r.cvctOrPat = 1;

    // Taken only after the buffer has been read, so the locks are held just for the search and the
    // insertion, which must not be separated.
    ChannelAddGuard addLock(graph);
    ChannelListGuard listLock;
    if (graph.scanChannel == 0) continue;
    bool known = false;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (const ChannelNode* node = walk.TakeNext())
      known = known || node->record.Key() == r.tune.key ||
              (node->record.channelTsid == r.channelTsid && node->record.programNumber == r.programNumber &&
               node->record.Key().Physical() == physicalChannel);
    if (!known)
      if (ChannelNode* node = NewChannelNode(r)) ChannelList.Insert(node);
  }
}

}  // namespace

// A map that is not listed leaves the range unchanged. The starts differ from
// SetScanRangeForChoice: map 2 gives 2 to 135 here but 1 to 135 there.
void SetScanRangeForOpening(uint32_t channelMap) {
  switch (channelMap) {
    case 0:
      return SetRange(2, 69);
    case 1:
    case 2:
    case 3:
      return SetRange(2, 135);
    case 4:
    case 5:
      return SetRange(5, 69);
    case 6:
      return SetRange(14, 69);
  }
}

void SetScanRangeForChoice(uint32_t channelMap) {
  switch (channelMap) {
    case 0:
      return SetRange(2, 69);
    case 1:
      return SetRange(2, 135);
    case 2:
    case 3:
      return SetRange(1, 135);
    case 4:
      return SetRange(5, 69);
  }
  // "Antenna AU" and "Antenna TW" keep the range in force.
}

void TuneToFirstChannel(bool remember) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  TuneRequest first;
  {
    ChannelListGuard lock;
    const ChannelNode* node = ChannelList.First();
    if (!node) return;
    // Copied out so that the lock is released before the request is posted and the node is not
    // needed afterwards. An empty list tunes nothing.
    first = node->record.tune;
  }
  graph->PostTuneRequest(first, remember);
}

void ReadSignalLocked(CBDAFilterGraph& graph) {
  IBaseFilter* tuner = graph.tunerChain[0];
  if (!tuner) return;
  IBDA_Topology* topology = nullptr;
  if (FAILED(tuner->QueryInterface(IID_IBDA_Topology, reinterpret_cast<void**>(&topology)))) return;
  ULONG nodeType = 0;
  IUnknown* node = nullptr;
  IBDA_SignalStatistics* statistics = nullptr;
  // Each step needs the one before, and the chain stops at the first failure. The pointers start
  // as null so that the releases below can tell what was obtained.
  if (SUCCEEDED(FindBdaNodeType(&nodeType, topology, KSNODE_BDA_RF_TUNER)) &&
      SUCCEEDED(topology->GetControlNode(0, 1, nodeType, &node)) && node &&
      SUCCEEDED(node->QueryInterface(IID_IBDA_SignalStatistics, reinterpret_cast<void**>(&statistics)))) {
    // Cleared only once the statistics interface is reached, so a failed query counts as no lock.
    // If the interface is not reached, the former value stays.
    graph.signalLocked = 0;
    BOOLEAN locked = FALSE;
    const HRESULT hr = statistics->get_SignalLocked(&locked);
    if (SUCCEEDED(hr))
      graph.signalLocked = locked ? 1 : 0;
    else
      Trace("IBDA_SignalStatistics::get_SignalLocked %s\n", GetHResultName(hr));
    statistics->Release();
  }
  if (node) node->Release();
  topology->Release();
}

bool CChannelScan::Running() {
  CBDAFilterGraph* graph = CurrentGraph();
  return graph && graph->scanChannel != 0;
}

void CChannelScan::Start() {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  // Sections left from an earlier scan would otherwise be built into channels of this one.
  ClearSectionStore();
  // Set before the message is posted, because OnScanChannel reads it. The range must not start at
  // 0, which means that no scan runs.
  graph->scanChannel = uint32_t(g_ScanRange.first);
  PostMessageW(dialog_, WM_SCAN_CHANNEL, kScanChannelParam, 0);
}

void CChannelScan::Stop(bool writeDump, bool remember) {
  CBDAFilterGraph* graph = CurrentGraph();
  // Stopping an idle scan writes no dump and does not retune.
  if (!graph || graph->scanChannel == 0) return;
  if (writeDump) WritePsipDump(SectionStore);
  // Zeroed before the tune below, so that the channel change it causes is not taken for a scan
  // step. A wait timer still running is dropped by OnTimer, since its channel cannot equal 0.
  graph->scanChannel = 0;
  TuneToFirstChannel(remember);
}

// True means that the message was consumed. Other messages, and timers with an ID below
// kScanTimerBase, give false and are left to the dialog.
bool CChannelScan::OnMessage(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_SCAN_CHANNEL:
      OnScanChannel();
      return true;
    case WM_CHANNEL_CHANGED:
      OnChannelChanged(wParam);
      return true;
    case WM_TIMER:
      return OnTimer(wParam);
  }
  return false;
}

void CChannelScan::OnScanChannel() {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  Trace("WM_SCAN_CHANNEL chan %u\n", unsigned(graph->scanChannel));
  view_.ShowProgress(graph->scanChannel, graph->signalQuality);
  // With a range up to 69 the scan ends when the counter reaches 70. A message still queued after
  // Stop finds 0 here and takes neither branch.
  if (graph->scanChannel > uint32_t(g_ScanRange.last)) {
    if (variant_.dumpAtEnd) WritePsipDump(SectionStore);
    graph->scanChannel = 0;
    view_.ShowScanFinished();
    TuneToFirstChannel(true);
  } else if (graph->scanChannel != 0) {
    graph->TuneCurrentPhysicalChannel();
  }
}

void CChannelScan::OnChannelChanged(WPARAM physicalChannel) {
  CBDAFilterGraph* graph = CurrentGraph();
  // A tune of a stopped scan, or of the step before a Stop and a new Scan, is no step of this one.
  if (!graph || graph->scanChannel == 0 || physicalChannel != graph->scanChannel) return;
  Trace("WM_CHANNEL_CHANGED chan%u\n", unsigned(physicalChannel));
  if (variant_.resetPsip) graph->ResetPsip();
  // Has to run before the test of signalLocked below, which would otherwise judge this channel by
  // an earlier reading.
  ReadSignalLocked(*graph);
  Trace("flush chan%u\n", unsigned(physicalChannel));
  if (graph->packetBuffer) graph->packetBuffer->ResetPat();
  // With bit 0 of ScanFlags set, the full table wait is spent even on channels without a lock.
  const bool slowScan = Options() && (Options()->ScanFlags & 1);
  if (!graph->signalLocked && !slowScan) {
    Next(*graph);
    return;
  }
  // The ID carries the channel, so OnTimer can tell which step the wait belonged to:
  // kScanTimerBase + 34 is the wait for channel 34.
  SetTimer(dialog_, kScanTimerBase + graph->scanChannel, variant_.tableWaitMs, nullptr);
}

bool CChannelScan::OnTimer(UINT_PTR id) {
  if (id < kScanTimerBase) return false;
  // A window timer repeats until it is killed, and each wait must lead to one collection only.
  KillTimer(dialog_, id);
  CBDAFilterGraph* graph = CurrentGraph();
  const UINT_PTR channel = id - kScanTimerBase;
  if (!graph || channel != graph->scanChannel) return true;  // the wait of an abandoned channel
  Trace("WM_TIMER chan%u\n", unsigned(channel));
  CollectChannels(*graph, uint8_t(channel));
  Next(*graph);
  return true;
}

void CChannelScan::CollectChannels(CBDAFilterGraph& graph, uint8_t physicalChannel) {
  ChannelScanContext context = {};
  context.physicalChannel = physicalChannel;
  context.channelMap = ChannelMapByte();
  context.modulation = ModulationByte();
  context.current = graph.currentChannel;
  // Comes before the program step, which skips programs already listed; the view is told last,
  // when the list holds this channel's entries.
  BuildVctChannels(graph, context);
  if (variant_.programsFromBuffer)
    AddBufferPrograms(graph, physicalChannel);
  else
    BuildProgramChannels(graph, context, DecodeDvbText);
  view_.AddChannelsOf(physicalChannel);
}

void CChannelScan::Next(CBDAFilterGraph& graph) {
  // The end of the range is not tested here but in OnScanChannel. Posting instead of calling lets
  // the dialog handle input, such as a request to stop, between channels.
  ++graph.scanChannel;
  PostMessageW(dialog_, WM_SCAN_CHANNEL, kScanChannelParam, 0);
}

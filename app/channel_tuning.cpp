// Changing channel: the lookup of a request's program, the tune on the graph thread, and the
// program PIDs set when a tuner graph starts.
#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/seek_to_live_failure.h"
#include "app/tuner_manager.h"
#include "common/modulation.h"
#include "filters/inetwork_provider.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

struct ProgramParameters {
  LONG videoStreamType, audioStreamType, videoPid, audioPid, pcrPid;
};

// The channel's stream types and PIDs from the channel list; a channel that is not in the list
// gets PIDs derived from its program (or minor) number, passed on as they come out.
ProgramParameters LookUpProgram(ChannelKey key) {
  {
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (ChannelNode* node = walk.TakeNext()) {
      if (node->record.Key() == key) {
        const ChannelRecord& r = node->record;
        return {r.videoStreamType, r.audioStreamType, LONG(r.videoPid), LONG(r.audioPid), LONG(r.pcrPid)};
      }
    }
  }
  const uint32_t p = key.Minor();
  const uint32_t video = (p - 1) * 16 + 0x31;
  return {0, 0, LONG(video), LONG((p - 1) * 16 + 0x34), LONG(video)};
}

BOOLEAN WholeStream() { return g_tunerManager && g_tunerManager->options.WholeTransportStream ? 1 : 0; }

HRESULT QueryProvider(IBaseFilter* filter, INetworkProvider** provider) {
  *provider = nullptr;
  if (!filter) return E_POINTER;
  return filter->QueryInterface(IID_INetworkProvider, reinterpret_cast<void**>(provider));
}

}  // namespace

HRESULT CBDAFilterGraph::TuneChannel(const TuneRequest& request) {
  // The lookup first: the tune lock is never taken while ChannelListLock is held.
  const ProgramParameters program = LookUpProgram(request.key);
  HRESULT hr;
  {
    CriticalSectionGuard lock(tuneLock);
    if (playerState == 2 && g_EngineHooks.seekToLive) PostSeekToLiveFailure(g_EngineHooks.seekToLive(*this));
    ResetPsip();
    keptMgt[0] = 0;  // the next master guide table is read afresh
    INetworkProvider* provider = nullptr;
    hr = QueryProvider(networkProvider, &provider);
    if (SUCCEEDED(hr)) {
      hr = provider->SelectChannel(request.key.Physical(), request.channelMap, ModulationFromByte(request.modulation));
      if (!request.PhysicalOnly())
        hr = provider->SetStreamPids(program.videoStreamType, program.audioStreamType, program.videoPid,
                                     program.audioPid, program.pcrPid, WholeStream());
      provider->Release();
    }
  }
  // Posted, never sent: the graph thread does not wait for the UI thread.
  if (HWND dialog = g_ChannelDialog) PostMessageW(dialog, WM_CHANNEL_CHANGED, request.key.Physical(), 0);
  return hr;
}

void CBDAFilterGraph::TuneCurrentPhysicalChannel() {
  TuneRequest request = {};
  request.key = ChannelKey::Make(0xFFFF, 0xFFFF, uint8_t(scanChannel));
  if (g_tunerManager) {
    request.channelMap = uint8_t(g_tunerManager->options.ChannelMap);
    request.modulation = ModulationToByte(g_tunerManager->options.Modulation);
  }
  PostTuneRequest(request, false);
}

HRESULT CBDAFilterGraph::SetProgramPids() {
  if (tunerState == 0) return S_OK;
  if (tunerState != 16 && tunerState != 32) return E_FAIL;
  INetworkProvider* provider = nullptr;
  if (FAILED(QueryProvider(networkProvider, &provider))) return E_FAIL;
  const TuneRequest channel = currentChannel;
  const ProgramParameters program = LookUpProgram(channel.key);
  // Selected before the graph runs: the provider tunes it as it leaves the stopped state.
  provider->SelectChannel(channel.key.Physical(), channel.channelMap, ModulationFromByte(channel.modulation));
  if (FAILED(RunGraph(tunerGraph))) {
    provider->Release();
    return E_FAIL;
  }
  if (!channel.PhysicalOnly())
    provider->SetStreamPids(program.videoStreamType, program.audioStreamType, program.videoPid, program.audioPid,
                            program.pcrPid, WholeStream());
  provider->Release();
  return S_OK;
}

HRESULT CBDAFilterGraph::ResetPsip() {
  FlushNetworkProvider();
  ClearPsiPids();
  eitCount = 0;
  if (packetBuffer) {
    BYTE* data;
    LONG length, channelMap, physical, modulation, tsid;
    WORD pid;
    while (SUCCEEDED(packetBuffer->GetNextSection(&data, &length, &channelMap, &physical, &modulation, &tsid, &pid)))
      CoTaskMemFree(data);
  }
  return S_OK;
}

HRESULT CBDAFilterGraph::FlushNetworkProvider() {
  INetworkProvider* provider = nullptr;
  if (SUCCEEDED(QueryProvider(networkProvider, &provider))) {
    provider->ClearPidMaps();
    provider->Release();
  }
  return S_OK;
}

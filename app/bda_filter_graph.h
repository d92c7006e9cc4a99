// CBDAFilterGraph: the engine of one tuner. It owns the tuner's graph (which also carries the live
// player chain), the separate player graph for playback, the filters it inserted, the graph
// mode, the channel it is tuned to, what it shows now, the table PIDs found in its stream and its
// locks, and a worker thread ("graph thread") that carries out tune requests.
//
// Lock order, process-wide: channelAddLock, then ChannelListLock, then graphLock; pidListLock
// may be held while ChannelListLock is taken, never the other way round. tuneLock serialises a
// tune on the graph thread with the mode changes that build and tear down what it uses: it is
// taken after graphLock, and ChannelListLock may be taken under it, never the other way round.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

#include "app/critical_section.h"
#include "app/graph_mode_table.h"
#include "app/thread.h"
#include "tables/store/tune_request.h"
#include "filters/ipacket_buffer.h"
#include "tables/store/now_playing.h"
#include "tables/sections/psi_pid_entry.h"
#include "tables/sections/table_target.h"
#include "tables/store/sorted_list.h"

// Thread messages of a graph thread.
constexpr UINT WM_TUNE_REQUEST = WM_USER + 1;
constexpr UINT WM_SET_MODE = WM_USER + 11;
constexpr UINT WM_POLL = WM_USER + 12;
// Posted to the open channel scan or edit dialog after each tune; wParam the physical channel.
constexpr UINT WM_CHANNEL_CHANGED = WM_USER + 3;

// The filter slots of a graph (indexes 4 to 23; 6 and 8 are not used, 11 holds a registry key).
enum FilterSlot : int {
  kSlotStreamSink = 4,
  kSlotStreamBufferSink = 5,
  kSlotTimeShiftSink = 7,
  kSlotMpeg2Source = 9,
  kSlotStreamBufferSource = 10,
  kSlotVideoAnalyzer = 12,
  kSlotTextSource = 13,
  kSlotTextRenderer = 14,
  kSlotRecorder = 15,
  kSlotDemux = 16,
  kSlotVideoTee = 17,
  kSlotCaptionParser = 18,
  kSlotLine21Decoder = 19,
  kSlotVideoDecoder = 20,
  kSlotAudioDecoder = 21,
  kSlotOverlayMixer = 22,
  kSlotVideoRenderer = 23,
};
constexpr int kFirstSlot = 4, kLastSlot = 23;

// The picture format of the renderer's input (ReadVideoFormat), and where it is shown. A plain
// record (no member initializers): the fields after the first four start at 0.
struct VideoFormat {
  int32_t aspectX, aspectY, width, height;
  uint32_t bitRate;
  RECT source;       // in the frame's pixels
  RECT destination;  // in the main window's client area
  float frameRate;   // frames per second
  bool interlaced;
};
// 704 by 480, aspect 16:9: a graph's picture until the renderer tells its own.
constexpr VideoFormat kDefaultVideoFormat = {16, 9, 704, 480, 0, {}, {}, 0.0f, false};

// The open channel scan or edit dialog, which the graph thread tells about each tune.
extern HWND g_ChannelDialog;

class CBDAFilterGraph final : public thread, public CITableTarget {
 public:
  // Starts the graph thread; throws "Could not create thread" or "Timeout waiting for thread to
  // start" (the locks made so far are released).
  CBDAFilterGraph();
  // Shuts the engine down when that has not been done (see Shutdown). Freeing the object under
  // a graph thread that did not stop would pull everything from under it, so after the report
  // this waits for the thread without limit; Destroy leaks the engine instead.
  ~CBDAFilterGraph();
  // Has the graph thread tear the graphs down to (0, 0), stops it and releases what is left.
  // False when the thread did not stop in time: that was reported, and the engine keeps
  // everything the thread can reach.
  bool Shutdown();
  // Shuts the engine down and frees it; an engine whose graph thread did not stop is left
  // alive for that thread (leaked) rather than freed under it.
  static void Destroy(CBDAFilterGraph* graph);

  // --- graph thread
  // Queues a tune request (remember: it also becomes the current channel). Of several queued
  // requests only the newest is carried out.
  void PostTuneRequest(const TuneRequest& request, bool remember);
  HRESULT TuneChannel(const TuneRequest& request);
  // Tunes the physical channel being scanned, without a channel lookup hit and without changing
  // the current channel.
  void TuneCurrentPhysicalChannel();

  // --- graph modes
  // VFW_E_WRONG_STATE, with no step run, while a change of this graph is in progress.
  HRESULT SetMode(uint8_t targetTuner, uint8_t targetPlayer);
  HRESULT GoToBackground();
  // Lets the viewer choose a recording and plays it (the main window's open command; it lives
  // with the main window, which owns the open dialog).
  HRESULT OpenAndPlayFile();
  // The steps the mode table runs; the graph's own unless a test installs another.
  void SetModeSteps(ModeStepExecutor* steps) { modeSteps_ = steps ? steps : &ownSteps_; }

  // --- tuning helpers
  HRESULT SetProgramPids();
  HRESULT ResetPsip();
  HRESULT FlushNetworkProvider();

  // --- the one-second poll (UI thread); a graph being shut down is not polled
  HRESULT PollNow() { return Poll(); }
  HRESULT Poll();

  // --- tuner graph
  HRESULT BuildTunerGraph(uint8_t target);
  HRESULT DestroyTunerGraph();
  HRESULT StopTunerGraph();
  HRESULT AddTuner();
  HRESULT RemoveTuner();
  HRESULT AddNetworkProvider();
  HRESULT AddSmartTee();
  HRESULT AddTsSink();
  HRESULT AddDemux();
  HRESULT AddSectionBuffer();
  HRESULT AddTextSource(IGraphBuilder* graph);
  HRESULT AddStreamBufferSink();
  HRESULT AddTimeShiftSink();
  HRESULT SetupStreamBuffer();
  HRESULT SetupBufferFile();
  HRESULT RemoveDemux();
  HRESULT RemoveSectionBuffer();
  HRESULT RemoveTsSink();
  HRESULT RemoveTextSource(IGraphBuilder* graph);
  HRESULT RemoveStreamBufferSink();
  HRESULT RemoveBufferSink();
  HRESULT LoadFilter(REFGUID category, IBaseFilter** slot, IBaseFilter* upstream);
  HRESULT ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream);

  // --- player chain
  HRESULT BuildPlayerGraph(IGraphBuilder* graph, int type, const wchar_t* path);
  HRESULT DestroyPlayerGraph();
  HRESULT RemovePlayerFilters(IGraphBuilder* graph);
  HRESULT AddCaptionDecoders(IGraphBuilder* graph, IBaseFilter* videoSource);
  HRESULT RemoveCaptionDecoders(IGraphBuilder* graph);
  HRESULT SetCaptions(bool on);
  HRESULT AddAudioDecoder(IGraphBuilder* graph);
  HRESULT AddAudioRenderer(IGraphBuilder* graph);
  HRESULT AddMpeg2Source(const wchar_t* path);
  HRESULT AddStreamBufferSource(const wchar_t* path);
  HRESULT RemoveStreamBufferSource();

  // --- playback position and rate (playback_control.cpp); run state 0 stopped, 1 paused, 2 running
  HRESULT RunPlayback();
  HRESULT PausePlayback();
  HRESULT StopPlayback();
  HRESULT SeekToFraction(int32_t numerator, int32_t denominator);
  HRESULT SkipBy(LONGLONG delta);
  HRESULT SeekToLive();
  HRESULT SetPlaybackRate(double rate);
  HRESULT GetPlaybackState(int* filterState, double* rate, bool* transitioning);
  HRESULT OnPlaybackComplete();

  // --- recording (recording_control.cpp): TunerState 32 to 48 and back
  HRESULT StartRecording(const wchar_t* title);
  HRESULT StopRecording();

  // --- video renderer and window
  HRESULT AddVideoRenderer(IGraphBuilder* graph, IBaseFilter* decoder, uint32_t type);
  HRESULT RemoveVideoRenderer(IGraphBuilder* graph);
  HRESULT AttachVideoWindow(HWND owner, uint32_t type);
  HRESULT ReadVideoSize();

  // --- tables: a popped section goes to its table's handler, which writes into this graph
  void OnSection(const uint8_t* section, long length, long channelMap, long physicalChannel, long modulation,
                 long transportStreamId, uint16_t pid);
  void ClearPsiPids();
  SortedList<PsiPidEntry>& PsiPids() override;
  void LockPidList() override;
  void UnlockPidList() override;
  void LockChannelAdd() override;
  void UnlockChannelAdd() override;
  uint8_t* KeptMgt() override;
  void SetEitCount(uint32_t count) override;
  uint32_t ScanChannel() override;
  void SetSystemTime(uint32_t time) override;

  // --- state (the engine's other parts read and write it on the UI thread)
  LONG pendingTuneCount = 0;  // under graphLock
  CriticalSection graphLock;  // the pending tune count and the mode changes made under it
  CriticalSection tuneLock;   // a tune against the mode changes that tear down what it uses
  IGraphBuilder* tunerGraph = nullptr;
  IGraphBuilder* playerGraph = nullptr;
  IBaseFilter* smartTee = nullptr;
  IBaseFilter* networkProvider = nullptr;
  int32_t tunerChainLength = 0;
  IBaseFilter* tunerChain[3] = {};  // the tuner, then receiver components behind it
  IUnknown* filterSlots[kLastSlot + 1] = {};
  HKEY registryKey = nullptr;  // handed to the stream buffer engine
  uint32_t rendererType = 0;
  IBaseFilter* audioRenderer = nullptr;
  IBaseFilter* sectionBuffer = nullptr;
  IPacketBuffer* packetBuffer = nullptr;
  IUnknown* rendererControl = nullptr;
  NowPlayingRecord nowPlaying = {};
  IUnknown* overlayCallback = nullptr;
  VideoFormat previousVideoSize = kDefaultVideoFormat;
  VideoFormat videoFormat[2] = {kDefaultVideoFormat, kDefaultVideoFormat};
  uint32_t systemTime = 0;  // system_time of the last system time table on this graph
  uint32_t eitCount = 0;    // EIT-k tables announced by the kept master guide table
  uint8_t tunerState = 0;   // 0, 16, 32 or 48
  uint8_t playerState = 0;  // 0 to 3
  uint8_t endReached = 0;
  int32_t recordingCount = 0;
  int32_t pollCount = 0;
  GUID recordedTimer = GUID_NULL;
  wchar_t bufferPath[MAX_PATH] = {};
  wchar_t recordingTitle[MAX_PATH] = {};
  wchar_t recordingPath[MAX_PATH] = {};
  uint8_t playerSourceIsStreamBuffer = 0;
  uint8_t timeShiftSinkKind = 0;
  wchar_t friendlyName[128] = {};
  wchar_t displayName[256] = {};
  char graphName[8] = {};
  TuneRequest currentChannel = {};
  uint32_t scanChannel = 0;    // physical channel being scanned; 0 when no scan runs
  uint8_t keptMgt[4096] = {};  // the last master guide table processed; keptMgt[0] == 0 when none
  SortedList<PsiPidEntry> psiPids;
  CriticalSection pidListLock;  // the PSI PID list and its cursor
  uint8_t playerRunState = 0;   // 0 stopped, 1 paused, 2 running
  int32_t signalQuality = 0;
  uint8_t signalLocked = 0;
  CriticalSection channelAddLock;  // held while table handlers and the scan create channels

 protected:
  void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // The steps of the mode table carried out on this graph.
  class OwnSteps : public ModeStepExecutor {
   public:
    explicit OwnSteps(CBDAFilterGraph& graph) : graph_(graph) {}
    HRESULT RunStep(ModeStep step) override;

   private:
    CBDAFilterGraph& graph_;
  };

  HRESULT NewPlayerGraph();
  void ReleaseEverything();

  bool shutDown_ = false;
  bool shuttingDown_ = false;  // the graph thread tears the graphs down: no poll touches them
  bool inModeChange_ = false;  // under tuneLock
  OwnSteps ownSteps_{*this};
  ModeStepExecutor* modeSteps_ = &ownSteps_;
};

// The graphs of one start are named "T1", "T2", ... in creation order.
void ResetGraphNumbering();

// Runs a graph; on failure shows "Can not run graph. Error: %s" and stops it again.
HRESULT RunGraph(IGraphBuilder* graph);
// Stops a graph: S_OK once it is stopped (waiting up to a second for filters that stop late).
HRESULT StopGraph(IGraphBuilder* graph);

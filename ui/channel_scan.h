// The scan of a range of physical channels that the Channels dialog and the Edit Channel dialog
// both run: tune each channel in turn (WM_SCAN_CHANNEL), hear from the graph thread that it was
// tuned (WM_CHANNEL_CHANGED), test the lock, wait for tables (WM_TIMER 107 + channel), make the
// channels found and go on. The current graph's scan channel is its only state: 0 while no scan
// runs. Messages for another channel than the one being scanned are late ones of an abandoned
// step and are dropped. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

class CBDAFilterGraph;

// The table wait's timer of physical channel c is kScanTimerBase + c.
constexpr UINT_PTR kScanTimerBase = 107;
// wParam of WM_SCAN_CHANNEL.
constexpr WPARAM kScanChannelParam = 104;

// The range a scan covers, shared by both dialogs and kept between openings.
struct ScanRange {
  int first = 2;
  int last = 69;
};
extern ScanRange g_ScanRange;
// The range of a channel map when the Channels dialog opens with it stored.
void SetScanRangeForOpening(uint32_t channelMap);
// The range of a channel map chosen in a channel-map box (and of the Edit dialog's opening).
void SetScanRangeForChoice(uint32_t channelMap);

// How a dialog runs the scan.
struct ScanVariant {
  UINT tableWaitMs;
  bool resetPsip;           // the graph's ResetPsip on each tune answer, before the lock test
  bool programsFromBuffer;  // programs from the section buffer's program table, not the stored PATs
  bool dumpAtEnd;           // "PSIP.txt" when the range is done
};
extern const ScanVariant kChannelsDialogScan;
extern const ScanVariant kEditChannelScan;

// What the dialog shows of the scan.
class CIScanView {
 public:
  virtual void ShowProgress(uint32_t physicalChannel, int32_t signalQuality) = 0;
  // The scan ran past the range's last channel.
  virtual void ShowScanFinished() = 0;
  // Rows for the new channels of a physical channel.
  virtual void AddChannelsOf(uint8_t physicalChannel) = 0;

 protected:
  ~CIScanView() = default;
};

class CChannelScan {
 public:
  CChannelScan(const ScanVariant& variant, CIScanView& view) : variant_(variant), view_(view) {}

  // The dialog the scan's messages go to (set on WM_INITDIALOG).
  void Attach(HWND dialog) { dialog_ = dialog; }

  // Whether the current graph scans.
  static bool Running();
  // Empties the section store (so that "PSIP.txt" holds what this scan found) and starts at the
  // range's first channel.
  void Start();
  // Ends a running scan and tunes the first channel of the list; `writeDump` writes "PSIP.txt"
  // first, `remember` makes that channel the current one.
  static void Stop(bool writeDump, bool remember);

  // WM_SCAN_CHANNEL, WM_CHANNEL_CHANGED and the table waits' WM_TIMER; false for any other
  // message.
  bool OnMessage(UINT message, WPARAM wParam);

 private:
  void OnScanChannel();
  void OnChannelChanged(WPARAM physicalChannel);
  // False for a timer that is not a table wait.
  bool OnTimer(UINT_PTR id);
  void CollectChannels(CBDAFilterGraph& graph, uint8_t physicalChannel);
  void Next(CBDAFilterGraph& graph);

  const ScanVariant& variant_;
  CIScanView& view_;
  HWND dialog_ = nullptr;
};

// Under ChannelListLock, the request of the channel with the lowest key, posted to the current
// graph's thread (and made its current channel when `remember`). An empty list tunes nothing.
void TuneToFirstChannel(bool remember);

// The graph's lock flag from its tuner's RF node; unchanged when the tuner has no such node.
void ReadSignalLocked(CBDAFilterGraph& graph);

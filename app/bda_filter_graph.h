// CBDAFilterGraph: the engine of one tuner. It owns the tuner's graphs, the channel it is tuned
// to, what it shows now, the table PIDs found in its stream and three locks, and a worker thread
// that carries out tune requests.
//
// Lock order, process-wide: channelAddLock, then ChannelListLock, then graphLock; pidListLock may
// be held while ChannelListLock is taken, never the other way round.
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/critical_section.h"
#include "app/thread.h"
#include "app/tune_request.h"
#include "tables/now_playing.h"
#include "tables/psi_pid_entry.h"
#include "tables/sorted_list.h"

class CBDAFilterGraph : public thread {
 public:
  CBDAFilterGraph();
  ~CBDAFilterGraph();

  // One table section popped from the section buffer, with the stamps it was queued with: checks
  // it, hands it to its table's handler and keeps it in the section store. The caller frees it.
  void OnSection(const uint8_t* section, long length, long channelMap, long physicalChannel, long modulation,
                 long transportStreamId, uint16_t pid);

  // Master guide table: keeps the section, rebuilds the PSI PID list from it and drops the events
  // of EIT tables announced in a new version.
  void ParseMgt(const uint8_t* section, size_t length, uint8_t physicalChannel);

  // Frees every PSI PID entry (each tune, and destruction).
  void ClearPsiPids();

  // --- state (public as the engine's other parts read and write it on the UI thread)
  CriticalSection graphLock;       // the pending tune count and the mode changes made under it
  CriticalSection pidListLock;     // the PSI PID list and its cursor
  CriticalSection channelAddLock;  // held while table handlers and the scan create channels

  TuneRequest currentChannel = {};
  NowPlayingRecord nowPlaying = {};
  uint32_t systemTime = 0;   // system_time of the last system time table on this graph
  uint32_t eitCount = 0;     // EIT-k tables announced by the kept master guide table
  uint32_t scanChannel = 0;  // physical channel being scanned; 0 when no scan runs
  int32_t signalQuality = 0;
  uint8_t keptMgt[4096] = {};  // the last master guide table processed; keptMgt[0] == 0 when none
  SortedList<PsiPidEntry> psiPids;

 protected:
  void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

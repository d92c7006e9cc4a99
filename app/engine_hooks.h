// The engine's steps that other parts of the application provide: the tuner-graph and
// player-chain builders, playback and recording control, the video window and the on-screen
// displays. An entry left null is a step that is not available: the engine answers E_NOTIMPL
// for it (or skips it where nothing is returned).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

class CBDAFilterGraph;

struct EngineHooks {
  // Graph building and teardown.
  HRESULT (*buildTunerGraph)(CBDAFilterGraph& graph, uint8_t tunerState);
  HRESULT (*destroyTunerGraph)(CBDAFilterGraph& graph);
  // type: 1 live (in the tuner graph, no path), 2 time-shift buffer, 3 recording.
  HRESULT (*buildPlayerGraph)(CBDAFilterGraph& graph, IGraphBuilder* into, int type, const wchar_t* path);
  HRESULT (*destroyPlayerGraph)(CBDAFilterGraph& graph);
  // Playback and recording.
  HRESULT (*stopPlayback)(CBDAFilterGraph& graph);
  HRESULT (*runPlayback)(CBDAFilterGraph& graph);
  HRESULT (*pausePlayback)(CBDAFilterGraph& graph);
  HRESULT (*setPlaybackRate)(CBDAFilterGraph& graph, double rate);
  HRESULT (*seekToFraction)(CBDAFilterGraph& graph, int numerator, int denominator);
  HRESULT (*seekToLive)(CBDAFilterGraph& graph);
  HRESULT (*startRecording)(CBDAFilterGraph& graph, const wchar_t* title);
  HRESULT (*stopRecording)(CBDAFilterGraph& graph);
  HRESULT (*onPlaybackComplete)(CBDAFilterGraph& graph);
  // state: 0 stopped, 1 paused, 2 running.
  HRESULT (*getPlaybackState)(CBDAFilterGraph& graph, int* state, double* rate, bool* transitioning);
  // Current, earliest and latest position of the current graph's player, in 100-ns units.
  HRESULT (*getPlaybackPositions)(LONGLONG* current, LONGLONG* earliest, LONGLONG* latest);
  // The text stream and the video window.
  HRESULT (*sendNowPlaying)(CBDAFilterGraph& graph);
  HRESULT (*readVideoSize)(CBDAFilterGraph& graph);
  void (*placeVideoWindow)();
  // The shell: on-screen displays and view modes.
  void (*showStatusOsd)();
  void (*closeStatusDisplay)();
  void (*setViewMode)(uint8_t mode);
  // The control panel's height in pixels (0 without a panel), kept below the picture.
  int (*controlPanelHeight)();
  // The main window's aspect mode: 0 the picture's aspect, 1 4:3, 2 16:9, 3 fill the area.
  int (*aspectMode)();
  // The options' volume and mute on a new audio renderer (IBasicAudio).
  HRESULT (*applyVolume)(IBaseFilter* audioRenderer);
};

extern EngineHooks g_EngineHooks;

// Set around the UI thread's mode changes: the one-second poll leaves the graphs alone meanwhile.
extern volatile LONG g_InTransition;
// The file last chosen with the open command, played for PlayerState 3.
extern wchar_t g_RecordingPath[MAX_PATH];

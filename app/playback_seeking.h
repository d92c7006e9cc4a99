// The seeking of a graph's player. The stream buffer source answers through its
// IStreamBufferMediaSeeking when it is the player's source; otherwise the player graph's
// IMediaSeeking does, which the graph manager carries through the renderers to the
// "MPEG-2 Source". A graph manager may keep parts of seeking to itself (Wine's fills in no
// available range and keeps the rate without passing it on): the "MPEG-2 Source"'s own seeking
// then answers those, so that the source is always the one that plays at the rate reported.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

class CBDAFilterGraph;

class PlaybackSeeking {
 public:
  // E_FAIL when the player's source or graph does not exist, else the query's result.
  HRESULT Open(CBDAFilterGraph& graph);

  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest);
  HRESULT GetCurrentPosition(LONGLONG* current);
  HRESULT SetPosition(LONGLONG position);
  HRESULT GetCapabilities(DWORD* capabilities);
  HRESULT SetRate(double rate);
  HRESULT GetRate(double* rate);

 private:
  Microsoft::WRL::ComPtr<IMediaSeeking> player_;
  Microsoft::WRL::ComPtr<IMediaSeeking> source_;  // the "MPEG-2 Source"'s, when it plays
};

/*
 * Divides seeking requests between two interfaces: player_ takes positions and capabilities, while
 * source_, when present, has the last word on the rate and fills in a missing range. Open must
 * succeed before another method is called, because they use player_ without a check.
 */
#include "app/playback_seeking.h"

#include <limits>

#include "app/bda_filter_graph.h"
#include "app/filter_slots.h"
#include "dshow/sdk/stream_buffer.h"

using Microsoft::WRL::ComPtr;

namespace {

// The seeking of a filter's first output pin that has one.
ComPtr<IMediaSeeking> OutputSeeking(IBaseFilter* filter) {
  // Enumeration stops at the first output pin that offers the interface; null means no filter or
  // no such pin.
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(&pins))) return nullptr;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    ComPtr<IMediaSeeking> seeking;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
        SUCCEEDED(pin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf()))))
      return seeking;
  }
  return nullptr;
}

}  // namespace

HRESULT PlaybackSeeking::Open(CBDAFilterGraph& graph) {
  // Dropped first, so that reopening on another graph cannot leave the earlier source_ behind.
  player_.Reset();
  source_.Reset();
  if (graph.playerSourceIsStreamBuffer) {
    IBaseFilter* source = SlotFilter(graph, kSlotStreamBufferSource);
    if (!source) return E_FAIL;
    return source->QueryInterface(IID_IStreamBufferMediaSeeking, reinterpret_cast<void**>(player_.GetAddressOf()));
  }
  if (!graph.playerGraph) return E_FAIL;
  HRESULT hr = graph.playerGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(player_.GetAddressOf()));
  // This may stay null without failing Open; requests then go to player_ alone. It is also null
  // for the stream buffer source.
  if (SUCCEEDED(hr)) source_ = OutputSeeking(SlotFilter(graph, kSlotMpeg2Source));
  return hr;
}

HRESULT PlaybackSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  // Serves as a marker for "not written": a call may report success and leave the outputs alone,
  // which the result code would not show.
  constexpr LONGLONG kUnset = std::numeric_limits<LONGLONG>::min();
  *earliest = *latest = kUnset;
  HRESULT hr = player_->GetAvailable(earliest, latest);
  if (SUCCEEDED(hr) && (*earliest == kUnset || *latest == kUnset) && source_)
    hr = source_->GetAvailable(earliest, latest);
  // Still unfilled after both attempts becomes a failure, so that callers never compute a target
  // from the marker.
  if (SUCCEEDED(hr) && (*earliest == kUnset || *latest == kUnset)) hr = E_NOTIMPL;
  return hr;
}

HRESULT PlaybackSeeking::GetCurrentPosition(LONGLONG* current) { return player_->GetCurrentPosition(current); }

HRESULT PlaybackSeeking::SetPosition(LONGLONG position) {
  // Only the current position moves; the stop position is left as it was.
  return player_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT PlaybackSeeking::GetCapabilities(DWORD* capabilities) { return player_->GetCapabilities(capabilities); }

HRESULT PlaybackSeeking::SetRate(double rate) {
  HRESULT hr = player_->SetRate(rate);
  if (FAILED(hr) || !source_) return hr;
  double playing = 0;
  if (SUCCEEDED(source_->GetRate(&playing)) && playing == rate) return hr;
  // The rate did not reach the source: it is told itself, going on from where the player is.
  LONGLONG current = 0;
  // The seek comes before the source's rate change, and its result is ignored: the rate is set
  // even when the position cannot be read or set.
  if (SUCCEEDED(player_->GetCurrentPosition(&current))) SetPosition(current);
  return source_->SetRate(rate);
}

HRESULT PlaybackSeeking::GetRate(double* rate) { return source_ ? source_->GetRate(rate) : player_->GetRate(rate); }

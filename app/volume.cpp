/*
 * Carries the volume and mute options to the audio renderer.
 */
#include "app/volume.h"

#include <control.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/tuner_manager.h"
#include "app/volume_level.h"

HRESULT ApplyVolume(const TunerManager& manager, IBaseFilter* audioRenderer) {
  if (!audioRenderer) return S_FALSE;
  Microsoft::WRL::ComPtr<IBasicAudio> audio;
  HRESULT hr = audioRenderer->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(audio.GetAddressOf()));
  if (FAILED(hr)) return hr;
  const OptionsBlock& o = manager.options;
  // Level 10 of 20 gives 2000 x log10(0.5), truncated to -602, about 6 dB down.
  return audio->put_Volume(VolumeAttenuation(o.Volume, o.Mute != 0));
}

HRESULT StepVolume(TunerManager& manager, CBDAFilterGraph* graph, int step) {
  OptionsBlock& o = manager.options;
  int32_t level = o.Volume;
  uint32_t mute = o.Mute;
  StepVolumeLevel(&level, &mute, step);
  // Stored before ApplyVolume, which reads the options again. Without a graph the new level is
  // still kept.
  o.Volume = level;
  o.Mute = mute;
  return graph ? ApplyVolume(manager, graph->audioRenderer) : S_FALSE;
}

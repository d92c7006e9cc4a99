/*
 * Gives the application state record its starting values, member by member. The caller sets
 * g_tunerManager itself, as the initialiser leaves it alone.
 */
#include "app/tuner_manager.h"

#include <cstring>

#include "app/timer_table.h"

TunerManager* g_tunerManager = nullptr;

void InitTunerManager(TunerManager* manager) {
  manager->viewMode = 0;
  InitTimerTable(&manager->timers);
  manager->timers.owner = manager;
  std::memset(&manager->options, 0, sizeof manager->options);
  for (auto& graph : manager->graphs) graph = nullptr;
  manager->graphCount = 0;
  std::memset(manager->tuners, 0, sizeof manager->tuners);
  manager->tunerCount = 0;
  for (TuneRequest& channel : manager->tunerChannels) {
    std::memset(&channel, 0, sizeof channel);
    // After the clearing, the key, map and modulation get explicit values, so an unused entry is
    // not all zeros.
    channel.key = ChannelKey::Make(0xFFFF, 0xFFFF, 2);
    channel.channelMap = 0;
    channel.modulation = 1;
  }
  manager->currentGraph = 0;
  manager->videoDecoder[0] = 0;
  manager->audioDecoder[0] = 0;
  manager->mainWindow = nullptr;
}

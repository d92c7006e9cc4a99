// Installs the engine hooks of playback, recording and volume control: the mode table's player
// and recording steps, the displays' state, position, rate and pause, the graph events' end of
// playback and the player chain's volume. Part of InstallGraphHooks.
#pragma once

void InstallPlaybackHooks();

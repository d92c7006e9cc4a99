// Creating and destroying the engines of the tuner manager.
#pragma once

#include <vector>

#include "app/tuner_entry.h"
#include "app/tuner_manager.h"

// The BDA tuner devices present in the machine (the device enumeration provides it; without one
// installed no device is present).
using PresentTunerSource = std::vector<TunerEntry> (*)();
void SetPresentTunerSource(PresentTunerSource source);

// One engine for each configured tuner whose device is present, in the order of the configured
// tuners, at most 16. Every engine starts on the options' last channel. An engine whose graph
// thread cannot start is reported with its text ("Could not create thread", ...) and left out;
// the others are made.
void CreateTunerGraphs(TunerManager& manager);

// Makes one engine (new CBDAFilterGraph unless a test installs another; null restores it).
using TunerGraphFactory = CBDAFilterGraph* (*)();
void SetTunerGraphFactory(TunerGraphFactory factory);
// Destroys every engine (CBDAFilterGraph::Destroy); the graph count stays.
void DestroyTunerGraphs(TunerManager& manager);

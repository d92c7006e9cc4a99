// The Channels dialog's tree: one row per channel, text "%05d.%d (%c%d) %s" (major, minor, 'A'
// for an antenna map or 'C' for a cable map, physical channel, name; without ".minor" when the
// minor number is 0), sorted by text, checked when the channel is enabled. Each channel node
// keeps its row's handle.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>

struct ChannelNode;

// The row text of a channel.
void FormatChannelRow(const ChannelNode& node, wchar_t* text, size_t capacity);
// Inserts a row for the channel and keeps its handle in the node.
void InsertChannelRow(HWND tree, ChannelNode& node);
// Rows for every channel (a physical channel's only, when `physicalChannel` is not negative) that
// has none yet; under ChannelListLock.
void InsertMissingChannelRows(HWND tree, int physicalChannel = -1);
// Rows for every channel, replacing the handles the nodes kept from an earlier opening.
void InsertAllChannelRows(HWND tree);
// Each channel with a row becomes enabled exactly when its row is checked.
void ReadChannelChecks(HWND tree);

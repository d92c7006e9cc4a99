// "Set Timer" (template 148): makes a recording timer, once or weekly on chosen days, or edits
// the one it is given.
#pragma once

#include <windows.h>

#include <cstdint>

#include "tables/store/tune_request.h"

struct TimerRecord;

// The tune requests of the channel box's entries, in box order.
constexpr int kTimerChannelChoices = 256;
extern TuneRequest TimerChannelChoices[kTimerChannelChoices];

// lParam: a TimerRecord to edit in place, or null to add a new timer to the table. Ends with 1
// for OK, 0 for Cancel.
INT_PTR CALLBACK TimerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// DialogBoxParam of template 148 with TimerDlgProc.
INT_PTR ShowSetTimerDialog(HWND owner, TimerRecord* record);

// The weekday mask of the seven day boxes (0x40 Sunday to 0x01 Saturday), and the boxes from one.
uint8_t GetTimerDays(HWND dialog);
void SetTimerDays(HWND dialog, uint8_t mask);

// The main window's view mode (the first byte of the tuner manager): 0 no view, 1 viewing,
// 2 guide open, 3 channel number being typed. Changed only here, which closes the windows of
// the view being left.
#pragma once

#include <cstdint>

constexpr uint8_t kViewNone = 0;
constexpr uint8_t kViewLive = 1;
constexpr uint8_t kViewGuide = 2;
constexpr uint8_t kViewDigits = 3;

// Always 0.
int SetViewMode(uint8_t mode);

// CDialogScaler re-lays a dialog created from a resource template at a font scale chosen by the
// caller (pixels per inch; 96 is the normal screen), so that the guide and the on-screen displays
// grow and shrink with the picture instead of the system's dialog font. It creates the template's
// font at that scale, takes dialog base units from it and moves and sizes the dialog and every
// control from the template's own coordinates; Restore gives the dialog its earlier font back.
#pragma once

#include <windows.h>

class CDialogScaler {
 public:
  CDialogScaler() = default;
  ~CDialogScaler() { Restore(); }
  CDialogScaler(const CDialogScaler&) = delete;
  CDialogScaler& operator=(const CDialogScaler&) = delete;

  // Re-lays `dialog` from template `templateId` of `module` at (x, y) of its parent's client area.
  // A dialog applied earlier is restored first. A call made while an application is under way
  // (the dialog's WM_SIZE answering the move) does nothing.
  void Apply(HMODULE module, HWND dialog, int templateId, double scale, int x, int y);
  // The same, centred horizontally in the parent's client area by the dialog's scaled width.
  void ApplyCentred(HMODULE module, HWND dialog, int templateId, double scale, int y);
  // Puts the dialog's and its controls' earlier font back and deletes the scaled font. Positions
  // stay as they are.
  void Restore() { RestoreFonts(true); }

  // An application is under way.
  bool Applying() const { return applying_; }
  HWND Dialog() const { return dialog_; }
  HFONT ScaledFont() const { return scaledFont_; }

 private:
  void ApplyAt(HMODULE module, HWND dialog, int templateId, double scale, bool centre, int x, int y);
  void RestoreFonts(bool redraw);

  int templateId_ = 0;
  HMODULE module_ = nullptr;
  HWND dialog_ = nullptr;
  HFONT scaledFont_ = nullptr;
  HFONT previousFont_ = nullptr;
  bool applying_ = false;
};

// The process-wide scalers of the guide, the description panel, the channel banner and the volume
// display (the status display has one per window). They live for the whole program: constructed
// clear before it starts, and each display restores its own when its window goes.
extern CDialogScaler g_GuideScaler;
extern CDialogScaler g_DescriptionScaler;
extern CDialogScaler g_BannerScaler;
extern CDialogScaler g_VolumeScaler;

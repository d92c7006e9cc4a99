#include "ui/osd_placement.h"

#include "app/engine_hooks.h"
#include "ui/current_graph.h"

bool PlaceOsd(HWND dialog, CDialogScaler& scaler, int templateId, int k, double* scale) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph || scaler.Applying()) return false;
  RECT video = {};
  // Without the video window's rectangle, the picture fills the main window's client area.
  if (!g_EngineHooks.getVideoRect || !g_EngineHooks.getVideoRect(*graph, &video)) {
    if (HWND parent = GetParent(dialog)) GetClientRect(parent, &video);
  }
  int height = video.bottom - video.top;
  double pixelsPerInch = height / 350.0 * 96;
  int y = video.top + height / 20 * k;
  // The width to centre by is the scaled one.
  scaler.ApplyCentred(OsdModule(), dialog, templateId, pixelsPerInch, y);
  if (scale) *scale = pixelsPerInch;
  return true;
}

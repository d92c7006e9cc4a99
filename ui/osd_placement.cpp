#include "ui/osd_placement.h"

#include "app/video_window.h"
#include "ui/current_graph.h"

void GetOsdVideoRect(CBDAFilterGraph& graph, RECT* rect) {
  *rect = graph.videoFormat[0].destination;
  if (IsRectEmpty(rect)) {
    // No picture placed yet: where the picture would go.
    RECT area;
    GetVideoArea(&area);
    FitAspectRect(rect, area, graph.videoFormat[0].aspectX, graph.videoFormat[0].aspectY);
  }
}

bool PlaceOsd(HWND dialog, CDialogScaler& scaler, int templateId, int k, double* scale) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph || scaler.Applying()) return false;
  RECT video;
  GetOsdVideoRect(*graph, &video);
  int height = video.bottom - video.top;
  double pixelsPerInch = height / 350.0 * 96;
  int y = video.top + height / 20 * k;
  // The width to centre by is the scaled one.
  scaler.ApplyCentred(OsdModule(), dialog, templateId, pixelsPerInch, y);
  if (scale) *scale = pixelsPerInch;
  return true;
}

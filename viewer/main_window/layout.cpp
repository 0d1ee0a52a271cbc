#include "main_window/layout.h"

namespace sorvani {
namespace {

// Moves a control unless the new size is negative; negative positions are fine.
void Move(TwipRect& r, int left, int top, int width, int height) {
  if (width < 0 || height < 0) return;
  r = {left, top, width, height};
}

}  // namespace

MainLayout DesignLayout() {
  MainLayout l;
  l.shpFiles = {6720, 720, 4245, 945};
  l.shpShadow = {6840, 720, 4245, 945};
  l.lstFiles = {6780, 840, 4125, 765};
  l.shpViewer = {30, 1710, 6645, 945};
  l.shpVShadow = {45, 1725, 6645, 945};
  l.pctViewer = {1260, 3390, 4695, 4965};
  l.tlbButtons = {780, 240, 4665, 330};
  l.PDFViewer = {0, 0, 1725, 1305};
  l.HTMLViewer = {1170, 1860, 1035, 855};
  return l;
}

void LayoutPass(MainLayout& l, int sw, int sh, int b, int t, int banner) {
  TwipRect& f = l.shpFiles;
  Move(f, f.left, f.top, sw - f.left - 60, f.height);
  Move(l.shpShadow, f.left + 15, f.top + 15, f.width, f.height);
  Move(l.lstFiles, l.lstFiles.left, l.lstFiles.top, f.width - 90, l.lstFiles.height);

  const int filesBottom = f.top + f.height;
  Move(l.shpViewer, 30, filesBottom + 45, sw - 90, sh - filesBottom - b - 75);
  const TwipRect& v = l.shpViewer;
  Move(l.shpVShadow, v.left + 15, v.top + 15, v.width, v.height);
  Move(l.pctViewer, v.left + 15, v.top + 15, v.width - 30, v.height - 30);

  const int vw = l.pctViewer.width;
  const int vh = l.pctViewer.height;
  Move(l.tlbButtons, 0, 0, vw + 15, t);
  l.pctBanner = {0, t, banner > 0 ? vw : 0, banner};
  // The browser pane hides its own two-pixel border: clipped by pctViewer at the sides and bottom,
  // covered by the toolbar (or the banner) at the top.
  const int top = t + banner;
  Move(l.HTMLViewer, -30, top - 30, vw + 60, vh + 60 - top);
  Move(l.PDFViewer, 0, top, vw, vh - top);
}

QRect FirstPlacement(QSize design, const QRect& screen, const QRect& available) {
  const QSize size = design.boundedTo(available.size());
  const double top = screen.height() / 2.0 - size.height() / 2.0;
  const double left = screen.width() / 2.0 - size.width() / 2.0;
  return {QPoint(screen.left() + static_cast<int>(left), screen.top() + static_cast<int>(top)), size};
}

}  // namespace sorvani

// The main window's resize layout, as arithmetic over twips so that it runs and is tested without
// a display. The window converts to pixels (twips / 15) when it applies the result.
#pragma once

#include <QRect>
#include <QSize>

namespace sorvani {

struct TwipRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const TwipRect&, const TwipRect&) = default;
};

// The controls that the layout pass moves. Positions of the panes and the toolbar are inside
// pctViewer's client area; pctViewer draws no border, so its client area is its own size.
struct MainLayout {
  TwipRect shpFiles;
  TwipRect shpShadow;
  TwipRect lstFiles;
  TwipRect shpViewer;
  TwipRect shpVShadow;
  TwipRect pctViewer;
  TwipRect tlbButtons;
  TwipRect HTMLViewer;
  TwipRect PDFViewer;
  TwipRect pctBanner;  // under the toolbar, over the panes; empty while no banner shows
  friend bool operator==(const MainLayout&, const MainLayout&) = default;
};

// The geometry the window is designed with, before any pass has run.
MainLayout DesignLayout();

// One layout pass over the current geometry. clientWidth/clientHeight: the window's client area;
// statusHeight: the status bar's height; toolbarHeight: the toolbar's; bannerHeight: the banner's
// while it shows (the panes start below it). A step whose width or height comes out negative is
// skipped, leaving that control as it was; later steps read what it still has.
void LayoutPass(MainLayout& layout, int clientWidth, int clientHeight, int statusHeight, int toolbarHeight,
                int bannerHeight = 0);

// Where the window opens the first time (nothing remembered): its design size, cut down to the
// screen's available area, then centred on the whole screen (in pixels, frame included).
QRect FirstPlacement(QSize design, const QRect& screen, const QRect& available);

}  // namespace sorvani

// The main window's layout pass, over twips.
#include <gtest/gtest.h>

#include <ostream>

#include "main_window/layout.h"

namespace sorvani {

std::ostream& operator<<(std::ostream& os, const TwipRect& r) {
  return os << '{' << r.left << ", " << r.top << ", " << r.width << ", " << r.height << '}';
}

namespace {

constexpr int kB = 285;  // status bar
constexpr int kT = 330;  // toolbar

MainLayout AtDesignSize() {
  MainLayout l = DesignLayout();
  LayoutPass(l, 12990, 9300, kB, kT);
  return l;
}

TEST(LayoutTest, DesignSizeFigures) {
  const MainLayout l = AtDesignSize();
  EXPECT_EQ(l.shpFiles, (TwipRect{6720, 720, 6210, 945}));
  EXPECT_EQ(l.shpShadow, (TwipRect{6735, 735, 6210, 945}));
  EXPECT_EQ(l.lstFiles, (TwipRect{6780, 840, 6120, 765}));
  EXPECT_EQ(l.shpViewer, (TwipRect{30, 1710, 12900, 7275}));
  EXPECT_EQ(l.shpVShadow, (TwipRect{45, 1725, 12900, 7275}));
  EXPECT_EQ(l.pctViewer, (TwipRect{45, 1725, 12870, 7245}));
  const int vw = 12870, vh = 7245;
  EXPECT_EQ(l.tlbButtons, (TwipRect{0, 0, vw + 15, 330}));
  EXPECT_EQ(l.HTMLViewer, (TwipRect{-30, 300, vw + 60, vh - 270}));
  EXPECT_EQ(l.PDFViewer, (TwipRect{0, 330, vw, vh - 330}));
  // The list frame and the viewer frame share their right edge, 60 twips inside the client area.
  EXPECT_EQ(l.shpFiles.left + l.shpFiles.width, 12990 - 60);
  EXPECT_EQ(l.shpViewer.left + l.shpViewer.width, 12990 - 60);
  // The viewer frame ends 30 twips above the status bar.
  EXPECT_EQ(l.shpViewer.top + l.shpViewer.height, 9300 - kB - 30);
}

TEST(LayoutTest, NarrowWindowKeepsTheListWidths) {
  MainLayout l = AtDesignSize();
  const MainLayout before = l;
  LayoutPass(l, 6000, 9300, kB, kT);
  // Step 1 fails (6000 - 6720 - 60 < 0); steps 2 and 3 reuse the frame's old width.
  EXPECT_EQ(l.shpFiles, before.shpFiles);
  EXPECT_EQ(l.shpShadow, before.shpShadow);
  EXPECT_EQ(l.lstFiles, before.lstFiles);
  // The viewer area still follows.
  EXPECT_EQ(l.shpViewer, (TwipRect{30, 1710, 5910, 7275}));
  EXPECT_EQ(l.pctViewer, (TwipRect{45, 1725, 5880, 7245}));
  EXPECT_EQ(l.tlbButtons.width, 5895);
  EXPECT_EQ(l.PDFViewer, (TwipRect{0, 330, 5880, 6915}));
}

TEST(LayoutTest, ShortWindowKeepsTheViewerFrame) {
  MainLayout l = AtDesignSize();
  // Below 1740 + B the viewer frame's height would be negative; its last geometry stays and the
  // later steps place the edge, the panel and the panes from it.
  LayoutPass(l, 9000, 1740 + kB - 15, kB, kT);
  EXPECT_EQ(l.shpFiles.width, 9000 - 6720 - 60);
  EXPECT_EQ(l.shpViewer, (TwipRect{30, 1710, 12900, 7275}));
  EXPECT_EQ(l.shpVShadow, (TwipRect{45, 1725, 12900, 7275}));
  EXPECT_EQ(l.pctViewer, (TwipRect{45, 1725, 12870, 7245}));
  // Exactly at the limit the frame collapses to height 0 and the panel can't follow (-30).
  LayoutPass(l, 9000, 1740 + kB, kB, kT);
  EXPECT_EQ(l.shpViewer, (TwipRect{30, 1710, 8910, 0}));
  EXPECT_EQ(l.pctViewer, (TwipRect{45, 1725, 12870, 7245}));
}

TEST(LayoutTest, PdfPaneWaitsWhileHtmlPaneStillFits) {
  MainLayout l = AtDesignSize();
  // A viewer panel 300 twips high, below the toolbar's 330: step 9 fails, step 8 does not.
  LayoutPass(l, 12990, 1665 + 330 + kB + 75, kB, kT);
  ASSERT_EQ(l.pctViewer.height, 300);
  EXPECT_EQ(l.HTMLViewer, (TwipRect{-30, 300, 12930, 30}));
  EXPECT_EQ(l.PDFViewer, (TwipRect{0, 330, 12870, 6915}));
}

TEST(LayoutTest, MinimizeKeepsEverythingAndRestoreRecomputes) {
  MainLayout l = AtDesignSize();
  const MainLayout designed = l;
  LayoutPass(l, 0, 0, kB, kT);
  EXPECT_EQ(l, designed);
  LayoutPass(l, 20000, 12000, kB, kT);
  EXPECT_NE(l, designed);
  LayoutPass(l, 12990, 9300, kB, kT);
  EXPECT_EQ(l, designed);
}

TEST(LayoutTest, FirstPassFromDesignPositions) {
  // Step 2 of the first pass reads the list frame's new width, not its designed one.
  MainLayout l = DesignLayout();
  LayoutPass(l, 6000, 9300, kB, kT);
  EXPECT_EQ(l.shpFiles.width, 4245);
  EXPECT_EQ(l.shpShadow, (TwipRect{6735, 735, 4245, 945}));
  EXPECT_EQ(l.lstFiles.width, 4155);
}

TEST(LayoutTest, BannerPushesThePanesDown) {
  MainLayout l = AtDesignSize();
  const MainLayout without = l;
  LayoutPass(l, 12990, 9300, kB, kT, 450);
  EXPECT_EQ(l.pctBanner, (TwipRect{0, kT, without.pctViewer.width, 450}));
  EXPECT_EQ(l.PDFViewer, (TwipRect{0, kT + 450, without.PDFViewer.width, without.PDFViewer.height - 450}));
  EXPECT_EQ(l.HTMLViewer.top, without.HTMLViewer.top + 450);
  EXPECT_EQ(l.HTMLViewer.height, without.HTMLViewer.height - 450);
  EXPECT_EQ(l.tlbButtons, without.tlbButtons);
}

TEST(LayoutTest, FirstPlacementFitsAndCentres) {
  const struct {
    QSize design;
    QRect screen, available, placed;
  } cases[] = {
      // Room enough: the design size, centred on the screen.
      {{866, 620}, {0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {207, 202, 866, 620}},
      // A small screen: cut to the area left by the panels, still centred.
      {{866, 620}, {0, 0, 800, 600}, {0, 0, 800, 570}, {0, 15, 800, 570}},
      // A second screen to the right.
      {{866, 620}, {1280, 0, 1920, 1080}, {1280, 0, 1920, 1040}, {1807, 230, 866, 620}},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstPlacement(c.design, c.screen, c.available), c.placed);
}

}  // namespace
}  // namespace sorvani

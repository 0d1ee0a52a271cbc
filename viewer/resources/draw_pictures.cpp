// Draws the viewer's pictures. Run by the `sorvani_pictures` target, which writes them into this
// folder; the PNGs are committed so that an ordinary build needs no drawing step.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

// A new QImage holds undefined pixels, so the fill is needed even for a transparent picture; the
// alpha channel of ARGB32 keeps the unpainted parts see-through.
QImage Blank(int w, int h, QColor fill = Qt::transparent) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  return img;
}

// The product mark: a sheet with a folded corner and a seal, in light tones for the dark banner.
void DrawMark(QPainter& p, QRectF r, QColor sheet, QColor fold, QColor seal) {
  // The same length is cut off along the top and down the right side, so the fold runs at 45
  // degrees whatever the proportions of r.
  const qreal fw = r.width() * 0.32;
  QPainterPath page;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fw, r.top());
  page.lineTo(r.right(), r.top() + fw);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(sheet);
  p.drawPath(page);
  QPainterPath corner;
  // This triangle is the inner half of the cut-out square and shares its diagonal with the page
  // outline, so the two shapes meet without overlapping.
  corner.moveTo(r.right() - fw, r.top());
  corner.lineTo(r.right() - fw, r.top() + fw);
  corner.lineTo(r.right(), r.top() + fw);
  corner.closeSubpath();
  p.setBrush(fold);
  p.drawPath(corner);
  // The seal is sized from the width but placed up from the bottom edge. In the banner's 21 by 27
  // mark it is 9.66 wide and starts 3.36 from the left, 2.7 above the bottom.
  const qreal d = r.width() * 0.46;
  p.setBrush(seal);
  p.drawEllipse(QRectF(r.left() + r.width() * 0.16, r.bottom() - d - r.height() * 0.1, d, d));
}

QImage Banner() {
  QImage img = Blank(2000, 50);
  QPainter p(&img);
  // 40 dark slate rows, a little lighter at the very top.
  for (int y = 0; y < 40; ++y) {
    // Rows 0 to 3 are lifted by 24, 18, 12 and 6, so the top row is (64, 68, 73); from row 4 on
    // the plain slate remains.
    const int lift = y < 4 ? (4 - y) * 6 : 0;
    p.setPen(QColor(40 + lift, 44 + lift, 49 + lift));
    p.drawLine(0, y, 1999, y);
  }
  // 10 rows fading from 206 to 252.
  for (int y = 0; y < 10; ++y) {
    // Dividing by 9, the index of the last row, makes the fade end exactly on 252; row 1 gives 206
    // + 46 / 9 = 211 in whole numbers.
    const int g = 206 + (252 - 206) * y / 9;
    p.setPen(QColor(g, g, g));
    p.drawLine(0, 40 + y, 1999, 40 + y);
  }
  // Switched on only after the shading, because antialiased lines can spread over neighbouring
  // rows and blur the exact grey levels.
  p.setRenderHint(QPainter::Antialiasing);
  DrawMark(p, QRectF(12, 7, 21, 27), QColor(236, 238, 240), QColor(160, 168, 178), QColor(70, 140, 210));
  QFont f(QStringLiteral("Liberation Sans"));
  // A size in pixels keeps the lettering independent of the screen resolution Qt assumes.
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(236, 238, 240));
  // The box spans rows 4 to 36, which centres the text on row 20, the middle of the dark part.
  p.drawText(QRectF(42, 4, 200, 32), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Sorvani"));
  return img;
}

// 23 rows: 250, 235, then one or two levels darker a row down to 204.
QImage ToolbarShading() {
  QImage img = Blank(2000, 23);
  QPainter p(&img);
  for (int y = 0; y < 23; ++y) {
    // Rows 1 to 22 are 21 steps apart, so the last one lands on 235 - 31 = 204; row 11 gives 235 -
    // 15 = 220.
    const int g = y == 0 ? 250 : 235 - static_cast<int>(std::lround(31.0 * (y - 1) / 21.0));
    p.setPen(QColor(g, g, g));
    p.drawLine(0, y, 1999, y);
  }
  return img;
}

// With a one-pixel pen drawRect covers one column and row more than its size: 4, 1, 7, 5 fills
// columns 4 to 11 and rows 1 to 6. The order matters too, since the body covers the lower edge of
// the upper sheet and the lower sheet covers the body.
QImage Printer() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(Qt::white);
  p.drawRect(4, 1, 7, 5);  // paper in
  p.setBrush(QColor(150, 150, 150));
  p.drawRect(1, 6, 13, 6);  // body
  p.setBrush(Qt::white);
  p.drawRect(4, 10, 7, 4);  // paper out
  p.setPen(QColor(40, 170, 40));
  p.drawPoint(12, 8);
  return img;
}

QImage Floppy() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(20, 20, 60));
  p.setBrush(QColor(40, 60, 140));
  p.drawRect(1, 1, 13, 13);
  p.setBrush(QColor(200, 200, 205));
  p.drawRect(4, 1, 7, 4);  // shutter
  p.setBrush(Qt::white);
  p.drawRect(3, 8, 9, 6);  // label
  p.setPen(QColor(120, 120, 120));
  p.drawLine(4, 10, 10, 10);
  p.drawLine(4, 12, 10, 12);
  return img;
}

// The gear goes over the sheet's lower right corner, so the sheet and its text lines must be
// painted first.
QImage SheetWithGear() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::white);
  p.drawRect(1, 0, 10, 14);
  p.setPen(QColor(160, 160, 160));
  for (int y = 3; y <= 9; y += 2) p.drawLine(3, y, 9, y);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(11, 11);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(100, 100, 110));
  for (int k = 0; k < 8; ++k) {
    const double a = k * M_PI / 4;
    // Eight teeth stand 45 degrees apart. They reach 3.6 + 1.2 = 4.8 from the centre at 11, so the
    // outermost edge is 15.8 and stays within the 16 pixels.
    p.drawEllipse(QPointF(c.x() + 3.6 * std::cos(a), c.y() + 3.6 * std::sin(a)), 1.2, 1.2);
  }
  // The disc covers the inner ends of the teeth and joins them; the white hole has to come after
  // it.
  p.drawEllipse(c, 3.4, 3.4);
  p.setBrush(Qt::white);
  p.drawEllipse(c, 1.3, 1.3);
  return img;
}

QImage BlueCabinet() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(10, 40, 100));
  p.setBrush(QColor(50, 110, 200));
  p.drawRect(2, 0, 11, 15);
  for (int d = 0; d < 3; ++d) {
    // The drawers start at rows 1, 6 and 11 and cover four rows each, which leaves one row of
    // cabinet between them.
    const int top = 1 + d * 5;
    p.setBrush(QColor(80, 140, 225));
    p.drawRect(3, top, 9, 3);
    p.setPen(QColor(230, 230, 230));
    p.drawLine(6, top + 2, 9, top + 2);
    // The handle changed the pen; the next drawer's outline needs the dark blue again.
    p.setPen(QColor(10, 40, 100));
  }
  return img;
}

// An open yellow folder with a sheet rising from it.
QImage OpenFolder() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(150, 110, 20));
  p.setBrush(QColor(235, 190, 70));
  p.drawPolygon(
      QPolygon({QPoint(0, 3), QPoint(5, 3), QPoint(6, 5), QPoint(13, 5), QPoint(13, 14), QPoint(0, 14)}));
  p.setPen(QColor(110, 110, 110));
  p.setBrush(Qt::white);
  p.drawRect(4, 1, 8, 9);
  p.setPen(QColor(150, 110, 20));
  p.setBrush(QColor(250, 215, 110));
  // Painted last so that the front flap hides the sheet from row 7 down and only its upper part
  // shows.
  p.drawPolygon(QPolygon({QPoint(2, 7), QPoint(15, 7), QPoint(13, 14), QPoint(0, 14)}));
  return img;
}

QImage BlankPage() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(110, 110, 110));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygon({QPoint(2, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 15), QPoint(2, 15)}));
  // These two lines close the triangle behind the cut corner and make it look folded.
  p.drawLine(10, 0, 10, 3);
  p.drawLine(10, 3, 13, 3);
  return img;
}

QImage WindowIcon() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 44, 49));
  p.drawRoundedRect(QRectF(0, 0, 16, 16), 3, 3);
  DrawMark(p, QRectF(3.5, 2, 9, 12), QColor(236, 238, 240), QColor(160, 168, 178), QColor(70, 140, 210));
  return img;
}

// A neutral stand-in for the agency's logo: an emblem and a caption, no real mark.
QImage AgencyLogo() {
  QImage img = Blank(281, 116, Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 70, 120);
  p.setPen(QPen(ink, 3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(14, 18, 80, 80));
  // A plain building: pediment, three columns, base.
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(QPolygonF({QPointF(32, 46), QPointF(54, 32), QPointF(76, 46)}));
  // The columns start at 36, 50 and 64 and end at 72, centred on x = 54 like the circle and the
  // pediment.
  for (int c = 0; c < 3; ++c) p.drawRect(QRectF(36 + c * 14, 50, 8, 24));
  p.drawRect(QRectF(32, 76, 44, 6));
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRectF(108, 30, 170, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Logotipo de"));
  p.drawText(QRectF(108, 56, 170, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("la agencia"));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  // Lets the program run without a display; Qt reads the variable while the application object is
  // constructed, so it must be set before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  // The pictures are drawn as this array is filled, which has to happen after the application
  // object exists because Qt needs it for fonts.
  const struct {
    const char* name;
    QImage image;
  } pictures[] = {
      {"banner.png", Banner()},
      {"toolbar_shading.png", ToolbarShading()},
      {"button_printer.png", Printer()},
      {"button_floppy.png", Floppy()},
      {"button_settings.png", SheetWithGear()},
      {"button_archive.png", BlueCabinet()},
      {"button_open.png", OpenFolder()},
      {"blank_page.png", BlankPage()},
      {"window_icon.png", WindowIcon()},
      {"agency_logo.png", AgencyLogo()},
  };
  for (const auto& pic : pictures) {
    const QString path = out.filePath(QString::fromLatin1(pic.name));
    // The format follows from the .png ending, and the target folder must already exist. The first
    // failure ends the run with status 1; pictures saved before it stay.
    if (!pic.image.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}

// Draws the viewer's pictures. Run by the `sorvani_pictures` target, which writes them into this
// folder; the PNGs are committed so that an ordinary build needs no drawing step.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

QImage Blank(int w, int h, QColor fill = Qt::transparent) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  return img;
}

// The product mark: a sheet with a folded corner and a seal, in light tones for the dark banner.
void DrawMark(QPainter& p, QRectF r, QColor sheet, QColor fold, QColor seal) {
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
  corner.moveTo(r.right() - fw, r.top());
  corner.lineTo(r.right() - fw, r.top() + fw);
  corner.lineTo(r.right(), r.top() + fw);
  corner.closeSubpath();
  p.setBrush(fold);
  p.drawPath(corner);
  const qreal d = r.width() * 0.46;
  p.setBrush(seal);
  p.drawEllipse(QRectF(r.left() + r.width() * 0.16, r.bottom() - d - r.height() * 0.1, d, d));
}

QImage Banner() {
  QImage img = Blank(2000, 50);
  QPainter p(&img);
  // 40 dark slate rows, a little lighter at the very top.
  for (int y = 0; y < 40; ++y) {
    const int lift = y < 4 ? (4 - y) * 6 : 0;
    p.setPen(QColor(40 + lift, 44 + lift, 49 + lift));
    p.drawLine(0, y, 1999, y);
  }
  // 10 rows fading from 206 to 252.
  for (int y = 0; y < 10; ++y) {
    const int g = 206 + (252 - 206) * y / 9;
    p.setPen(QColor(g, g, g));
    p.drawLine(0, 40 + y, 1999, 40 + y);
  }
  p.setRenderHint(QPainter::Antialiasing);
  DrawMark(p, QRectF(12, 7, 21, 27), QColor(236, 238, 240), QColor(160, 168, 178), QColor(70, 140, 210));
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(236, 238, 240));
  p.drawText(QRectF(42, 4, 200, 32), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Sorvani"));
  return img;
}

// 23 rows: 250, 235, then one or two levels darker a row down to 204.
QImage ToolbarShading() {
  QImage img = Blank(2000, 23);
  QPainter p(&img);
  for (int y = 0; y < 23; ++y) {
    const int g = y == 0 ? 250 : 235 - static_cast<int>(std::lround(31.0 * (y - 1) / 21.0));
    p.setPen(QColor(g, g, g));
    p.drawLine(0, y, 1999, y);
  }
  return img;
}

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
    p.drawEllipse(QPointF(c.x() + 3.6 * std::cos(a), c.y() + 3.6 * std::sin(a)), 1.2, 1.2);
  }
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
    const int top = 1 + d * 5;
    p.setBrush(QColor(80, 140, 225));
    p.drawRect(3, top, 9, 3);
    p.setPen(QColor(230, 230, 230));
    p.drawLine(6, top + 2, 9, top + 2);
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
  p.drawPolygon(QPolygon({QPoint(2, 7), QPoint(15, 7), QPoint(13, 14), QPoint(0, 14)}));
  return img;
}

QImage BlankPage() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(110, 110, 110));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygon({QPoint(2, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 15), QPoint(2, 15)}));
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

// Writes `text` along a circle around `centre`, centred on `middle` degrees (0 at the top,
// clockwise), each letter standing on the circle: on the upper arc, or with `below` on the lower
// arc, reading from left to right either way.
void TextOnCircle(QPainter& p, QPointF centre, qreal radius, const QString& text, qreal middle, bool below) {
  const QFontMetricsF m(p.font());
  const qreal degreesPerPixel = 180.0 / (M_PI * radius);
  const qreal span = m.horizontalAdvance(text) * degreesPerPixel;
  // Upper arc: clockwise from the left end; lower arc: counter-clockwise from the left end.
  const qreal step = below ? -1 : 1;
  qreal at = middle - step * span / 2;
  for (const QChar c : text) {
    const qreal w = m.horizontalAdvance(c);
    const qreal letter = at + step * w * degreesPerPixel / 2;
    p.save();
    p.translate(centre);
    p.rotate(below ? letter - 180 : letter);
    p.translate(0, below ? radius : -radius);
    p.drawText(QPointF(-w / 2, m.ascent() / 4), QString(c));
    p.restore();
    at += step * w * degreesPerPixel;
  }
}

// Bold capitals spaced out, as a seal's lettering.
QFont Lettering(const QString& family, int pixels, qreal spacing) {
  QFont f(family);
  f.setPixelSize(pixels);
  f.setBold(true);
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

// The verifying agency's seal, our own drawing: a double ring carrying its name and its service,
// a shield with a tick over a sealed document at the centre, and the name set beside it.
QImage AgencyLogo() {
  QImage img = Blank(281, 116, Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor ink(28, 62, 112);
  const QColor gold(196, 150, 40);
  const QPointF c(58, 58);

  // Rings: a heavy outer one, a fine inner one, and the band between them for the lettering.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ink, 3.2));
  p.drawEllipse(c, 53, 53);
  p.setPen(QPen(ink, 1.2));
  p.drawEllipse(c, 48.5, 48.5);
  p.drawEllipse(c, 33, 33);
  p.setFont(Lettering(QStringLiteral("Liberation Sans"), 8, 0.4));
  p.setPen(ink);
  TextOnCircle(p, c, 39, QStringLiteral("QORA · VERIFICACIÓN"), 0, false);
  TextOnCircle(p, c, 39, QStringLiteral("FIRMA ELECTRÓNICA"), 180, true);
  // Two stars where the lettering meets.
  p.setBrush(gold);
  p.setPen(Qt::NoPen);
  for (const qreal side : {-1.0, 1.0}) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
      const qreal r = i % 2 ? 1.6 : 3.8;
      const qreal a = M_PI / 5 * i - M_PI / 2;
      star << QPointF(c.x() + side * 40.5 + r * std::cos(a), c.y() + r * std::sin(a));
    }
    p.drawPolygon(star);
  }

  // Centre: a document with its corner folded, a shield over it, a tick in the shield.
  QPainterPath sheet;
  sheet.moveTo(c.x() - 15, c.y() - 20);
  sheet.lineTo(c.x() + 7, c.y() - 20);
  sheet.lineTo(c.x() + 15, c.y() - 12);
  sheet.lineTo(c.x() + 15, c.y() + 20);
  sheet.lineTo(c.x() - 15, c.y() + 20);
  sheet.closeSubpath();
  p.setBrush(QColor(232, 238, 247));
  p.setPen(QPen(ink, 1.2));
  p.drawPath(sheet);
  p.setPen(QPen(QColor(150, 165, 190), 1));
  for (int line = 0; line < 3; ++line)
    p.drawLine(QPointF(c.x() - 10, c.y() - 12 + line * 5), QPointF(c.x() + 5, c.y() - 12 + line * 5));
  QPainterPath shield;
  const QPointF s(c.x() + 2, c.y() + 4);
  shield.moveTo(s.x() - 11, s.y() - 9);
  shield.lineTo(s.x() + 11, s.y() - 9);
  shield.cubicTo(s.x() + 11, s.y() + 4, s.x() + 6, s.y() + 11, s.x(), s.y() + 15);
  shield.cubicTo(s.x() - 6, s.y() + 11, s.x() - 11, s.y() + 4, s.x() - 11, s.y() - 9);
  p.setBrush(ink);
  p.setPen(QPen(gold, 1.5));
  p.drawPath(shield);
  p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF(
      {QPointF(s.x() - 5.5, s.y() + 1), QPointF(s.x() - 1, s.y() + 5.5), QPointF(s.x() + 6, s.y() - 3.5)}));

  // The name beside the seal, with a gold rule under it and the service below.
  p.setFont(Lettering(QStringLiteral("Liberation Serif"), 40, 4));
  p.setPen(ink);
  p.drawText(QRectF(124, 18, 154, 46), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QORA"));
  p.setPen(QPen(gold, 2));
  p.drawLine(QPointF(126, 66), QPointF(266, 66));
  QFont caption(QStringLiteral("Liberation Sans"));
  caption.setPixelSize(11);
  p.setFont(caption);
  p.setPen(ink);
  p.drawText(QRectF(126, 70, 152, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Servicio de verificación"));
  p.drawText(QRectF(126, 85, 152, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("de firmas electrónicas"));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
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
    if (!pic.image.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}

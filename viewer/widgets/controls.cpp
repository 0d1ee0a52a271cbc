/*
 * Backs the window's small controls: a picture list addressed by position or key, two painted
 * widgets and a palette lookup. Positions run from 1 so that 0 can mean not found; Picture answers
 * 0 with a null pixmap, which PictureBox shows as bare background.
 */
#include "widgets/controls.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <stdexcept>

namespace sorvani {

int ImageList::Add(const QPixmap& picture, const QString& key) {
  // Pictures without a key skip this test, so several may share the empty key.
  if (!key.isEmpty() && IndexOf(key) != 0) {
    throw std::runtime_error("La clave ya está asociada a un elemento de la colección.");
  }
  QPixmap scaled = picture;
  // A null picture stays null and still takes a position. In a 16x16 list, a 32x16 picture is
  // squeezed to half its width.
  if (!scaled.isNull() && scaled.size() != size_) {
    scaled = scaled.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  items_.push_back({scaled, key});
  return Count();
}

int ImageList::IndexOf(const QString& key) const {
  if (key.isEmpty()) return 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].key == key) return static_cast<int>(i) + 1;
  }
  return 0;
}

QPixmap ImageList::Picture(int index) const {
  if (index < 1 || index > Count()) return {};
  return items_[static_cast<size_t>(index) - 1].picture;
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
}

void PictureBox::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.drawPixmap(0, 0, picture_);
}

ShapeWidget::ShapeWidget(Kind kind, QColor colour, QWidget* parent)
    : QWidget(parent), kind_(kind), colour_(colour) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(colour_);
  if (kind_ == Kind::Line) {
    p.drawLine(0, 0, width() - 1, 0);
  } else {
    // The outline's right edge falls at x + width, so a 100-pixel widget passes 99 to keep it
    // visible.
    p.drawRect(0, 0, width() - 1, height() - 1);
  }
}

QColor SystemColour(int index) {
  const QPalette pal = QApplication::palette();
  switch (index) {
    case 5:
      return pal.color(QPalette::Base);
    case 8:
      return pal.color(QPalette::Text);
    case 16:
      return pal.color(QPalette::Dark);
    case 22:
      return pal.color(QPalette::Light);
    default:
      return pal.color(QPalette::Window);
  }
}

}  // namespace sorvani

// Small controls of the main window that Qt has no exact counterpart for: a keyed image list,
// a picture box with a tag, and the drawn frames and line.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

namespace sorvani {

// Pictures of one size, counted from 1, each optionally under a key (keys compare with case).
class ImageList {
 public:
  explicit ImageList(QSize size = {16, 16}) : size_(size) {}
  // Adds a picture, scaled to the list's size; returns its position. A key already present
  // throws std::runtime_error and leaves the list unchanged.
  int Add(const QPixmap& picture, const QString& key = {});
  // The position of the picture under the key; 0 when there is none.
  int IndexOf(const QString& key) const;
  // The picture at a position; a null pixmap when there is none.
  QPixmap Picture(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  QSize ImageSize() const { return size_; }

 private:
  struct Item {
    QPixmap picture;
    QString key;
  };
  QSize size_;
  std::vector<Item> items_;
};

// A plain panel with a tag and an optional picture drawn at its top left corner.
class PictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  QString Tag;
  void SetPicture(const QPixmap& picture);
  QPixmap Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

// A drawn rectangle outline or a horizontal line in one colour; takes no input.
class ShapeWidget : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Rectangle, Line };
  ShapeWidget(Kind kind, QColor colour, QWidget* parent = nullptr);
  QColor Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
  QColor colour_;
};

// Windows system colours by index, from the application's palette.
QColor SystemColour(int index);

}  // namespace sorvani

// Text that a window shows cut: every visible label, button, grid cell and column header whose
// text, measured in its own font, is wider (or taller) than the room its control gives it.
#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

namespace sorvani::testing {

inline QStringList ClippedTexts(const QWidget* window) {
  QStringList clipped;
  const auto report = [&](const QWidget* w, const QString& text, int need, int have) {
    if (need > have)
      clipped
          << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(w->objectName(), text).arg(need).arg(have);
  };
  for (const QLabel* l : window->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(window) || l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (l->wordWrap()) {
      report(l, l->text(), l->heightForWidth(l->width()), l->height());
      continue;
    }
    const QFontMetrics m(l->font());
    report(l, l->text(), m.horizontalAdvance(l->text()), room.width());
    report(l, l->text(), m.height(), room.height());
  }
  for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(window) || b->text().isEmpty()) continue;
    // A toolbar's picture buttons show no text (it is their tooltip).
    if (const auto* tool = qobject_cast<const QToolButton*>(b);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
      continue;
    // The style's frame and a little air on each side.
    report(b, b->text(), b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width());
  }
  for (const QTableWidget* t : window->findChildren<QTableWidget*>()) {
    if (!t->isVisibleTo(window)) continue;
    const QFontMetrics m(t->font());
    // A cell's and a header's text sit 3 pixels in from each side.
    for (int c = 0; c < t->columnCount(); ++c) {
      if (const QTableWidgetItem* h = t->horizontalHeaderItem(c))
        report(t, h->text(), m.horizontalAdvance(h->text()) + 6, t->columnWidth(c));
      for (int r = 0; r < t->rowCount(); ++r) {
        if (const QTableWidgetItem* i = t->item(r, c); i && !i->text().isEmpty())
          report(t, i->text(), m.horizontalAdvance(i->text()) + 6, t->columnWidth(c));
      }
    }
  }
  return clipped;
}

}  // namespace sorvani::testing

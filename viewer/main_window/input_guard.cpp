#include "main_window/input_guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWindow>

namespace sorvani {
namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputGuard::InputGuard(QWidget* open, QWidget* window, std::function<void()> escape)
    : open_(open), window_(window), escape_(std::move(escape)) {
  QCoreApplication::instance()->installEventFilter(this);
}

InputGuard::~InputGuard() {
  QCoreApplication::instance()->removeEventFilter(this);
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Close) {
    if (watched == window_ || (window_ && watched == window_->windowHandle())) return false;
    // Ignored as well as filtered, so a close request leaves any other window open.
    event->ignore();
    return true;
  }
  // Shortcuts go to their actions, which are commands: none runs now.
  if (type == QEvent::Shortcut) return true;
  if (!IsInput(type)) return false;
  // A window hands its input on to its widgets, where it is judged.
  if (watched->isWindowType()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (escape_) escape_();
    return true;
  }
  if (widget && open_ && (widget == open_ || open_->isAncestorOf(widget))) return false;
  event->ignore();
  return true;
}

}  // namespace sorvani

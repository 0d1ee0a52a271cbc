// While a verification runs the windows keep painting (timers, queued calls, the worker's news)
// but take no input, so no handler of ours runs in the middle of it because of a click or a key:
// only the widgets the guard lets through (Cancelar) and closing the main window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace sorvani {

class InputGuard final : public QObject {
 public:
  // `open`: the widgets that keep their input; `window`: the window whose close button works;
  // `escape`: run for the Escape key (the key itself goes nowhere).
  InputGuard(QWidget* open, QWidget* window, std::function<void()> escape);
  ~InputGuard() override;
  InputGuard(const InputGuard&) = delete;
  InputGuard& operator=(const InputGuard&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> open_;
  QPointer<QWidget> window_;
  std::function<void()> escape_;
};

}  // namespace sorvani

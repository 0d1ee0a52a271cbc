// The main of a GoogleTest binary that needs the viewer's windows: offscreen Qt, the web
// engine's sandbox off when running as root (as on build machines), a settings file of the
// test's own (never the user's), one QApplication.
// SORVANI_TEST_DPI (96 unless set) gives the screen's dots per inch, as Qt takes a desktop's: the
// same layout in device-independent pixels, drawn 144/96 times finer at 144. The product's Spanish
// is on, as in the program.
// Include it in exactly one source file of the test binary.
#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "app.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>

int main(int argc, char** argv) {
  // Windows write their place and the recent containers when they close.
  QTemporaryDir settings;
  if (!std::getenv("SORVANI_INI"))
    setenv("SORVANI_INI", settings.filePath("Sorvex.INI").toLocal8Bit().constData(), 1);
  // The verification journal too: never the user's.
  if (!std::getenv("XDG_DATA_HOME"))
    setenv("XDG_DATA_HOME", settings.filePath("data").toLocal8Bit().constData(), 1);
  // A screen larger than the main window's design size (the offscreen default is 800 x 600).
  if (!std::getenv("QT_QPA_PLATFORM")) {
    const QString screen = settings.filePath(QStringLiteral("screens.json"));
    QFile config(screen);
    const char* dpi = std::getenv("SORVANI_TEST_DPI");
    const double dpr = (dpi ? std::atof(dpi) : 96.0) / 96.0;
    if (config.open(QIODevice::WriteOnly)) {
      config.write(
          QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 1024,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": %1}]})")
              .arg(dpr > 0 ? dpr : 1.0)
              .toUtf8());
      config.close();
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).toLocal8Bit().constData(), 1);
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (getuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // No GPU offscreen; keeps the web engine from probing for one.
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  sorvani::UseSpanish(app);
  return RUN_ALL_TESTS();
}

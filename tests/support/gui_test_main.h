// The main of a GoogleTest binary that needs the viewer's windows: offscreen Qt, the web
// engine's sandbox off when running as root (as on build machines), a settings file of the
// test's own (never the user's), one QApplication.
// Include it in exactly one source file of the test binary.
#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>

int main(int argc, char** argv) {
  // Windows write their place and the recent containers when they close.
  QTemporaryDir settings;
  if (!std::getenv("SORVANI_INI"))
    setenv("SORVANI_INI", settings.filePath("Sorvex.INI").toLocal8Bit().constData(), 1);
  // A screen larger than the main window's design size (the offscreen default is 800 x 600).
  if (!std::getenv("QT_QPA_PLATFORM")) {
    const QString screen = settings.filePath(QStringLiteral("screens.json"));
    QFile config(screen);
    if (config.open(QIODevice::WriteOnly)) {
      config.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 1024,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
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
  return RUN_ALL_TESTS();
}

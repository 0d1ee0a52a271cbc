// The main of a GoogleTest binary that needs the viewer's windows: offscreen Qt, the web
// engine's sandbox off when running as root (as on build machines), one QApplication.
// Include it in exactly one source file of the test binary.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (getuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // No GPU offscreen; keeps the web engine from probing for one.
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: MIT
// The GoogleTest main of every suite that draws or measures text: fonts need a GUI application
// even where nothing is shown. Suites of widgets get the full application with the window's font.
#include <gtest/gtest.h>

#ifdef PULSEDEX_TEST_WIDGETS
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "app/window_font.h"
#else
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // ctest lists the tests at build time by running this, outside the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef PULSEDEX_TEST_WIDGETS
  QApplication app(argc, argv);
  QApplication::setFont(pulsedex::app::WindowFont());
  // What the window remembers between runs starts empty and goes nowhere else.
  const QTemporaryDir settings;
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, settings.path());
  }
#else
  QGuiApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}

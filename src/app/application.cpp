// SPDX-License-Identifier: MIT
#include "app/application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <cstdlib>
#include <exception>

namespace pulsedex::app {

// Keeps the program running when an event handler throws, and prepares the process around its
// windows: Qt's translations, the settings folder and a test for a display. Events pass through
// notify, which hands the text of an escaped exception to the stored handler, if one is set, and
// reports the event as not handled.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    if (handler_) handler_(error.what());
  } catch (...) {
    if (handler_) handler_("Unknown error");
  }
  return false;
}

QTranslator* InstallQtTranslations(QApplication& app, const QLocale& locale) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(&app);
  // The second load runs only if the first finds nothing for the locale.
  if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
      translator->load(QStringLiteral("qtbase_ru"), folder)) {
    app.installTranslator(translator);
    return translator;
  }
  delete translator;
  return nullptr;
}

void KeepSettingsInOwnFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/pulsedex");
  // QSettings keeps a path per format, and existing QSettings objects are not affected, so this
  // has to run before any is created.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, folder);
  }
}

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace pulsedex::app

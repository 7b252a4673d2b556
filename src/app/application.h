// SPDX-License-Identifier: MIT
// The application object. Commands catch their own errors (MainWindow::RunCommand); this is the
// net under everything else, so that nothing escaping an event handler ends the program.
#pragma once

#include <QApplication>
#include <QLocale>
#include <functional>
#include <string>

namespace pulsedex::app {

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  // Shows an error that escaped an event handler; the program then goes on.
  void SetErrorHandler(std::function<void(const std::string&)> handler) {
    handler_ = std::move(handler);
  }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::function<void(const std::string&)> handler_;
};

// Installs Qt's own translations (dialog buttons, file dialogs, context menus) for the system's
// locale, Russian when there are none for it. Returns the installed translator (owned by `app`),
// or null when no translation could be loaded.
class QTranslator* InstallQtTranslations(QApplication& app, const QLocale& locale);

// Points every settings file of the process, Qt's file dialog history (last folders) included, at
// the program's own folder under the user's configuration folder ($XDG_CONFIG_HOME/pulsedex).
void KeepSettingsInOwnFolder();

// True when the platform can open windows: a display is named, or a platform is chosen.
bool HasDisplay();

}  // namespace pulsedex::app

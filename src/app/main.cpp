// SPDX-License-Identifier: MIT
// The program's entry: initialise the application, create the main window, run the event loop.
#include <QIcon>
#include <QSettings>
#include <QSize>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/application.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/window_font.h"
#include "core/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: pulsedex [FILE.dtx]\n"
    "Draws digital timing diagrams. With FILE.dtx, the program starts with that data file\n"
    "loaded.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Without a display, draw diagrams with pulsedex-cli (see pulsedex-cli help).\n";

// What the command line asks for, read before the application exists, so that --help and
// --version work without a display.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError } action = Action::kRun;
  std::string file;
  std::string error;
};

CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (options && std::strcmp(arg, "--version") == 0) {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      // Qt's own options (-platform, -style, ...) take a value; leave both to Qt.
      const bool qt_with_value = std::strcmp(arg, "-platform") == 0 ||
                                 std::strcmp(arg, "-style") == 0 ||
                                 std::strcmp(arg, "-display") == 0;
      if (qt_with_value) {
        ++i;
        continue;
      }
      line.action = CommandLine::Action::kError;
      line.error = std::string("unknown option '") + arg + "'";
      return line;
    } else if (line.file.empty()) {
      line.file = arg;
    } else {
      line.action = CommandLine::Action::kError;
      line.error = "only one data file can be opened";
      return line;
    }
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pulsedex::app;
  const CommandLine line = ReadCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::printf("pulsedex %s\n", pulsedex::kVersion);
      return 0;
    case CommandLine::Action::kError:
      std::fprintf(stderr, "pulsedex: %s\nTry 'pulsedex --help'.\n", line.error.c_str());
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  if (!HasDisplay()) {
    std::fputs(
        "pulsedex cannot open its window: there is no display (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set); to draw a diagram without one, run "
        "pulsedex-cli render DIAGRAM.dtx PICTURE.png.\n",
        stderr);
    return 1;
  }
  Application app(argc, argv);
  app.setFont(WindowFont());
  KeepSettingsInOwnFolder();
  // The desktop's icon theme first (an installed program), else the icon built in.
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/pulsedex-%1.png").arg(size), QSize(size, size));
  }
  app.setWindowIcon(QIcon::fromTheme(QStringLiteral("pulsedex"), icon));
  app.setDesktopFileName(QStringLiteral("pulsedex"));
  InstallQtTranslations(app, QLocale::system());
  QtDialogs dialogs;
  // The window's place, the recent files and the like: $XDG_CONFIG_HOME/pulsedex/pulsedex.conf.
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("pulsedex"));
  auto* window = new MainWindow(dialogs);
  window->UseSettings(&settings);
  app.SetErrorHandler([window, &dialogs](const std::string& message) {
    dialogs.ShowError(window, ApplicationTitle(), ErrorBoxText(message));
  });
  window->show();
  window->activateWindow();  // without a window manager nothing else gives it the focus
  if (!line.file.empty()) window->LoadFile(QString::fromLocal8Bit(line.file.c_str()));
  const int result = app.exec();
  delete window;
  return result;
}

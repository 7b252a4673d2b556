// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <QGuiApplication>
#include <iostream>

#include "cli/cli.h"

namespace {
// Qt's notes about the session (no runtime folder in a plain shell) are not ours to report.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::cerr << message.toStdString() << '\n';
}
}  // namespace

int main(int argc, char** argv) {
  // Fonts need a GUI application, never a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietHandler);
  QGuiApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  pulsedex::cli::Console console{std::cin, std::cout, std::cerr};
  console.err_is_terminal = isatty(STDERR_FILENO) != 0;
  return pulsedex::cli::Run(args, console);
}

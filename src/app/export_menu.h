// SPDX-License-Identifier: MIT
// The window's "Экспорт" submenu: one entry per text format of the table of formats, each writing
// the diagram as the tables hold it now (no build needed) to a file chosen in its save dialog.
#pragma once

#include <QObject>
#include <map>
#include <string>
#include <string_view>

#include "app/dialogs.h"
#include "core/atomic_file.h"
#include "core/text_format.h"

class QAction;
class QMenu;

namespace pulsedex::render {
struct OutputFormat;
}  // namespace pulsedex::render

namespace pulsedex::app {

class MainWindow;

class ExportMenu : public QObject {
  Q_OBJECT

 public:
  // Registers the exporters' formats, then adds the submenu to `file_menu` before `before`.
  ExportMenu(MainWindow& window, Dialogs& dialogs, QMenu* file_menu, QAction* before);

  QMenu* Menu() const { return menu_; }

  // The options the window's export gives a format: each option's window value.
  static TextOptions WindowOptions(const TextFormat& format);

  // The message shown when the export's file cannot be written.
  static std::string WriteFailureMessage(const FileWriteError& error, const std::string& path);

 private:
  void Export(const render::OutputFormat& format);

  MainWindow& window_;
  Dialogs& dialogs_;
  QMenu* menu_;
  // Each format's dialog remembers its folder, name and entry from one use to the next.
  std::map<std::string_view, FileDialogSettings> settings_;
};

}  // namespace pulsedex::app

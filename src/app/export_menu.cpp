// SPDX-License-Identifier: MIT
#include "app/export_menu.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <cerrno>
#include <exception>
#include <optional>

#include "app/main_window.h"
#include "core/error.h"
#include "interop/text_formats.h"
#include "render/output_format.h"

namespace pulsedex::app {
namespace {

// Builds a submenu with one action per text format and runs the export behind each. An export asks
// for a path, has the format turn the document's parameters and tables into text, writes that
// text, and then shows the notes on what the format left out. Failures are thrown as messages for
// the user out of the command given to the window. Dialog settings are kept per format, so a later
// export starts from the earlier choices.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Why the system refused, as a user reads it.
std::string SystemReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "нет прав на запись";
    case ENOENT:
      return "такой папки нет";
    case ENOTDIR:
      return "часть пути — не папка";
    case EISDIR:
      return "это папка";
    case ENOSPC:
      return "на диске нет места";
    case EDQUOT:
      return "исчерпана дисковая квота";
    case EROFS:
      return "диск только для чтения";
    case EFBIG:
      return "файл больше, чем разрешено";
    case ENAMETOOLONG:
      return "слишком длинное имя";
    case ELOOP:
      return "символические ссылки ведут по кругу";
    // Errors without a wording of their own still show their number, so the user has something to
    // report.
    default:
      return "системная ошибка " + std::to_string(error);
  }
}

}  // namespace

ExportMenu::ExportMenu(MainWindow& window, Dialogs& dialogs, QMenu* file_menu, QAction* before)
    : QObject(&window), window_(window), dialogs_(dialogs) {
  // Must come before the loop below, which finds the formats by walking the table of output
  // formats.
  render::RegisterTextFormats(interop::TextFormats());
  menu_ = new QMenu(QStringLiteral("&Экспорт"), file_menu);
  menu_->setObjectName(QStringLiteral("ExportMenu"));
  file_menu->insertMenu(before, menu_);
  for (const render::OutputFormat& format : render::OutputFormats()) {
    // Only entries of the text kind go on, since the code below and Export read `format.text`
    // without a check.
    if (format.kind != render::FormatKind::kText) continue;
    QAction* action = menu_->addAction(FromView(format.text->menu_text));
    action->setObjectName(QStringLiteral("ExportAction_") + FromView(format.name));
    action->setToolTip(QStringLiteral("Записать диаграмму из таблиц в формате ") +
                       FromView(format.label));
    // The action keeps a reference to the table's entry, so the table must outlive the menu and
    // not move its entries.
    connect(action, &QAction::triggered, this, [this, &format] { Export(format); });
  }
}

// An option with an empty window value is left out altogether. One that takes no value is present
// with an empty string: its window value only switches it on.
TextOptions ExportMenu::WindowOptions(const TextFormat& format) {
  TextOptions options;
  for (const TextOption& option : format.options) {
    if (option.window_value.empty()) continue;
    options[std::string(option.name)] = option.takes_value ? std::string(option.window_value) : "";
  }
  return options;
}

std::string ExportMenu::WriteFailureMessage(const FileWriteError& error, const std::string& path) {
  // An explanation carried by the error wins; otherwise the text is put together from stage, path
  // and system error, as in «Не удалось создать «/a/b.v»: такой папки нет» for ENOENT before the
  // write stage.
  if (!error.explanation().empty()) return error.explanation();
  const std::string what = error.stage() == FileWriteError::Stage::kWrite ? "Не удалось записать «"
                                                                          : "Не удалось создать «";
  return what + path + "»: " + SystemReason(error.system_error());
}

void ExportMenu::Export(const render::OutputFormat& format) {
  window_.RunCommand([&] {
    const TextFormat& text = *format.text;
    const QString extension = FromView(text.extensions.front());
    // The map's key is a view, so the characters of the format's name must live as long as this
    // menu.
    FileDialogSettings& settings = settings_[format.name];
    // An empty filter marks the first use. Extensions a and b give "entry (*.a;*.b)|*.a;*.b|Все
    // файлы (*.*)|*.*".
    if (settings.filter.isEmpty()) {
      QStringList patterns;
      for (std::string_view e : text.extensions) patterns << QStringLiteral("*.") + FromView(e);
      const QString joined = patterns.join(u';');
      settings.filter = FromView(text.entry) + QStringLiteral(" (") + joined +
                        QStringLiteral(")|") + joined + QStringLiteral("|Все файлы (*.*)|*.*");
      settings.default_ext = extension;
      settings.title = QStringLiteral("Экспорт: ") + FromView(text.label);
      settings.confirm_overwrite = true;
    }
    // The data file's name is the likeliest one for its export.
    if (const QString file = window_.CurrentFile(); !file.isEmpty()) {
      const QFileInfo info(file);
      // Only the last suffix is replaced: /d/bus.v2.dtx suggests /d/bus.v2 with the new extension.
      // With no current file the remembered name stays.
      settings.file_name = info.path() + u'/' + info.completeBaseName() + u'.' + extension;
    }
    const std::optional<QString> chosen = dialogs_.ExecuteSave(&window_, settings);
    if (!chosen) return;
    const std::string path = QFile::encodeName(*chosen).toStdString();
    const DiagramDocument& document = window_.Document();
    TextExport exported;
    try {
      exported = text.write(document.ParameterTexts(), document.Tables(), WindowOptions(text));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      throw Error("Диаграмму нельзя записать в формате " + std::string(text.label) + ": " +
                  e.what());
    }
    try {
      WriteFileSafely(path, exported.text);
    } catch (const FileWriteError& e) {
      throw Error(WriteFailureMessage(e, path));
    }
    if (exported.notes.empty()) return;
    QString shown = QStringLiteral("Записано. Формат ") + FromView(text.label) +
                    QStringLiteral(" передаёт не всё:");
    for (const std::string& note : exported.notes) {
      shown += QStringLiteral("\n• ") + QString::fromStdString(note);
    }
    dialogs_.ShowMessage(&window_, ApplicationTitle(), shown);
  });
}

}  // namespace pulsedex::app

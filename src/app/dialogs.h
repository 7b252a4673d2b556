// SPDX-License-Identifier: MIT
// Everything modal that the main window shows goes through this interface, so that tests can
// answer without a modal loop.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QDialog;
class QWidget;

namespace pulsedex::app {

// What one of the window's file dialogs offers, and what it remembers from one use to the next.
struct FileDialogSettings {
  // Entries as "description|pattern" pairs, one string for all, e.g.
  // "Файлы временных диаграмм (*.DTX)|*.dtx|Все файлы (*.*)|*.*".
  QString filter;
  int filter_index = 1;  // 1-based, the entry selected
  QString default_ext;   // empty: no extension added
  QString file_name;     // proposed name; the last accepted one within a run
  QString title;         // empty: the platform's title
  bool confirm_overwrite = false;
};

// The answers to "save the changes first?".
enum class SaveAnswer { kYes, kNo, kCancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // An error box: `caption` is the application's title, a stop icon, an OK button.
  virtual void ShowError(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The simple message box with an OK button (the segment message).
  virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text) = 0;
  // "Да" / "Нет" / "Отмена" under `text`; closing the box is "Отмена".
  virtual SaveAnswer AskSaveChanges(QWidget* parent, const QString& caption,
                                    const QString& text) = 0;
  // "Да" / "Нет" under `text`; closing the box is "Нет". True for "Да".
  virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A file dialog; the confirmed full path, or nothing on Cancel. The implementation updates
  // `settings.file_name` and `settings.filter_index` on OK.
  virtual std::optional<QString> ExecuteOpen(QWidget* parent, FileDialogSettings& settings) = 0;
  virtual std::optional<QString> ExecuteSave(QWidget* parent, FileDialogSettings& settings) = 0;
  // Shows a dialog modally and returns its result.
  virtual int ExecModal(QDialog* dialog) = 0;
};

// The real boxes and dialogs.
class QtDialogs : public Dialogs {
 public:
  void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
  void ShowMessage(QWidget* parent, const QString& caption, const QString& text) override;
  SaveAnswer AskSaveChanges(QWidget* parent, const QString& caption, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) override;
  std::optional<QString> ExecuteOpen(QWidget* parent, FileDialogSettings& settings) override;
  std::optional<QString> ExecuteSave(QWidget* parent, FileDialogSettings& settings) override;
  int ExecModal(QDialog* dialog) override;
};

// "desc|pattern|desc|pattern" as Qt name filters ("desc (pattern)"), each pattern shown once.
QStringList NameFilters(const QString& filter);

// Gives the focus back to the window of `parent` after a modal box closed.
void ReactivateWindow(QWidget* parent);

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
#include "app/dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

namespace pulsedex::app {

// Runs the modal boxes and file dialogs, and returns their answers as plain values. Each run ends
// by giving the focus back to the parent's window through ReactivateWindow. Both file dialogs
// share Execute, which turns the stored filter string into Qt's form with NameFilters, and writes
// the chosen name and filter back into the caller's settings only when a file was accepted.
QStringList NameFilters(const QString& filter) {
  // The dialog filters by the patterns in an entry's last brackets, separated by blanks. Where
  // the description already ends in its own patterns ("Все файлы (*.*)"), those brackets serve,
  // so the entry shows its patterns once.
  static const QRegularExpression trailing(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
  // Brings both spellings of a pattern list to one form for comparing: "*.dtx;*.txt" and "*.dtx;
  // *.txt" both become "*.dtx *.txt".
  const auto blanks = [](QString patterns) {
    patterns.replace(u';', u' ');
    return patterns.simplified();
  };
  const QStringList parts = filter.split(u'|');
  QStringList result;
  // Takes the parts in pairs; a last description without a pattern is dropped, and an empty filter
  // string gives an empty list.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString patterns = blanks(parts[i + 1]);
    const QRegularExpressionMatch match = trailing.match(description);
    // Case is ignored so that "Файлы (*.DTX)|*.dtx" counts as already showing its pattern and
    // stays "Файлы (*.DTX)". "Text|*.txt" has no brackets and becomes "Text (*.txt)".
    if (match.hasMatch() && blanks(match.captured(2)).compare(patterns, Qt::CaseInsensitive) == 0) {
      result << match.captured(1) + u'(' + blanks(match.captured(2)) + u')';
    } else {
      result << description + QStringLiteral(" (") + patterns + u')';
    }
  }
  return result;
}

void ReactivateWindow(QWidget* parent) {
  // Without a window manager nothing gives the focus back to the window a modal box was shown
  // over; until something does, the window's shortcuts do not fire.
  if (parent == nullptr) return;
  QWidget* window = parent->window();
  // A hidden window is left alone.
  if (window->isVisible()) {
    window->raise();
    window->activateWindow();
  }
}

void QtDialogs::ShowError(QWidget* parent, const QString& caption, const QString& text) {
  {
    // The inner block destroys the box before the window is activated again; the other boxes below
    // do the same.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
  }
  ReactivateWindow(parent);
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
  {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
  }
  ReactivateWindow(parent);
}

SaveAnswer QtDialogs::AskSaveChanges(QWidget* parent, const QString& caption, const QString& text) {
  // Stays in force unless Да or Нет was clicked, so no other way of closing the box can pass for
  // consent to drop or save the changes.
  SaveAnswer answer = SaveAnswer::kCancel;
  {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes) answer = SaveAnswer::kYes;
    if (box.clickedButton() == no) answer = SaveAnswer::kNo;
  }
  ReactivateWindow(parent);
  return answer;
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  bool answer = false;
  {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Buttons added by hand need an explicit one for Escape and for closing the box; here both
    // mean Нет.
    box.setEscapeButton(no);
    box.exec();
    answer = box.clickedButton() == yes;
  }
  ReactivateWindow(parent);
  return answer;
}

namespace {

std::optional<QString> Execute(QWidget* parent, FileDialogSettings& settings,
                               QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, settings.title);
  dialog.setAcceptMode(mode);
  // Opening requires a file that exists, while saving must also accept a new name.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.confirm_overwrite);
  const QStringList filters = NameFilters(settings.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // Keeps a stored index within the list: with two filters, 0 becomes 1 and 5 becomes 2. The
    // clamp needs at least one filter, or its upper bound would fall below the lower one.
    const int index = std::clamp(settings.filter_index, 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  if (!settings.default_ext.isEmpty()) dialog.setDefaultSuffix(settings.default_ext);
  if (!settings.file_name.isEmpty()) dialog.selectFile(settings.file_name);
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  ReactivateWindow(parent);
  // On Cancel the settings keep their former name and filter for the next use.
  if (!accepted) return std::nullopt;
  settings.file_name = dialog.selectedFiles().first();
  // Goes back from Qt's filter text to the 1-based index. A filter that is not found gives -1 + 1
  // = 0, which the next line raises to 1; this also covers an empty filter list.
  settings.filter_index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (settings.filter_index < 1) settings.filter_index = 1;
  return settings.file_name;
}

}  // namespace

std::optional<QString> QtDialogs::ExecuteOpen(QWidget* parent, FileDialogSettings& settings) {
  return Execute(parent, settings, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::ExecuteSave(QWidget* parent, FileDialogSettings& settings) {
  return Execute(parent, settings, QFileDialog::AcceptSave);
}

int QtDialogs::ExecModal(QDialog* dialog) {
  const int result = dialog->exec();
  // The dialog is read after it has closed, so it must not delete itself on closing; freeing it is
  // left to the caller.
  ReactivateWindow(dialog->parentWidget());
  return result;
}

}  // namespace pulsedex::app

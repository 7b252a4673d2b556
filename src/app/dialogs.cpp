// SPDX-License-Identifier: MIT
#include "app/dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace pulsedex::app {

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    result << parts[i] + QStringLiteral(" (") + patterns + u')';
  }
  return result;
}

void QtDialogs::ShowError(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

namespace {

std::optional<QString> Execute(QWidget* parent, FileDialogSettings& settings,
                               QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, settings.title);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.confirm_overwrite);
  const QStringList filters = NameFilters(settings.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = std::clamp(settings.filter_index, 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  if (!settings.default_ext.isEmpty()) dialog.setDefaultSuffix(settings.default_ext);
  if (!settings.file_name.isEmpty()) dialog.selectFile(settings.file_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  settings.file_name = dialog.selectedFiles().first();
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

int QtDialogs::ExecModal(QDialog* dialog) { return dialog->exec(); }

}  // namespace pulsedex::app

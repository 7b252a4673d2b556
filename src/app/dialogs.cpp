// SPDX-License-Identifier: MIT
#include "app/dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace pulsedex::app {

QStringList NameFilters(const QString& filter) {
  // The dialog filters by the patterns in an entry's last brackets, separated by blanks. Where
  // the description already ends in its own patterns ("Все файлы (*.*)"), those brackets serve,
  // so the entry shows its patterns once.
  static const QRegularExpression trailing(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
  const auto blanks = [](QString patterns) {
    patterns.replace(u';', u' ');
    return patterns.simplified();
  };
  const QStringList parts = filter.split(u'|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString patterns = blanks(parts[i + 1]);
    const QRegularExpressionMatch match = trailing.match(description);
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
  if (window->isVisible()) {
    window->raise();
    window->activateWindow();
  }
}

void QtDialogs::ShowError(QWidget* parent, const QString& caption, const QString& text) {
  {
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
  SaveAnswer answer = SaveAnswer::kCancel;
  {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("&Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes) answer = SaveAnswer::kYes;
    if (box.clickedButton() == no) answer = SaveAnswer::kNo;
  }
  ReactivateWindow(parent);
  return answer;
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
  // The folders of the recent files join the places the dialog offers to go back to.
  QStringList history = dialog.history();
  for (const QString& folder : settings.recent_folders) {
    if (!history.contains(folder)) history << folder;
  }
  dialog.setHistory(history);
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  ReactivateWindow(parent);
  if (!accepted) return std::nullopt;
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

int QtDialogs::ExecModal(QDialog* dialog) {
  const int result = dialog->exec();
  ReactivateWindow(dialog->parentWidget());
  return result;
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  bool yes_clicked = false;
  {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
    // Replacing a file is the answer that loses data: Enter must not give it by accident.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    yes_clicked = box.clickedButton() == yes;
  }
  ReactivateWindow(parent);
  return yes_clicked;
}

namespace {

const QString& ActualSizeText() {
  static const QString text = QStringLiteral("&Натуральная величина (100 %)");
  return text;
}

}  // namespace

bool QtDialogs::ExecutePrint(QWidget* parent, QPrinter& printer, bool& actual_size) {
  bool accepted = false;
  {
    QPrintDialog dialog(&printer, parent);
    // The choice between the page's size and the diagram's own, on a tab of its own.
    auto* options = new QWidget;
    options->setWindowTitle(QStringLiteral("Диаграмма"));
    auto* actual = new QCheckBox(ActualSizeText(), options);
    actual->setObjectName(QStringLiteral("ActualSizeCheck"));
    actual->setChecked(actual_size);
    auto* layout = new QVBoxLayout(options);
    layout->addWidget(actual);
    layout->addStretch();
    dialog.setOptionTabs({options});
    accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) actual_size = actual->isChecked();
  }
  ReactivateWindow(parent);
  return accepted;
}

void QtDialogs::ShowPrintPreview(QWidget* parent, QPrinter& printer, bool& actual_size,
                                 const std::function<void(QPrinter&, bool)>& paint) {
  {
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { paint(*target, actual_size); });
    if (auto* tools = dialog.findChild<QToolBar*>()) {
      QAction* actual = tools->addAction(QString(ActualSizeText()).remove(u'&'));
      actual->setObjectName(QStringLiteral("ActualSizeAction"));
      actual->setCheckable(true);
      actual->setChecked(actual_size);
      QObject::connect(actual, &QAction::toggled, &dialog, [&](bool checked) {
        actual_size = checked;
        if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) preview->updatePreview();
      });
    }
    // Room for the whole tool bar, the size choice at its end included.
    dialog.resize(std::max(dialog.width(), 960), std::max(dialog.height(), 720));
    dialog.exec();
  }
  ReactivateWindow(parent);
}

bool MayReplace(Dialogs& dialogs, QWidget* parent, const QString& caption, const QString& path,
                const QString& known) {
  const QFileInfo target(path);
  if (!target.exists()) return true;
  if (!known.isEmpty() && target == QFileInfo(known)) return true;
  return dialogs.AskYesNo(
      parent, caption,
      QStringLiteral("Файл %1 уже существует. Заменить его?").arg(target.fileName()));
}

}  // namespace pulsedex::app

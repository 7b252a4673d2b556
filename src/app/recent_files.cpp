// SPDX-License-Identifier: MIT
#include "app/recent_files.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace pulsedex::app {

namespace {

const QString& Key() {
  static const QString key = QStringLiteral("recentFiles");
  return key;
}

// The path as the menu shows it: the home folder as "~", and an "&" of the name doubled so that
// only the number is a key.
QString MenuText(int number, const QString& path) {
  QString shown = QDir::toNativeSeparators(path);
  const QString home = QDir::toNativeSeparators(QDir::homePath());
  if (shown.startsWith(home + QDir::separator())) shown = u'~' + shown.mid(home.size());
  shown.replace(u'&', QStringLiteral("&&"));
  return QStringLiteral("&%1 %2").arg(number).arg(shown);
}

}  // namespace

void RecentFiles::UseSettings(QSettings* settings) {
  settings_ = settings;
  if (settings_ == nullptr) return;
  files_.clear();
  for (const QString& file : settings_->value(Key()).toStringList()) {
    if (!file.isEmpty() && !files_.contains(file) && files_.size() < kMostFiles) files_ << file;
  }
  FillMenu();
  Q_EMIT Changed();
}

QStringList RecentFiles::Folders() const {
  QStringList folders;
  for (const QString& file : files_) {
    const QString folder = QFileInfo(file).absolutePath();
    if (!folders.contains(folder)) folders << folder;
  }
  return folders;
}

void RecentFiles::Add(const QString& path) {
  const QString file = QFileInfo(path).absoluteFilePath();
  files_.removeAll(file);
  files_.prepend(file);
  while (files_.size() > kMostFiles) files_.removeLast();
  Store();
}

void RecentFiles::Remove(const QString& path) {
  if (files_.removeAll(QFileInfo(path).absoluteFilePath()) > 0) Store();
}

void RecentFiles::Clear() {
  files_.clear();
  Store();
}

void RecentFiles::Store() {
  if (settings_ != nullptr) {
    settings_->setValue(Key(), files_);
    settings_->sync();  // another instance started later finds the list
  }
  FillMenu();
  Q_EMIT Changed();
}

void RecentFiles::ShowIn(QMenu* menu, std::function<void(const QString&)> open) {
  menu_ = menu;
  open_ = std::move(open);
  // The entries are made once and only relabelled: an entry may change the list while its own
  // signal runs, and a list that changes on every save must not make new objects each time.
  for (int i = 0; i < kMostFiles; ++i) {
    QAction* entry = menu_->addAction(QString());
    entry->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
    connect(entry, &QAction::triggered, this, [this, i] {
      if (i < files_.size() && open_) open_(files_[i]);
    });
    entries_.push_back(entry);
  }
  menu_->addSeparator();
  QAction* clear = menu_->addAction(QStringLiteral("&Очистить список"));
  clear->setObjectName(QStringLiteral("ClearRecentFilesAction"));
  connect(clear, &QAction::triggered, this, &RecentFiles::Clear);
  FillMenu();
}

void RecentFiles::FillMenu() {
  if (menu_ == nullptr) return;
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
    QAction* entry = entries_[static_cast<size_t>(i)];
    const bool used = i < files_.size();
    entry->setVisible(used);
    entry->setText(used ? MenuText(i + 1, files_[i]) : QString());
    entry->setToolTip(used ? QDir::toNativeSeparators(files_[i]) : QString());
  }
  menu_->menuAction()->setEnabled(!files_.empty());
}

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
// The data files used last, newest first, kept in the program's settings file so that they are
// offered again after a restart.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QSettings;

namespace pulsedex::app {

class RecentFiles : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMostFiles = 9;

  explicit RecentFiles(QObject* parent = nullptr) : QObject(parent) {}

  // Reads the list from `settings` and writes every change there from now on; `settings` must
  // outlive this. Without settings the list lives for the run only.
  void UseSettings(QSettings* settings);

  const QStringList& Files() const { return files_; }
  // The folders of the files, each once, in the order of their newest file.
  QStringList Folders() const;
  // Puts `path` (made absolute) first, dropping an older entry of the same file and the oldest
  // beyond kMostFiles.
  void Add(const QString& path);
  void Remove(const QString& path);
  void Clear();

  // Keeps `menu` listing the files, numbered 1 to 9 with those digits as keys, then the command
  // that empties the list; `open` runs with the path of the entry chosen. The menu is disabled
  // while the list is empty. Once only.
  void ShowIn(QMenu* menu, std::function<void(const QString&)> open);

 Q_SIGNALS:
  void Changed();

 private:
  void Store();
  void FillMenu();

  QStringList files_;
  QSettings* settings_ = nullptr;
  QMenu* menu_ = nullptr;
  std::vector<QAction*> entries_;  // one per place in the list, hidden while unused
  std::function<void(const QString&)> open_;
};

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
// Watches the data file the window shows, and tells when another program changed it. Editors
// and this program save by writing a new file and renaming it over the old one, which ends a
// plain watch on the old file: the watch is armed again on the new one. A change that leaves the
// file's bytes as the window last read or wrote them (its own save) is no change.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

namespace pulsedex::app {

class FileWatcher : public QObject {
  Q_OBJECT

 public:
  explicit FileWatcher(QObject* parent = nullptr);

  // Watches `path` (nothing for an empty path), whose bytes are now as the window knows them;
  // the path already watched stays as it is.
  void Watch(const QString& path);
  // The file's bytes are as the window knows them again (after it loaded or saved them).
  void Known();
  QString Path() const { return path_; }

 Q_SIGNALS:
  // The file's bytes differ from the ones known; emitted once per difference.
  void Changed(const QString& path);

 private:
  void Rearm();
  void Check();
  static QByteArray Digest(const QString& path);

  QFileSystemWatcher* watcher_;
  // Writers touch a file several times in a row: it is read once they are done.
  QTimer* settle_;
  QString path_;
  QByteArray known_;
};

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
#include "app/file_watcher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace pulsedex::app {

namespace {
// Reports a change of one file by content, not by notification. Watch events only restart a short
// timer; when it runs out, the file is hashed and compared with the digest last known. Whoever
// loads or saves the file must call Known afterwards, or that content will be reported as new.
constexpr int kSettleMs = 200;
}  // namespace

FileWatcher::FileWatcher(QObject* parent) : QObject(parent) {
  watcher_ = new QFileSystemWatcher(this);
  settle_ = new QTimer(this);
  // Each start begins the wait again, so a burst of events ends in one check, 200 ms after the
  // last.
  settle_->setSingleShot(true);
  settle_->setInterval(kSettleMs);
  connect(settle_, &QTimer::timeout, this, &FileWatcher::Check);
  // The file's own watch ends when the file is replaced; its folder's watch sees the new one.
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_->start(); });
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!path_.isEmpty() && QFileInfo::exists(path_)) settle_->start();
  });
}

void FileWatcher::Watch(const QString& path) {
  const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
  if (absolute == path_) return;
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  settle_->stop();
  path_ = absolute;
  Known();
  if (path_.isEmpty()) return;
  watcher_->addPath(QFileInfo(path_).absolutePath());
  Rearm();
}

void FileWatcher::Known() { known_ = path_.isEmpty() ? QByteArray() : Digest(path_); }

void FileWatcher::Rearm() {
  if (!watcher_->files().contains(path_) && QFileInfo::exists(path_)) watcher_->addPath(path_);
}

void FileWatcher::Check() {
  if (path_.isEmpty()) return;
  Rearm();
  const QByteArray now = Digest(path_);
  // A file gone (and not yet back) is no new content to load.
  if (now.isEmpty() || now == known_) return;
  // Stored before the signal, so the same content is not reported again.
  known_ = now;
  Q_EMIT Changed(path_);
}

QByteArray FileWatcher::Digest(const QString& path) {
  QFile file(path);
  // An empty result means unreadable; a readable file of zero bytes still has a full digest.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return hash.result();
}

}  // namespace pulsedex::app

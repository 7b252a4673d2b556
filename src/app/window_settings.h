// SPDX-License-Identifier: MIT
// The window's layout kept between runs in the program's settings file: its size and place, and
// any other piece a view wants back (the zoom, a splitter's or a panel's state) under its own key.
#pragma once

#include <QString>
#include <QVariant>

class QSettings;
class QWidget;

namespace pulsedex::app {

class WindowSettings {
 public:
  // `settings` must outlive this.
  explicit WindowSettings(QSettings& settings) : settings_(settings) {}

  // Gives `window` the size and place saved last. A place off every screen (a monitor unplugged
  // since) is ignored and the window keeps its own; the size is still taken.
  void RestoreGeometry(QWidget& window) const;
  void SaveGeometry(const QWidget& window);

  // A piece of the layout by name; `fallback` when none was saved.
  QVariant Value(const QString& key, const QVariant& fallback = {}) const;
  void SetValue(const QString& key, const QVariant& value);

 private:
  QSettings& settings_;
};

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
#include "app/window_settings.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace pulsedex::app {

namespace {

QString Key(const QString& name) { return QStringLiteral("window/") + name; }

// True when enough of the window's top edge, where it is grabbed, lies on a screen.
bool OnSomeScreen(const QRect& place) {
  const QRect grip(place.left(), place.top(), place.width(), 24);
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shared = screen->availableGeometry().intersected(grip);
    if (shared.width() >= 48 && shared.height() > 0) return true;
  }
  return false;
}

}  // namespace

void WindowSettings::RestoreGeometry(QWidget& window) const {
  const QRect place = settings_.value(Key(QStringLiteral("geometry"))).toRect();
  if (place.isValid()) {
    if (OnSomeScreen(place)) {
      window.setGeometry(place);
    } else {
      window.resize(place.size());
    }
  }
  if (settings_.value(Key(QStringLiteral("maximized")), false).toBool()) {
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
  }
}

void WindowSettings::SaveGeometry(const QWidget& window) {
  // The size and place it has when not maximized, for the next run to start from.
  const bool maximized = window.isMaximized();
  settings_.setValue(Key(QStringLiteral("geometry")),
                     maximized ? window.normalGeometry() : window.geometry());
  settings_.setValue(Key(QStringLiteral("maximized")), maximized);
}

QVariant WindowSettings::Value(const QString& key, const QVariant& fallback) const {
  return settings_.value(Key(key), fallback);
}

void WindowSettings::SetValue(const QString& key, const QVariant& value) {
  settings_.setValue(Key(key), value);
}

}  // namespace pulsedex::app

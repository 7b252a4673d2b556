// SPDX-License-Identifier: MIT
// Finds a widget or action of a window by the objectName docs/window-names.md gives it, as
// scripts and accessibility tools do: the window's members are its own.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace pulsedex::app::testing_support {

// The child of `window` named `name` and of type T; one missing or of another type is a fault
// of the test or of the window, thrown so that it is never taken for a null widget.
template <typename T>
T* Widget(const QObject& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) {
    throw std::logic_error(std::string("no ") + T::staticMetaObject.className() + " named " + name +
                           " in " + window.objectName().toStdString());
  }
  return child;
}

}  // namespace pulsedex::app::testing_support

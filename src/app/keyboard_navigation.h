// SPDX-License-Identifier: MIT
// Keys that leave a table and reach the menus: Tab moves inside a table, so Ctrl+Tab and
// Ctrl+Shift+Tab move the focus to the next and the previous control; F10 opens the menu bar.
#pragma once

class QMainWindow;
class QWidget;

namespace pulsedex::app {

void InstallKeyboardNavigation(QMainWindow* window);

// The control after (or before) the one holding the focus in `window`'s focus chain, a table
// counting as one control with its cell editor and headers; null when there is none.
QWidget* NextControl(QWidget* window, bool forward);

}  // namespace pulsedex::app

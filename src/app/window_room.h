// SPDX-License-Identifier: MIT
// Room for a pane that comes into view: the window grows by it rather than squeezing what it
// already shows, as far as its screen allows.
#pragma once

#include <Qt>

class QWidget;

namespace pulsedex::app {

// Grows `window` by up to `extra` pixels across `along` (wider for Qt::Horizontal, taller for
// Qt::Vertical) within its screen's free area, moving it back where it would reach past it. A
// maximized or full-screen window is left alone. Returns how many pixels it grew.
int GrowWithinScreen(QWidget& window, Qt::Orientation along, int extra);

}  // namespace pulsedex::app

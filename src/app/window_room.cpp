// SPDX-License-Identifier: MIT
#include "app/window_room.h"

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace pulsedex::app {

// Works out the largest client size that the screen's free area and the window's maximum size
// permit, resizes to it, then shifts the frame back inside that area.
int GrowWithinScreen(QWidget& window, Qt::Orientation along, int extra) {
  if (extra <= 0 || window.isMaximized() || window.isFullScreen() || window.screen() == nullptr) {
    return 0;
  }
  const QRect free = window.screen()->availableGeometry();
  // The frame's own edges count against the free area; the size set is the client's.
  const QRect frame = window.frameGeometry();
  const int frame_extra =
      along == Qt::Horizontal ? frame.width() - window.width() : frame.height() - window.height();
  const int now = along == Qt::Horizontal ? window.width() : window.height();
  const int most = along == Qt::Horizontal ? window.maximumWidth() : window.maximumHeight();
  const int room = (along == Qt::Horizontal ? free.width() : free.height()) - frame_extra;
  // With now 600, extra 300, room 800 and no lower maximum, this gives 800, so the window grows by
  // 200.
  const int wanted = std::min({now + extra, room, most});
  const int grown = wanted - now;
  if (grown <= 0) return 0;
  // The new frame is computed from the old one rather than read back after the resize.
  QRect placed = frame;
  if (along == Qt::Horizontal) {
    window.resize(wanted, window.height());
    placed.setWidth(frame.width() + grown);
    if (placed.right() > free.right()) placed.moveRight(free.right());
    // The left edge is put right last, so it wins if both cannot fit.
    placed.moveLeft(std::max(placed.left(), free.left()));
  } else {
    window.resize(window.width(), wanted);
    placed.setHeight(frame.height() + grown);
    if (placed.bottom() > free.bottom()) placed.moveBottom(free.bottom());
    placed.moveTop(std::max(placed.top(), free.top()));
  }
  if (placed.topLeft() != frame.topLeft()) window.move(placed.topLeft());
  return grown;
}

}  // namespace pulsedex::app

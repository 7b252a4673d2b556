// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

namespace pulsedex::app {

// The windows' font: "MS Sans Serif" 8 points (11 pixels at 96 dots per inch); fontconfig
// puts its nearest sans-serif face in its place.
inline QFont WindowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  return font;
}

}  // namespace pulsedex::app

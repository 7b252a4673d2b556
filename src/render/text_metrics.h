// SPDX-License-Identifier: MIT
// The font of the diagram's texts and how they measure, shared by the canvases that draw the
// diagram, so that a picture is laid out alike whichever canvas draws it.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace pulsedex::render {

class TextMetrics {
 public:
  // The platform default: "MS Sans Serif", 8 points.
  const std::string& FontName() const { return font_name_; }
  int32_t FontSize() const { return font_points_; }
  void SetFontName(const std::string& name);
  void SetFontSize(int32_t points);

  // The QFont that text is drawn and measured with, made afresh.
  QFont CurrentFont() const;
  // CurrentFont() and its metrics, kept until the font changes: measuring is the drawing's most
  // frequent call.
  const QFont& Font() const;
  const QFontMetrics& Metrics() const;

  int32_t Width(const QString& text) const { return Metrics().horizontalAdvance(text); }
  int32_t Width(const std::string& text) const;
  // The same for every text: the font's line height.
  int32_t Height() const { return Metrics().height(); }

 private:
  void FontChanged();

  std::string font_name_ = "MS Sans Serif";
  int32_t font_points_ = 8;
  mutable std::optional<QFont> font_;
  mutable std::optional<QFontMetrics> metrics_;
};

// Pixel height of a font of `points` at 96 dots per inch: round(points * 96 / 72).
int32_t PointsToPixels(int32_t points);

QString ToQString(const std::string& text);

}  // namespace pulsedex::render

// SPDX-License-Identifier: MIT
// The font of the diagram's texts and how they measure, shared by the canvases that draw the
// diagram, so that a picture is laid out alike whichever canvas draws it.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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
  // CurrentFont() and its metrics, kept for every font used: measuring is the drawing's most
  // frequent call, and a pass changes the font at every row.
  const QFont& Font() const;
  const QFontMetrics& Metrics() const;

  int32_t Width(const QString& text) const { return Metrics().horizontalAdvance(text); }
  // Remembered per font: a diagram measures the same tick labels, values and names over and
  // over, and Qt lays a text out anew each time.
  int32_t Width(const std::string& text) const;
  // The same for every text: the font's line height.
  int32_t Height() const { return Metrics().height(); }

 private:
  struct KnownFont {
    std::string name;
    int32_t points;
    QFont font;
    QFontMetrics metrics;
    std::unordered_map<std::string, int32_t> widths;
  };
  KnownFont& Current() const;

  std::string font_name_ = "MS Sans Serif";
  int32_t font_points_ = 8;
  mutable std::vector<std::unique_ptr<KnownFont>> fonts_;
  mutable KnownFont* current_ = nullptr;
};

// Pixel height of a font of `points` at 96 dots per inch: round(points * 96 / 72).
int32_t PointsToPixels(int32_t points);

QString ToQString(const std::string& text);

}  // namespace pulsedex::render

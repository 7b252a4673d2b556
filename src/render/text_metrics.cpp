// SPDX-License-Identifier: MIT
#include "render/text_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pulsedex::render {

int32_t PointsToPixels(int32_t points) {
  return static_cast<int32_t>(std::lround(static_cast<double>(points) * 96.0 / 72.0));
}

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void TextMetrics::SetFontName(const std::string& name) {
  if (name != font_name_) FontChanged();
  font_name_ = name;
}

void TextMetrics::SetFontSize(int32_t points) {
  if (points != font_points_) FontChanged();
  font_points_ = points;
}

void TextMetrics::FontChanged() {
  font_.reset();
  metrics_.reset();
}

QFont TextMetrics::CurrentFont() const {
  QFont font(ToQString(font_name_));
  font.setPixelSize(std::max(1, PointsToPixels(std::abs(font_points_))));
  font.setStyleStrategy(QFont::NoAntialias);
  font.setKerning(false);
  return font;
}

const QFont& TextMetrics::Font() const {
  Metrics();
  return *font_;
}

const QFontMetrics& TextMetrics::Metrics() const {
  if (!metrics_) {
    font_ = CurrentFont();
    metrics_.emplace(*font_);
  }
  return *metrics_;
}

int32_t TextMetrics::Width(const std::string& text) const { return Width(ToQString(text)); }

}  // namespace pulsedex::render

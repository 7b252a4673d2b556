// SPDX-License-Identifier: MIT
#include "render/text_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pulsedex::render {

// Measures texts in the chosen font and remembers the results, converting points to pixels by
// rounding: 8 points give 10.67, so 11. The setters only record the choice and drop the current
// entry. The next measurement finds or builds the entry for that name and size through Current().
int32_t PointsToPixels(int32_t points) {
  return static_cast<int32_t>(std::lround(static_cast<double>(points) * 96.0 / 72.0));
}

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {
// Texts remembered per font: more than a diagram's distinct labels, few enough to stay small.
constexpr size_t kRememberedWidths = 1 << 16;
}  // namespace

void TextMetrics::SetFontName(const std::string& name) {
  if (name == font_name_) return;
  font_name_ = name;
  current_ = nullptr;
}

void TextMetrics::SetFontSize(int32_t points) {
  if (points == font_points_) return;
  font_points_ = points;
  current_ = nullptr;
}

QFont TextMetrics::CurrentFont() const {
  QFont font(ToQString(font_name_));
  // The sign of the size is ignored, and size 0 becomes 1 pixel because Qt needs a positive pixel
  // size.
  font.setPixelSize(std::max(1, PointsToPixels(std::abs(font_points_))));
  font.setStyleStrategy(QFont::NoAntialias);
  font.setKerning(false);
  return font;
}

TextMetrics::KnownFont& TextMetrics::Current() const {
  if (current_) return *current_;
  for (const auto& known : fonts_) {
    if (known->points == font_points_ && known->name == font_name_)
      return *(current_ = known.get());
  }
  QFont font = CurrentFont();
  QFontMetrics metrics(font);
  // Entries are held by pointer, so current_ and references from Font() and Metrics() stay valid
  // when the vector grows.
  fonts_.push_back(std::make_unique<KnownFont>(
      KnownFont{font_name_, font_points_, std::move(font), std::move(metrics), {}}));
  return *(current_ = fonts_.back().get());
}

const QFont& TextMetrics::Font() const { return Current().font; }

const QFontMetrics& TextMetrics::Metrics() const { return Current().metrics; }

int32_t TextMetrics::Width(const std::string& text) const {
  KnownFont& known = Current();
  if (const auto it = known.widths.find(text); it != known.widths.end()) return it->second;
  const int32_t width = known.metrics.horizontalAdvance(ToQString(text));
  // Once the table is full, new texts are measured on each call and the remembered ones stay.
  if (known.widths.size() < kRememberedWidths) known.widths.emplace(text, width);
  return width;
}

}  // namespace pulsedex::render

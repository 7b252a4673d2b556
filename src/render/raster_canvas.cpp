// SPDX-License-Identifier: MIT
#include "render/raster_canvas.h"

#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/int128.h"

namespace pulsedex::render {
namespace {

// Colour 0 is white, so that zeroed memory is a white surface.
constexpr QRgb kWhitePixel = 0xFFFFFFFFu;
constexpr QRgb kBlackPixel = 0xFF000000u;
const QList<QRgb> kSurfaceColours = {kWhitePixel, kBlackPixel};

// Black where a threshold conversion to one bit makes it black.
bool IsDark(uint32_t rgb) { return qGray(static_cast<QRgb>(rgb)) < 128; }

// Coordinates reach the whole 32-bit range when a diagram's times wrap. Qt's rasterizer works in
// fixed point, so far-off coordinates of what Qt still draws are first brought in to a margin
// around the surface, where the visible part of what they draw is unchanged.
constexpr int64_t kNearby = int64_t{1} << 20;

bool FarOff(int64_t value, int64_t size) { return value < -kNearby || value > size + kNearby; }

// Shapes up to this long in both directions are drawn once and copied at every use: the edges,
// hatch marks and arrow heads of a diagram are a few shapes repeated thousands of times.
constexpr int64_t kShortLine = 64;
constexpr int32_t kWidestStampedPen = 8;
// Longer texts are drawn where they stand, so that their pixels are never held twice.
constexpr int32_t kWidestStampedText = 4096;
// The stamps of texts are dropped when they hold more runs than this (12 MiB): a diagram's
// texts may all differ.
constexpr size_t kMostTextRuns = size_t{1} << 20;

// A one-bit image like the surface, all white; ResourceError when it cannot be had. Its memory
// comes zeroed from the system and is touched only where drawn: whitening a surface of 10^8
// pixels page by page would cost the build half a second before its first mark.
QImage NewSurface(int width, int height) {
  const qsizetype stride = ((qsizetype{width} + 31) / 32) * 4;
  void* bits = std::calloc(static_cast<size_t>(stride) * static_cast<size_t>(height), 1);
  if (bits == nullptr) throw ResourceError(width, height);
  QImage image(
      static_cast<uchar*>(bits), width, height, stride, QImage::Format_Mono,
      [](void* memory) { std::free(memory); }, bits);
  if (image.isNull()) {
    std::free(bits);
    throw ResourceError(width, height);
  }
  image.setColorTable(kSurfaceColours);
  return image;
}

// Copies `count` pixels of a one-bit row from pixel `from` on to another from pixel `to` on,
// eight at a time where the target is whole bytes.
void CopyPixels(const uchar* source, int64_t from, uchar* target, int64_t to, int64_t count) {
  const auto copy_one = [&](int64_t i) {
    const int bit = (source[(from + i) >> 3] >> (7 - ((from + i) & 7))) & 1;
    const int64_t x = to + i;
    const auto mask = static_cast<uchar>(0x80u >> (x & 7));
    target[x >> 3] = bit ? static_cast<uchar>(target[x >> 3] | mask)
                         : static_cast<uchar>(target[x >> 3] & ~mask);
  };
  int64_t i = 0;
  for (; i < count && ((to + i) & 7) != 0; ++i) copy_one(i);
  const int shift = static_cast<int>((from + i) & 7);
  for (; count - i >= 8; i += 8) {
    const int64_t byte = (from + i) >> 3;
    // The byte after is read only when the eight pixels reach into it.
    target[(to + i) >> 3] =
        shift == 0
            ? source[byte]
            : static_cast<uchar>((source[byte] << shift) | (source[byte + 1] >> (8 - shift)));
  }
  for (; i < count; ++i) copy_one(i);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

// Pixels to paint black, as stretches of rows relative to an anchor point.
struct Stamp {
  struct Run {
    int32_t dy, x0, x1;  // x0..x1 included
  };
  std::vector<Run> runs;

  void Add(int32_t dy, int32_t x0, int32_t x1) { runs.push_back({dy, x0, x1}); }
};

// The one-bit surface's rows, most significant bit leftmost (QImage::Format_Mono), 1 black.
struct BitView {
  uchar* bits;
  int64_t stride;
  int64_t width;
  int64_t height;

  uchar* Row(int64_t y) const { return bits + y * stride; }

  void Set(int64_t x, int64_t y) const { Row(y)[x >> 3] |= static_cast<uchar>(0x80u >> (x & 7)); }

  // Pixels a..b of one row, both included and on the surface.
  static void Span(uchar* row, int64_t a, int64_t b, bool black) {
    const int64_t first = a >> 3;
    const int64_t last = b >> 3;
    const auto head = static_cast<uchar>(0xFFu >> (a & 7));
    const auto tail = static_cast<uchar>(0xFFu << (7 - (b & 7)));
    const auto put = [black](uchar& byte, uchar mask) {
      byte = black ? static_cast<uchar>(byte | mask) : static_cast<uchar>(byte & ~mask);
    };
    if (first == last) {
      put(row[first], head & tail);
      return;
    }
    put(row[first], head);
    if (last - first > 1) {
      std::memset(row + first + 1, black ? 0xFF : 0x00, static_cast<size_t>(last - first - 1));
    }
    put(row[last], tail);
  }

  // The pixels from (left, top) to (right, bottom), both included, where they exist.
  void Paint(int64_t left, int64_t top, int64_t right, int64_t bottom, bool black) const {
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min(right, width - 1);
    bottom = std::min(bottom, height - 1);
    if (left > right) return;
    for (int64_t y = top; y <= bottom; ++y) Span(Row(y), left, right, black);
  }

  void Apply(const Stamp& stamp, int64_t x, int64_t y) const {
    for (const Stamp::Run& run : stamp.runs) {
      const int64_t row = y + run.dy;
      if (row < 0 || row >= height) continue;
      const int64_t a = std::max<int64_t>(x + run.x0, 0);
      const int64_t b = std::min(x + run.x1, width - 1);
      if (a <= b) Span(Row(row), a, b, true);
    }
  }
};

// A 1-px line as stepped along its major axis from the start point: step i paints
// (x0 + Along(dx, i), y0 + Along(dy, i)) for i below the step count, so the end point is left
// out, as GDI does in either direction (Qt's aliased lines leave out the right or lower end
// whatever the direction). Halfway cases step late, so lines mirrored about the major axis stay
// mirrored.
struct ThinLine {
  ThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
      : x0(x0), y0(y0), dx(x1 - x0), dy(y1 - y0), steps(std::max(std::abs(dx), std::abs(dy))) {}

  // round(delta * i / steps) with halves toward zero. A line may be 2^32 steps long, where the
  // product needs more than 64 bits; below 2^31 steps it fits in 63.
  int64_t Along(int64_t delta, int64_t i) const {
    int64_t q;
    if (steps < (int64_t{1} << 31)) {
      q = (2 * std::abs(delta) * i + steps - 1) / (2 * steps);
    } else {
      const Int128 num = Int128{std::abs(delta)} * i;
      q = static_cast<int64_t>((2 * num + steps - 1) / (2 * Int128{steps}));
    }
    return delta < 0 ? -q : q;
  }
  int64_t X(int64_t i) const { return x0 + Along(dx, i); }
  int64_t Y(int64_t i) const { return y0 + Along(dy, i); }

  // Each coordinate moves monotonically with i; the first step in 0..steps at which
  // start + Along(delta, i) has reached bound, going the way delta goes (steps if none has).
  int64_t FirstReaching(int64_t start, int64_t delta, int64_t bound) const {
    int64_t lo = 0;
    int64_t hi = steps;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      const int64_t value = start + Along(delta, mid);
      if (delta > 0 ? value >= bound : value <= bound) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }

  // Narrows [first, last] to the steps whose coordinate start + Along(delta, i) lies in
  // [0, limit), found by bisection rather than walking a line that may be 2^32 pixels long.
  void Narrow(int64_t start, int64_t delta, int64_t limit, int64_t& first, int64_t& last) const {
    if (delta == 0) {
      if (start < 0 || start >= limit) last = -1;
    } else if (delta > 0) {
      first = std::max(first, FirstReaching(start, delta, 0));
      last = std::min(last, FirstReaching(start, delta, limit) - 1);
    } else {
      first = std::max(first, FirstReaching(start, delta, limit - 1));
      last = std::min(last, FirstReaching(start, delta, -1) - 1);
    }
  }

  int64_t x0, y0, dx, dy, steps;
};

namespace {

// A small 32-bit surface that Qt draws single texts and lines on, as it drew them on the colour
// surface of old, so that their pixels can be kept and copied wherever they recur.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { painter_.reset(); }

  // A painter over a white area of width x height at the top left.
  QPainter& Begin(int width, int height) {
    if (image_.width() < width || image_.height() < height) {
      painter_.reset();
      image_ = QImage(std::max(width, image_.width()), std::max(height, image_.height()),
                      QImage::Format_RGB32);
      if (image_.isNull()) throw std::bad_alloc();
    }
    if (!painter_) {
      painter_ = std::make_unique<QPainter>(&image_);
      painter_->setRenderHint(QPainter::Antialiasing, false);
      painter_->setRenderHint(QPainter::TextAntialiasing, false);
    }
    painter_->fillRect(QRect(0, 0, width, height), Qt::white);
    return *painter_;
  }

  // The dark pixels of that area, relative to (x, y).
  Stamp Collect(int width, int height, int x, int y) const {
    Stamp stamp;
    for (int row = 0; row < height; ++row) {
      const auto* pixels = reinterpret_cast<const QRgb*>(image_.constScanLine(row));
      for (int col = 0; col < width;) {
        if (!IsDark(pixels[col] & 0xFFFFFF)) {
          ++col;
          continue;
        }
        const int start = col;
        while (col < width && IsDark(pixels[col] & 0xFFFFFF)) ++col;
        stamp.Add(row - y, start - x, col - 1 - x);
      }
    }
    return stamp;
  }

 private:
  QImage image_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace

// The shapes drawn so far, each drawn once.
class StampCache {
 public:
  const Stamp& ThinLine(int32_t dx, int32_t dy) {
    auto [it, added] = thin_.try_emplace(Key(dx, dy, 1));
    if (added) {
      const render::ThinLine line(0, 0, dx, dy);
      // x moves by at most one a step, so a row's pixels are one unbroken stretch.
      for (int64_t i = 0; i < line.steps; ++i) {
        const auto x = static_cast<int32_t>(line.X(i));
        const auto y = static_cast<int32_t>(line.Y(i));
        auto& runs = it->second.runs;
        if (!runs.empty() && runs.back().dy == y) {
          runs.back().x0 = std::min(runs.back().x0, x);
          runs.back().x1 = std::max(runs.back().x1, x);
        } else {
          it->second.Add(y, x, x);
        }
      }
    }
    return it->second;
  }

  const Stamp& ThickLine(int32_t dx, int32_t dy, int32_t pen) {
    auto [it, added] = thick_.try_emplace(Key(dx, dy, pen));
    if (added) {
      // Room for the square caps around both ends.
      const int margin = pen + 2;
      const int width = std::abs(dx) + 2 * margin + 1;
      const int height = std::abs(dy) + 2 * margin + 1;
      const int x = margin + std::max(0, -dx);
      const int y = margin + std::max(0, -dy);
      QPainter& painter = scratch_.Begin(width, height);
      // Square caps close the corners where the strokes of a waveform meet.
      painter.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      painter.drawLine(QPoint(x, y), QPoint(x + dx, y + dy));
      it->second = scratch_.Collect(width, height, x, y);
    }
    return it->second;
  }

  // The text's ink (its box is the caller's), relative to the box's top left corner.
  const Stamp& Text(const TextMetrics& text, const QString& qtext, int32_t advance) {
    std::string key = text.FontName();
    key += '\n';
    key += std::to_string(text.FontSize());
    key += '\n';
    key += qtext.toStdString();
    if (const auto it = texts_.find(key); it != texts_.end()) return it->second;
    const QFontMetrics& metrics = text.Metrics();
    // A line's height on every side holds whatever reaches out of the box.
    const int pad = std::max(metrics.height(), 4);
    const int width = advance + 2 * pad;
    const int height = metrics.height() + 2 * pad;
    QPainter& painter = scratch_.Begin(width, height);
    painter.setFont(text.Font());
    painter.setPen(Qt::black);
    painter.drawText(QPoint(pad, pad + metrics.ascent()), qtext);
    Stamp stamp = scratch_.Collect(width, height, pad, pad);
    if (text_runs_ + stamp.runs.size() > kMostTextRuns) {
      texts_.clear();
      text_runs_ = 0;
    }
    text_runs_ += stamp.runs.size();
    return texts_.emplace(std::move(key), std::move(stamp)).first->second;
  }

 private:
  static uint64_t Key(int32_t dx, int32_t dy, int32_t pen) {
    return (uint64_t{static_cast<uint16_t>(dx)} << 32) |
           (uint64_t{static_cast<uint16_t>(dy)} << 16) | static_cast<uint16_t>(pen);
  }

  Scratch scratch_;
  std::unordered_map<uint64_t, Stamp> thin_;
  std::unordered_map<uint64_t, Stamp> thick_;
  std::unordered_map<std::string, Stamp> texts_;
  size_t text_runs_ = 0;
};

RasterCanvas::RasterCanvas() : stamps_(std::make_unique<StampCache>()) {}

RasterCanvas::~RasterCanvas() { EndPainting(); }

RasterCanvas::RasterCanvas(RasterCanvas&& other) noexcept {
  other.EndPainting();
  image_ = std::move(other.image_);
  dirty_ = other.dirty_;
  text_ = std::move(other.text_);
  pen_width_ = other.pen_width_;
  brush_color_ = other.brush_color_;
  brush_style_ = other.brush_style_;
  pen_x_ = other.pen_x_;
  pen_y_ = other.pen_y_;
  stamps_ = std::move(other.stamps_);
  other.stamps_ = std::make_unique<StampCache>();
  other.bits_ = nullptr;
}

QPainter& RasterCanvas::Painter() {
  dirty_ = image_.size();
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, false);
    bits_ = nullptr;  // starting may have detached the image
  }
  return *painter_;
}

void RasterCanvas::EndPainting() const {
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
}

BitView RasterCanvas::Writable() {
  dirty_ = image_.size();
  if (bits_ == nullptr) bits_ = image_.bits();
  return {bits_, image_.bytesPerLine(), image_.width(), image_.height()};
}

void RasterCanvas::SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels) {
    throw ResourceError(width, height);
  }
  if (!image_.isNull() && image_.width() == width && image_.height() == height) return;
  EndPainting();
  QImage resized = NewSurface(width, height);
  // Only what was ever drawn on is copied: the rest is white on both. The bits right of it are
  // cleared, so that the unused bits of every row stay zero as encoders see them.
  const QSize kept = dirty_.boundedTo(QSize(width, height));
  if (!kept.isEmpty()) {
    const auto stride = static_cast<size_t>(resized.bytesPerLine());
    const size_t bytes = static_cast<size_t>(kept.width() + 7) / 8;
    const auto mask = static_cast<uchar>(0xFF00u >> (kept.width() % 8));
    uchar* bits = resized.bits();
    for (int32_t y = 0; y < kept.height(); ++y) {
      uchar* row = bits + y * stride;
      std::memcpy(row, image_.constScanLine(y), bytes);
      if (kept.width() % 8 != 0) row[bytes - 1] &= mask;
    }
  }
  dirty_ = kept;
  image_ = std::move(resized);
  bits_ = nullptr;
}

QImage RasterCanvas::Part(const QRect& area) const {
  EndPainting();
  if (area.width() > kMaxSide || area.height() > kMaxSide ||
      int64_t{area.width()} * area.height() > kMaxPixels) {
    throw ResourceError(area.width(), area.height());
  }
  QImage part = NewSurface(area.width(), area.height());
  const QRect inside = area & image_.rect();
  if (inside.isEmpty()) return part;
  uchar* bits = part.bits();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    CopyPixels(image_.constScanLine(y), inside.x(), bits + (y - area.y()) * part.bytesPerLine(),
               inside.x() - area.x(), inside.width());
  }
  return part;
}

QImage RasterCanvas::ColorImage(const QRect& part) const {
  EndPainting();
  const QRect area = part & image_.rect();
  if (area.isEmpty()) return {};
  QImage colour;
  try {
    colour = QImage(area.size(), QImage::Format_RGB32);
  } catch (const std::bad_alloc&) {
    throw ResourceError(area.width(), area.height());
  }
  if (colour.isNull()) throw ResourceError(area.width(), area.height());
  const uchar* source = image_.constBits();
  const qsizetype source_stride = image_.bytesPerLine();
  uchar* target = colour.bits();
  const qsizetype target_stride = colour.bytesPerLine();
  for (int y = 0; y < area.height(); ++y) {
    const uchar* from = source + (area.y() + y) * source_stride;
    auto* to = reinterpret_cast<QRgb*>(target + y * target_stride);
    for (int x = 0; x < area.width(); ++x) {
      const int sx = area.x() + x;
      to[x] = (from[sx >> 3] >> (7 - (sx & 7))) & 1 ? kBlackPixel : kWhitePixel;
    }
  }
  return colour;
}

void RasterCanvas::SetFontName(const std::string& name) { text_.SetFontName(name); }

void RasterCanvas::SetFontSize(int32_t points) { text_.SetFontSize(points); }

void RasterCanvas::SetPenWidth(int32_t width) { pen_width_ = std::max(1, width); }

void RasterCanvas::SetBrushColor(uint32_t rgb) {
  brush_color_ = rgb & 0xFFFFFF;
  brush_style_ = BrushStyle::kSolid;
}

void RasterCanvas::SetBrushStyle(BrushStyle style) { brush_style_ = style; }

void RasterCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (image_.isNull() || right <= left || bottom <= top) return;
  if (brush_style_ != BrushStyle::kSolid) return;
  const bool dark = IsDark(brush_color_);
  if (!dark && left <= 0 && top <= 0 && right >= image_.width() && bottom >= image_.height()) {
    // A pass starts by whitening its whole surface. One a copy shares gets fresh memory rather
    // than a copy of what is about to go; otherwise only the part ever drawn on is touched.
    if (!image_.isDetached()) {
      EndPainting();
      image_ = NewSurface(image_.width(), image_.height());
      bits_ = nullptr;
    } else if (!dirty_.isEmpty()) {
      const QSize dirty = dirty_;
      Writable().Paint(0, 0, dirty.width() - 1, dirty.height() - 1, false);
    }
    dirty_ = QSize(0, 0);
    return;
  }
  Writable().Paint(left, top, int64_t{right} - 1, int64_t{bottom} - 1, dark);
}

void RasterCanvas::MoveTo(int32_t x, int32_t y) {
  pen_x_ = x;
  pen_y_ = y;
}

void RasterCanvas::LineTo(int32_t x, int32_t y) {
  if (!image_.isNull() && (x != pen_x_ || y != pen_y_)) {
    if (pen_width_ == 1) {
      PlotThinLine(pen_x_, pen_y_, x, y);
    } else if (pen_width_ == 2 && (x == pen_x_ || y == pen_y_)) {
      // Level lines are most of a waveform. A 2-px square-cap line covers one pixel before its
      // lower end and the row or column before its own.
      const int64_t left = std::min(pen_x_, x) - int64_t{1};
      const int64_t top = std::min(pen_y_, y) - int64_t{1};
      Writable().Paint(left, top, std::max(pen_x_, x), std::max(pen_y_, y), true);
    } else {
      PlotThickLine(pen_x_, pen_y_, x, y);
    }
  }
  pen_x_ = x;
  pen_y_ = y;
}

void RasterCanvas::PlotThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const int64_t dx = int64_t{x1} - x0;
  const int64_t dy = int64_t{y1} - y0;
  if (std::abs(dx) <= kShortLine && std::abs(dy) <= kShortLine && pen_width_ <= kWidestStampedPen) {
    Writable().Apply(
        stamps_->ThickLine(static_cast<int32_t>(dx), static_cast<int32_t>(dy), pen_width_), x0, y0);
    return;
  }
  QPainter& painter = Painter();
  // Square caps close the corners where the strokes of a waveform meet.
  painter.setPen(QPen(Qt::black, pen_width_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  const int64_t width = image_.width();
  const int64_t height = image_.height();
  if (!FarOff(x0, width) && !FarOff(x1, width) && !FarOff(y0, height) && !FarOff(y1, height)) {
    painter.drawLine(QPoint(x0, y0), QPoint(x1, y1));
    return;
  }
  // Clip the centre line to a box a pen and more beyond the surface, so the ends and their caps
  // stay out of sight (Liang-Barsky).
  const long double margin = pen_width_ + 2;
  const long double ldx = dx;
  const long double ldy = dy;
  long double enter = 0;
  long double leave = 1;
  const auto clip = [&](long double p, long double q) {
    // Keeps the part of the line where p * t <= q.
    if (p == 0) return q >= 0;
    const long double t = q / p;
    if (p < 0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
    return enter <= leave;
  };
  if (!clip(-ldx, x0 + margin) || !clip(ldx, width + margin - x0) || !clip(-ldy, y0 + margin) ||
      !clip(ldy, height + margin - y0)) {
    return;
  }
  painter.drawLine(
      QPointF(static_cast<double>(x0 + enter * ldx), static_cast<double>(y0 + enter * ldy)),
      QPointF(static_cast<double>(x0 + leave * ldx), static_cast<double>(y0 + leave * ldy)));
}

void RasterCanvas::PlotThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const BitView surface = Writable();
  const int64_t dx = int64_t{x1} - x0;
  const int64_t dy = int64_t{y1} - y0;
  // Level lines are stretches; the end pixel is left out either way.
  if (dy == 0) {
    surface.Paint(dx > 0 ? x0 : int64_t{x1} + 1, y0, dx > 0 ? int64_t{x1} - 1 : x0, y0, true);
    return;
  }
  if (dx == 0) {
    surface.Paint(x0, dy > 0 ? y0 : int64_t{y1} + 1, x0, dy > 0 ? int64_t{y1} - 1 : y0, true);
    return;
  }
  if (std::abs(dx) <= kShortLine && std::abs(dy) <= kShortLine) {
    surface.Apply(stamps_->ThinLine(static_cast<int32_t>(dx), static_cast<int32_t>(dy)), x0, y0);
    return;
  }
  const ThinLine line(x0, y0, x1, y1);
  int64_t first = 0;
  int64_t last = line.steps - 1;
  line.Narrow(line.x0, line.dx, surface.width, first, last);
  line.Narrow(line.y0, line.dy, surface.height, first, last);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t px = line.X(i);
    const int64_t py = line.Y(i);
    if (px < 0 || py < 0 || px >= surface.width || py >= surface.height) continue;
    surface.Set(px, py);
  }
}

void RasterCanvas::LineRun(std::span<const Line> shape, int32_t step, int64_t count) {
  // A few copies are cheaper drawn one by one.
  constexpr int64_t kRunAtOnce = 16;
  if (image_.isNull() || pen_width_ != 1 || step <= 0 || count < kRunAtOnce || shape.empty()) {
    Canvas::LineRun(shape, step, count);
    return;
  }
  for (const Line& l : shape) {
    if (l.x0 != l.x1 || l.y0 != l.y1)
      PlotThinLineRun(ThinLine(l.x0, l.y0, l.x1, l.y1), step, count);
  }
  pen_x_ = static_cast<int32_t>(shape.back().x1 + int64_t{step} * (count - 1));
  pen_y_ = shape.back().y1;
}

void RasterCanvas::PlotThinLineRun(const ThinLine& line, int64_t step, int64_t count) {
  // The line meets each row in one unbroken stretch of pixels, as x moves by at most one per
  // step; the copies paint that stretch shifted by multiples of step, which is one stretch
  // again when it is at least step long.
  const BitView surface = Writable();
  int64_t first = 0;
  int64_t last = line.steps - 1;
  line.Narrow(line.y0, line.dy, surface.height, first, last);
  if (first > last) return;
  const int64_t top = std::min(line.Y(first), line.Y(last));
  const int64_t bottom = std::max(line.Y(first), line.Y(last));
  for (int64_t y = top; y <= bottom; ++y) {
    int64_t from = first;
    int64_t to = last;
    line.Narrow(line.y0 - y, line.dy, 1, from, to);
    if (from > to) continue;
    const int64_t a = std::min(line.X(from), line.X(to));
    const int64_t b = std::max(line.X(from), line.X(to));
    // The copies k whose stretch reaches the surface.
    const int64_t k_first = std::max<int64_t>(0, FloorDiv(-b + step - 1, step));
    const int64_t k_last = std::min(count - 1, FloorDiv(surface.width - 1 - a, step));
    if (k_first > k_last) continue;
    if (b - a + 1 >= step) {
      surface.Paint(a + step * k_first, y, b + step * k_last, y, true);
    } else {
      for (int64_t k = k_first; k <= k_last; ++k) {
        surface.Paint(a + step * k, y, b + step * k, y, true);
      }
    }
  }
}

void RasterCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (image_.isNull()) return;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (int64_t{right} - left < 1 || int64_t{bottom} - top < 1) return;
  const BitView surface = Writable();
  if (brush_style_ == BrushStyle::kSolid) {
    surface.Paint(left, top, int64_t{right} - 1, int64_t{bottom} - 1, IsDark(brush_color_));
  }
  // The outline's sides lie on the first and last pixel of the box, as GDI's do; a pen p pixels
  // wide covers p / 2 pixels before a side and the rest from it on, as Qt strokes it. A box one
  // pixel wide or high is a bar the pen's width across: Qt's mitre joins would reach beyond it.
  const int64_t before = pen_width_ / 2;
  const int64_t after = pen_width_ - before - 1;
  const int64_t outer_left = left - before;
  const int64_t outer_top = top - before;
  const int64_t outer_right = int64_t{right} - 1 + after;
  const int64_t outer_bottom = int64_t{bottom} - 1 + after;
  const int64_t inner_left = int64_t{left} + after + 1;
  const int64_t inner_top = int64_t{top} + after + 1;
  const int64_t inner_right = int64_t{right} - 2 - before;
  const int64_t inner_bottom = int64_t{bottom} - 2 - before;
  if (inner_left > inner_right || inner_top > inner_bottom) {
    surface.Paint(outer_left, outer_top, outer_right, outer_bottom, true);
    return;
  }
  surface.Paint(outer_left, outer_top, outer_right, inner_top - 1, true);
  surface.Paint(outer_left, inner_bottom + 1, outer_right, outer_bottom, true);
  surface.Paint(outer_left, inner_top, inner_left - 1, inner_bottom, true);
  surface.Paint(inner_right + 1, inner_top, outer_right, inner_bottom, true);
}

void RasterCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (image_.isNull()) return;
  const QFontMetrics& metrics = text_.Metrics();
  const QString qtext = ToQString(text);
  const int advance = metrics.horizontalAdvance(qtext);
  // Text wholly beside the surface is not laid out at all.
  if (x >= image_.width() || y >= image_.height() || int64_t{x} + advance <= 0 ||
      int64_t{y} + metrics.height() <= 0) {
    return;
  }
  const BitView surface = Writable();
  if (brush_style_ == BrushStyle::kSolid && advance > 0) {
    surface.Paint(x, y, int64_t{x} + advance - 1, int64_t{y} + metrics.height() - 1,
                  IsDark(brush_color_));
  }
  if (advance <= kWidestStampedText) {
    surface.Apply(stamps_->Text(text_, qtext, advance), x, y);
    return;
  }
  QPainter& painter = Painter();
  painter.setFont(text_.Font());
  painter.setPen(Qt::black);
  painter.drawText(QPoint(x, y + metrics.ascent()), qtext);
}

int32_t RasterCanvas::TextWidth(const std::string& text) { return text_.Width(text); }

int32_t RasterCanvas::TextHeight(const std::string&) { return text_.Height(); }

}  // namespace pulsedex::render

// SPDX-License-Identifier: MIT
#include "render/svg_canvas.h"

#include <QFontMetrics>
#include <algorithm>
#include <charconv>

#include "core/text.h"
#include "render/line_bands.h"

namespace pulsedex::render {
namespace {

// Turns drawing calls into SVG text that collects in a buffer and goes to the output between
// elements, once the buffer holds 1 MiB. The constructor writes the header and leaves a group
// open; Finish() closes it, so the document is complete only after that call. Lines gather in one
// open path, while other shapes are written at once as elements of their own. SVG paints in
// document order, so these shapes end the open path first, which keeps later drawing on top of
// earlier.
constexpr size_t kBufferSize = size_t{1} << 20;

}  // namespace

SvgCanvas::Buffer::Buffer(size_t capacity)
    : data_(new char[capacity]), end_(data_.get()), limit_(data_.get() + capacity) {}

// The capacity at least doubles, so many small appends cost few copies; a piece too large for that
// gets exactly used + n. Both pointers are rebased because the old block is freed.
void SvgCanvas::Buffer::Grow(size_t n) {
  const size_t used = size();
  const size_t capacity = std::max(2 * static_cast<size_t>(limit_ - data_.get()), used + n);
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), data_.get(), used);
  data_ = std::move(grown);
  end_ = data_.get() + used;
  limit_ = data_.get() + capacity;
}

// A coordinate in half pixels: 1-px strokes run through pixel centres, 2-px ones along the
// pixel edge between their two rows, as on the raster surface.
void SvgCanvas::PutHalf(int64_t twice) {
  // The sign is written by hand because integer division drops it near zero: -1 gives "-0.5", and
  // 3 gives "1.5".
  if (twice < 0) {
    buffer_.Put('-');
    twice = -twice;
  }
  buffer_.PutInt(twice / 2);
  if (twice % 2 != 0) buffer_.Put(".5");
}

SvgCanvas::SvgCanvas(int32_t width, int32_t height, FileOutput& out)
    : SvgCanvas(width, height, View{0, 0, width, height}, out) {}

SvgCanvas::SvgCanvas(int32_t width, int32_t height, const View& view, FileOutput& out)
    // Room for an element beyond the buffer's size, so that the buffer seldom grows.
    : width_(width), height_(height), buffer_(kBufferSize + 4096), out_(out) {
  const std::string w = std::to_string(view.width);
  const std::string h = std::to_string(view.height);
  buffer_.Put(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" ");
  buffer_.Put("width=\"" + w + "\" height=\"" + h + "\" viewBox=\"" + std::to_string(view.left) +
              " " + std::to_string(view.top) + " " + w + " " + h + "\">\n");
  // Percentages are of the view's size, placed at the user origin: a view elsewhere moves it.
  buffer_.Put("<rect ");
  if (view.left != 0 || view.top != 0) {
    buffer_.Put("x=\"" + std::to_string(view.left) + "\" y=\"" + std::to_string(view.top) + "\" ");
  }
  buffer_.Put("width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  // Later elements inherit the black stroke and empty fill from this group; xml:space keeps runs
  // of blanks in labels.
  buffer_.Put(
      "<g fill=\"none\" stroke=\"#000\" shape-rendering=\"crispEdges\" xml:space=\"preserve\">\n");
}

// Must run only between elements: clearing the buffer inside an open path would leave path_start_
// beyond its contents.
void SvgCanvas::ElementEnded() {
  if (buffer_.size() < kBufferSize) return;
  out_.Write(buffer_.View());
  buffer_.Clear();
}

void SvgCanvas::Finish() {
  FlushPath();
  buffer_.Put("</g>\n</svg>\n");
  out_.Write(buffer_.View());
  buffer_.Clear();
}

void SvgCanvas::SetPenWidth(int32_t width) {
  width = std::max(1, width);
  // An open path gets its stroke width when it ends, so it must end while pen_width_ still holds
  // the old value.
  if (width != pen_width_) FlushPath();
  pen_width_ = width;
}

void SvgCanvas::FlushPath() {
  if (!path_open_) return;
  buffer_.Put("\" stroke-width=\"");
  buffer_.PutInt(pen_width_);
  buffer_.Put(pen_width_ == 1 ? "\"/>\n" : "\" stroke-linecap=\"square\"/>\n");
  path_open_ = false;
  path_has_move_ = false;
  ElementEnded();
}

void SvgCanvas::MoveTo(int32_t x, int32_t y) {
  pen_x_ = x;
  pen_y_ = y;
  path_has_move_ = false;
}

void SvgCanvas::LineTo(int32_t x, int32_t y) {
  // A pen at (10, 20) starts at M10.5 20.5 when 1 px wide and at M10 20 when wider; going on to
  // (60, 20) and (60, 5) appends h50v-15.
  const int64_t offset = pen_width_ == 1 ? 1 : 0;
  // A path of millions of strokes (the hatching of a stretch across a very wide picture) is
  // ended and another begun at a move, which draws the same, so that the buffer stays small.
  if (path_open_ && !path_has_move_ && buffer_.size() - path_start_ >= kBufferSize) FlushPath();
  if (!path_open_) {
    path_start_ = buffer_.size();
    buffer_.Put("<path d=\"");
    path_open_ = true;
  }
  if (!path_has_move_) {
    buffer_.Put('M');
    PutHalf(2 * int64_t{pen_x_} + offset);
    buffer_.Put(' ');
    PutHalf(2 * int64_t{pen_y_} + offset);
    path_has_move_ = true;
  }
  // Relative steps keep a large diagram's document small: most strokes are level or upright.
  const int64_t dx = int64_t{x} - pen_x_;
  const int64_t dy = int64_t{y} - pen_y_;
  if (dy == 0) {
    buffer_.Put('h');
    buffer_.PutInt(dx);
  } else if (dx == 0) {
    buffer_.Put('v');
    buffer_.PutInt(dy);
  } else {
    buffer_.Put('l');
    buffer_.PutInt(dx);
    buffer_.Put(' ');
    buffer_.PutInt(dy);
  }
  pen_x_ = x;
  pen_y_ = y;
}

void SvgCanvas::LineRun(std::span<const Line> shape, int32_t step, int64_t count) {
  if (!DrawnAsBands(shape, step, count, pen_width_)) {
    Canvas::LineRun(shape, step, count);
    return;
  }
  FlushPath();
  // The first copy lies at offset 0, so the last is count - 1 steps away: step 4 and count 100
  // give 396. Each line of the shape becomes one closed, filled path instead of count strokes.
  const int64_t shift = int64_t{step} * (count - 1);
  for (const Line& l : shape) {
    buffer_.Put("<path d=\"M");
    const auto corners = BandCorners(l, shift);
    for (const BandCorner& corner : corners) {
      if (&corner != &corners[0]) buffer_.Put('L');
      PutHalf(2 * corner.x + 1);
      buffer_.Put(' ');
      PutHalf(2 * corner.y + 1);
    }
    buffer_.Put("Z\" fill=\"#000\" stroke-width=\"1\"/>\n");
    ElementEnded();
  }
  // The pen ends where the last line of the last copy ends, and the next LineTo starts a new path
  // from there.
  pen_x_ = static_cast<int32_t>(shape.back().x1 + shift);
  pen_y_ = shape.back().y1;
}

void SvgCanvas::Box(int64_t left, int64_t top, int64_t right, int64_t bottom,
                    const char* attributes) {
  FlushPath();
  buffer_.Put("<rect x=\"");
  buffer_.PutInt(left);
  buffer_.Put("\" y=\"");
  buffer_.PutInt(top);
  buffer_.Put("\" width=\"");
  buffer_.PutInt(right - left);
  buffer_.Put("\" height=\"");
  buffer_.PutInt(bottom - top);
  buffer_.Put("\" ");
  buffer_.Put(attributes);
  buffer_.Put("/>\n");
  ElementEnded();
}

void SvgCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // An empty or reversed rectangle draws nothing here, whereas Rectangle swaps reversed edges.
  if (right <= left || bottom <= top || brush_style_ != BrushStyle::kSolid) return;
  Box(left, top, right, bottom, "fill=\"#fff\" stroke=\"none\"");
}

void SvgCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (int64_t{right} - left < 1 || int64_t{bottom} - top < 1) return;
  if (brush_style_ == BrushStyle::kSolid) {
    Box(left, top, right, bottom, "fill=\"#fff\" stroke=\"none\"");
  }
  // The outline lies inside the rectangle, ending at right - 1 and bottom - 1.
  FlushPath();
  // The stroke straddles its outline, so the outline is inset by half the pen: left 10 and right
  // 30 give x 10.5, width 19 for pen 1 and x 11, width 18 for pen 2.
  const int64_t w = pen_width_;
  buffer_.Put("<rect x=\"");
  PutHalf(2 * int64_t{left} + w);
  buffer_.Put("\" y=\"");
  PutHalf(2 * int64_t{top} + w);
  buffer_.Put("\" width=\"");
  buffer_.PutInt(int64_t{right} - left - w);
  buffer_.Put("\" height=\"");
  buffer_.PutInt(int64_t{bottom} - top - w);
  buffer_.Put("\" fill=\"none\" stroke-width=\"");
  buffer_.PutInt(w);
  buffer_.Put("\"/>\n");
  ElementEnded();
}

void SvgCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  const QFontMetrics& metrics = text_.Metrics();
  if (brush_style_ == BrushStyle::kSolid) {
    Box(x, y, int64_t{x} + text_.Width(text), int64_t{y} + metrics.height(),
        "fill=\"#fff\" stroke=\"none\"");
  }
  FlushPath();
  buffer_.Put("<text x=\"");
  buffer_.PutInt(x);
  buffer_.Put("\" y=\"");
  // y is the top of the text line but SVG places text by its baseline, so the ascent is added: y
  // 20 with an ascent of 11 gives 31.
  buffer_.PutInt(int64_t{y} + metrics.ascent());
  buffer_.Put("\" font-family=\"");
  buffer_.Put(EscapeXml(text_.FontName()));
  buffer_.Put("\" font-size=\"");
  buffer_.PutInt(text_.Font().pixelSize());
  buffer_.Put("px\" fill=\"#000\" stroke=\"none\">");
  buffer_.Put(EscapeXml(text));
  buffer_.Put("</text>\n");
  ElementEnded();
}

}  // namespace pulsedex::render

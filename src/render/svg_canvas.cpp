// SPDX-License-Identifier: MIT
#include "render/svg_canvas.h"

#include <QFontMetrics>
#include <algorithm>
#include <charconv>

#include "core/int128.h"

namespace pulsedex::render {
namespace {

void AppendInt(std::string& out, int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A coordinate in half pixels: 1-px strokes run through pixel centres, 2-px ones along the
// pixel edge between their two rows, as on the raster surface.
void AppendHalf(std::string& out, int64_t twice) {
  if (twice < 0) {
    out += '-';
    twice = -twice;
  }
  AppendInt(out, twice / 2);
  if (twice % 2 != 0) out += ".5";
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0; they draw nothing anyway.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

}  // namespace

SvgCanvas::SvgCanvas(int32_t width, int32_t height) : width_(width), height_(height) {}

void SvgCanvas::SetPenWidth(int32_t width) {
  width = std::max(1, width);
  if (width != pen_width_) FlushPath();
  pen_width_ = width;
}

void SvgCanvas::FlushPath() {
  if (path_.empty()) return;
  body_ += "<path d=\"";
  body_ += path_;
  body_ += "\" stroke-width=\"";
  AppendInt(body_, pen_width_);
  body_ += pen_width_ == 1 ? "\"/>\n" : "\" stroke-linecap=\"square\"/>\n";
  path_.clear();
  path_has_move_ = false;
}

void SvgCanvas::MoveTo(int32_t x, int32_t y) {
  pen_x_ = x;
  pen_y_ = y;
  path_has_move_ = false;
}

void SvgCanvas::LineTo(int32_t x, int32_t y) {
  const int64_t offset = pen_width_ == 1 ? 1 : 0;
  if (!path_has_move_) {
    path_ += 'M';
    AppendHalf(path_, 2 * int64_t{pen_x_} + offset);
    path_ += ' ';
    AppendHalf(path_, 2 * int64_t{pen_y_} + offset);
    path_has_move_ = true;
  }
  // Relative steps keep a large diagram's document small: most strokes are level or upright.
  const int64_t dx = int64_t{x} - pen_x_;
  const int64_t dy = int64_t{y} - pen_y_;
  if (dy == 0) {
    path_ += 'h';
    AppendInt(path_, dx);
  } else if (dx == 0) {
    path_ += 'v';
    AppendInt(path_, dy);
  } else {
    path_ += 'l';
    AppendInt(path_, dx);
    path_ += ' ';
    AppendInt(path_, dy);
  }
  pen_x_ = x;
  pen_y_ = y;
}

void SvgCanvas::LineRun(std::span<const Line> shape, int32_t step, int64_t count) {
  // Copies closer together than the pen is wide merge into one band; a run of them is drawn as
  // that band, however many copies it holds.
  const auto dense = [step](const Line& l) {
    const Int128 dx = int64_t{l.x1} - l.x0;
    const Int128 dy = int64_t{l.y1} - l.y0;
    return (dx != 0 || dy != 0) && Int128{step} * step * dy * dy <= dx * dx + dy * dy;
  };
  if (pen_width_ != 1 || count < 2 || !std::all_of(shape.begin(), shape.end(), dense)) {
    Canvas::LineRun(shape, step, count);
    return;
  }
  FlushPath();
  const int64_t shift = int64_t{step} * (count - 1);
  for (const Line& l : shape) {
    body_ += "<path d=\"M";
    const int64_t corners[][2] = {
        {l.x0, l.y0}, {l.x1, l.y1}, {l.x1 + shift, l.y1}, {l.x0 + shift, l.y0}};
    for (const auto& corner : corners) {
      if (&corner != &corners[0]) body_ += 'L';
      AppendHalf(body_, 2 * corner[0] + 1);
      body_ += ' ';
      AppendHalf(body_, 2 * corner[1] + 1);
    }
    body_ += "Z\" fill=\"#000\" stroke-width=\"1\"/>\n";
  }
  pen_x_ = static_cast<int32_t>(shape.back().x1 + shift);
  pen_y_ = shape.back().y1;
}

void SvgCanvas::Box(int64_t left, int64_t top, int64_t right, int64_t bottom,
                    const char* attributes) {
  FlushPath();
  body_ += "<rect x=\"";
  AppendInt(body_, left);
  body_ += "\" y=\"";
  AppendInt(body_, top);
  body_ += "\" width=\"";
  AppendInt(body_, right - left);
  body_ += "\" height=\"";
  AppendInt(body_, bottom - top);
  body_ += "\" ";
  body_ += attributes;
  body_ += "/>\n";
}

void SvgCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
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
  const int64_t w = pen_width_;
  body_ += "<rect x=\"";
  AppendHalf(body_, 2 * int64_t{left} + w);
  body_ += "\" y=\"";
  AppendHalf(body_, 2 * int64_t{top} + w);
  body_ += "\" width=\"";
  AppendInt(body_, int64_t{right} - left - w);
  body_ += "\" height=\"";
  AppendInt(body_, int64_t{bottom} - top - w);
  body_ += "\" fill=\"none\" stroke-width=\"";
  AppendInt(body_, w);
  body_ += "\"/>\n";
}

void SvgCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  const QFontMetrics& metrics = text_.Metrics();
  if (brush_style_ == BrushStyle::kSolid) {
    Box(x, y, int64_t{x} + text_.Width(text), int64_t{y} + metrics.height(),
        "fill=\"#fff\" stroke=\"none\"");
  }
  FlushPath();
  body_ += "<text x=\"";
  AppendInt(body_, x);
  body_ += "\" y=\"";
  AppendInt(body_, int64_t{y} + metrics.ascent());
  body_ += "\" font-family=\"";
  body_ += Escape(text_.FontName());
  body_ += "\" font-size=\"";
  AppendInt(body_, text_.Font().pixelSize());
  body_ += "px\" fill=\"#000\" stroke=\"none\">";
  body_ += Escape(text);
  body_ += "</text>\n";
}

std::string SvgCanvas::Document(int32_t left, int32_t top, int32_t width, int32_t height) {
  FlushPath();
  std::string out;
  out.reserve(body_.size() + 400);
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" ";
  out += "width=\"" + w + "\" height=\"" + h + "\" viewBox=\"" + std::to_string(left) + " " +
         std::to_string(top) + " " + w + " " + h + "\">\n";
  // Percentages are of the view's size, placed at the user origin: a view elsewhere moves it.
  out += "<rect ";
  if (left != 0 || top != 0) {
    out += "x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" ";
  }
  out += "width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  out +=
      "<g fill=\"none\" stroke=\"#000\" shape-rendering=\"crispEdges\" xml:space=\"preserve\">\n";
  out += body_;
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace pulsedex::render

// SPDX-License-Identifier: MIT
// What the drawing needs of a surface. The conventions are those of a classic GDI device
// context: end pixels of 1-px lines are not painted, fills exclude right and bottom, and font,
// pen, brush and pen position persist between calls (the layout depends on that).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

namespace pulsedex {

enum class BrushStyle { kSolid, kClear };

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void SetFontName(const std::string& name) = 0;
  // Points; the pixel height is round(points * 96 / 72).
  virtual void SetFontSize(int32_t points) = 0;
  virtual int32_t FontSize() const = 0;
  // 1 or 2; the pen is always black.
  virtual void SetPenWidth(int32_t width) = 0;
  // Setting a colour makes a clear brush solid again.
  virtual void SetBrushColor(uint32_t rgb) = 0;
  virtual void SetBrushStyle(BrushStyle style) = 0;

  virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // The text's box is painted with the brush first; (x, y) is its top-left corner.
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;
  virtual int32_t TextWidth(const std::string& text) = 0;
  virtual int32_t TextHeight(const std::string& text) = 0;

  // A run of copies of one shape of 1-px lines, each line drawn as a move and a line: copy i is
  // the shape shifted right by i * step, and every shifted coordinate fits in 32 bits. The
  // hatching of a long stretch is such a run, of up to a billion copies; a canvas that can
  // paint the whole run at once does so instead of drawing the copies one by one.
  struct Line {
    int32_t x0, y0, x1, y1;
  };
  virtual void LineRun(std::span<const Line> shape, int32_t step, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      const auto shift = static_cast<int32_t>(i * step);
      for (const Line& line : shape) {
        MoveTo(line.x0 + shift, line.y0);
        LineTo(line.x1 + shift, line.y1);
      }
    }
  }

  // The pixels that exist, when the canvas has a size. The drawing passes over marks that lie
  // wholly outside it; a canvas without a size (a recorder) sees every call.
  struct Size {
    int32_t width;
    int32_t height;
  };
  virtual std::optional<Size> Extent() const { return std::nullopt; }

  // Called now and then by a stretch of the drawing that computes for long without drawing, such
  // as the search of a row's ticks, so that a canvas that watches the pass sees it go on.
  virtual void Working() {}
};

struct Point {
  int32_t x;
  int32_t y;
};

// Moves to the first point, then draws a line to each following one.
inline void Stroke(Canvas& canvas, std::initializer_list<Point> points) {
  auto it = points.begin();
  canvas.MoveTo(it->x, it->y);
  for (++it; it != points.end(); ++it) canvas.LineTo(it->x, it->y);
}

// Where the drawing shows the one message it reports itself; blocks until acknowledged.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& text) = 0;
};

// For a pass whose messages are said elsewhere (a preview, whose problems the panel lists).
class SilentSink : public MessageSink {
 public:
  void ShowMessage(const std::string&) override {}
};

}  // namespace pulsedex

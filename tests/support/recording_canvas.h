// SPDX-License-Identifier: MIT
// A canvas that writes every call down as a line of text, with fixed font metrics, so a
// drawing can be compared with an expected stroke list.
#pragma once

#include <string>
#include <vector>

#include "core/canvas.h"
#include "core/text.h"

namespace pulsedex::testing {

class RecordingCanvas : public Canvas {
 public:
  // Heights match Arial at 96 dpi for the sizes the diagram uses; width is half the height per
  // code point, so measurements differ per size like a real font's.
  static int32_t HeightFor(int32_t points) {
    switch (points) {
      case 7:
        return 10;
      case 8:
        return 12;
      case 10:
        return 15;
      default:
        return points * 3 / 2;
    }
  }

  void SetFontName(const std::string& name) override { Log("font " + name); }
  void SetFontSize(int32_t points) override {
    size_ = points;
    Log("size " + IntToStr(points));
  }
  int32_t FontSize() const override { return size_; }
  void SetPenWidth(int32_t width) override { Log("pen " + IntToStr(width)); }
  void SetBrushColor(uint32_t) override { Log("brush color"); }
  void SetBrushStyle(BrushStyle style) override {
    Log(style == BrushStyle::kSolid ? "brush solid" : "brush clear");
  }
  void FillRect(int32_t l, int32_t t, int32_t r, int32_t b) override {
    Log("fill " + Coords({l, t, r, b}));
  }
  void MoveTo(int32_t x, int32_t y) override { Log("move " + Coords({x, y})); }
  void LineTo(int32_t x, int32_t y) override { Log("line " + Coords({x, y})); }
  void Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) override {
    Log("rect " + Coords({l, t, r, b}));
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    Log("text " + Coords({x, y}) + " " + text);
  }
  int32_t TextWidth(const std::string& text) override {
    int32_t count = 0;
    for (size_t i = 0; i < text.size(); i += CodePointLength(text, i)) ++count;
    return count * (HeightFor(size_) / 2);
  }
  int32_t TextHeight(const std::string&) override {
    measured_sizes.push_back(size_);
    return HeightFor(size_);
  }

  std::vector<std::string> log;
  // The font size at each TextHeight call, in order.
  std::vector<int32_t> measured_sizes;

 private:
  void Log(std::string line) { log.push_back(std::move(line)); }
  static std::string Coords(std::initializer_list<int32_t> values) {
    std::string out;
    for (int32_t v : values) out += (out.empty() ? "" : ",") + IntToStr(v);
    return out;
  }
  int32_t size_ = 8;
};

class RecordingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

}  // namespace pulsedex::testing

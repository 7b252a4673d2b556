// SPDX-License-Identifier: MIT
// The layout functions and the drawing pass. One object serves one command: it reads the tables
// and parameter texts afresh at every call and keeps nothing of its own between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/canvas.h"
#include "core/diagram_tables.h"

namespace pulsedex {

class DiagramDrawing {
 public:
  static constexpr int32_t kLeftMargin = 50;
  static constexpr int32_t kTopMargin = 25;

  // `decimal_separator` is the user's locale's, used to read Scale.
  DiagramDrawing(const DiagramTables& tables, const Parameters& parameters,
                 std::string decimal_separator, Canvas& canvas, MessageSink& messages);
  ~DiagramDrawing();

  // A pass (DrawDiagram, MeasureSurfaceNeed) indexes the tables once and skips marks that lie
  // wholly outside the canvas. Off, it walks the tables at every call and visits every mark;
  // tests compare the two.
  void set_indexed(bool indexed) { indexed_ = indexed; }
  // Told before each signal row of a pass and once all are drawn: rows done, rows in all.
  void set_progress(std::function<void(int32_t, int32_t)> progress) {
    progress_ = std::move(progress);
  }

  int32_t TimeToX(int32_t t) const;
  int32_t TimingCountForSignal(int32_t row) const;
  int32_t TimingLevel(int32_t timing_row, const std::string& name) const;
  int32_t SignalBaseline(const std::string& name) const;

  void DrawSegment(int32_t row, int32_t start_column, int32_t end_column, int32_t baseline,
                   const std::string& previous_state);
  // Clears (0, 0)-(clear_width, clear_height), the visible area of the picture control.
  void DrawDiagram(int32_t clear_width, int32_t clear_height);

  // Steps 1 to 3 of the build command: how wide and how tall the surface must be.
  struct SurfaceNeed {
    int32_t width;
    int32_t height;
  };
  SurfaceNeed MeasureSurfaceNeed() const;

 private:
  struct PassIndex;
  class PassScope;

  long double ScaleValue() const;
  void DrawTicks(int32_t row, int32_t baseline, int32_t end_time, int32_t step);
  void DrawTick(int32_t row, int32_t baseline, int32_t x, int64_t t);
  void DrawSignals();
  void DrawTimings();
  void DrawComments();

  const DiagramTables& tables_;
  const Parameters& parameters_;
  std::string decimal_separator_;
  Canvas& canvas_;
  MessageSink& messages_;
  bool indexed_ = true;
  std::function<void(int32_t, int32_t)> progress_;
  mutable std::unique_ptr<PassIndex> index_;
};

}  // namespace pulsedex

// SPDX-License-Identifier: MIT
// The layout functions and the drawing pass. One object serves one command. Given the tables and
// parameter texts, it reads them afresh at every call and keeps nothing of its own between calls;
// given a model, it draws that model's revision.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/canvas.h"
#include "core/diagram_model.h"
#include "core/diagram_tables.h"

namespace pulsedex {

// A pass (DrawDiagram, MeasureSurfaceNeed) reads the diagram's model once, and on a canvas with a
// size passes over marks that lie wholly outside it. Without a model given, a pass, and each
// layout function called on its own, reads a model of the tables as they are at that call.
class DiagramDrawing {
 public:
  // `decimal_separator` is the user's locale's, used to read Scale.
  DiagramDrawing(const DiagramTables& tables, const Parameters& parameters,
                 std::string decimal_separator, Canvas& canvas, MessageSink& messages);
  // Draws `model`, which must outlive the drawing.
  DiagramDrawing(const DiagramModel& model, Canvas& canvas, MessageSink& messages);
  ~DiagramDrawing();

  // Told before each signal row of a pass and once all are drawn: rows done, rows in all.
  void set_progress(std::function<void(int32_t, int32_t)> progress) {
    progress_ = std::move(progress);
  }

  // The part of the surface that is looked at, right and bottom excluded. A pass given one leaves
  // out the signal rows and stretches that lie wholly outside it, so that drawing a window onto a
  // large diagram costs what the window shows; what it draws there is what a whole pass draws.
  // The parameters are still read at every drawn row, so a pass fails where a whole one would on
  // them.
  struct Region {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
  };
  void set_region(std::optional<Region> region) { region_ = region; }

  // The rows of the surface that the signal row `row` of Signals draws in (its band, the marks
  // beside it and, for the first, the strip of tick labels), right and bottom excluded; none for
  // a row that is not a signal row.
  std::optional<Region> SignalRowArea(int32_t row) const;

  int32_t TimeToX(int32_t t) const;
  int32_t TimingCountForSignal(int32_t row) const;
  int32_t TimingLevel(int32_t timing_row, const std::string& name) const;
  int32_t SignalBaseline(const std::string& name) const;

  // `previous_state` is the text of the stretch before, or its first character: a bus value
  // needs the whole text to be told from a letter.
  void DrawSegment(int32_t row, int32_t start_column, int32_t end_column, int32_t baseline,
                   const std::string& previous_state);
  // Fills (0, 0)-(clear_width, clear_height) with the background first, then draws. Callers pass
  // the whole surface, so that nothing of an earlier, larger picture is left on it.
  void DrawDiagram(int32_t clear_width, int32_t clear_height);

  // How wide and how tall the surface must be to hold the whole diagram.
  struct SurfaceNeed {
    int32_t width;
    int32_t height;
  };
  SurfaceNeed MeasureSurfaceNeed() const;

 private:
  struct PassIndex;
  struct ColumnMemo;
  class PassScope;

  // Only within a PassScope.
  const DiagramModel& Model() const;
  int32_t XOf(int32_t t) const;
  int32_t BaselineOf(std::string_view name) const;
  // The strip of tick labels under the first signal row, in the canvas's font of the moment.
  int64_t LabelStripHeight() const;
  // The x of a time at a Signals column, computed once a pass.
  int32_t ColumnX(int32_t column, int32_t t) const;
  ColumnMemo* ColumnEntry(int32_t column) const;
  int32_t SlopeHalfWidth() const;
  void DrawStretch(const DiagramModel::Stretch& stretch, int32_t baseline);
  // Whether a signal row of band `band_top` .. `baseline` can touch the region.
  bool RowShows(int32_t band_top, int32_t baseline, bool first) const;
  int64_t RowBottom(int32_t baseline, bool first) const;
  void DrawTicks(bool labelled, int32_t baseline, int32_t end_time, int32_t step);
  void DrawTick(bool labelled, int32_t baseline, int32_t x, int64_t t);
  void DrawSignals();
  void DrawTimings();
  void DrawComments();

  // Either a model, or what to read one from at each pass.
  const DiagramModel* model_ = nullptr;
  const DiagramTables* tables_ = nullptr;
  const Parameters* parameters_ = nullptr;
  std::string decimal_separator_;
  Canvas& canvas_;
  MessageSink& messages_;
  std::function<void(int32_t, int32_t)> progress_;
  std::optional<Region> region_;
  mutable std::unique_ptr<PassIndex> index_;
};

}  // namespace pulsedex

// SPDX-License-Identifier: MIT
// A pass indexes the tables and passes over marks that cannot show: it must draw exactly what the
// layout functions as defined and a canvas that sees every mark give.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "core/diagram_drawing.h"
#include "core/error.h"
#include "core/forwarding_canvas.h"
#include "core/polled_canvas.h"
#include "support/pixel_canvas.h"
#include "support/recording_canvas.h"

namespace pulsedex {
namespace {

using testing::PixelCanvas;
using testing::RecordingCanvas;
using testing::RecordingSink;

// The layout functions as they are defined, walking the tables at every call.
int32_t PlainTimingCount(const DiagramTables& t, int32_t row) {
  int32_t count = 0;
  for (int32_t i = 1; i < t.Timings.RowCount(); ++i)
    count += t.Timings.Cell(1, i) == t.Signals.Cell(1, row);
  return count;
}

int32_t PlainTimingLevel(const DiagramTables& t, int32_t timing_row, const std::string& name) {
  int32_t count = 0;
  for (int32_t i = 1; i < std::min(timing_row, t.Timings.RowCount()); ++i) {
    count += t.Timings.Cell(1, i) == name;
  }
  return count;
}

int32_t PlainSignalBaseline(const DiagramTables& t, const std::string& name, int32_t strip) {
  for (int32_t r = 2; r < t.Signals.RowCount(); ++r) {
    if (t.Signals.Cell(1, r) != name) continue;
    int64_t y = 25;
    for (int32_t k = 2; k <= r; ++k) y += 16 * int64_t{PlainTimingCount(t, k)} + 40;
    if (r > 2) y += strip + 4;
    return static_cast<int32_t>(static_cast<uint32_t>(y));
  }
  return -1;
}

// Shows a canvas without its size, so that the drawing gives it every mark; runs of lines reach
// it as the moves and lines they stand for.
class Unsized : public ForwardingCanvas {
 public:
  using ForwardingCanvas::ForwardingCanvas;
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override {
    Canvas::LineRun(shape, step, count);
  }
  std::optional<Size> Extent() const override { return std::nullopt; }
  void Working() override {}
};

// Runs a pass and returns the error it ended with, if any.
std::string Draw(const DiagramTables& tables, const Parameters& params, Canvas& canvas,
                 MessageSink& sink, int32_t w, int32_t h) {
  DiagramDrawing drawing(tables, params, ".", canvas, sink);
  try {
    drawing.DrawDiagram(w, h);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// The pass on a canvas of w x h pixels, and on the same kind of canvas through a view without
// its size, must paint the same pixels and end alike.
void ExpectSkippingKeepsEveryPixel(const DiagramTables& tables, const Parameters& params, int32_t w,
                                   int32_t h) {
  RecordingSink sink, every_sink;
  PixelCanvas canvas(w, h), every(w, h);
  Unsized every_view(every);
  EXPECT_EQ(Draw(tables, params, canvas, sink, w, h),
            Draw(tables, params, every_view, every_sink, w, h));
  EXPECT_EQ(canvas.pixels(), every.pixels());
  EXPECT_LE(canvas.calls(), every.calls());
  EXPECT_EQ(sink.messages, every_sink.messages);
}

DiagramTables RandomTables(std::mt19937& rng) {
  const char* names[] = {"", " ", "A", "B", "a", "C ", "clk"};
  const char* states[] = {"", " ", "0", "1", "X", "Z", "S", "U", "x", "10"};
  auto pick = [&](auto& options) { return std::string(options[rng() % std::size(options)]); };
  DiagramTables t;
  ResetTables(t);
  const int cols = 4 + int(rng() % 8);
  const int rows = 3 + int(rng() % 7);
  t.Signals.SetColCount(cols);
  t.Signals.SetRowCount(rows);
  for (int c = 3; c < cols - 1; ++c) t.Signals.SetCell(c, 1, std::to_string((c - 3) * 10));
  for (int r = 2; r < rows - 1; ++r) {
    t.Signals.SetCell(1, r, pick(names));
    t.Signals.SetCell(2, r, rng() % 2 ? "M" : "S");
    for (int c = 3; c < cols; ++c) t.Signals.SetCell(c, r, pick(states));
  }
  const int timings = 2 + int(rng() % 6);
  t.Timings.SetRowCount(timings);
  for (int i = 1; i < timings - 1; ++i) {
    const std::string cells[] = {pick(names), std::to_string(rng() % 50), pick(names),
                                 std::to_string(rng() % 50), rng() % 2 ? "%t ns" : "w"};
    for (int c = 0; c < 5; ++c) t.Timings.SetCell(c + 1, i, cells[c]);
  }
  const int comments = 2 + int(rng() % 4);
  t.Comments.SetRowCount(comments);
  for (int i = 1; i < comments - 1; ++i) {
    t.Comments.SetCell(0, i, pick(names));
    t.Comments.SetCell(1, i, std::to_string(rng() % 60));
    t.Comments.SetCell(2, i, "note");
  }
  return t;
}

TEST(IndexedPass, LayoutFunctionsOnRandomTablesFollowTheirDefinitions) {
  std::mt19937 rng(20261215);
  const std::string names[] = {"", " ", "A", "B", "a", "C ", "clk", "missing"};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const DiagramTables tables = RandomTables(rng);
    Parameters params;
    RecordingCanvas canvas;
    RecordingSink sink;
    canvas.SetFontSize(7 + round % 4);
    const int32_t strip = RecordingCanvas::HeightFor(canvas.FontSize());
    const DiagramDrawing drawing(tables, params, ".", canvas, sink);
    for (int32_t r = 0; r <= tables.Signals.RowCount(); ++r) {
      ASSERT_EQ(drawing.TimingCountForSignal(r), PlainTimingCount(tables, r)) << r;
    }
    for (const std::string& name : names) {
      ASSERT_EQ(drawing.SignalBaseline(name), PlainSignalBaseline(tables, name, strip)) << name;
      for (int32_t i = 0; i <= tables.Timings.RowCount(); ++i) {
        ASSERT_EQ(drawing.TimingLevel(i, name), PlainTimingLevel(tables, i, name)) << i << name;
      }
    }
    const auto need = drawing.MeasureSurfaceNeed();
    const int32_t last = tables.Signals.RowCount() - 2;
    EXPECT_EQ(need.height, PlainSignalBaseline(tables, tables.Signals.Cell(1, last), strip));
    ExpectSkippingKeepsEveryPixel(tables, params, 48, 96);
  }
}

struct TickCase {
  const char* name;
  const char* scale;
  const char* end_time;
  const char* step;
  bool hatch_to_end = false;  // a hatched stretch that runs on to the end time
};

// Ticks and hatching that run far off a small surface, also where x wraps around 32 bits.
TEST(IndexedPass, SkippingMarksOffTheSurfaceKeepsEveryPixel) {
  const TickCase cases[] = {
      {"wraps once at scale 2", "2", "2147483647", "1048576"},
      {"wraps many times", "1000.5", "2147483647", "65536"},
      {"negative scale", "-3.25", "2147483647", "1048576"},
      {"many ticks per pixel", "0.01", "40000", "1", true},
      {"long hatching", "0.5", "4000000", "1000000", true},
      {"long hatching left of the surface", "-0.5", "4000000", "1000000", true},
      {"scale zero", "0", "20000", "1"},
      {"fails part-way", "1e10", "2147483647", "1048576"},
      {"steps wider than the wrap", "7000000.5", "300000", "1"},
      {"windows too many to search one by one", "4000000000", "524288", "1"},
      {"no ticks", "2", "-5", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiagramTables tables;
    ResetTables(tables);
    tables.Signals.SetRowCount(5);
    const char* times[] = {"0", "10", "30"};
    const char* single[] = {"1", "X", "0"};
    const char* bus[] = {"0", "1", "X"};
    for (int k = 0; k < 3; ++k) {
      tables.Signals.SetCell(3 + k, 1, times[k]);
      tables.Signals.SetCell(3 + k, 2, single[k]);
      if (k < 2 || c.hatch_to_end) tables.Signals.SetCell(3 + k, 3, bus[k]);
    }
    tables.Signals.SetCell(1, 2, "A");
    tables.Signals.SetCell(2, 2, "S");
    tables.Signals.SetCell(1, 3, "B");
    tables.Signals.SetCell(2, 3, "M");
    ExpectSkippingKeepsEveryPixel(tables, {c.scale, c.end_time, c.step}, 96, 160);
  }
}

TEST(IndexedPass, EveryTickUpToTheLargestTimeFinishesWithFewCalls) {
  for (const char* scale : {"0.001", "1", "2", "0"}) {
    DiagramTables tables;
    ResetTables(tables);
    tables.Signals.SetRowCount(4);
    tables.Signals.SetCell(1, 2, "A");
    tables.Signals.SetCell(2, 2, "S");
    tables.Signals.SetCell(3, 1, "0");
    tables.Signals.SetCell(3, 2, "X");
    Parameters params{scale, "2147483647", "1"};
    RecordingSink sink;
    PixelCanvas canvas(800, 480);
    EXPECT_EQ(Draw(tables, params, canvas, sink, 800, 480), "") << scale;
    EXPECT_LT(canvas.calls(), 20000) << scale;
  }
}

// Millions of ticks take a second to search without a drawing call: a canvas that polls only when
// the drawing says it is still working is asked in that search, before the first tick is drawn,
// whichever way the ticks are searched, and its poll ends the pass.
TEST(IndexedPass, ALongSearchOfTheTicksPollsTheCanvasBeforeTheFirstTick) {
  const TickCase cases[] = {
      {"a search per column", "0.001", "2147483647", "1"},
      {"a search per value", "0.1", "10000000", "1"},
      {"each tick looked at", "4000000000", "524288", "1"},
  };
  DiagramTables tables;
  ResetTables(tables);
  tables.Signals.SetCell(1, 2, "A");
  const auto draw = [&](const Parameters& params, int64_t* calls_at_poll) {
    PixelCanvas pixels(800, 480);
    PolledCanvas polled(
        pixels,
        [&] {
          *calls_at_poll = pixels.calls();
          throw PassCancelled();
        },
        INT32_MAX);
    RecordingSink sink;
    const std::string error = Draw(tables, params, polled, sink, 800, 480);
    return std::pair(error, pixels.calls());
  };
  int64_t unused = -1;
  const auto [no_error, calls_without_ticks] = draw({"0.1", "10000000", "0"}, &unused);
  ASSERT_EQ(no_error, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t calls_at_poll = -1;
    EXPECT_EQ(draw({c.scale, c.end_time, c.step}, &calls_at_poll).first, "Operation aborted");
    EXPECT_EQ(calls_at_poll, calls_without_ticks);
  }
}

TEST(IndexedPass, HatchingOfWrappedStretchesIsAFewRunsWithinTheIntRange) {
  // With Scale in the billions the slope half-width h is itself around 2^30, and a stretch
  // whose ends wrap holds hundreds of millions of marks that all cross the surface.
  class RunCounter : public PixelCanvas {
   public:
    using PixelCanvas::PixelCanvas;
    void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override {
      ++runs;
      copies += count;
      for (const Line& l : shape) {
        for (const int64_t x : {int64_t{l.x0}, int64_t{l.x1}}) {
          EXPECT_LE(x + int64_t{step} * (count - 1), INT32_MAX);
        }
      }
    }
    int64_t runs = 0;
    int64_t copies = 0;
  };
  DiagramTables tables;
  ResetTables(tables);
  tables.Signals.SetRowCount(5);
  const char* times[] = {"1", "2", "3", "4"};
  for (int k = 0; k < 4; ++k) {
    tables.Signals.SetCell(3 + k, 1, times[k]);
    tables.Signals.SetCell(3 + k, 2, k % 2 ? "0" : "X");
    tables.Signals.SetCell(3 + k, 3, k % 2 ? "1" : "X");
  }
  tables.Signals.SetCell(1, 2, "A");
  tables.Signals.SetCell(2, 2, "S");
  tables.Signals.SetCell(1, 3, "B");
  tables.Signals.SetCell(2, 3, "M");
  for (const char* scale : {"3000000000", "2500000000", "-1500000001.5"}) {
    Parameters params{scale, "0", "10"};
    RecordingSink sink;
    RunCounter canvas(784, 477);
    EXPECT_EQ(Draw(tables, params, canvas, sink, 784, 477), "") << scale;
    EXPECT_LT(canvas.runs, 100) << scale;
    EXPECT_GT(canvas.copies, 100000000) << scale << ": the case no longer hatches far";
  }
}

}  // namespace
}  // namespace pulsedex

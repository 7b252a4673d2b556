// SPDX-License-Identifier: MIT
// The indexed pass must draw exactly what the plain one draws.
#include <gtest/gtest.h>

#include <random>

#include "core/diagram_drawing.h"
#include "core/error.h"
#include "pixel_canvas.h"
#include "recording_canvas.h"

namespace pulsedex {
namespace {

using testing::PixelCanvas;
using testing::RecordingCanvas;
using testing::RecordingSink;

// Runs a pass and returns the error it ended with, if any.
std::string Draw(const DiagramTables& tables, const Parameters& params, Canvas& canvas,
                 MessageSink& sink, bool indexed, int32_t w, int32_t h) {
  DiagramDrawing drawing(tables, params, ".", canvas, sink);
  drawing.set_indexed(indexed);
  try {
    drawing.DrawDiagram(w, h);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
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

TEST(IndexedPass, RandomTablesGiveTheSameCallsAsThePlainPass) {
  std::mt19937 rng(20261215);
  Parameters params;
  for (int round = 0; round < 300; ++round) {
    const DiagramTables tables = RandomTables(rng);
    RecordingCanvas plain_canvas, fast_canvas;
    RecordingSink plain_sink, fast_sink;
    const std::string plain_error = Draw(tables, params, plain_canvas, plain_sink, false, 9, 9);
    const std::string fast_error = Draw(tables, params, fast_canvas, fast_sink, true, 9, 9);
    ASSERT_EQ(fast_error, plain_error) << round;
    ASSERT_EQ(fast_canvas.log, plain_canvas.log) << round;
    ASSERT_EQ(fast_canvas.measured_sizes, plain_canvas.measured_sizes) << round;
    ASSERT_EQ(fast_sink.messages, plain_sink.messages) << round;

    Parameters p = params;
    DiagramDrawing plain(tables, p, ".", plain_canvas, plain_sink);
    plain.set_indexed(false);
    DiagramDrawing fast(tables, p, ".", fast_canvas, fast_sink);
    const auto a = plain.MeasureSurfaceNeed();
    const auto b = fast.MeasureSurfaceNeed();
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height) << round;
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
    Parameters params{c.scale, c.end_time, c.step};
    RecordingSink sink;
    PixelCanvas plain(96, 160), fast(96, 160);
    const std::string plain_error = Draw(tables, params, plain, sink, false, 96, 160);
    const std::string fast_error = Draw(tables, params, fast, sink, true, 96, 160);
    EXPECT_EQ(fast_error, plain_error);
    EXPECT_EQ(fast.pixels(), plain.pixels());
    EXPECT_LE(fast.calls(), plain.calls());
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
    EXPECT_EQ(Draw(tables, params, canvas, sink, true, 800, 480), "") << scale;
    EXPECT_LT(canvas.calls(), 20000) << scale;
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
    EXPECT_EQ(Draw(tables, params, canvas, sink, true, 784, 477), "") << scale;
    EXPECT_LT(canvas.runs, 100) << scale;
    EXPECT_GT(canvas.copies, 100000000) << scale << ": the case no longer hatches far";
  }
}

}  // namespace
}  // namespace pulsedex

// SPDX-License-Identifier: MIT
// The core alone: the data file's load and save of large tables and the drawing pass on a canvas
// that draws nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/data_file.h"
#include "core/diagram_document.h"
#include "core/diagram_drawing.h"
#include "core/table_block.h"
#include "core/table_fill.h"
#include "core/table_layout.h"
#include "core/time_axis.h"
#include "gen/diagram_gen.h"
#include "heap_meter.h"
#include "null_canvas.h"
#include "paired.h"

namespace pulsedex::bench {
namespace {

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/pulsedex-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    for (const char* name : {"load.dtx", "save.dtx"}) ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TempFolder& Folder() {
  static TempFolder folder;
  return folder;
}

// Signals × columns from the benchmark's first two arguments, without annotations or comments.
const Diagram& TablesOf(const benchmark::State& state) {
  return CachedDiagram(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
}

int64_t StoredCells(const DiagramTables& tables) {
  int64_t count = 0;
  for (const CellTable* t : {&tables.Signals, &tables.Timings, &tables.Comments}) {
    for (int32_t r = 0; r < t->StoredRowCount(); ++r) {
      for (int32_t c = 0; c < t->ColCount(); ++c) count += t->Cell(c, r).empty() ? 0 : 1;
    }
  }
  return count;
}

// File to tables, as "Загрузить данные" does it, with the heap the loaded tables hold and the
// highest heap the load needed on the way, both per stored cell.
void BM_DataFileLoad(benchmark::State& state) {
  const std::string path = Folder().File("load.dtx");
  SaveDataFile(path, TablesOf(state).parameters, TablesOf(state).tables);
  size_t held = 0;
  size_t peak = 0;
  int64_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = std::make_unique<Diagram>();
    ResetTables(loaded->tables);
    const size_t before = LiveHeapBytes();
    ResetPeakHeapBytes();
    state.ResumeTiming();
    LoadDataFile(path, loaded->parameters, loaded->tables);
    state.PauseTiming();
    held = LiveHeapBytes() - before;
    peak = PeakHeapBytes() - before;
    if (cells == 0) cells = StoredCells(loaded->tables);
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["held_bytes_per_cell"] = static_cast<double>(held) / static_cast<double>(cells);
  state.counters["peak_bytes_per_cell"] = static_cast<double>(peak) / static_cast<double>(cells);
}
BENCHMARK(BM_DataFileLoad)->Args({1000, 10000})->Unit(benchmark::kMillisecond);

// Tables to file, as "Сохранить данные" does it: encoded, written, flushed to the disk.
void BM_DataFileSave(benchmark::State& state) {
  const Diagram& d = TablesOf(state);
  const std::string path = Folder().File("save.dtx");
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = LiveHeapBytes();
    ResetPeakHeapBytes();
    SaveDataFile(path, d.parameters, d.tables);
    peak = PeakHeapBytes() - before;
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_DataFileSave)->Args({1000, 10000})->Unit(benchmark::kMillisecond);

// The two halves of a load and the save without the disk, to see where the time goes.
void BM_DataFileParse(benchmark::State& state) {
  const Diagram& d = TablesOf(state);
  const std::string bytes = WriteDataFile(d.parameters, d.tables);
  for (auto _ : state) benchmark::DoNotOptimize(ReadDataFile(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_DataFileParse)->Args({1000, 10000})->Unit(benchmark::kMillisecond);

void BM_DataFileApply(benchmark::State& state) {
  const Diagram& d = TablesOf(state);
  const LoadedData loaded = ReadDataFile(WriteDataFile(d.parameters, d.tables));
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<Diagram>();
    state.ResumeTiming();
    ApplyLoadedData(loaded, target->parameters, target->tables);
    state.PauseTiming();
    target.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DataFileApply)->Args({1000, 10000})->Unit(benchmark::kMillisecond);

void BM_DataFileEncode(benchmark::State& state) {
  const Diagram& d = TablesOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(WriteDataFile(d.parameters, d.tables));
}
BENCHMARK(BM_DataFileEncode)->Args({1000, 10000})->Unit(benchmark::kMillisecond);

// The drawing pass of a first build on a surface of the size the build asks for, with nothing
// drawn.
void Pass(const Diagram& d) {
  struct Silent : MessageSink {
    void ShowMessage(const std::string&) override {}
  } sink;
  NullCanvas measuring(0, 0);
  const auto need =
      DiagramDrawing(d.tables, d.parameters, ".", measuring, sink).MeasureSurfaceNeed();
  const int32_t width = std::max(784, need.width);
  const int32_t height = std::max(477, need.height);
  NullCanvas canvas(width, height);
  DiagramDrawing(d.tables, d.parameters, ".", canvas, sink).DrawDiagram(width, height);
  benchmark::DoNotOptimize(canvas.marks());
}

// 100 signals × 1,000 columns, then twice the signals, then twice the columns.
void BM_PassScaling(benchmark::State& state) {
  const Diagram& base = CachedDiagram(100, 1000);
  const Diagram& rows = CachedDiagram(200, 1000);
  const Diagram& columns = CachedDiagram(100, 2000);
  RunPaired(state, {{"base", [&] { Pass(base); }},
                    {"signals_x2", [&] { Pass(rows); }},
                    {"columns_x2", [&] { Pass(columns); }}});
}
BENCHMARK(BM_PassScaling)->Iterations(20)->Unit(benchmark::kMillisecond);

// 1,000 signals × 1,000 columns without annotations and with 5,000 of them.
void BM_PassAnnotations(benchmark::State& state) {
  const Diagram& plain = CachedDiagram(1000, 1000);
  const Diagram& annotated = CachedDiagram(1000, 1000, 5000);
  RunPaired(state, {{"plain", [&] { Pass(plain); }}, {"annotated", [&] { Pass(annotated); }}});
}
BENCHMARK(BM_PassAnnotations)->Iterations(10)->Unit(benchmark::kMillisecond);

// 2^31 ticks on the surface of the window: Scale 2^31 (every other tick at one x), about 2^32 / 33
// (about one tick to each wrap of 32 bits) and a third of 10^10 (products rounded in some 30 runs).
void BM_TicksOfBillions(benchmark::State& state) {
  const XRange range = ShowingRange({{784, 477}, 65, 70});
  const long double scales[] = {2147483648.0L, 130150524.0L, 1e10L / 3};
  const long double scale = scales[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(VisibleTicks(scale, 1, int64_t{1} << 31, range));
  }
}
BENCHMARK(BM_TicksOfBillions)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A values section that repeats one entry a million times (11 MB) for a 5 × 6 table.
void BM_RepeatedValues(benchmark::State& state) {
  std::string bytes =
      ";Pulsedex data file\r\nCommon data\r\n2\r\n100\r\n20\r\n\r\nSignals data:\r\n5 6\r\n"
      "0 20 \r\nbus\r\nM AB \r\nclk\r\nS 01 \r\n\r\nTimings data:\r\n2\r\nComments data:\r\n2\r\n"
      "Values data:\r\n1000000\r\n";
  for (int i = 0; i < 1'000'000; ++i) bytes += "2 3\r\nAB5\r\n";
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = LiveHeapBytes();
    ResetPeakHeapBytes();
    benchmark::DoNotOptimize(ReadDataFile(bytes));
    peak = PeakHeapBytes() - before;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
  state.counters["peak_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_RepeatedValues)->Unit(benchmark::kMillisecond);

// The spreadsheet commands on the document, each one operation (and one undo step in the window),
// undone between iterations outside the time.
class EditedDocument {
 public:
  explicit EditedDocument(const Diagram& diagram) {
    document_.Replace(diagram.parameters, diagram.tables);
  }
  DiagramDocument& Document() { return document_; }

 private:
  DiagramDocument document_;
};

// A block of 100 signals × 1,000 columns pasted from the clipboard's text over the states.
void BM_PasteBlock(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  const auto cols = static_cast<int32_t>(state.range(1));
  EditedDocument edited(CachedDiagram(rows, cols));
  TextBlock block(static_cast<size_t>(rows));
  const char* const letters[] = {"1", "0", "X", ""};
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c)
      block[static_cast<size_t>(r)].push_back(letters[(r + c) % 4]);
  }
  const std::string text = FormatBlock(block);
  for (auto _ : state) {
    DocumentChange change = edited.Document().SetBlock(TableId::kSignals, SignalsCol::kFirstState,
                                                       SignalsRow::kFirstSignal, ParseBlock(text));
    state.PauseTiming();
    edited.Document().Undo(change);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteBlock)->Args({100, 1000})->Unit(benchmark::kMillisecond);

// One time column put into the middle of 500 signals × 2,000 columns.
void BM_InsertColumn(benchmark::State& state) {
  EditedDocument edited(TablesOf(state));
  const auto at = static_cast<int32_t>(SignalsCol::kFirstState + state.range(1) / 2);
  for (auto _ : state) {
    DocumentChange change = edited.Document().InsertColumns(TableId::kSignals, at, 1);
    state.PauseTiming();
    edited.Document().Undo(change);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertColumn)->Args({500, 2000})->Unit(benchmark::kMillisecond);

// 250 clock periods (4 columns each) over 1,000 columns of a signal, computed and written.
void BM_ClockFill(benchmark::State& state) {
  EditedDocument edited(CachedDiagram(10, 1000));
  const auto cols = static_cast<int32_t>(state.range(0));
  const CellRect rect{SignalsCol::kFirstState, SignalsRow::kFirstSignal,
                      SignalsCol::kFirstState + cols - 1, SignalsRow::kFirstSignal};
  for (auto _ : state) {
    const CellTable& signals = edited.Document().Table(TableId::kSignals);
    DocumentChange change = edited.Document().SetBlock(TableId::kSignals, rect.left, rect.top,
                                                       ClockBlock(signals, rect, {4, 2, 1}));
    state.PauseTiming();
    edited.Document().Undo(change);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ClockFill)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pulsedex::bench

BENCHMARK_MAIN();

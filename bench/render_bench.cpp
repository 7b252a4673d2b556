// SPDX-License-Identifier: MIT
// The drawing pass on the surfaces that really draw: the raster surface against the floor of
// clearing it and writing it as a bitmap, the SVG canvas as diagrams grow, and builds whose
// ticks reach far beyond the surface.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagram_document.h"
#include "core/diagram_drawing.h"
#include "core/polled_canvas.h"
#include "core/problems.h"
#include "gen/diagram_gen.h"
#include "paired.h"
#include "render/bitmap_writer.h"
#include "render/build_sizing.h"
#include "render/output_format.h"
#include "render/painter_canvas.h"
#include "render/picture.h"
#include "render/preview_picture.h"
#include "render/raster_canvas.h"
#include "render/svg_canvas.h"

namespace pulsedex::bench {
namespace {

struct Silent : MessageSink {
  void ShowMessage(const std::string&) override {}
};

// The surface a first build makes: the picture control's size, grown to what the diagram needs.
render::RasterCanvas::Size FirstBuildSize(const Diagram& d) {
  Silent sink;
  render::RasterCanvas measuring;
  const auto need =
      DiagramDrawing(d.tables, d.parameters, ".", measuring, sink).MeasureSurfaceNeed();
  return {std::max(render::kFirstBuildWidth, need.width),
          std::max(render::kFirstBuildHeight, need.height)};
}

// The pass alone on a surface that exists, as a build draws on the surface it has sized.
void RasterPass(const Diagram& d, render::RasterCanvas& canvas) {
  Silent sink;
  DiagramDrawing(d.tables, d.parameters, ".", canvas, sink)
      .DrawDiagram(canvas.Width(), canvas.Height());
}

// Takes the bytes of a file and keeps none.
class Discard : public FileOutput {
 public:
  void Write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

// The floor for the raster pass, side by side with it: the same surface made white and written
// as a bitmap, as the program writes one.
void BM_RasterAgainstBmp(benchmark::State& state) {
  const Diagram& d = CachedDiagram(100, 1000);
  const auto size = FirstBuildSize(d);
  render::RasterCanvas canvas;
  canvas.SetSize(size.width, size.height);
  render::RasterCanvas floor;
  floor.SetSize(size.width, size.height);
  RunPaired(state, {{"bmp",
                     [&] {
                       floor.SetBrushColor(kWhite);
                       floor.FillRect(0, 0, size.width, size.height);
                       Discard out;
                       render::WriteBitmap(floor.Image(), out);
                     }},
                    {"raster", [&] { RasterPass(d, canvas); }}});
  state.counters["pixels"] = static_cast<double>(int64_t{size.width} * size.height);
}
BENCHMARK(BM_RasterAgainstBmp)->Iterations(8)->Unit(benchmark::kMillisecond);

// The document's bytes go nowhere: the pass and the writing of the document are measured, not
// the disk.
class Discarded : public FileOutput {
 public:
  void Write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    size += bytes.size();
  }
  size_t size = 0;
};

// The whole picture in one process, as the command-line tool makes it from loaded tables:
// sizing, the pass and the encoded file (PNG or SVG).
void BM_RenderPicture(benchmark::State& state) {
  const bool svg = state.range(0) != 0;
  const Diagram& d =
      CachedDiagram(static_cast<int32_t>(state.range(1)), static_cast<int32_t>(state.range(2)),
                    static_cast<int32_t>(state.range(3)), static_cast<int32_t>(state.range(4)));
  Silent sink;
  const render::RenderOptions options;
  size_t file_size = 0;
  for (auto _ : state) {
    Discarded out;
    render::WritePicture(d.parameters, d.tables, *render::FindFormat(svg ? "svg" : "png"), options,
                         sink, out);
    file_size = out.size;
  }
  state.counters["bytes"] = static_cast<double>(file_size);
  state.SetLabel(svg ? "SVG" : "PNG");
}
BENCHMARK(BM_RenderPicture)
    ->ArgNames({"svg", "S", "C", "T", "M"})
    ->Args({0, 100, 1000, 0, 0})
    ->Args({1, 500, 2000, 200, 200})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// PNG encoding of the 100 × 1000 surface, side by side: Qt's writer at its default level on
// the surface made one bit deep (how pictures were encoded before the encoder of their own),
// then each of the encoder's compressions.
void BM_PngEncoding(benchmark::State& state) {
  const Diagram& d = CachedDiagram(100, 1000);
  Silent sink;
  const QImage surface = render::RenderFirstBuild(d.parameters, d.tables, {}, sink);
  std::map<std::string, size_t> sizes;
  const auto encode = [&](const char* name, render::PngCompression compression) {
    return [&, name, compression] {
      sizes[name] = render::EncodeRaster(surface, *render::FindFormat("png"), compression).size();
    };
  };
  RunPaired(
      state,
      {{"qt",
        [&] {
          QByteArray bytes;
          QBuffer buffer(&bytes);
          buffer.open(QIODevice::WriteOnly);
          surface.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).save(&buffer, "PNG");
          sizes["qt"] = static_cast<size_t>(bytes.size());
        }},
       {"fast", encode("fast", render::PngCompression::kFast)},
       {"default", encode("default", render::PngCompression::kDefault)},
       {"small", encode("small", render::PngCompression::kSmall)}});
  for (const auto& [name, size] : sizes)
    state.counters[name + "_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncoding)->Iterations(5)->Unit(benchmark::kMillisecond);

// The document's bytes go nowhere: the pass and the writing of the document are measured, not
// the disk.

// The SVG canvas holds diagrams of any height, so it shows how the pass grows with them.
void SvgPass(const Diagram& d) {
  const auto size = FirstBuildSize(d);
  Silent sink;
  Discarded out;
  render::SvgCanvas canvas(size.width, size.height, out);
  DiagramDrawing(d.tables, d.parameters, ".", canvas, sink).DrawDiagram(size.width, size.height);
  canvas.Finish();
  benchmark::ClobberMemory();
}

// 100 signals × 1,000 columns, then twice the signals, then twice the columns.
void BM_SvgScaling(benchmark::State& state) {
  const Diagram& base = CachedDiagram(100, 1000);
  const Diagram& rows = CachedDiagram(200, 1000);
  const Diagram& columns = CachedDiagram(100, 2000);
  RunPaired(state, {{"base", [&] { SvgPass(base); }},
                    {"signals_x2", [&] { SvgPass(rows); }},
                    {"columns_x2", [&] { SvgPass(columns); }}});
}
BENCHMARK(BM_SvgScaling)->Iterations(10)->Unit(benchmark::kMillisecond);

// 1,000 signals × 1,000 columns without annotations and with 5,000 of them.
void BM_SvgAnnotations(benchmark::State& state) {
  const Diagram& plain = CachedDiagram(1000, 1000);
  const Diagram& annotated = CachedDiagram(1000, 1000, 5000);
  RunPaired(state,
            {{"plain", [&] { SvgPass(plain); }}, {"annotated", [&] { SvgPass(annotated); }}});
}
BENCHMARK(BM_SvgAnnotations)->Iterations(4)->Unit(benchmark::kMillisecond);

// A build with the last time 2147483647 and a tick at every time unit, on the surface of a
// picture control that has not grown: sizing, then the pass.
void BM_BuildToLastTime(benchmark::State& state) {
  static const char* const kScales[] = {"0.001", "1", "2"};
  Diagram d;
  DiagramRecipe recipe;
  recipe.signals = 10;
  recipe.columns = 20;
  recipe.scale = kScales[state.range(0)];
  Generate(recipe, d.parameters, d.tables);
  // Assigned from strings: GCC 12 warns falsely (-Wrestrict) on these literals.
  d.parameters.DrawEndTime = std::string("2147483647");
  d.parameters.DrawStep = std::string("1");
  render::RasterCanvas canvas;
  canvas.SetSize(render::kFirstBuildWidth, render::kFirstBuildHeight);
  Silent sink;
  for (auto _ : state) {
    DiagramDrawing drawing(d.tables, d.parameters, ".", canvas, sink);
    benchmark::DoNotOptimize(drawing.MeasureSurfaceNeed());
    drawing.DrawDiagram(render::kFirstBuildWidth, render::kFirstBuildHeight);
  }
  state.SetLabel(std::string("Scale ") + kScales[state.range(0)]);
}
BENCHMARK(BM_BuildToLastTime)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What the window's problems list costs after an edit: the model of the new revision and the
// list, values and names measured in the picture's fonts (signals × columns, as generated, with
// 200 annotations and comments).
void BM_ProblemsList(benchmark::State& state) {
  const Diagram& d = CachedDiagram(static_cast<int32_t>(state.range(0)),
                                   static_cast<int32_t>(state.range(1)), 200, 200);
  render::RasterCanvas measure;
  for (auto _ : state) {
    const DiagramModel model(d.tables, d.parameters, ".");
    benchmark::DoNotOptimize(CollectProblems(model, &measure).size());
  }
}
BENCHMARK(BM_ProblemsList)->Args({100, 1000})->Args({500, 2000})->Unit(benchmark::kMillisecond);
double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(at, values.size() - 1)];
}

// A window's build of 10^7 ticks (20 signals, Scale 0.1, a tick at every time unit) on a
// surface about 10^6 px wide, run as the window runs it: the previous picture held for a cancel,
// the surface grown from the control's size, the pass polled every 1024 canvas calls and at every
// signal row, and cancelled at the first poll past 2 s as Escape cancels it (the whole pass takes
// about 15 s here). The first poll after the command began is the earliest the window can show its
// progress box; the longest gap between two polls bounds how long Escape waits.
void BM_BuildPolls(benchmark::State& state) {
  constexpr double kCancelAfterMs = 2000;
  Diagram d;
  DiagramRecipe recipe;
  recipe.signals = 20;
  recipe.columns = 20;
  recipe.scale = "0.1";
  Generate(recipe, d.parameters, d.tables);
  // Single signals of one change each, as a user tries a long axis.
  for (int32_t row = 2; row < 22; ++row) {
    d.tables.Signals.SetCell(2, row, "S");
    for (int32_t col = 3; col < 23; ++col) d.tables.Signals.SetCell(col, row, "");
    d.tables.Signals.SetCell(3, row, row % 2 == 0 ? "0" : "1");
    d.tables.Signals.SetCell(7, row, row % 2 == 0 ? "1" : "0");
  }
  Diagram previous = d;
  d.parameters.DrawEndTime = std::string("10000000");
  d.parameters.DrawStep = std::string("1");
  struct Control {
    int32_t width = render::kFirstBuildWidth;
    int32_t height = render::kFirstBuildHeight;
    int32_t ControlWidth() const { return width; }
    int32_t ControlHeight() const { return height; }
    void SetControlWidth(int32_t w) { width = w; }
    void SetControlHeight(int32_t h) { height = h; }
  };
  Silent sink;
  std::vector<double> first_polls;
  std::vector<double> gaps;
  double width = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render::RasterCanvas surface;
    surface.SetSize(render::kFirstBuildWidth, render::kFirstBuildHeight);
    RasterPass(previous, surface);
    Control control;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
    };
    const QImage before = surface.Image();
    const DiagramModel model(d.tables, d.parameters, ".");
    const auto need = render::MeasureBuildNeed(model, sink);
    render::SizeForBuild(control, surface, need.width, need.height);
    double first = -1;
    double last = 0;
    double gap = 0;
    PolledCanvas polled(
        surface,
        [&] {
          const double now = since();
          if (first < 0) first = now;
          gap = std::max(gap, now - last);
          last = now;
          if (now > kCancelAfterMs) throw PassCancelled();
        },
        1024);
    DiagramDrawing drawing(model, polled, sink);
    drawing.set_progress([&](int32_t, int32_t) { polled.Poll(); });
    try {
      drawing.DrawDiagram(surface.Width(), surface.Height());
    } catch (const PassCancelled&) {
    }
    gaps.push_back(std::max(gap, since() - last));
    first_polls.push_back(first);
    width = surface.Width();
    benchmark::DoNotOptimize(before.constBits());
  }
  state.counters["first_poll_ms"] = Percentile(first_polls, 0.5);
  state.counters["longest_gap_ms"] = *std::max_element(gaps.begin(), gaps.end());
  state.counters["surface_width"] = width;
}
BENCHMARK(BM_BuildPolls)->Iterations(2)->Unit(benchmark::kMillisecond);

// The preview after one typed state: the edit through the document, the model of the new
// revision, and the preview's picture of an 800 x 500 pane, as the window makes it: only the rows
// the edit touched, within the pane ("incremental"); beside it the same picture drawn whole by a
// pass over every row and stretch, clipped to the pane ("full"). Views: range(2) 0 is the top
// left corner at zoom 1, 1 the whole diagram fitted into the pane. Counters: p95 and median of
// the wall time and the CPU time per edit, in ms.
void BM_PreviewEdit(benchmark::State& state) {
  const Diagram& d = CachedDiagram(static_cast<int32_t>(state.range(0)),
                                   static_cast<int32_t>(state.range(1)), 200, 200);
  const bool fit = state.range(2) == 1;
  DiagramDocument document;
  document.Replace(d.parameters, d.tables);
  DiagramModelCache cache;
  const auto model = [&]() -> const DiagramModel& {
    return cache.Get(document.Revision(), document.Tables(), document.ParameterTexts(), ".");
  };
  Silent sink;
  const DiagramDrawing::SurfaceNeed need = render::MeasureBuildNeed(model(), sink);
  render::PreviewView view{QSize(800, 500), 1, QPoint(0, 0), 1};
  if (fit) view.zoom = render::FitZoom(need, view.size);
  QImage image = render::NewPreviewImage(view);
  render::DrawPreview(image, view, QRect(QPoint(0, 0), view.size), model(), need);
  // A row and a column in view: near the top left, or in the middle of the fitted diagram.
  const int32_t row = fit ? static_cast<int32_t>(state.range(0)) / 2 : 4;
  const int32_t col = fit ? static_cast<int32_t>(state.range(1)) / 2 : 20;
  auto edit = [&, n = 0]() mutable {
    return document.SetCell(TableId::kSignals, col, row, (n++ % 2) != 0 ? "1" : "0");
  };
  const auto incremental = [&] {
    const DocumentChange change = edit();
    const DiagramModel& m = model();
    const QRect area = render::ChangedArea(change, m, view);
    render::DrawPreview(image, view, area, m, render::MeasureBuildNeed(m, sink));
  };
  const auto full = [&] {
    edit();
    const DiagramModel& m = model();
    const DiagramDrawing::SurfaceNeed n = render::MeasureBuildNeed(m, sink);
    QPainter painter(&image);
    painter.setClipRect(QRect(QPoint(0, 0), view.size));
    painter.translate(-view.origin);
    painter.scale(view.zoom, view.zoom);
    render::PainterCanvas canvas(n.width, n.height, painter);
    DiagramDrawing(m, canvas, sink).DrawDiagram(n.width, n.height);
    canvas.Finish();
  };
  std::vector<double> wall[2], cpu[2];
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const auto start = std::chrono::steady_clock::now();
      const double cpu_start = ThreadCpuSeconds();
      if (k == 0) {
        incremental();
      } else {
        full();
      }
      cpu[k].push_back((ThreadCpuSeconds() - cpu_start) * 1e3);
      wall[k].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
  }
  const char* names[] = {"incremental", "full"};
  for (int k = 0; k < 2; ++k) {
    state.counters[std::string(names[k]) + "_p95_ms"] = Percentile(wall[k], 0.95);
    state.counters[std::string(names[k]) + "_median_ms"] = Percentile(wall[k], 0.5);
    state.counters[std::string(names[k]) + "_cpu_p95_ms"] = Percentile(cpu[k], 0.95);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) +
                 (fit ? " fitted" : " zoom 1"));
}
BENCHMARK(BM_PreviewEdit)
    ->Args({100, 1000, 0})
    ->Args({100, 1000, 1})
    ->Args({500, 2000, 0})
    ->Args({500, 2000, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pulsedex::bench

int main(int argc, char** argv) {
  // Fonts need the application object; no window is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

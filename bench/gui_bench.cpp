// SPDX-License-Identifier: MIT
// The main window with a large diagram: "Загрузить данные" through the real window against the
// core's load of the same file, and one keystroke in a cell of the loaded grid.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "../tests/app/find_widget.h"
#include "app/diagram_image.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/string_grid.h"
#include "app/window_font.h"
#include "core/data_file.h"
#include "gen/diagram_gen.h"

namespace pulsedex::bench {
namespace {

// Answers the open dialog with one file and every box with nothing.
class FileDialogs : public app::Dialogs {
 public:
  explicit FileDialogs(std::string path) : path_(std::move(path)) {}
  int errors = 0;

  void ShowError(QWidget*, const QString&, const QString&) override { ++errors; }
  void ShowMessage(QWidget*, const QString&, const QString&) override {}
  // Nothing a benchmark typed is worth keeping.
  app::SaveAnswer AskSaveChanges(QWidget*, const QString&, const QString&) override {
    return app::SaveAnswer::kNo;
  }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  std::optional<QString> ExecuteOpen(QWidget*, app::FileDialogSettings&) override {
    return QString::fromStdString(path_);
  }
  std::optional<QString> ExecuteSave(QWidget*, app::FileDialogSettings&) override {
    return std::nullopt;
  }
  int ExecModal(QDialog*) override { return 0; }

 private:
  std::string path_;
};

// The file of S signals × C columns (T annotations, M comments), written once for each size.
const std::string& DataFile(int32_t signals, int32_t columns, int32_t annotations = 0,
                            int32_t comments = 0) {
  static std::map<std::array<int32_t, 4>, std::string> paths;
  std::string& path = paths[{signals, columns, annotations, comments}];
  if (path.empty()) {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base != nullptr ? base : "/tmp") + "/pulsedex-gui-bench-" +
           std::to_string(::getpid()) + "-" + std::to_string(paths.size()) + ".dtx";
    const Diagram& d = CachedDiagram(signals, columns, annotations, comments);
    SaveDataFile(path, d.parameters, d.tables);
    if (paths.size() == 1) {
      std::atexit([] {
        for (const auto& [size, name] : paths) ::unlink(name.c_str());
      });
    }
  }
  return path;
}

std::unique_ptr<app::MainWindow> ShownWindow(FileDialogs& dialogs) {
  auto form = std::make_unique<app::MainWindow>(dialogs);
  form->show();
  form->activateWindow();
  if (!QTest::qWaitForWindowActive(form.get()))
    std::fprintf(stderr, "the window did not activate\n");
  return form;
}

void BM_CoreLoad(benchmark::State& state) {
  const std::string& path =
      DataFile(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<std::pair<Parameters, DiagramTables>>();
    ResetTables(d->second);
    state.ResumeTiming();
    LoadDataFile(path, d->first, d->second);
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CoreLoad)->Args({1000, 10000})->Unit(benchmark::kMillisecond);

// The menu command until the window has taken in every event it caused, so the grid shows the
// loaded table.
void BM_WindowLoad(benchmark::State& state) {
  const std::string& path =
      DataFile(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  FileDialogs dialogs(path);
  for (auto _ : state) {
    state.PauseTiming();
    auto form = ShownWindow(dialogs);
    state.ResumeTiming();
    form->OnLoadData();
    QApplication::processEvents();
    state.PauseTiming();
    if (dialogs.errors > 0) state.SkipWithError("the load failed");
    state.counters["rows"] = form->Tables().Signals.RowCount();
    form.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowLoad)->Args({1000, 10000})->Unit(benchmark::kMillisecond);

// One character typed into a state cell in the middle of the loaded grid, and one into the
// growth row (which adds a row), each until its events are handled.
void BM_Keystroke(benchmark::State& state) {
  const auto signals = static_cast<int32_t>(state.range(0));
  const auto columns = static_cast<int32_t>(state.range(1));
  const bool growth_row = state.range(2) != 0;
  FileDialogs dialogs(DataFile(signals, columns));
  auto form = ShownWindow(dialogs);
  form->OnLoadData();
  QApplication::processEvents();
  app::StringGrid* grid = app::testing_support::Widget<app::StringGrid>(*form, "Signals");
  const int32_t col = 3 + columns / 2;
  grid->setFocus();
  grid->SetCurrentCell(col, growth_row ? grid->Table().RowCount() - 1 : signals / 2);
  QApplication::processEvents();
  if (grid->Editor() == nullptr) {
    state.SkipWithError("no cell editor");
    return;
  }
  bool one = false;
  for (auto _ : state) {
    state.PauseTiming();
    // Each character replaces the cell's text; in the growth row each one adds a row.
    if (growth_row) grid->SetCurrentCell(col, grid->Table().RowCount() - 1);
    grid->Editor()->selectAll();
    QApplication::processEvents();
    state.ResumeTiming();
    QTest::keyClick(grid->Editor(), one ? Qt::Key_1 : Qt::Key_0);
    QApplication::processEvents();
    one = !one;
  }
  // The last character reached the table, so the time is that of a real commit.
  const int32_t last_row = growth_row ? grid->Table().RowCount() - 2 : signals / 2;
  if (grid->Table().Cell(col, last_row) != (one ? "0" : "1")) state.SkipWithError("no commit");
  state.SetLabel(growth_row ? "growth row" : "state cell");
}
BENCHMARK(BM_Keystroke)
    ->Args({1000, 10000, 0})
    ->Args({1000, 10000, 1})
    ->Unit(benchmark::kMillisecond);

// The kernel's count of resident memory in bytes: now (VmRSS) or the peak (VmHWM) since the
// last ResetPeakResident().
int64_t Resident(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field) + 1) * 1024;
  }
  return 0;
}
int64_t ResetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return Resident("VmRSS");
}

// The build command on a loaded diagram, drawn and painted into the window: a first build, or a
// second one of the same diagram. Memory is how far the build raised the resident size above
// what the window held before it.
void BM_WindowBuild(benchmark::State& state) {
  const bool rebuild = state.range(4) != 0;
  FileDialogs dialogs(
      DataFile(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
               static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(3))));
  int64_t growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto form = ShownWindow(dialogs);
    form->OnLoadData();
    QApplication::processEvents();
    if (rebuild) {
      form->OnBuild();
      QApplication::processEvents();
    }
    const int64_t before = ResetPeakResident();
    state.ResumeTiming();
    form->OnBuild();
    QApplication::processEvents();
    state.PauseTiming();
    growth = std::max(growth, Resident("VmHWM") - before);
    if (dialogs.errors > 0) state.SkipWithError("the build failed");
    state.counters["surface_mpx"] =
        static_cast<double>(
            app::testing_support::Widget<app::DiagramImage>(*form, "Diagram")->Surface().Width()) *
        app::testing_support::Widget<app::DiagramImage>(*form, "Diagram")->Surface().Height() / 1e6;
    form.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["peak_growth_mib"] = static_cast<double>(growth) / (1 << 20);
  state.SetLabel(rebuild ? "rebuild" : "first build");
}
BENCHMARK(BM_WindowBuild)
    ->ArgNames({"S", "C", "T", "M", "rebuild"})
    ->Args({500, 2000, 200, 200, 0})
    ->Args({500, 2000, 200, 200, 1})
    ->Args({500, 5000, 200, 200, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// "Загрузить данные" eight times in one window, each time a diagram of about 2 MB: how far the
// resident size grows from the second load to the eighth. The undo history keeps what each load
// replaced, within its budget.
void BM_RepeatedLoads(benchmark::State& state) {
  FileDialogs dialogs(
      DataFile(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))));
  const auto file_bytes =
      static_cast<double>(std::ifstream(DataFile(static_cast<int32_t>(state.range(0)),
                                                 static_cast<int32_t>(state.range(1))),
                                        std::ios::binary | std::ios::ate)
                              .tellg());
  for (auto _ : state) {
    auto form = ShownWindow(dialogs);
    int64_t after_second = 0;
    for (int load = 1; load <= 8; ++load) {
      form->OnLoadData();
      QApplication::processEvents();
      if (load == 2) after_second = Resident("VmRSS");
    }
    state.PauseTiming();
    if (dialogs.errors > 0) state.SkipWithError("a load failed");
    // Taking the last load back and doing it again unpacks one kept diagram and packs another.
    const auto start = std::chrono::steady_clock::now();
    form->UndoStack()->undo();
    form->UndoStack()->redo();
    QApplication::processEvents();
    state.counters["undo_redo_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["growth_mib"] =
        static_cast<double>(Resident("VmRSS") - after_second) / (1 << 20);
    state.counters["history_mib"] = static_cast<double>(form->HistoryBytes()) / (1 << 20);
    state.counters["steps"] = form->UndoStack()->count();
    state.counters["file_mb"] = file_bytes / 1e6;
    form.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RepeatedLoads)
    ->ArgNames({"S", "C"})
    ->Args({200, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pulsedex::bench

namespace {
// The offscreen platform's note that it cannot size windows to their hints says nothing here.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (message.contains(QLatin1String("propagateSizeHints"))) return;
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietHandler);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setFont(pulsedex::app::WindowFont());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

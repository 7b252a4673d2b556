// SPDX-License-Identifier: MIT
// What the fuzz targets share: a failed property aborts, so that libFuzzer keeps the input, and
// the comparisons and the surface they check against.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/canvas.h"
#include "core/data_file.h"
#include "core/diagram_tables.h"

namespace pulsedex::fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "property failed: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void Check(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) Fail(what, detail);
}

// For checks run on every cell: the detail is put together only when the check fails.
template <std::invocable Detail>
void Check(bool holds, const char* what, Detail&& detail) {
  if (!holds) Fail(what, detail());
}

inline std::string Place(int32_t col, int32_t row) {
  return "(" + std::to_string(col) + ", " + std::to_string(row) + ")";
}

// Every text a table stores, wherever it is, with its counts and fixed parts. Columns beyond the
// widest count are not enumerable, so the check stops two past it; nothing the callers do writes
// further out.
inline void CheckSameTable(const CellTable& a, const CellTable& b, const char* name) {
  Check(a.RowCount() == b.RowCount(), name, "row count");
  Check(a.ColCount() == b.ColCount(), name, "column count");
  Check(a.FixedRows() == b.FixedRows(), name, "fixed rows");
  Check(a.FixedCols() == b.FixedCols(), name, "fixed columns");
  const int32_t rows = std::max(a.StoredRowCount(), b.StoredRowCount());
  const int32_t cols = std::max({a.ColCount(), b.ColCount(), 3}) + 2;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      if (a.Cell(c, r) != b.Cell(c, r)) {
        Fail(name, "cell " + Place(c, r) + ": '" + a.Cell(c, r) + "' vs '" + b.Cell(c, r) + "'");
      }
    }
  }
}

inline void CheckSameDiagram(const Parameters& pa, const DiagramTables& a, const Parameters& pb,
                             const DiagramTables& b) {
  Check(pa.Scale == pb.Scale && pa.DrawEndTime == pb.DrawEndTime && pa.DrawStep == pb.DrawStep,
        "parameters differ");
  CheckSameTable(a.Signals, b.Signals, "Signals");
  CheckSameTable(a.Timings, b.Timings, "Timings");
  CheckSameTable(a.Comments, b.Comments, "Comments");
}

// The reader lets a short file ask for about a million cells, so that a cut-off file of a real
// diagram still loads. Such a load is right but takes seconds under the fuzzing instrumentation,
// more than the one second that tells a hang from work, and it runs the same code as a table of
// a few thousand cells, which still takes every loop past the fuzzer's largest count bucket.
// The targets read every input but apply only those whose three tables stay below that.
constexpr int64_t kManyCells = int64_t{1} << 12;

inline bool AsksForManyCells(const LoadedData& loaded) {
  const auto cells = [](int64_t rows, int64_t columns) {
    return std::max<int64_t>(rows, 1) * std::max<int64_t>(columns, 1);
  };
  return cells(loaded.signals_row_count, loaded.signals_col_count) > kManyCells ||
         cells(loaded.timings_row_count, 6) > kManyCells ||
         cells(loaded.comments_row_count, 3) > kManyCells;
}

// An imported diagram saves, and its file loads back into one that saves to the same bytes (the
// load turns empty states into blanks, which the file writes alike). A source format whose texts
// may hold line breaks passes `texts_may_break`: the save refusing those is its job, any other
// refusal means the import made cells the program cannot hold.
inline void CheckImportSaves(const Parameters& parameters, const DiagramTables& tables,
                             bool texts_may_break) {
  std::string saved;
  try {
    saved = WriteDataFile(parameters, tables);
  } catch (const DataFileError& e) {
    Check(texts_may_break && std::string_view(e.what()).ends_with("текст содержит перевод строки"),
          "an imported diagram does not save", e.what());
    return;
  }
  Parameters loaded_parameters;
  DiagramTables loaded;
  ResetTables(loaded);
  ApplyLoadedData(ReadDataFile(saved), loaded_parameters, loaded);
  Check(WriteDataFile(loaded_parameters, loaded) == saved,
        "the saved import loads back differently");
}

// A surface of the picture control's design size that paints nothing: the drawing's own
// arithmetic and its skipping of marks off the surface are what is under test.
class NullCanvas : public Canvas {
 public:
  void SetFontName(const std::string&) override {}
  void SetFontSize(int32_t points) override { size_ = points; }
  int32_t FontSize() const override { return size_; }
  void SetPenWidth(int32_t width) override { Check(width == 1 || width == 2, "pen width"); }
  void SetBrushColor(uint32_t) override {}
  void SetBrushStyle(BrushStyle) override {}
  void FillRect(int32_t, int32_t, int32_t, int32_t) override {}
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t, int32_t) override {}
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override {
    Check(count > 0 && step > 0, "empty run");
    for (const Line& l : shape) {
      const int64_t shift = int64_t{step} * (count - 1);
      Check(int64_t{l.x0} + shift <= INT32_MAX && int64_t{l.x1} + shift <= INT32_MAX,
            "run leaves the int range");
    }
  }
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void TextOut(int32_t, int32_t, const std::string&) override {}
  int32_t TextWidth(const std::string& text) override {
    return static_cast<int32_t>(std::min<size_t>(text.size(), 1 << 24)) * (size_ / 2 + 1);
  }
  int32_t TextHeight(const std::string&) override { return size_ * 3 / 2; }
  std::optional<Size> Extent() const override { return Size{784, 477}; }

 private:
  int32_t size_ = 8;
};

class CountingSink : public MessageSink {
 public:
  void ShowMessage(const std::string&) override { ++count; }
  int64_t count = 0;
};

}  // namespace pulsedex::fuzz

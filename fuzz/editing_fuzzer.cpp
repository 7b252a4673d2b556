// SPDX-License-Identifier: MIT
// Operations of the document in any order, each kept as its change record. While only commits of
// the cell editor (on cells the user can reach: inside the counts, outside the fixed row and
// column) and resets have run since the last reset, the tables are checked against what the
// editing rules guarantee:
//   - the counts only grow, one step per non-empty commit on the growth row or column, from 3 x 23
//     (Signals) and 2 rows (Timings, Comments); Timings keeps 6 and Comments 3 columns;
//   - the growth row and the growth column hold no text, and nothing is stored outside the counts,
//     so a reset followed by growth never brings old text back;
//   - (1, 1) reads "Время" and (2, 1) "-" whatever is typed over them, while (0, 1), (1, 0) and
//     (2, 0) show the text last committed there;
//   - the header copies equal their sources: (c, 0) = (c, 1) for c >= 3, (0, r) = (1, r) for r >=
//   2;
//   - every other cell holds the text last committed to it;
//   - a reset gives exactly the reset state, widths included.
// Whatever ran (block sets, inserts, deletes, moves, parameter texts, loads of the saved diagram,
// resets), each record undone and redone at once leaves exactly the document before and after it;
// undoing all of them gives back the reset state, and redoing all of them the final document,
// whose saved file is byte for byte the one saved before.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/data_file.h"
#include "core/diagram_document.h"
#include "fuzz/fuzz_support.h"

namespace pulsedex::fuzz {
namespace {

constexpr const char* kTexts[] = {"", "", " ", "x", "0", "1", "Время", "-", "Сигнал", "10", "Ж"};

// Bytes taken from the front of the input, zero once it is used up.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Expected {
  int32_t signals_rows = 3;
  int32_t signals_cols = 23;
  int32_t timings_rows = 2;
  int32_t comments_rows = 2;
  std::string typed_over_time = "";  // last text committed to (1, 1), shown in (0, 1)
  std::string time_header = "Сигнал";
  std::string type_header = "Тип M/S";
  // (table, column, row) -> the last committed text, the label cells excepted.
  std::map<std::tuple<int, int32_t, int32_t>, std::string> cells;
};

void CheckBlankRow(const CellTable& t, int32_t row, const char* what) {
  for (int32_t c = 0; c <= t.ColCount() + 1; ++c) {
    Check(t.Cell(c, row).empty(), what,
          [&] { return Place(c, row) + " holds '" + t.Cell(c, row) + "'"; });
  }
}

void CheckNothingOutside(const CellTable& t, const char* what) {
  for (int32_t r = t.RowCount(); r < t.StoredRowCount(); ++r) CheckBlankRow(t, r, what);
  for (int32_t r = 0; r < t.StoredRowCount(); ++r) {
    for (int32_t c = t.ColCount(); c <= t.ColCount() + 1; ++c) {
      Check(t.Cell(c, r).empty(), what, [&] { return Place(c, r); });
    }
  }
}

// `widths`: false once a column was dragged, which carries its width along where no reset
// puts it back.
void CheckTables(const DiagramTables& t, const Expected& e, bool widths) {
  const CellTable& s = t.Signals;
  Check(s.RowCount() == e.signals_rows && s.ColCount() == e.signals_cols, "Signals counts");
  Check(s.FixedRows() == 1 && s.FixedCols() == 1, "Signals fixed parts");
  Check(t.Timings.RowCount() == e.timings_rows && t.Timings.ColCount() == 6, "Timings counts");
  Check(t.Comments.RowCount() == e.comments_rows && t.Comments.ColCount() == 3, "Comments counts");

  Check(s.Cell(1, 1) == "Время" && s.Cell(2, 1) == "-", "Signals labels");
  Check(s.Cell(0, 1) == e.typed_over_time && s.Cell(1, 0) == e.time_header &&
            s.Cell(2, 0) == e.type_header,
        "copies of the label cells");
  Check(s.Cell(0, 0).empty(), "Signals corner");
  for (int32_t c = 3; c < s.ColCount(); ++c) {
    Check(s.Cell(c, 0) == s.Cell(c, 1), "time header copy", [&] { return Place(c, 0); });
  }
  for (int32_t r = 2; r < s.RowCount(); ++r) {
    Check(s.Cell(0, r) == s.Cell(1, r), "name header copy", [&] { return Place(0, r); });
  }
  for (const auto& [key, text] : e.cells) {
    const auto& [table, col, row] = key;
    Check(t.Table(static_cast<TableId>(table)).Cell(col, row) == text, "committed text lost",
          [c = col, r = row] { return Place(c, r); });
  }

  CheckBlankRow(s, s.RowCount() - 1, "Signals growth row");
  for (int32_t r = 0; r <= s.RowCount(); ++r) {
    Check(s.Cell(s.ColCount() - 1, r).empty(), "Signals growth column",
          [&] { return Place(s.ColCount() - 1, r); });
  }
  CheckBlankRow(t.Timings, t.Timings.RowCount() - 1, "Timings growth row");
  CheckBlankRow(t.Comments, t.Comments.RowCount() - 1, "Comments growth row");
  CheckNothingOutside(s, "Signals outside the counts");
  CheckNothingOutside(t.Timings, "Timings outside the counts");
  CheckNothingOutside(t.Comments, "Comments outside the counts");

  if (!widths) return;
  Check(s.ColWidth(0) == 30 && s.ColWidth(1) == 40 && s.ColWidth(2) == 40, "Signals widths");
  for (int32_t c = 3; c < s.ColCount(); ++c) Check(s.ColWidth(c) == 32, "Signals width");
  Check(t.Timings.ColWidth(0) == 16, "Timings width");
  Check(
      t.Comments.ColWidth(0) == 60 && t.Comments.ColWidth(1) == 60 && t.Comments.ColWidth(2) == 540,
      "Comments widths");
}

void CheckResetState(const DiagramTables& t, bool widths) {
  CheckTables(t, Expected{}, widths);
  const char* timings[] = {"",           "Нач. сигнал", "Нач. время", "Кон. сигнал",
                           "Кон. время", "Комментарий"};
  for (int32_t c = 0; c < 6; ++c) Check(t.Timings.Cell(c, 0) == timings[c], "Timings header");
  const char* comments[] = {"Сигнал", "Время", "Комментарий"};
  for (int32_t c = 0; c < 3; ++c) Check(t.Comments.Cell(c, 0) == comments[c], "Comments header");
  for (const CellTable* table : {&t.Signals, &t.Timings, &t.Comments}) {
    for (int32_t r = table == &t.Signals ? 2 : 1; r < table->StoredRowCount(); ++r) {
      CheckBlankRow(*table, r, "row left after a reset");
    }
  }
  for (int32_t c = 3; c <= 24; ++c) {
    Check(t.Signals.Cell(c, 0).empty() && t.Signals.Cell(c, 1).empty(), "time left after reset");
  }
  Check(t.Signals.Cell(0, 1).empty(), "header copy left after reset");
  Check(!t.DiagramBuilt, "DiagramBuilt after reset");
}

// A cell the user can reach: non-fixed, inside the counts; the last row and column often.
int32_t Pick(uint8_t byte, int32_t fixed, int32_t count) {
  if (byte >= 0xC0) return count - 1;
  return fixed + byte % (count - fixed);
}

// The document's whole state, to compare before and after.
struct Snapshot {
  explicit Snapshot(const DiagramDocument& d)
      : parameters(d.ParameterTexts()), tables(d.Tables()) {}
  bool operator==(const Snapshot&) const = default;
  Parameters parameters;
  DiagramTables tables;
};

// The bytes of the saved diagram, or the message that refused it.
std::string Saved(const DiagramDocument& d) {
  try {
    return WriteDataFile(d.ParameterTexts(), d.Tables());
  } catch (const DataFileError& e) {
    return std::string("refused: ") + e.what();
  }
}

// The diagram saved and loaded back, or (when it cannot be saved) the reset state with one name.
DocumentChange LoadSaved(DiagramDocument& d) {
  Parameters parameters;
  DiagramTables tables = d.Tables();
  try {
    ApplyLoadedData(ReadDataFile(WriteDataFile(d.ParameterTexts(), d.Tables())), parameters,
                    tables);
  } catch (const DataFileError&) {
    ResetTables(tables);
    CommitEdit(tables, TableId::kSignals, 1, 2, "loaded");
  }
  return d.Replace(std::move(parameters), std::move(tables));
}

}  // namespace
}  // namespace pulsedex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pulsedex;
  using namespace pulsedex::fuzz;
  DiagramDocument document;
  const Snapshot initial(document);
  Expected expected;
  bool modelled = true;  // only commits and resets since the last reset
  bool widths = true;
  CheckResetState(document.Tables(), widths);
  const std::string initial_saved = Saved(document);
  std::vector<DocumentChange> history;

  Input in(data, size);
  while (!in.empty()) {
    const uint8_t op = in.Next();
    const Snapshot before(document);
    DocumentChange change;
    // A move, load or reset is a step even when it leaves what was there (blank rows swapped).
    bool always_a_step = false;
    const auto id = static_cast<TableId>(op % 3);
    const CellTable& table = document.Table(id);
    switch (op % 16) {
      case 9: {  // a block of up to 3 x 3 texts
        const int32_t col = Pick(in.Next(), table.FixedCols(), table.ColCount());
        const int32_t row = Pick(in.Next(), table.FixedRows(), table.RowCount());
        const uint8_t shape = in.Next();
        std::vector<std::vector<std::string>> rows(shape % 3 + 1);
        for (auto& texts : rows) {
          for (int i = 0; i <= shape / 3 % 3; ++i)
            texts.push_back(kTexts[in.Next() % std::size(kTexts)]);
        }
        change = document.SetBlock(id, col, row, rows);
        modelled = false;
        break;
      }
      case 10:
      case 11: {  // rows or columns in or out, anywhere (the document refuses what it must)
        const bool rows = in.Next() % 2 == 0;
        const int32_t at = in.Next() % 40;
        const int32_t count = in.Next() % 4;
        const bool insert = op % 16 == 10;
        change = rows ? (insert ? document.InsertRows(id, at, count)
                                : document.DeleteRows(id, at, count))
                      : (insert ? document.InsertColumns(id, at, count)
                                : document.DeleteColumns(id, at, count));
        modelled = false;
        break;
      }
      case 12: {  // a row or column dragged by its header, inside the table
        if (in.Next() % 2 == 0) {
          const int32_t from = Pick(in.Next(), table.FixedRows(), table.RowCount());
          change = document.MoveRow(id, from, Pick(in.Next(), table.FixedRows(), table.RowCount()));
        } else {
          const int32_t from = Pick(in.Next(), table.FixedCols(), table.ColCount());
          change =
              document.MoveColumn(id, from, Pick(in.Next(), table.FixedCols(), table.ColCount()));
          widths = widths && change.Empty();
        }
        always_a_step = true;
        modelled = false;
        break;
      }
      case 13:
        change = document.SetParameter(static_cast<ParameterId>(in.Next() % 3),
                                       kTexts[in.Next() % std::size(kTexts)]);
        break;
      case 14:
        change = LoadSaved(document);
        always_a_step = true;
        modelled = false;
        break;
      case 15:
        if (modelled) CheckTables(document.Tables(), expected, widths);
        change = document.SetDiagramBuilt(true);
        change.Append(document.Reset());
        always_a_step = true;
        expected = Expected{};
        modelled = true;
        CheckResetState(document.Tables(), widths);
        break;
      default: {
        const int32_t col = Pick(in.Next(), table.FixedCols(), table.ColCount());
        const int32_t row = Pick(in.Next(), table.FixedRows(), table.RowCount());
        const std::string text = kTexts[in.Next() % std::size(kTexts)];
        const bool last_row = row == table.RowCount() - 1;
        const bool last_col = col == table.ColCount() - 1;
        change = document.SetCell(id, col, row, text);
        if (!modelled) break;
        if (!text.empty() && last_row) {
          ++(id == TableId::kSignals   ? expected.signals_rows
             : id == TableId::kTimings ? expected.timings_rows
                                       : expected.comments_rows);
        }
        if (id == TableId::kSignals && !text.empty() && last_col) ++expected.signals_cols;
        const bool label = id == TableId::kSignals && row == 1 && (col == 1 || col == 2);
        if (label && col == 1) {
          expected.typed_over_time = text;
          expected.time_header = text;
        } else if (label) {
          expected.type_header = text;
        } else {
          expected.cells[{static_cast<int>(id), col, row}] = text;
          Check(table.Cell(col, row) == text, "commit did not store the text");
        }
      }
    }
    // The record takes the document back and forth exactly.
    const Snapshot after(document);
    Check(always_a_step || (after == before) == change.Empty(),
          "a change record that does not match the change");
    document.Undo(change);
    Check(Snapshot(document) == before, "undo of one step");
    document.Redo(change);
    Check(Snapshot(document) == after, "redo of one step");
    history.push_back(std::move(change));
  }
  if (modelled) CheckTables(document.Tables(), expected, widths);

  const Snapshot final_state(document);
  const std::string saved = Saved(document);
  for (auto change = history.rbegin(); change != history.rend(); ++change) document.Undo(*change);
  Check(Snapshot(document) == initial, "undo of every step");
  Check(Saved(document) == initial_saved, "the undone diagram saves differently");
  for (DocumentChange& change : history) document.Redo(change);
  Check(Snapshot(document) == final_state, "redo of every step");
  Check(Saved(document) == saved, "the redone diagram saves differently");
  return 0;
}

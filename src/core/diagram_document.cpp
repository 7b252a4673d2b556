// SPDX-License-Identifier: MIT
#include "core/diagram_document.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

#include "core/table_layout.h"

namespace pulsedex {
namespace {

// Estimates what a string holds on the heap. A capacity below the size of the string object counts
// as text kept inside the object, so nothing is added. With a 32-byte std::string, a capacity of
// 15 gives 0 and one of 40 gives 41, the extra byte being the terminator.
size_t TextBytes(const std::string& text) {
  return text.capacity() >= sizeof(std::string) ? text.capacity() + 1 : 0;
}

// The rows of a table that hold its entries: below the headers (and the time row of Signals).
int32_t FirstEntryRow(TableId table, const CellTable& cells) {
  return table == TableId::kSignals ? SignalsRow::kFirstSignal : cells.FixedRows();
}

}  // namespace

// --- DocumentChange ------------------------------------------------------------------------

bool DocumentChange::Touches(TableId table) const {
  // The visitor sorts the step types at compile time. A replacement counts for whichever table is
  // asked about, since it swaps them all; a parameter or built step counts for none. Any other
  // step type must have a `table` member, or the last branch does not compile.
  return std::any_of(steps_.begin(), steps_.end(), [table](const Step& step) {
    return std::visit(
        [table](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, ReplaceStep>) {
            return true;
          } else if constexpr (std::is_same_v<S, ParameterStep> || std::is_same_v<S, BuiltStep>) {
            return false;
          } else {
            return s.table == table;
          }
        },
        step);
  });
}

// Gives the signal rows whose states changed, in the order they first appear and without repeats,
// or nullopt as soon as one step is something else. An empty vector is a different answer from
// nullopt: the change has no steps, or only widths and the built flag.
std::optional<std::vector<int32_t>> DocumentChange::SignalStateRowsOnly() const {
  std::vector<int32_t> rows;
  for (const Step& step : steps_) {
    if (std::holds_alternative<WidthStep>(step) || std::holds_alternative<BuiltStep>(step)) {
      continue;
    }
    const auto* cell = std::get_if<CellStep>(&step);
    // The null test has to come first, as the others read through `cell`. A signal's name or type,
    // left of the first state column, and the cells above the first signal also end the search.
    if (cell == nullptr || cell->table != TableId::kSignals ||
        cell->col < SignalsCol::kFirstState || cell->row < SignalsRow::kFirstSignal) {
      return std::nullopt;
    }
    if (std::find(rows.begin(), rows.end(), cell->row) == rows.end()) rows.push_back(cell->row);
  }
  return rows;
}

// True for an empty change as well, because all_of over no steps holds.
bool DocumentChange::ChangesNothingDrawn() const {
  return std::all_of(steps_.begin(), steps_.end(), [](const Step& step) {
    return std::holds_alternative<WidthStep>(step) || std::holds_alternative<BuiltStep>(step);
  });
}

bool DocumentChange::TouchesParameters() const {
  return std::any_of(steps_.begin(), steps_.end(), [](const Step& step) {
    return std::holds_alternative<ParameterStep>(step) || std::holds_alternative<ReplaceStep>(step);
  });
}

// Counts capacities rather than sizes, since those are the bytes really held. The steps themselves
// are covered by the vector's capacity, so the branches add only what a step owns outside itself;
// count, width, move, insert and built steps own nothing more.
size_t DocumentChange::MemoryUse() const {
  size_t bytes = steps_.capacity() * sizeof(Step);
  for (const Step& step : steps_) {
    if (const auto* cell = std::get_if<CellStep>(&step)) {
      bytes += TextBytes(cell->before) + TextBytes(cell->after);
    } else if (const auto* parameter = std::get_if<ParameterStep>(&step)) {
      bytes += TextBytes(parameter->before) + TextBytes(parameter->after);
    } else if (const auto* deleted = std::get_if<DeleteStep>(&step)) {
      bytes += deleted->widths.capacity() * sizeof(int32_t);
      for (const auto& texts : deleted->texts) {
        bytes += sizeof(texts) + texts.capacity() * sizeof(std::string);
        for (const std::string& text : texts) bytes += TextBytes(text);
      }
    } else if (const auto* replace = std::get_if<ReplaceStep>(&step)) {
      // The state hangs on a pointer, so its own size is not part of sizeof(Step) and is added
      // here. Its texts normally sit in `packed`, as Pack clears them from the tables.
      bytes += sizeof(State);
      for (TableId id : kAllTables) bytes += replace->other->tables.Table(id).MemoryUse();
      for (const std::string& packed : replace->other->packed) bytes += TextBytes(packed);
      for (ParameterId id :
           {ParameterId::kScale, ParameterId::kDrawEndTime, ParameterId::kDrawStep}) {
        bytes += TextBytes(replace->other->parameters.Text(id));
      }
    }
  }
  return bytes;
}

// The order must stay earlier, then later, because Undo walks the steps backwards. Steps on the
// same cell are not merged here.
void DocumentChange::Append(DocumentChange later) {
  steps_.insert(steps_.end(), std::make_move_iterator(later.steps_.begin()),
                std::make_move_iterator(later.steps_.end()));
}

// Leaves at most one step per cell, with the first `before` and the last `after`, at the place of
// the first step. "" to "A" followed by "A" to "B" becomes "" to "B"; "0" to "1" followed by "1"
// to "0" disappears. Cells are matched by position alone, so no insert, delete or move step may
// lie between two steps to be joined.
void DocumentChange::JoinCellSteps() {
  // The cell steps ordered by their cell, then by when they were made: a block of a hundred
  // thousand cells joins in a sort, without a node allocated for each.
  std::vector<std::pair<uint64_t, size_t>> cells;
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (const auto* cell = std::get_if<CellStep>(&steps_[i])) {
      // The table takes the top two bits, the column the next 31 and the row the lowest 31. The
      // fields stay apart only for table values below 4 and for columns and rows that are not
      // negative.
      const uint64_t key = (uint64_t{static_cast<uint32_t>(cell->table)} << 62) |
                           (uint64_t{static_cast<uint32_t>(cell->col)} << 31) |
                           static_cast<uint32_t>(cell->row);
      cells.emplace_back(key, i);
    }
  }
  // Pairs compare by key and then by step index, so steps on one cell stay in the order they were
  // made without a stable sort.
  std::sort(cells.begin(), cells.end());
  std::vector<bool> dropped(steps_.size());
  for (size_t i = 0; i < cells.size();) {
    // The run from i to j - 1 is one cell; everything after its first step is dropped.
    size_t j = i + 1;
    while (j < cells.size() && cells[j].first == cells[i].first) dropped[cells[j++].second] = true;
    auto& first = std::get<CellStep>(steps_[cells[i].second]);
    // The texts in between were overwritten and are not needed. The last step is already marked as
    // dropped, so its text can be moved out; a run of one is left alone, which avoids moving a
    // string onto itself.
    if (j - i > 1) first.after = std::move(std::get<CellStep>(steps_[cells[j - 1].second]).after);
    if (first.before == first.after) dropped[cells[i].second] = true;
    i = j;
  }
  // Closes the gaps in place and keeps the remaining steps in order. The `kept != i` test avoids
  // moving a step onto itself.
  size_t kept = 0;
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (!dropped[i]) {
      if (kept != i) steps_[kept] = std::move(steps_[i]);
      ++kept;
    }
  }
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(kept), steps_.end());
}

// Turns each table's texts into one string, and so must pack before it clears. Slot i belongs to
// kAllTables[i]; Apply unpacks by the same index.
void DocumentChange::State::Pack() {
  for (size_t i = 0; i < std::size(kAllTables); ++i) {
    CellTable& table = tables.Table(kAllTables[i]);
    packed[i] = table.PackTexts();
    packed[i].shrink_to_fit();
    table.ClearTexts();
  }
}

void DocumentChange::AddCell(TableId table, int32_t col, int32_t row, std::string before,
                             std::string after) {
  steps_.emplace_back(CellStep{table, col, row, std::move(before), std::move(after)});
}

void DocumentChange::AddRowCount(TableId table, int32_t before, int32_t after) {
  steps_.emplace_back(CountStep{table, Axis::kRows, before, after});
}

void DocumentChange::AddColCount(TableId table, int32_t before, int32_t after) {
  steps_.emplace_back(CountStep{table, Axis::kColumns, before, after});
}

void DocumentChange::AddColWidth(TableId table, int32_t col, int32_t before, int32_t after) {
  steps_.emplace_back(WidthStep{table, col, before, after});
}

// --- DiagramDocument -----------------------------------------------------------------------

DiagramDocument::DiagramDocument() { ResetTables(tables_); }

// Keys only count up, so the key of a removed listener is not handed out again.
int DiagramDocument::AddListener(Listener listener) {
  listeners_.emplace_back(++next_listener_, std::move(listener));
  return next_listener_;
}

void DiagramDocument::RemoveListener(int key) {
  std::erase_if(listeners_, [key](const auto& entry) { return entry.first == key; });
}

// The revision rises before the listeners run, so they see the new number. Undo and Redo raise it
// too: returning to earlier contents does not bring back an earlier revision.
void DiagramDocument::Changed(const DocumentChange& change) {
  ++revision_;
  // A listener may add or remove listeners: go by index over the ones there now.
  const size_t count = listeners_.size();
  // The first bound keeps additions from lengthening the loop; the second keeps the index inside a
  // list that removals have shortened.
  for (size_t i = 0; i < count && i < listeners_.size(); ++i) listeners_[i].second(change);
}

// The common end of the editing methods, called once the document holds the result. An empty
// change raises no revision and calls no listener. The change returned is what Undo and Redo take.
DocumentChange DiagramDocument::Done(DocumentChange change) {
  if (!change.Empty()) Changed(change);
  return change;
}

DocumentChange DiagramDocument::SetCell(TableId table, int32_t col, int32_t row,
                                        const std::string& text) {
  DocumentChange change;
  TableWriter writer(tables_, &change);
  CommitEdit(writer, table, col, row, text);
  change.JoinCellSteps();
  return Done(std::move(change));
}

DocumentChange DiagramDocument::SetParameter(ParameterId id, const std::string& text) {
  DocumentChange change;
  std::string& current = parameters_.Text(id);
  if (current != text) {
    // `current` refers to the stored text, so the step must copy the old value before the
    // assignment below.
    change.steps_.emplace_back(DocumentChange::ParameterStep{id, current, text});
    current = text;
  }
  return Done(std::move(change));
}

DocumentChange DiagramDocument::SetBlock(TableId table, int32_t col, int32_t row,
                                         const std::vector<std::vector<std::string>>& rows) {
  DocumentChange change;
  // A step for each cell, and one for each header copy of a name or a time: room for all at
  // once, or a large block spends its time moving steps to ever larger places.
  size_t cell_count = 0;
  // Three rows of four texts reserve 3 * 5 + 4 = 19 steps. This is only room, not a limit.
  for (const auto& texts : rows) cell_count += texts.size() + 1;
  change.steps_.reserve(cell_count + (rows.empty() ? 0 : rows.front().size()));
  TableWriter writer(tables_, &change);
  const CellTable& cells = tables_.Table(table);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto r = static_cast<int32_t>(row + static_cast<int64_t>(i));
    for (size_t j = 0; j < rows[i].size(); ++j) {
      const auto c = static_cast<int32_t>(col + static_cast<int64_t>(j));
      const std::string& text = rows[i][j];
      // Header cells are skipped without shifting the others: a block starting one column inside
      // the fixed columns loses that column, and the rest lands where it would have.
      if (r < cells.FixedRows() || c < cells.FixedCols()) continue;
      // Nothing is typed into a cell that holds the text already: a block pasted back where it
      // came from changes nothing, not even a growth column that a loaded file filled with blanks.
      if (r < cells.RowCount() && c < cells.ColCount() && cells.Cell(c, r) == text) continue;
      // A text beyond the growth row or column: the blank rows or columns before it are typed
      // into first, as a user reaching it would, so that nothing of the block is lost.
      if (!text.empty()) {
        while (r >= cells.RowCount()) GrowOnLastRow(writer, table, cells.RowCount() - 1, text);
        // `cells` refers to the table being grown, so the count is read afresh on each pass. Only
        // Signals gains columns.
        while (table == TableId::kSignals && c >= cells.ColCount()) {
          GrowOnLastColumn(writer, cells.ColCount() - 1, text);
        }
      }
      // Reached by an empty text beyond the edge, which does not make the table grow, and by a
      // text too far right in a table other than Signals.
      if (r >= cells.RowCount() || c >= cells.ColCount()) continue;
      CommitEdit(writer, table, c, r, text);
    }
  }
  change.JoinCellSteps();
  return Done(std::move(change));
}

DocumentChange DiagramDocument::InsertRows(TableId table, int32_t at, int32_t count) {
  DocumentChange change;
  CellTable& cells = tables_.Table(table);
  // `at` may be the last row itself: the new rows then go before it and the growth row stays last.
  // With 6 rows the largest `at` is 5. A refused call returns an empty change and tells no
  // listener.
  if (count <= 0 || at < FirstEntryRow(table, cells) || at > cells.RowCount() - 1) return change;
  cells.InsertRows(at, count);
  change.steps_.emplace_back(DocumentChange::InsertStep{table, Axis::kRows, at, count});
  return Done(std::move(change));
}

DocumentChange DiagramDocument::InsertColumns(TableId table, int32_t at, int32_t count) {
  DocumentChange change;
  CellTable& cells = tables_.Table(table);
  if (table != TableId::kSignals || count <= 0 || at < SignalsCol::kFirstState ||
      at > cells.ColCount() - 1) {
    return change;
  }
  cells.InsertColumns(at, count);
  change.steps_.emplace_back(DocumentChange::InsertStep{table, Axis::kColumns, at, count});
  return Done(std::move(change));
}

DocumentChange DiagramDocument::DeleteRows(TableId table, int32_t at, int32_t count) {
  const CellTable& cells = tables_.Table(table);
  if (at < FirstEntryRow(table, cells)) return {};
  // The count is cut so that the last row survives. With 10 rows, deleting 5 from row 7 gives
  // min(5, 2) = 2: rows 7 and 8 go, row 9 stays. Starting at row 9 gives 0, which Delete answers
  // with an empty change.
  return Delete(table, Axis::kRows, at, std::min(count, cells.RowCount() - 1 - at));
}

DocumentChange DiagramDocument::DeleteColumns(TableId table, int32_t at, int32_t count) {
  const CellTable& cells = tables_.Table(table);
  if (table != TableId::kSignals || at < SignalsCol::kFirstState) return {};
  return Delete(table, Axis::kColumns, at, std::min(count, cells.ColCount() - 1 - at));
}

// Everything Undo needs is copied into the step before the cells are removed.
DocumentChange DiagramDocument::Delete(TableId table, Axis axis, int32_t at, int32_t count) {
  DocumentChange change;
  if (count <= 0) return change;
  CellTable& cells = tables_.Table(table);
  DocumentChange::DeleteStep step{table, axis, at, count, {}, {}};
  if (axis == Axis::kRows) {
    // Only stored rows are copied, so `texts` can be shorter than `count`; Undo leaves the
    // remaining rows blank.
    for (int32_t r = at; r < at + count && r < cells.StoredRowCount(); ++r) {
      auto& texts = step.texts.emplace_back();
      for (int32_t c = 0; c < cells.StoredColCount(r); ++c) texts.push_back(cells.Cell(c, r));
    }
    cells.DeleteRows(at, count);
  } else {
    // Every stored row gets an entry, even one too short to reach `at`, because Undo takes the
    // index in `texts` as the row number.
    for (int32_t r = 0; r < cells.StoredRowCount(); ++r) {
      auto& texts = step.texts.emplace_back();
      for (int32_t c = at; c < at + count && c < cells.StoredColCount(r); ++c) {
        texts.push_back(cells.Cell(c, r));
      }
    }
    for (int32_t c = at; c < at + count; ++c) step.widths.push_back(cells.ColWidth(c));
    cells.DeleteColumns(at, count);
  }
  change.steps_.emplace_back(std::move(step));
  return Done(std::move(change));
}

DocumentChange DiagramDocument::MoveRow(TableId table, int32_t from, int32_t to) {
  return Move(table, Axis::kRows, from, to);
}

DocumentChange DiagramDocument::MoveColumn(TableId table, int32_t from, int32_t to) {
  return Move(table, Axis::kColumns, from, to);
}

DocumentChange DiagramDocument::Move(TableId table, Axis axis, int32_t from, int32_t to) {
  DocumentChange change;
  if (from < 0 || to < 0 || from == to) return change;
  change.steps_.emplace_back(DocumentChange::MoveStep{table, axis, from, to});
  // The first move runs through the same code as a redo, so the two cannot differ.
  Apply(change.steps_.back(), true);
  return Done(std::move(change));
}

DocumentChange DiagramDocument::SetColumnWidth(TableId table, int32_t col, int32_t width) {
  DocumentChange change;
  TableWriter writer(tables_, &change);
  writer.SetColWidth(table, col, width);
  return Done(std::move(change));
}

DocumentChange DiagramDocument::SetDiagramBuilt(bool built) {
  DocumentChange change;
  if (tables_.DiagramBuilt != built) {
    change.steps_.emplace_back(DocumentChange::BuiltStep{tables_.DiagramBuilt, built});
    tables_.DiagramBuilt = built;
  }
  return Done(std::move(change));
}

DocumentChange DiagramDocument::Replace(Parameters parameters, DiagramTables tables) {
  DocumentChange change;
  // After the swaps below, this state holds the old contents. Copies of the change share it
  // through the pointer, and it is always the side that the document does not show, so Undo and
  // Redo of a replacement must alternate.
  auto other = std::make_shared<DocumentChange::State>(
      DocumentChange::State{std::move(parameters), std::move(tables), {}});
  // Both flags are read before the swap, which would exchange them.
  const bool built_before = tables_.DiagramBuilt;
  const bool built_after = other->tables.DiagramBuilt;
  std::swap(parameters_, other->parameters);
  std::swap(tables_, other->tables);
  other->Pack();
  change.steps_.emplace_back(
      DocumentChange::ReplaceStep{std::move(other), built_before, built_after});
  return Done(std::move(change));
}

DocumentChange DiagramDocument::Reset() {
  DiagramTables tables = tables_;  // the widths the user gave the columns stay
  ResetTables(tables);
  // The parameters go in as a copy of themselves and so stay the same. The reset is a single
  // replace step that one Undo takes back.
  return Replace(parameters_, std::move(tables));
}

// Plays one step forwards or backwards without telling listeners, which is left to the callers.
// The step is not const because a replacement exchanges its contents with the document.
void DiagramDocument::Apply(DocumentChange::Step& step, bool forward) {
  using C = DocumentChange;
  if (auto* cell = std::get_if<C::CellStep>(&step)) {
    tables_.Table(cell->table).SetCell(cell->col, cell->row, forward ? cell->after : cell->before);
  } else if (auto* counts = std::get_if<C::CountStep>(&step)) {
    CellTable& cells = tables_.Table(counts->table);
    const int32_t count = forward ? counts->after : counts->before;
    if (counts->axis == Axis::kRows) {
      cells.SetRowCount(count);
    } else {
      cells.SetColCount(count);
    }
  } else if (auto* width = std::get_if<C::WidthStep>(&step)) {
    tables_.Table(width->table).SetColWidth(width->col, forward ? width->after : width->before);
  } else if (auto* move = std::get_if<C::MoveStep>(&step)) {
    CellTable& cells = tables_.Table(move->table);
    // A move is undone by the same move with its ends exchanged: 3 to 7 goes back as 7 to 3.
    const int32_t from = forward ? move->from : move->to;
    const int32_t to = forward ? move->to : move->from;
    if (move->axis == Axis::kRows) {
      cells.MoveRow(from, to);
    } else {
      cells.MoveColumn(from, to);
    }
  } else if (auto* insert = std::get_if<C::InsertStep>(&step)) {
    CellTable& cells = tables_.Table(insert->table);
    const bool rows = insert->axis == Axis::kRows;
    // Undoing an insertion can simply delete, since later steps that filled the new cells have
    // been undone already.
    if (forward) {
      rows ? cells.InsertRows(insert->at, insert->count)
           : cells.InsertColumns(insert->at, insert->count);
    } else {
      rows ? cells.DeleteRows(insert->at, insert->count)
           : cells.DeleteColumns(insert->at, insert->count);
    }
  } else if (auto* deleted = std::get_if<C::DeleteStep>(&step)) {
    CellTable& cells = tables_.Table(deleted->table);
    const bool rows = deleted->axis == Axis::kRows;
    if (forward) {
      rows ? cells.DeleteRows(deleted->at, deleted->count)
           : cells.DeleteColumns(deleted->at, deleted->count);
      // The saved texts and widths stay in the step for the next Undo.
      return;
    }
    if (rows) {
      cells.InsertRows(deleted->at, deleted->count);
    } else {
      // The columns must exist again before their widths and texts can be put back.
      cells.InsertColumns(deleted->at, deleted->count);
      for (int32_t i = 0; i < deleted->count; ++i) {
        cells.SetColWidth(deleted->at + i, deleted->widths[static_cast<size_t>(i)]);
      }
    }
    // For rows deleted at 5, texts[1][2] returns to row 6, column 2. For columns deleted at 4, it
    // returns to row 1, column 6.
    for (size_t i = 0; i < deleted->texts.size(); ++i) {
      const std::vector<std::string>& texts = deleted->texts[i];
      for (size_t j = 0; j < texts.size(); ++j) {
        // Rows: row at + i from column 0. Columns: row i from column at.
        const auto r = static_cast<int32_t>(rows ? deleted->at + static_cast<int32_t>(i) : i);
        const auto c = static_cast<int32_t>(rows ? j : deleted->at + static_cast<int32_t>(j));
        // Empty texts are passed over because the cells just inserted are blank.
        if (!texts[j].empty()) cells.SetCell(c, r, texts[j]);
      }
    }
  } else if (auto* parameter = std::get_if<C::ParameterStep>(&step)) {
    parameters_.Text(parameter->id) = forward ? parameter->after : parameter->before;
  } else if (auto* built = std::get_if<C::BuiltStep>(&step)) {
    tables_.DiagramBuilt = forward ? built->after : built->before;
  } else if (auto* replace = std::get_if<C::ReplaceStep>(&step)) {
    DocumentChange::State& other = *replace->other;
    std::swap(parameters_, other.parameters);
    std::swap(tables_, other.tables);
    // The tables swapped in had their texts cleared by Pack. They must be unpacked before
    // other.Pack() below, which overwrites the same slots with the texts of the outgoing tables.
    for (size_t i = 0; i < std::size(kAllTables); ++i) {
      tables_.Table(kAllTables[i]).UnpackTexts(other.packed[i]);
    }
    other.Pack();
    // The flag comes from the step and not from the swapped tables, so it matches the direction
    // played.
    tables_.DiagramBuilt = forward ? replace->built_after : replace->built_before;
  }
}

void DiagramDocument::Undo(DocumentChange& change) {
  if (change.Empty()) return;
  // Each step expects the document as it was right after that step, hence the reverse order. If a
  // row was added and then filled, the cell is restored first and the count lowered after it.
  for (auto step = change.steps_.rbegin(); step != change.steps_.rend(); ++step) {
    Apply(*step, false);
  }
  // Listeners get the same change as when it was made; nothing in it tells them the direction.
  Changed(change);
}

// Expects the document as it was before the change, which is how Undo leaves it.
void DiagramDocument::Redo(DocumentChange& change) {
  if (change.Empty()) return;
  for (DocumentChange::Step& step : change.steps_) Apply(step, true);
  Changed(change);
}

}  // namespace pulsedex

// SPDX-License-Identifier: MIT
#include "app/table_editing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/dialogs.h"
#include "app/string_grid.h"
#include "core/error.h"
#include "core/table_fill.h"
#include "core/table_layout.h"
#include "render/text_metrics.h"

namespace pulsedex::app {
namespace {

using render::ToQString;

// The first row of a table's own entries.
int32_t FirstEntryRow(TableId table, const CellTable& cells) {
  // Inserting and deleting rows clamp their top to this row, which keeps the rows above it in
  // place.
  return table == TableId::kSignals ? SignalsRow::kFirstSignal : cells.FixedRows();
}

// The most columns a repeat may add at once (a diagram of 500 signals that wide is about a gigabyte
// of states).
constexpr int64_t kMaxRepeatColumns = 1'000'000;

// `widget` is null when the focus leaves the application. Descendants count because the cell
// editor, a child of the grid's viewport, is what usually holds the focus.
bool Contains(QWidget* outer, QWidget* widget) {
  return widget != nullptr && (widget == outer || outer->isAncestorOf(widget));
}

}  // namespace

TableEditing::TableEditing(DiagramDocument& document, std::array<StringGrid*, 3> grids,
                           Dialogs& dialogs, std::function<void(DocumentChange)> push,
                           QWidget* window)
    : QObject(window),
      document_(document),
      grids_(grids),
      dialogs_(dialogs),
      push_(std::move(push)),
      window_(window),
      last_grid_(grids[0]) {
  // Focus moving to a widget outside the grids leaves last_grid_ as it was, so a command started
  // from there still has a table to act on.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (StringGrid* grid : grids_) {
      if (Contains(grid, now)) last_grid_ = grid;
    }
  });
  for (StringGrid* grid : grids_) {
    // The headers are views of their own, so each needs its own policy and connection. `source`
    // goes along because `pos` is in that view's coordinates.
    for (QAbstractItemView* source : std::initializer_list<QAbstractItemView*>{
             grid, grid->horizontalHeader(), grid->verticalHeader()}) {
      source->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(source, &QWidget::customContextMenuRequested, this,
              [this, grid, source](const QPoint& pos) { ShowContextMenu(grid, source, pos); });
    }
  }
}

// The lists are read each time a menu opens, so a later call takes effect at the next one.
void TableEditing::SetContextActions(QList<QAction*> every_table, QList<QAction*> signals_only) {
  every_table_ = std::move(every_table);
  signals_only_ = std::move(signals_only);
}

// The window's own focus widget is asked first, as it is remembered even while another window is
// active. Otherwise the last focused grid serves, unless it is hidden; callers must handle null.
StringGrid* TableEditing::ActiveGrid() const {
  for (StringGrid* grid : grids_) {
    if (Contains(grid, window_->focusWidget())) return grid;
  }
  return last_grid_->isVisible() ? last_grid_ : nullptr;
}

// Relies on grids_ being ordered signals, timings, comments. A pointer that matches neither of the
// first two counts as comments.
TableId TableEditing::TableOf(const StringGrid* grid) const {
  return grid == grids_[0]   ? TableId::kSignals
         : grid == grids_[1] ? TableId::kTimings
                             : TableId::kComments;
}

// Block writes from clearing, pasting, shifting and filling all pass through here, so the label
// rule holds for each. The block is taken by value because its texts may be replaced before the
// document gets it.
void TableEditing::Write(TableId table, int32_t col, int32_t row, TextBlock block) {
  if (table == TableId::kSignals) {
    // The labels of the time row stay: a block over them leaves them as they are.
    const CellTable& cells = document_.Table(table);
    for (int32_t label : {SignalsCol::kName, SignalsCol::kType}) {
      // i and j are the label's place inside the block: a block starting one row above the time
      // row has it at i = 1. A negative value means the block starts below or to the right of the
      // label.
      const int64_t i = SignalsRow::kTime - static_cast<int64_t>(row);
      const int64_t j = label - static_cast<int64_t>(col);
      if (i < 0 || j < 0 || i >= static_cast<int64_t>(block.size())) continue;
      auto& texts = block[static_cast<size_t>(i)];
      // Rows of a block may differ in length, so the width is checked on this row alone.
      if (j < static_cast<int64_t>(texts.size())) {
        texts[static_cast<size_t>(j)] = cells.Cell(label, SignalsRow::kTime);
      }
    }
  }
  push_(document_.SetBlock(table, col, row, block));
}

void TableEditing::Copy() {
  StringGrid* grid = ActiveGrid();
  if (grid == nullptr) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw ClipboardError();
  const TextBlock block = ReadBlock(grid->Table(), grid->SelectedBlock());
  auto* data = new QMimeData();
  data->setText(ToQString(FormatBlock(block)));
  data->setHtml(ToQString(HtmlBlock(block)));
  // The clipboard takes ownership of `data`.
  clipboard->setMimeData(data);
}

void TableEditing::Cut() {
  // Copy() comes first: if it throws for want of a clipboard, Clear() is not reached and the texts
  // stay in the table.
  Copy();
  Clear();
}

void TableEditing::Clear() {
  StringGrid* grid = ActiveGrid();
  if (grid == nullptr) return;
  const CellRect rect = grid->SelectedBlock();
  Write(TableOf(grid), rect.left, rect.top, FilledBlock(rect, std::string()));
}

void TableEditing::Paste() {
  StringGrid* grid = ActiveGrid();
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (grid == nullptr || clipboard == nullptr) return;
  const std::string text = clipboard->text().toStdString();
  TextBlock block = ParseBlock(text);
  const CellRect rect = grid->SelectedBlock();
  // One text into a selected block fills the block.
  if (block.size() == 1 && block.front().size() == 1) {
    block = FilledBlock(rect, block.front().front());
  }
  // The widest row sets the width of the new selection. Both sizes are taken before the block is
  // moved away below.
  size_t width = 0;
  for (const auto& row : block) width = std::max(width, row.size());
  const auto height = static_cast<int32_t>(block.size());
  Write(TableOf(grid), rect.left, rect.top, std::move(block));
  // Edges are inclusive: 3 rows of 2 texts pasted at column 4, row 5 select columns 4 to 5 and
  // rows 5 to 7. Selecting after the write lets the clipping use the grid as it is then.
  grid->SelectBlock(
      {rect.left, rect.top, rect.left + static_cast<int32_t>(width) - 1, rect.top + height - 1});
}

void TableEditing::SelectAll() {
  if (StringGrid* grid = ActiveGrid()) grid->selectAll();
}

void TableEditing::InsertRows() {
  StringGrid* grid = ActiveGrid();
  if (grid == nullptr) return;
  const TableId table = TableOf(grid);
  const CellRect rect = grid->SelectedBlock();
  const int32_t top = std::max(rect.top, FirstEntryRow(table, grid->Table()));
  // As many rows go in as are selected below the clamp: with a first entry row of 2, selected rows
  // 1 to 4 give top 2 and a count of 3.
  push_(document_.InsertRows(table, top, rect.bottom - top + 1));
}

void TableEditing::DeleteRows() {
  StringGrid* grid = ActiveGrid();
  if (grid == nullptr) return;
  const TableId table = TableOf(grid);
  const CellRect rect = grid->SelectedBlock();
  const int32_t top = std::max(rect.top, FirstEntryRow(table, grid->Table()));
  push_(document_.DeleteRows(table, top, rect.bottom - top + 1));
  // Shrinks the selection to the current cell, so repeating the command doesn't delete another
  // block of the same size.
  grid->SelectBlock({grid->Col(), grid->Row(), grid->Col(), grid->Row()});
}

void TableEditing::InsertColumns() {
  // Column commands work on the signals grid wherever the focus is. The clamp below keeps the name
  // and type columns out of them.
  StringGrid* grid = Grid(TableId::kSignals);
  const CellRect rect = grid->SelectedBlock();
  const int32_t left = std::max(rect.left, SignalsCol::kFirstState);
  push_(document_.InsertColumns(TableId::kSignals, left, rect.right - left + 1));
}

void TableEditing::DeleteColumns() {
  StringGrid* grid = Grid(TableId::kSignals);
  const CellRect rect = grid->SelectedBlock();
  const int32_t left = std::max(rect.left, SignalsCol::kFirstState);
  push_(document_.DeleteColumns(TableId::kSignals, left, rect.right - left + 1));
  grid->SelectBlock({grid->Col(), grid->Row(), grid->Col(), grid->Row()});
}

void TableEditing::AskShiftTime() {
  // Made on first use and then kept, so the same dialog object serves every later call.
  if (shift_dialog_ == nullptr) shift_dialog_ = new ShiftTimeDialog(window_);
  if (dialogs_.ExecModal(shift_dialog_) == QDialog::Accepted) ShiftTime(shift_dialog_->Amount());
}

void TableEditing::ShiftTime(int64_t amount) {
  const CellRect rect = Grid(TableId::kSignals)->SelectedBlock();
  const int32_t left = std::max(rect.left, SignalsCol::kFirstState);
  // Nothing is left to shift when the selection lies wholly in the label columns. Its rows don't
  // matter, since the result goes to the time row.
  if (rect.right < left || amount == 0) return;
  const CellTable& signals = document_.Table(TableId::kSignals);
  Write(TableId::kSignals, left, SignalsRow::kTime,
        ShiftedTimes(signals, left, rect.right, amount));
}

void TableEditing::AskFill() {
  if (fill_dialog_ == nullptr) fill_dialog_ = new FillDialog(window_);
  const CellRect rect = Grid(TableId::kSignals)->SelectedBlock();
  // A selection in the time row can only take a series; elsewhere a series is no choice.
  if (rect.bottom == SignalsRow::kTime) {
    fill_dialog_->SetKind(FillRequest::Kind::kSeries);
  } else if (fill_dialog_->Request().kind == FillRequest::Kind::kSeries) {
    fill_dialog_->SetKind(FillRequest::Kind::kClock);
  }
  if (dialogs_.ExecModal(fill_dialog_) == QDialog::Accepted) Fill(fill_dialog_->Request());
}

void TableEditing::Fill(const FillRequest& request) {
  const CellTable& signals = document_.Table(TableId::kSignals);
  const CellRect selected = Grid(TableId::kSignals)->SelectedBlock();
  CellRect rect = selected;
  rect.left = std::max(rect.left, SignalsCol::kFirstState);
  // The last state column before the growth column.
  const int32_t last_col = signals.ColCount() - 2;
  switch (request.kind) {
    case FillRequest::Kind::kClock:
      rect.top = std::max(rect.top, SignalsRow::kFirstSignal);
      // The table's last row is left out in the same way, even when it is selected.
      rect.bottom = std::min(rect.bottom, signals.RowCount() - 2);
      if (rect.Empty()) return;
      Write(TableId::kSignals, rect.left, rect.top, ClockBlock(signals, rect, request.clock));
      return;
    case FillRequest::Kind::kRepeat: {
      rect.top = std::max(rect.top, SignalsRow::kTime);
      if (rect.Empty()) return;
      // With columns 3 to 5 selected and last_col 10, repeating to the end gives 5 columns, not
      // necessarily a multiple of the selection's 3; 4 times gives 12. The 64-bit product can't
      // overflow before the limit is checked.
      const int64_t width = request.repeat_to_end
                                ? last_col - static_cast<int64_t>(rect.right)
                                : static_cast<int64_t>(request.times) * rect.Width();
      // Zero times, or a selection that already reaches last_col, leaves nothing to add.
      if (width <= 0) return;
      // Refused before anything is made: a block of that width would take the memory first.
      if (width > kMaxRepeatColumns) {
        throw Error("Повтор дал бы больше " + std::to_string(kMaxRepeatColumns) + " столбцов");
      }
      // The copies start just right of the selection, which itself stays unchanged. The limit
      // above also makes the narrowing of `width` lossless.
      Write(TableId::kSignals, rect.right + 1, rect.top,
            RepeatBlock(ReadBlock(signals, rect), static_cast<int32_t>(width)));
      return;
    }
    case FillRequest::Kind::kSeries: {
      // To the end means up to last_col but at least one column, so a selection starting in the
      // growth column still gets one time. The selected rows are ignored.
      const int32_t right = request.series_to_end ? std::max(last_col, rect.left) : rect.right;
      if (right < rect.left) return;
      Write(TableId::kSignals, rect.left, SignalsRow::kTime,
            TimeSeries(request.start, request.step, right - rect.left + 1));
      return;
    }
  }
}

void TableEditing::ShowContextMenu(StringGrid* grid, QAbstractItemView* source, const QPoint& pos) {
  // `pos` is in the viewport of the view that was clicked (the grid or one of its headers).
  // A click outside the selection first selects what it points at, as in a spreadsheet.
  const CellRect block = grid->SelectedBlock();
  const int32_t fixed_cols = grid->Table().FixedCols();
  const int32_t fixed_rows = grid->Table().FixedRows();
  if (source == grid->horizontalHeader()) {
    // A click past the last section gives -1. Sections are model columns, so the fixed ones are
    // added to compare with the block, while selectColumn takes the section itself.
    const int section = grid->horizontalHeader()->logicalIndexAt(pos);
    const int32_t col = section + fixed_cols;
    if (section >= 0 && (col < block.left || col > block.right)) grid->selectColumn(section);
  } else if (source == grid->verticalHeader()) {
    const int section = grid->verticalHeader()->logicalIndexAt(pos);
    const int32_t row = section + fixed_rows;
    if (section >= 0 && (row < block.top || row > block.bottom)) grid->selectRow(section);
  } else {
    const QModelIndex index = grid->indexAt(pos);
    const int32_t col = index.column() + fixed_cols;
    const int32_t row = index.row() + fixed_rows;
    // An invalid index has row and column -1, so validity is tested before the position counts. A
    // click inside the block keeps it, and the menu then acts on all of it.
    if (index.isValid() &&
        (col < block.left || col > block.right || row < block.top || row > block.bottom)) {
      grid->SetCurrentCell(col, row);
    }
  }
  // exec() blocks until the menu closes, so it can live on the stack. Adding the actions doesn't
  // hand over their ownership, so they outlive it.
  QMenu menu(grid);
  menu.addActions(every_table_);
  if (grid == Grid(TableId::kSignals)) {
    menu.addSeparator();
    menu.addActions(signals_only_);
  }
  menu.exec(source->viewport()->mapToGlobal(pos));
}

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
#include "app/string_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "render/text_metrics.h"

namespace pulsedex::app {
namespace {

using render::ToQString;

// Marks the grid as changing its own view (widths, the current cell, a section put back) for as
// long as it lives: what the view reports meanwhile is no move or edit of the user's, so it must
// not commit the editor, move it or change the table again. Scopes nest.
class SyncScope {
 public:
  explicit SyncScope(int& depth) : depth_(depth) { ++depth_; }
  ~SyncScope() { --depth_; }
  SyncScope(const SyncScope&) = delete;
  SyncScope& operator=(const SyncScope&) = delete;

 private:
  int& depth_;
};

}  // namespace

QString BlanksForLineBreaks(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r') {
      result += u' ';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n' || c == u'\t') {
      result += u' ';
    } else {
      result += c;
    }
  }
  return result;
}

int WheelNotches(int& pending, int delta) {
  pending += delta;
  const int notches = pending / 120;  // toward zero: a part of a notch either way stays pending
  pending -= notches * 120;
  return notches;
}

// ---------------------------------------------------------------------------------------------
// CellTableModel

CellTableModel::CellTableModel(const CellTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  rows_ = std::max(0, table_.RowCount() - table_.FixedRows());
  cols_ = std::max(0, table_.ColCount() - table_.FixedCols());
}

int CellTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int CellTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cols_;
}

QVariant CellTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    return ToQString(table_.Cell(TableCol(index.column()), TableRow(index.row())));
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  if (role == Qt::BackgroundRole && !marks_.isEmpty() &&
      marks_.contains(QPoint(TableCol(index.column()), TableRow(index.row())))) {
    return mark_colour_;
  }
  return {};
}

void CellTableModel::SetMarks(QSet<QPoint> cells, QColor colour) {
  if (cells == marks_ && colour == mark_colour_) return;
  marks_ = std::move(cells);
  mark_colour_ = colour;
  if (rows_ > 0 && cols_ > 0) {
    Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1), {Qt::BackgroundRole});
  }
}

QVariant CellTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    return table_.FixedRows() > 0 ? ToQString(table_.Cell(TableCol(section), 0)) : QString();
  }
  return table_.FixedCols() > 0 ? ToQString(table_.Cell(0, TableRow(section))) : QString();
}

Qt::ItemFlags CellTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void CellTableModel::Sync() {
  const int rows = std::max(0, table_.RowCount() - table_.FixedRows());
  const int cols = std::max(0, table_.ColCount() - table_.FixedCols());
  if (rows > rows_) {
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows(QModelIndex(), rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  if (cols > cols_) {
    beginInsertColumns(QModelIndex(), cols_, cols - 1);
    cols_ = cols;
    endInsertColumns();
  } else if (cols < cols_) {
    beginRemoveColumns(QModelIndex(), cols, cols_ - 1);
    cols_ = cols;
    endRemoveColumns();
  }
  if (rows_ > 0 && cols_ > 0) Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
  if (cols_ > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
  if (rows_ > 0) Q_EMIT headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

// ---------------------------------------------------------------------------------------------
// GridEditor

GridEditor::GridEditor(StringGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
  setFrame(false);
  // The table's own menu serves the cell under the editor too; the line edit's menu would paste
  // past the table's rules.
  setContextMenuPolicy(Qt::NoContextMenu);
  setObjectName(QStringLiteral("CellEditor"));
  connect(this, &QLineEdit::textEdited, this, &GridEditor::OnTextEdited);
}

void GridEditor::Load(const QString& text) {
  setText(text);
  selectAll();
}

void GridEditor::OnTextEdited(const QString& text) {
  // A pasted TAB or line break must not reach a cell: the data file has no escape for them.
  const QString clean = BlanksForLineBreaks(text);
  if (clean != text) {
    const int cursor = cursorPosition() - static_cast<int>(text.size() - clean.size());
    setText(clean);
    setCursorPosition(std::max(0, cursor));
  }
  grid_->EditorTextEdited();
}

void GridEditor::focusOutEvent(QFocusEvent* event) {
  grid_->EndVisit();
  QLineEdit::focusOutEvent(event);
}

bool GridEditor::event(QEvent* event) {
  // Undo and redo belong to the tables, not to the editor's own text history: an edit undone
  // inside the editor would be a new edit of the table.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
        key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
      return false;
    }
    // The clipboard keys of a block go to the window's commands.
    if (grid_->BlockKey(key)) return false;
  }
  // Tab and Shift+Tab move inside the table; they never move the focus out of it.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
      grid_->EditorKey(key);
      key->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void GridEditor::mousePressEvent(QMouseEvent* event) {
  dragging_block_ = false;
  grid_->EditorPressed(event->modifiers());
  QLineEdit::mousePressEvent(event);
}

void GridEditor::mouseMoveEvent(QMouseEvent* event) {
  // A drag that leaves the cell selects a block from it, as a drag from any other cell does; the
  // editor moves along with the current cell and keeps the mouse.
  if ((event->buttons() & Qt::LeftButton) &&
      (dragging_block_ || !rect().contains(event->position().toPoint()))) {
    dragging_block_ = true;
    grid_->EditorDragged(mapTo(grid_->viewport(), event->position().toPoint()));
    return;
  }
  QLineEdit::mouseMoveEvent(event);
}

void GridEditor::keyPressEvent(QKeyEvent* event) {
  if (grid_->EditorKey(event)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// StringGrid

StringGrid::StringGrid(const CellTable& table, GridOptions options, QWidget* parent)
    : QTableView(parent), model_(new CellTableModel(table, this)), options_(options) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(options_.range_select ? QAbstractItemView::ContiguousSelection
                                         : QAbstractItemView::SingleSelection);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  setSortingEnabled(false);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

  QHeaderView* top = horizontalHeader();
  QHeaderView* left = verticalHeader();
  for (QHeaderView* header : {top, left}) {
    // A click on a header cell selects its row or column.
    header->setSectionsClickable(options_.range_select);
    header->setHighlightSections(false);
    header->setTextElideMode(Qt::ElideNone);
    header->setMinimumSectionSize(1);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->viewport()->installEventFilter(this);
  }
  const int row_height = table.DefaultRowHeight();
  top->setFixedHeight(row_height);
  top->setDefaultSectionSize(table.DefaultColWidth());
  top->setSectionResizeMode(QHeaderView::Interactive);
  top->setStretchLastSection(false);
  top->setSectionsMovable(options_.col_moving);
  top->setFirstSectionMovable(true);
  left->setDefaultSectionSize(row_height);
  left->setSectionResizeMode(QHeaderView::Fixed);
  // Rows drag by the fixed column; a table without one has no handle.
  left->setSectionsMovable(table.FixedCols() > 0);
  left->setFirstSectionMovable(true);
  if (table.FixedRows() == 0) top->hide();

  connect(top, &QHeaderView::sectionMoved, this,
          [this](int, int from, int to) { OnSectionMoved(Qt::Horizontal, from, to); });
  connect(left, &QHeaderView::sectionMoved, this,
          [this](int, int from, int to) { OnSectionMoved(Qt::Vertical, from, to); });
  connect(top, &QHeaderView::sectionResized, this,
          [this](int logical, int, int size) { OnSectionResized(logical, size); });
  // After the view has selected the row or column: Shift with the arrows goes on from there.
  for (QHeaderView* header : {top, left}) {
    connect(header, &QHeaderView::sectionPressed, this, [this] { SetAnchorToCurrent(); });
  }

  const SyncScope syncing(syncing_);
  ApplyWidths();
  if (model_->rowCount() > 0 && model_->columnCount() > 0) {
    selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect);
  }
}

int32_t StringGrid::Col() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? model_->TableCol(current.column()) : -1;
}

int32_t StringGrid::Row() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? model_->TableRow(current.row()) : -1;
}

void StringGrid::SetMarkedCells(QSet<QPoint> cells, QColor colour) {
  model_->SetMarks(std::move(cells), colour);
}

void StringGrid::SetCurrentCell(int32_t col, int32_t row) {
  MoveTo(row - Table().FixedRows(), col - Table().FixedCols(), false);
}

void StringGrid::ApplyWidths() {
  const SyncScope syncing(syncing_);
  const CellTable& table = Table();
  QHeaderView* top = horizontalHeader();
  for (int c = 0; c < model_->columnCount(); ++c) {
    const int width = std::max(0, table.ColWidth(model_->TableCol(c)));
    if (top->sectionSize(c) != width) top->resizeSection(c, width);
  }
  if (table.FixedCols() > 0) {
    verticalHeader()->setFixedWidth(std::max(0, table.ColWidth(0)));
  } else {
    verticalHeader()->hide();
  }
}

void StringGrid::TableChanged() {
  {
    const SyncScope syncing(syncing_);
    model_->Sync();
    ApplyWidths();
    const int rows = model_->rowCount();
    const int cols = model_->columnCount();
    const QModelIndex current = currentIndex();
    if (rows > 0 && cols > 0) {
      // A current cell in a dropped row or column moves into the last remaining one.
      const int row = current.isValid() ? std::min(current.row(), rows - 1) : 0;
      const int col = current.isValid() ? std::min(current.column(), cols - 1) : 0;
      if (!current.isValid() || current.row() != row || current.column() != col) {
        selectionModel()->setCurrentIndex(model_->index(row, col),
                                          QItemSelectionModel::ClearAndSelect);
      }
    }
  }
  if (editor_ != nullptr) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && (current.row() != editor_row_ || current.column() != editor_col_)) {
      editor_row_ = current.row();
      editor_col_ = current.column();
      editor_->Load(model_->data(current, Qt::EditRole).toString());
    }
    ReloadEditorIfChanged();
    PlaceEditor();
  }
}

void StringGrid::ReloadEditorIfChanged() {
  if (editor_ == nullptr) return;
  const QModelIndex index = model_->index(editor_row_, editor_col_);
  if (!index.isValid()) return;
  const QString text = model_->data(index, Qt::EditRole).toString();
  if (editor_->text() != text) editor_->Load(text);
}

void StringGrid::Commit() {
  if (editor_ == nullptr || syncing_ > 0 || !edits_.commit) return;
  const int32_t col = model_->TableCol(editor_col_);
  const int32_t row = model_->TableRow(editor_row_);
  edits_.commit(col, row, editor_->text().toStdString());
}

void StringGrid::EditorTextEdited() { Commit(); }

void StringGrid::ShowEditor() {
  if (editor_ != nullptr) return;
  const QModelIndex current = currentIndex();
  editor_ = new GridEditor(this, viewport());
  editor_->setFont(font());
  editor_row_ = current.isValid() ? current.row() : 0;
  editor_col_ = current.isValid() ? current.column() : 0;
  editor_->Load(current.isValid() ? model_->data(current, Qt::EditRole).toString() : QString());
  PlaceEditor();
  editor_->show();
}

void StringGrid::PlaceEditor() {
  if (editor_ == nullptr) return;
  const QModelIndex index = model_->index(editor_row_, editor_col_);
  // visualRect leaves the grid lines out already.
  const QRect rect = index.isValid() ? visualRect(index) : QRect();
  editor_->setGeometry(rect.isValid() ? rect : QRect(-100, -100, 1, 1));
}

void StringGrid::updateGeometries() {
  QTableView::updateGeometries();
  PlaceEditor();
}

void StringGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  PlaceEditor();
}

void StringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The editor leaves its cell: commit what it holds, whether it changed or not.
  Commit();
  EndVisit();
  QTableView::currentChanged(current, previous);
  if (editor_ == nullptr || syncing_ > 0) return;
  const QModelIndex now = currentIndex();
  if (!now.isValid()) return;
  editor_row_ = now.row();
  editor_col_ = now.column();
  editor_->Load(model_->data(now, Qt::EditRole).toString());
  PlaceEditor();
}

void StringGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  ShowEditor();  // once the table has had the focus, the editor stays shown
  editor_->setFocus(event->reason());
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
  Commit();  // every press in the table outside the editor
  QTableView::mousePressEvent(event);
  // A press with Shift extends the block from where the last one started.
  if (!(event->modifiers() & Qt::ShiftModifier)) SetAnchorToCurrent();
}

void StringGrid::SetAnchorToCurrent() {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  anchor_row_ = current.row();
  anchor_col_ = current.column();
}

void StringGrid::EditorPressed(Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  if (!options_.range_select || !current.isValid()) return;
  if (modifiers & Qt::ShiftModifier) {
    MoveTo(current.row(), current.column(), true);
  } else if (HasBlock()) {
    MoveTo(current.row(), current.column(), false);
  } else {
    SetAnchorToCurrent();
  }
}

void StringGrid::EditorDragged(const QPoint& viewport_pos) {
  const QModelIndex target = indexAt(viewport_pos);
  if (!options_.range_select || !target.isValid() || target == currentIndex()) return;
  MoveTo(target.row(), target.column(), true);
}

CellRect StringGrid::SelectedBlock() const {
  int top = -1, left = -1, bottom = -1, right = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (!range.isValid()) continue;
    if (top < 0) {
      top = range.top();
      left = range.left();
      bottom = range.bottom();
      right = range.right();
      continue;
    }
    top = std::min(top, range.top());
    left = std::min(left, range.left());
    bottom = std::max(bottom, range.bottom());
    right = std::max(right, range.right());
  }
  if (top < 0) {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return {};
    top = bottom = current.row();
    left = right = current.column();
  }
  return {model_->TableCol(left), model_->TableRow(top), model_->TableCol(right),
          model_->TableRow(bottom)};
}

bool StringGrid::HasBlock() const {
  const CellRect block = SelectedBlock();
  return block.Width() > 1 || block.Height() > 1;
}

void StringGrid::SelectBlock(const CellRect& block) {
  const int rows = model_->rowCount();
  const int cols = model_->columnCount();
  if (rows == 0 || cols == 0 || block.Empty()) return;
  const int top = std::clamp(block.top - Table().FixedRows(), 0, rows - 1);
  const int left = std::clamp(block.left - Table().FixedCols(), 0, cols - 1);
  const int bottom = std::clamp(block.bottom - Table().FixedRows(), top, rows - 1);
  const int right = std::clamp(block.right - Table().FixedCols(), left, cols - 1);
  MoveTo(top, left, false);
  MoveTo(bottom, right, true);
  selectionModel()->setCurrentIndex(model_->index(top, left), QItemSelectionModel::NoUpdate);
}

namespace {

// A clipboard text that is more than one cell: it holds a TAB, or a line break before the one
// that may end it.
bool ClipboardHoldsBlock() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  QString text = clipboard->text();
  if (text.endsWith(u'\n')) text.chop(1);
  if (text.endsWith(u'\r')) text.chop(1);
  return text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r');
}

}  // namespace

bool StringGrid::BlockKey(const QKeyEvent* key) const {
  if (!options_.range_select) return false;
  if (key->matches(QKeySequence::SelectAll)) return true;
  if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
    if (HasBlock() || editor_ == nullptr || !editor_->hasSelectedText()) return true;
    return editor_->selectedText() == editor_->text();
  }
  if (key->matches(QKeySequence::Paste)) return HasBlock() || ClipboardHoldsBlock();
  if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) return HasBlock();
  return false;
}

void StringGrid::wheelEvent(QWheelEvent* event) {
  // The wheel moves the current cell a row at a time, as the arrow keys do, and the view follows
  // it: the editor stays on the current cell and in sight.
  const QModelIndex current = currentIndex();
  const int row =
      (current.isValid() ? current.row() : 0) - WheelNotches(wheel_delta_, event->angleDelta().y());
  const int col = current.isValid() ? current.column() : 0;
  if (current.isValid() && row != current.row()) MoveTo(row, col, false);
  event->accept();
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
  // A key the editor did not want climbs up here: let it go on to the window. The editor's
  // hasFocus() is false while the window is inactive (after a modal box, without a window
  // manager), yet keys still reach it; so the guard and the window's focus widget decide, never
  // the activation state, or the key would bounce between editor and grid until the stack ends.
  if (forwarding_key_ || (editor_ != nullptr && window()->focusWidget() == editor_)) {
    event->ignore();
    return;
  }
  // Keys reach the view itself only before the editor took over; give them to the editor.
  ShowEditor();
  editor_->setFocus(Qt::OtherFocusReason);
  forwarding_key_ = true;
  QApplication::sendEvent(editor_, event);
  forwarding_key_ = false;
  // Delivered, including any climb to the window that the editor's refusal started.
  event->accept();
}

bool StringGrid::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      (object == horizontalHeader()->viewport() || object == verticalHeader()->viewport())) {
    Commit();  // a press on a header cell or a column border
  }
  return QTableView::eventFilter(object, event);
}

void StringGrid::MoveTo(int model_row, int model_col, bool extend) {
  const int rows = model_->rowCount();
  const int cols = model_->columnCount();
  if (rows == 0 || cols == 0) return;
  model_row = std::clamp(model_row, 0, rows - 1);
  model_col = std::clamp(model_col, 0, cols - 1);
  const QModelIndex target = model_->index(model_row, model_col);
  if (extend && options_.range_select) {
    QItemSelection range(model_->index(anchor_row_, anchor_col_), target);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
  } else {
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    anchor_row_ = model_row;
    anchor_col_ = model_col;
  }
}

void StringGrid::TabMove(bool forward) {
  const int rows = model_->rowCount();
  const int cols = model_->columnCount();
  if (rows == 0 || cols == 0) return;
  const QModelIndex current = currentIndex();
  int row = current.isValid() ? current.row() : 0;
  int col = current.isValid() ? current.column() : 0;
  if (forward) {
    if (++col >= cols) {
      col = 0;
      if (++row >= rows) row = 0;
    }
  } else {
    if (--col < 0) {
      col = cols - 1;
      if (--row < 0) row = rows - 1;
    }
  }
  MoveTo(row, col, false);
}

bool StringGrid::EditorKey(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : 0;
  const int col = current.isValid() ? current.column() : 0;
  const int last_row = model_->rowCount() - 1;
  const int last_col = model_->columnCount() - 1;

  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    TabMove(key == Qt::Key_Tab && !shift);
    return true;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter toggles between the whole text selected and the caret at the end; it moves
    // nowhere and does not reach the window's default button.
    const int start =
        editor_->hasSelectedText() ? editor_->selectionStart() : editor_->cursorPosition();
    if (start == 0 && editor_->selectedText().size() == editor_->text().size()) {
      editor_->deselect();
      editor_->end(false);
    } else {
      editor_->selectAll();
    }
    return true;
  }
  // Where the caret stands decides whether Left/Right move the caret or the cell.
  const int length = static_cast<int>(editor_->text().size());
  const int sel_start =
      editor_->hasSelectedText() ? editor_->selectionStart() : editor_->cursorPosition();
  const int sel_end = editor_->hasSelectedText() ? editor_->selectionEnd() : sel_start;
  const bool left_side = sel_start == 0 && (sel_end == 0 || sel_end == length);
  const bool right_side = (sel_start == 0 || sel_end == sel_start) && sel_end == length;
  const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)) - 1);
  const bool extend = shift && options_.range_select;

  switch (key) {
    case Qt::Key_Up:
      MoveTo(row - 1, col, extend);
      return true;
    case Qt::Key_Down:
      MoveTo(row + 1, col, extend);
      return true;
    case Qt::Key_PageUp:
      MoveTo(row - page, col, extend);
      return true;
    case Qt::Key_PageDown:
      MoveTo(row + page, col, extend);
      return true;
    case Qt::Key_Left:
      if (!left_side) return false;
      MoveTo(row, col - 1, extend);
      return true;
    case Qt::Key_Right:
      if (!right_side) return false;
      MoveTo(row, col + 1, extend);
      return true;
    case Qt::Key_Home:
      if (!left_side) return false;
      MoveTo(ctrl ? 0 : row, 0, extend);
      return true;
    case Qt::Key_End:
      if (!right_side) return false;
      MoveTo(ctrl ? last_row : row, last_col, extend);
      return true;
    default:
      return false;
  }
}

void StringGrid::OnSectionMoved(Qt::Orientation orientation, int from_visual, int to_visual) {
  if (syncing_ > 0) return;
  QHeaderView* header = orientation == Qt::Horizontal ? horizontalHeader() : verticalHeader();
  // The header only pointed at the move; the texts move in the table and the sections go back
  // to their places.
  {
    const SyncScope syncing(syncing_);
    header->moveSection(to_visual, from_visual);
  }
  const auto adjust = [from_visual, to_visual](int pos) {
    if (pos == from_visual) return to_visual;
    if (pos > from_visual && pos <= to_visual) return pos - 1;
    if (pos < from_visual && pos >= to_visual) return pos + 1;
    return pos;
  };
  const QModelIndex current = currentIndex();
  int row = current.isValid() ? current.row() : 0;
  int col = current.isValid() ? current.column() : 0;
  if (edits_.move) {
    if (orientation == Qt::Vertical) {
      edits_.move(orientation, model_->TableRow(from_visual), model_->TableRow(to_visual));
    } else {
      edits_.move(orientation, model_->TableCol(from_visual), model_->TableCol(to_visual));
    }
  }
  if (orientation == Qt::Vertical) {
    row = adjust(row);
  } else {
    col = adjust(col);
  }
  EndVisit();
  // No editing rule runs; the current cell travels with its row or column.
  {
    const SyncScope syncing(syncing_);
    selectionModel()->setCurrentIndex(model_->index(row, col), QItemSelectionModel::ClearAndSelect);
  }
  if (editor_ != nullptr) {
    editor_row_ = row;
    editor_col_ = col;
  }
  TableChanged();
}

void StringGrid::OnSectionResized(int logical, int new_size) {
  if (syncing_ > 0) return;
  if (edits_.resize) edits_.resize(model_->TableCol(logical), new_size);
  PlaceEditor();
}

}  // namespace pulsedex::app

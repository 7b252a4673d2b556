// SPDX-License-Identifier: MIT
// The string grid of the three tables: a QTableView over a core CellTable. The fixed row and
// column are the view's header sections; one QLineEdit, the cell editor, is kept over the
// current cell (placed by the grid itself, not through a delegate, so that it is one widget
// for the table's life and never loses the focus on a move) and commits its text on every
// change and on every departure.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QLineEdit>
#include <QPoint>
#include <QSet>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>

#include "core/cell_table.h"
#include "core/table_block.h"

namespace pulsedex::app {

class StringGrid;

// Model rows and columns are the table's non-fixed ones; header sections show row 0 and
// column 0 of the table.
class CellTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CellTableModel(const CellTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Brings the model's counts and texts in line with the table after the table was changed.
  void Sync();

  const CellTable& Table() const { return table_; }
  int32_t TableCol(int model_col) const { return model_col + table_.FixedCols(); }
  int32_t TableRow(int model_row) const { return model_row + table_.FixedRows(); }

  // Cells (table column, row) drawn on a background of `colour`.
  void SetMarks(QSet<QPoint> cells, QColor colour);

 private:
  const CellTable& table_;
  QSet<QPoint> marks_;
  QColor mark_colour_;
  int rows_ = 0;
  int cols_ = 0;
};

// The cell editor.
class GridEditor : public QLineEdit {
  Q_OBJECT

 public:
  GridEditor(StringGrid* grid, QWidget* parent);

  // Loads a text with the whole of it selected, without a commit.
  void Load(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void OnTextEdited(const QString& text);

  StringGrid* grid_;
  bool dragging_block_ = false;  // the mouse left the cell while pressed
};

struct GridOptions {
  bool col_moving = false;  // columns can be dragged to other places by their header
  // A block of cells can be selected: Shift with the arrows or a click, dragging, a click on a
  // header cell for its row or column.
  bool range_select = false;
};

class StringGrid : public QTableView {
  Q_OBJECT

 public:
  // The grid shows a table it does not own: what the user does to it goes to these, in table
  // coordinates, and whoever owns the table calls TableChanged afterwards. Without them the
  // table stays as it is.
  struct Edits {
    // The editor's text at each commit; the owner stores it and runs the table's editing rule.
    std::function<void(int32_t col, int32_t row, const std::string& text)> commit;
    // A row (Qt::Vertical) or column dragged by its header from one place to another.
    std::function<void(Qt::Orientation orientation, int32_t from, int32_t to)> move;
    // A column border dragged.
    std::function<void(int32_t col, int32_t width)> resize;
  };

  StringGrid(const CellTable& table, GridOptions options, QWidget* parent = nullptr);

  void SetEdits(Edits edits) { edits_ = std::move(edits); }
  // Changes whenever the editor starts a new stay in a cell (a move, or the focus leaving).
  uint64_t VisitId() const { return visit_; }
  void EndVisit() { ++visit_; }
  const CellTable& Table() const { return model_->Table(); }
  CellTableModel* Model() { return model_; }
  // Cells (table column, row) to point out, drawn on a background of `colour`.
  void SetMarkedCells(QSet<QPoint> cells, QColor colour);

  // After the table changed: counts, texts, widths, the current cell kept inside the table, the
  // editor reloaded when its cell changed. Commits nothing.
  void TableChanged();

  // The current cell in table coordinates, and moving it as a user would (with the commit).
  int32_t Col() const;
  int32_t Row() const;
  void SetCurrentCell(int32_t col, int32_t row);

  // The selected block in table coordinates: the current cell when no more is selected.
  CellRect SelectedBlock() const;
  // Selects a block (table coordinates, clipped to the non-fixed cells); the current cell moves
  // to its top left corner.
  void SelectBlock(const CellRect& block);
  // Whether more than one cell is selected.
  bool HasBlock() const;
  // Whether a clipboard key (or Delete) pressed in the editor acts on the selected block rather
  // than on the editor's text: always for Ctrl+A; for copy and cut unless part of the editor's
  // text is selected; for paste when a block is selected or the clipboard holds one; for Delete
  // when a block is selected.
  bool BlockKey(const QKeyEvent* key) const;

  // The cell editor; null until the table first had the focus.
  GridEditor* Editor() const { return editor_; }
  // The hint text (kept, never shown: hints are off).
  QString Hint() const { return hint_; }
  void SetHint(const QString& hint) { hint_ = hint; }

  // Used by the editor.
  void EditorTextEdited();
  bool EditorKey(QKeyEvent* event);
  void EditorPressed(Qt::KeyboardModifiers modifiers);
  void EditorDragged(const QPoint& viewport_pos);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* object, QEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Commit();
  void ApplyWidths();
  void ShowEditor();
  void PlaceEditor();
  void ReloadEditorIfChanged();
  void MoveTo(int model_row, int model_col, bool extend);
  void SetAnchorToCurrent();
  void TabMove(bool forward);
  void OnSectionMoved(Qt::Orientation orientation, int from_visual, int to_visual);
  void OnSectionResized(int logical, int new_size);

  CellTableModel* model_;
  GridOptions options_;
  Edits edits_;
  uint64_t visit_ = 0;
  GridEditor* editor_ = nullptr;  // child of the viewport once shown
  int editor_row_ = 0;            // model cell of the editor
  int editor_col_ = 0;
  int anchor_row_ = 0;  // the other corner of a keyboard range selection
  int anchor_col_ = 0;
  int syncing_ = 0;              // open SyncScopes: the grid is changing its own view
  bool forwarding_key_ = false;  // a key passed on to the editor is climbing back
  int wheel_delta_ = 0;
  QString hint_;
};

// TABs and line breaks become blanks ("\r\n" one blank): a cell holds neither.
QString BlanksForLineBreaks(const QString& text);

// The whole wheel notches (120 units each, positive away from the user) that `delta` completes
// with what `pending` kept of earlier turns; `pending` keeps the rest.
int WheelNotches(int& pending, int delta);

}  // namespace pulsedex::app

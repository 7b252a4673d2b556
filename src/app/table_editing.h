// SPDX-License-Identifier: MIT
// The spreadsheet commands of the three tables: blocks through the clipboard, clearing, rows and
// time columns put in and taken out, the times shifted and the fills. Each is one operation of
// the document and one undo step; it acts on the table that has the focus (or had it last).
#pragma once

#include <QList>
#include <QObject>
#include <array>
#include <cstdint>
#include <functional>

#include "app/fill_dialog.h"
#include "core/diagram_document.h"
#include "core/table_block.h"

class QAbstractItemView;
class QAction;
class QPoint;
class QWidget;

namespace pulsedex::app {

class Dialogs;
class StringGrid;

class TableEditing : public QObject {
  Q_OBJECT

 public:
  // `push` records a change already made as one undo step. The grids are Signals, Timings and
  // Comments, in that order.
  TableEditing(DiagramDocument& document, std::array<StringGrid*, 3> grids, Dialogs& dialogs,
               std::function<void(DocumentChange)> push, QWidget* window);

  // The actions offered by the context menu of the cells and the header cells; the second list
  // only in Signals.
  void SetContextActions(QList<QAction*> every_table, QList<QAction*> signals_only);

  // The table the commands act on: the one holding the focus, or the one that held it last
  // while it is in sight; null when there is none.
  StringGrid* ActiveGrid() const;

  void Copy();
  void Cut();
  void Paste();
  void Clear();
  void SelectAll();
  void InsertRows();
  void DeleteRows();
  // The time columns of Signals, whichever table has the focus.
  void InsertColumns();
  void DeleteColumns();
  // Ask for the amount or the fill, then do it on the selection of Signals. Errors escape.
  void AskShiftTime();
  void AskFill();
  void ShiftTime(int64_t amount);
  void Fill(const FillRequest& request);

 private:
  TableId TableOf(const StringGrid* grid) const;
  StringGrid* Grid(TableId table) const { return grids_[static_cast<size_t>(table)]; }
  // The document's SetBlock as one undo step; the labels of the time row keep their texts.
  void Write(TableId table, int32_t col, int32_t row, TextBlock block);
  void ShowContextMenu(StringGrid* grid, QAbstractItemView* source, const QPoint& pos);

  DiagramDocument& document_;
  std::array<StringGrid*, 3> grids_;
  Dialogs& dialogs_;
  std::function<void(DocumentChange)> push_;
  QWidget* window_;
  StringGrid* last_grid_;
  QList<QAction*> every_table_;
  QList<QAction*> signals_only_;
  FillDialog* fill_dialog_ = nullptr;  // made when first asked, to keep its fields
  ShiftTimeDialog* shift_dialog_ = nullptr;
};

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
// The window's status bar: where the pointer or the current cell is (signal and time), the
// diagram's size in pixels and the view's zoom.
#pragma once

#include <QStatusBar>
#include <functional>

#include "core/diagram_tables.h"

class QLabel;

namespace pulsedex::app {

class DiagramImage;
class StringGrid;

class StatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit StatusBar(QWidget* parent = nullptr);

  // Shows the cell under the pointer over `grid`, else its current cell.
  void WatchGrid(StringGrid* grid, TableId table);
  // Shows the surface's size and the zoom, and the time under the pointer; `time_at` gives the
  // time text at a surface x, empty when there is none.
  void WatchDiagram(DiagramImage* diagram, std::function<QString(int x)> time_at);

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  void ShowCell(const StringGrid* grid, int col, int row);
  void ShowCurrentCell(const StringGrid* grid);
  void ShowView();

  QLabel* cell_;
  QLabel* size_;
  QLabel* zoom_;
  DiagramImage* diagram_ = nullptr;
  std::function<QString(int x)> time_at_;
};

}  // namespace pulsedex::app

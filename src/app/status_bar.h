// SPDX-License-Identifier: MIT
// The window's status bar: where the pointer or the current cell is (signal and time), the
// diagram's size in pixels and the view's zoom.
#pragma once

#include <QStatusBar>
#include <functional>

#include "core/diagram_model.h"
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
  // Shows the surface's size and the zoom, and the signal and time under the pointer, read with
  // the model that `model` gives.
  void WatchDiagram(DiagramImage* diagram, std::function<const DiagramModel&()> model);

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  void ShowCell(const StringGrid* grid, int col, int row);
  void ShowCurrentCell(const StringGrid* grid);
  void ShowView();
  void ShowPicturePoint(QPointF surface_point);

  QLabel* cell_;
  QLabel* size_;
  QLabel* zoom_;
  DiagramImage* diagram_ = nullptr;
  std::function<const DiagramModel&()> model_;
};

}  // namespace pulsedex::app

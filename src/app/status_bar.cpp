// SPDX-License-Identifier: MIT
#include "app/status_bar.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "app/diagram_image.h"
#include "app/string_grid.h"
#include "core/diagram_geometry.h"
#include "core/problems.h"
#include "core/segment_shapes.h"
#include "core/table_layout.h"
#include "render/text_metrics.h"

namespace pulsedex::app {

namespace {

using render::ToQString;

// A value outside the enumerators also ends as kComments, so every path returns a source.
Source SourceOf(TableId table) {
  switch (table) {
    case TableId::kSignals:
      return Source::kSignals;
    case TableId::kTimings:
      return Source::kTimings;
    case TableId::kComments:
      break;
  }
  return Source::kComments;
}

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar"));
  cell_ = new QLabel(this);
  cell_->setObjectName(QStringLiteral("StatusCell"));
  size_ = new QLabel(this);
  size_->setObjectName(QStringLiteral("StatusSize"));
  zoom_ = new QLabel(this);
  zoom_->setObjectName(QStringLiteral("StatusZoom"));
  // The stretch of 1 gives this label the spare width. A temporary status message hides it, while
  // the permanent widgets at the right stay visible.
  addWidget(cell_, 1);
  addPermanentWidget(size_);
  addPermanentWidget(zoom_);
}

void StatusBar::WatchGrid(StringGrid* grid, TableId table) {
  // The table's kind travels with the grid as a dynamic property, because ShowCell is handed only
  // the grid and reads it back from there.
  grid->setProperty("pulsedex_table", static_cast<int>(table));
  // Without tracking, moves would arrive only while a button is held. An item view gets its mouse
  // events on the viewport, so the filter goes there too.
  grid->viewport()->setMouseTracking(true);
  grid->viewport()->installEventFilter(this);
  // The connection is to the selection model the grid has now, so the grid must already have its
  // model.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, grid] { ShowCurrentCell(grid); });
}

void StatusBar::WatchDiagram(DiagramImage* diagram, std::function<const DiagramModel&()> model) {
  diagram_ = diagram;
  // Kept as a function and called anew for each pointer position, so no reference to a model is
  // held between events.
  model_ = std::move(model);
  diagram->setMouseTracking(true);
  diagram->installEventFilter(this);
  connect(diagram, &DiagramImage::ViewChanged, this, &StatusBar::ShowView);
  ShowView();
}

// Returns false on every path: the bar only listens, and the watched widgets still handle their
// own events.
bool StatusBar::eventFilter(QObject* object, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseMove && type != QEvent::Leave) return false;
  if (object == diagram_) {
    if (type == QEvent::Leave) {
      cell_->clear();
    } else {
      // Dividing by the zoom turns a widget position into surface pixels: at zoom 2, x = 300 is
      // surface x = 150.
      ShowPicturePoint(static_cast<QMouseEvent*>(event)->position() / diagram_->Zoom());
    }
    return false;
  }
  // Grids are filtered through their viewport, so the grid is the parent of the object that got
  // the event.
  auto* grid = qobject_cast<StringGrid*>(object->parent());
  if (grid == nullptr) return false;
  if (type == QEvent::Leave) {
    ShowCurrentCell(grid);
    return false;
  }
  const QModelIndex index = grid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
  // Over the empty area beyond the cells the label keeps its last text.
  if (index.isValid()) {
    ShowCell(grid, grid->Model()->TableCol(index.column()), grid->Model()->TableRow(index.row()));
  }
  return false;
}

void StatusBar::ShowCurrentCell(const StringGrid* grid) {
  if (!grid->currentIndex().isValid()) return;
  ShowCell(grid, grid->Col(), grid->Row());
}

// `col` and `row` count in the table, fixed cells included, not in the view's model.
void StatusBar::ShowCell(const StringGrid* grid, int col, int row) {
  const auto table = static_cast<TableId>(grid->property("pulsedex_table").toInt());
  const CellTable& cells = grid->Table();
  if (table != TableId::kSignals) {
    cell_->setText(ToQString(ProblemPlaceText({SourceOf(table), row, col})));
    return;
  }
  const QString time = ToQString(cells.Cell(col, SignalsRow::kTime));
  if (row == SignalsRow::kTime) {
    cell_->setText(QStringLiteral("Время %1").arg(time));
    return;
  }
  const QString name = ToQString(cells.Cell(SignalsCol::kName, row));
  QString text = name.isEmpty() ? QStringLiteral("Строка %1 без имени").arg(row + 1)
                                : QStringLiteral("Сигнал «%1»").arg(name);
  if (col >= SignalsCol::kFirstState) {
    text += time.isEmpty() ? QStringLiteral(", время не задано")
                           : QStringLiteral(", время %1").arg(time);
  }
  cell_->setText(text);
}

void StatusBar::ShowPicturePoint(QPointF point) {
  const DiagramModel& model = model_();
  QStringList parts;
  // The bands as the drawing stacks them: the named rows, the tick labels' strip after the first
  // row's band.
  render::RasterCanvas measure;
  measure.SetFontName(kDiagramFontName);
  measure.SetFontSize(kLabelFontSize);
  // The strip's height comes from the measured text, so the font name and size must be set first.
  const int64_t strip = int64_t{measure.TextHeight("0")} + kLabelStripGap;
  int64_t top = kTopMargin;
  for (const DiagramModel::Signal& signal : model.Signals()) {
    if (!signal.drawn()) continue;
    const int64_t baseline = top + BandHeight(signal.annotations);
    const int64_t next = baseline + (signal.row == SignalsRow::kFirstSignal ? strip : 0);
    // Bands are tested from the top and the first hit wins. The range reaches at least kAxisBelow
    // pixels under the baseline, even where that overlaps the next band.
    if (point.y() >= top && point.y() < std::max(next, baseline + kAxisBelow + 1)) {
      parts << QStringLiteral("Сигнал «%1»").arg(ToQString(std::string(signal.name)));
      break;
    }
    top = next;
  }
  const std::optional<long double> scale = model.Scale().value();
  if (scale && *scale != 0) {
    // Rounds down, not toward zero: at scale 10, 25 pixels right of the margin is time 2, and 5
    // pixels left of it is -1.
    const long double time = std::floor((point.x() - kLeftMargin) / *scale);
    // The bound keeps the cast within the range of qint64.
    if (std::fabs(time) < 1e18L) {
      parts << QStringLiteral("время %1").arg(static_cast<qint64>(time));
    }
  }
  QString text = parts.join(QStringLiteral(", "));
  // When no signal is hit the text begins with the lower-case time part, hence the capital here;
  // an empty text has no first character to change.
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  cell_->setText(text);
}

void StatusBar::ShowView() {
  if (diagram_ == nullptr) return;
  const render::RasterCanvas& surface = diagram_->Surface();
  size_->setText(
      surface.HasSurface()
          ? QStringLiteral("Диаграмма %1 × %2 точек").arg(surface.Width()).arg(surface.Height())
          : QStringLiteral("Диаграмма не построена"));
  zoom_->setText(QStringLiteral("Увеличение %1 %").arg(qRound(diagram_->Zoom() * 100)));
}

}  // namespace pulsedex::app

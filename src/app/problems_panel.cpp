// SPDX-License-Identifier: MIT
#include "app/problems_panel.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

#include "render/text_metrics.h"

namespace pulsedex::app {

namespace {
// Typing keeps restarting this: the list is made again once the keys pause.
constexpr int kUpdateDelayMs = 150;

using render::ToQString;
}  // namespace

// `collect` is kept and called at each update; the list stays empty until the first one.
ProblemsPanel::ProblemsPanel(std::function<std::vector<Problem>()> collect, QWidget* parent)
    : QDockWidget(QStringLiteral("Проблемы"), parent), collect_(std::move(collect)) {
  setObjectName(QStringLiteral("ProblemsPanel"));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("ProblemsList"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Место"), QStringLiteral("Проблема")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->header()->setStretchLastSection(true);
  setWidget(list_);
  update_timer_ = new QTimer(this);
  update_timer_->setSingleShot(true);
  update_timer_->setInterval(kUpdateDelayMs);
  connect(update_timer_, &QTimer::timeout, this, &ProblemsPanel::UpdateNow);
  // A click goes to the place; so does Enter (and a double click), which the view calls
  // activating.
  connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { Choose(item); });
  connect(list_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { Choose(item); });
}

// Starting a running timer restarts it, so a burst of calls ends in one update, 150 ms after the
// last.
void ProblemsPanel::ScheduleUpdate() { update_timer_->start(); }

// May also be called directly; stopping the timer drops an update still pending, which would only
// repeat this one. `problems_` and the rows are replaced together, so the index kept in a row
// matches its problem.
void ProblemsPanel::UpdateNow() {
  update_timer_->stop();
  problems_ = collect_();
  list_->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(problems_.size()));
  for (size_t i = 0; i < problems_.size(); ++i) {
    auto* item = new QTreeWidgetItem(
        {ToQString(ProblemPlaceText(problems_[i].place)), ToQString(problems_[i].text)});
    // The row carries its index in `problems_`, from which Choose finds the place.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    // Shows the full text when the column is too narrow for it.
    item->setToolTip(1, item->text(1));
    items.append(item);
  }
  // The items have no parent until here, where the list takes ownership of them.
  list_->addTopLevelItems(items);
  list_->resizeColumnToContents(0);
  setWindowTitle(problems_.empty() ? QStringLiteral("Проблемы")
                                   : QStringLiteral("Проблемы (%1)").arg(problems_.size()));
  // Sent last, so receivers find the new problems and rows in place.
  Q_EMIT ProblemsChanged();
}

void ProblemsPanel::Choose(const QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const auto index = static_cast<size_t>(item->data(0, Qt::UserRole).toULongLong());
  // An item without a stored index reads as 0, so with no problems the check also stops that case.
  if (index < problems_.size()) Q_EMIT GoTo(problems_[index].place);
}

// `further` counts the problems besides `first`. With 0 the text comes back unchanged; with 2, a
// blank line and a sentence naming 2 more are added.
QString WithFurtherProblems(const QString& first, size_t further) {
  if (further == 0) return first;
  return first + QStringLiteral(
                     "\n\nЕщё проблем: %1. Все они перечислены в панели «Проблемы» "
                     "(меню «Вид»).")
                     .arg(further);
}

}  // namespace pulsedex::app

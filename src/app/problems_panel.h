// SPDX-License-Identifier: MIT
// The "Проблемы" panel: everything wrong with the diagram, one row each, kept up to date with
// the document; a row chosen (click or Enter) asks the window to go to its cell or field.
#pragma once

#include <QDockWidget>
#include <QString>
#include <functional>
#include <vector>

#include "core/problems.h"

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace pulsedex::app {

class ProblemsPanel : public QDockWidget {
  Q_OBJECT

 public:
  // `collect` lists the problems of the document as it stands.
  explicit ProblemsPanel(std::function<std::vector<Problem>()> collect, QWidget* parent = nullptr);

  // After a change of the document: the list follows a moment later, once for a burst of changes.
  void ScheduleUpdate();
  // Brings the list up to date at once.
  void UpdateNow();
  const std::vector<Problem>& Problems() const { return problems_; }

 Q_SIGNALS:
  void GoTo(const pulsedex::Place& place);
  // The list changed: the marks in the tables and fields follow.
  void ProblemsChanged();

 private:
  void Choose(const QTreeWidgetItem* item);

  std::function<std::vector<Problem>()> collect_;
  std::vector<Problem> problems_;
  QTreeWidget* list_;
  QTimer* update_timer_;
};

// The one box of a build: its first message as the build words it, then, when the build or the
// panel knows of `further` more problems, how many and where they are listed.
QString WithFurtherProblems(const QString& first, size_t further);

}  // namespace pulsedex::app

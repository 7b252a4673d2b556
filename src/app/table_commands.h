// SPDX-License-Identifier: MIT
// The undo steps of the window: one visit's edits of a cell, and whole-table changes (a reset,
// a load, a row or column dragged elsewhere). Every step is applied already when it is pushed;
// undo and redo then put the recorded states back and let the window show them.
#pragma once

#include <QUndoCommand>
#include <cstdint>
#include <functional>

#include "core/diagram_tables.h"

namespace pulsedex::app {

// Shows the tables (and parameter texts) after an undo or redo put them back.
using ShowTables = std::function<void(const Parameters* parameters)>;

class CellEditCommand : public QUndoCommand {
 public:
  // `visit` tells one stay of the editor in a cell from the next: all commits of one visit
  // merge into one step.
  CellEditCommand(DiagramTables& tables, ShowTables show, uint64_t visit, EditState before,
                  EditState after);

  int id() const override { return 1; }
  bool mergeWith(const QUndoCommand* other) override;
  void undo() override;
  void redo() override;

 private:
  DiagramTables& tables_;
  ShowTables show_;
  uint64_t visit_;
  EditState before_;
  EditState after_;
  bool applied_ = true;  // the first redo, from the push, finds the edit done
};

class TablesSnapshotCommand : public QUndoCommand {
 public:
  struct State {
    DiagramTables tables;
    Parameters parameters;
  };
  TablesSnapshotCommand(DiagramTables& tables, Parameters* parameters, ShowTables show,
                        State before, State after);

  void undo() override;
  void redo() override;

 private:
  void Apply(const State& state);

  DiagramTables& tables_;
  Parameters* parameters_;  // null: the step leaves the parameter texts alone
  ShowTables show_;
  State before_;
  State after_;
  bool applied_ = true;
};

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
#include "app/table_commands.h"

#include <utility>

namespace pulsedex::app {

// Puts recorded states back for the undo stack. QUndoStack::push calls redo() at once, and that
// first call only clears applied_. Later calls write the state into the shared tables before show_
// runs, so the window reads restored contents.
CellEditCommand::CellEditCommand(DiagramTables& tables, ShowTables show, uint64_t visit,
                                 EditState before, EditState after)
    : tables_(tables),
      show_(std::move(show)),
      visit_(visit),
      before_(std::move(before)),
      after_(std::move(after)) {}

// The cast holds because the stack offers only commands with an equal id. front() needs both cell
// lists non-empty. before_ stays and after_ is replaced, so edits A to B to C undo straight to A.
bool CellEditCommand::mergeWith(const QUndoCommand* other) {
  const auto* next = static_cast<const CellEditCommand*>(other);
  const auto& mine = after_.cells.front();
  const auto& theirs = next->after_.cells.front();
  if (next->visit_ != visit_ || next->after_.table != after_.table || mine.col != theirs.col ||
      mine.row != theirs.row) {
    return false;
  }
  after_ = next->after_;
  return true;
}

void CellEditCommand::undo() {
  RestoreEditState(tables_, before_);
  show_(nullptr);
}

void CellEditCommand::redo() {
  if (std::exchange(applied_, false)) return;
  RestoreEditState(tables_, after_);
  show_(nullptr);
}

TablesSnapshotCommand::TablesSnapshotCommand(DiagramTables& tables, Parameters* parameters,
                                             ShowTables show, State before, State after)
    : tables_(tables),
      parameters_(parameters),
      show_(std::move(show)),
      before_(std::move(before)),
      after_(std::move(after)) {}

void TablesSnapshotCommand::Apply(const State& state) {
  tables_ = state.tables;
  if (parameters_ != nullptr) *parameters_ = state.parameters;
  show_(parameters_);
}

void TablesSnapshotCommand::undo() { Apply(before_); }

void TablesSnapshotCommand::redo() {
  // Clears the flag while testing it, so just the first call is skipped.
  if (std::exchange(applied_, false)) return;
  Apply(after_);
}

}  // namespace pulsedex::app

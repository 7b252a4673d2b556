// SPDX-License-Identifier: MIT
#include "app/document_command.h"

#include <utility>

namespace pulsedex::app {

// Undo step that holds one change record and runs it through the document. A step rebuilt from
// another shares that record, and each step counts its own size in the common meter until it is
// destroyed.
DocumentCommand::DocumentCommand(DiagramDocument& document, DocumentChange change,
                                 HistoryMeter& meter, MergeKey key)
    : document_(document),
      change_(std::make_shared<DocumentChange>(std::move(change))),
      meter_(meter),
      key_(key) {
  Measure();
}

DocumentCommand::DocumentCommand(const DocumentCommand* step)
    : document_(step->document_),
      change_(step->change_),
      meter_(step->meter_),
      key_(step->key_),
      mergeable_(false) {
  Measure();
}

DocumentCommand::~DocumentCommand() { meter_.bytes -= bytes_; }

void DocumentCommand::Measure() {
  // Taking off the old size first lets a merge re-measure the step; in a constructor it is still
  // 0.
  meter_.bytes -= bytes_;
  bytes_ = sizeof(*this) + change_->MemoryUse();
  meter_.bytes += bytes_;
}

bool DocumentCommand::mergeWith(const QUndoCommand* other) {
  const auto* next = static_cast<const DocumentCommand*>(other);
  if (!mergeable_ || !next->mergeable_ || key_.place < 0 || !(next->key_ == key_)) return false;
  // The next step is dropped once merged: its record moves here.
  change_->Append(std::move(*next->change_));
  Measure();
  return true;
}

void DocumentCommand::undo() { document_.Undo(*change_); }

void DocumentCommand::redo() {
  // Pushing onto a QUndoStack calls redo at once; applying the record then would do the change
  // twice.
  if (std::exchange(applied_, false)) return;
  document_.Redo(*change_);
}

}  // namespace pulsedex::app

// SPDX-License-Identifier: MIT
// The one kind of undo step of the window: a change record of the document, done already when
// it is pushed; undo and redo apply it backwards and forwards, and the document tells its views.
#pragma once

#include <QUndoCommand>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/diagram_document.h"

namespace pulsedex::app {

// The heap bytes the steps of one history hold, kept up to date by the steps themselves.
struct HistoryMeter {
  size_t bytes = 0;
};

// Which stay of the user's in one place made a step: the commits of one visit to one cell or one
// parameter field carry the same key and merge into one step. `place` -1 never merges.
struct MergeKey {
  int place = -1;  // a table, or a field after the tables
  uint64_t visit = 0;
  int32_t col = 0;
  int32_t row = 0;
  bool operator==(const MergeKey&) const = default;
};

class DocumentCommand : public QUndoCommand {
 public:
  DocumentCommand(DiagramDocument& document, DocumentChange change, HistoryMeter& meter,
                  MergeKey key = {});
  // The same step again, sharing its record, for a history rebuilt without its oldest steps;
  // it merges with nothing until AllowMerging.
  explicit DocumentCommand(const DocumentCommand* step);
  ~DocumentCommand() override;

  int id() const override { return 1; }
  bool mergeWith(const QUndoCommand* other) override;
  void undo() override;
  void redo() override;

  size_t Bytes() const { return bytes_; }
  void AllowMerging() { mergeable_ = true; }

 private:
  void Measure();

  DiagramDocument& document_;
  std::shared_ptr<DocumentChange> change_;
  HistoryMeter& meter_;
  MergeKey key_;
  size_t bytes_ = 0;
  bool mergeable_ = true;
  bool applied_ = true;  // the first redo, from the push, finds the change done
};

}  // namespace pulsedex::app

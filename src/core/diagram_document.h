// SPDX-License-Identifier: MIT
// The diagram as one document: the three parameter texts, the three tables (with their column
// widths, header copies and bus value texts) and DiagramBuilt. Nothing changes it but the
// operations below; each returns a change record of what it changed, before and after, and tells
// the listeners once. Undo and redo apply a record backwards or forwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/diagram_tables.h"

namespace pulsedex {

enum class Axis { kRows, kColumns };

// What one operation (or several merged) changed, step by step, with what was there before.
class DocumentChange {
 public:
  bool Empty() const { return steps_.empty(); }
  // Whether a view of this table, or of the parameter texts, must show it again.
  bool Touches(TableId table) const;
  bool TouchesParameters() const;
  // The Signals rows whose state cells are all this change wrote (widths and the DiagramBuilt
  // flag aside), in the order written; none when it changed anything else. A view of the
  // drawing needs to draw only those rows again: nothing else moves.
  std::optional<std::vector<int32_t>> SignalStateRowsOnly() const;
  // Only column widths or the DiagramBuilt flag changed: nothing a model, a drawing or a problem
  // reads.
  bool ChangesNothingDrawn() const;
  // Heap bytes held, near enough to keep a history within a budget.
  size_t MemoryUse() const;
  // Makes this record also hold `later`, which was made right after it.
  void Append(DocumentChange later);

  // The steps the editing rules add through a TableWriter.
  void AddCell(TableId table, int32_t col, int32_t row, std::string before, std::string after);
  void AddRowCount(TableId table, int32_t before, int32_t after);
  void AddColCount(TableId table, int32_t before, int32_t after);
  void AddColWidth(TableId table, int32_t col, int32_t before, int32_t after);

 private:
  friend class DiagramDocument;

  // A cell written more than once by one operation (a label typed over and put back) keeps one
  // step from its first text to its last, and none when those are equal, so that a record is
  // empty exactly when the operation changed nothing. Only for records without moves, inserts or
  // deletes, which shift the places cells are known by.
  void JoinCellSteps();

  // A whole document kept for undo: its tables hold the counts and widths, their texts are
  // packed, a quarter of the memory for a large diagram.
  struct State {
    Parameters parameters;
    DiagramTables tables;
    std::string packed[std::size(kAllTables)];
    void Pack();
  };
  struct CellStep {
    TableId table;
    int32_t col, row;
    std::string before, after;
  };
  struct CountStep {
    TableId table;
    Axis axis;
    int32_t before, after;
  };
  struct WidthStep {
    TableId table;
    int32_t col, before, after;
  };
  struct MoveStep {
    TableId table;
    Axis axis;
    int32_t from, to;
  };
  struct InsertStep {
    TableId table;
    Axis axis;
    int32_t at, count;
  };
  // The texts taken out: for rows, each removed row from column 0; for columns, the removed
  // columns of each stored row. The widths of removed columns.
  struct DeleteStep {
    TableId table;
    Axis axis;
    int32_t at, count;
    std::vector<std::vector<std::string>> texts;
    std::vector<int32_t> widths;
  };
  struct ParameterStep {
    ParameterId id;
    std::string before, after;
  };
  struct BuiltStep {
    bool before, after;
  };
  // The whole document replaced: `other` holds the one not in the document, which undo and
  // redo swap in, so that one copy serves both ways.
  struct ReplaceStep {
    std::shared_ptr<State> other;
    bool built_before, built_after;
  };
  using Step = std::variant<CellStep, CountStep, WidthStep, MoveStep, InsertStep, DeleteStep,
                            ParameterStep, BuiltStep, ReplaceStep>;
  std::vector<Step> steps_;
};

class DiagramDocument {
 public:
  using Listener = std::function<void(const DocumentChange& change)>;

  DiagramDocument();  // the reset state

  DiagramDocument(const DiagramDocument&) = delete;
  DiagramDocument& operator=(const DiagramDocument&) = delete;

  // Counts every change, undo and redo included: equal revisions mean equal contents.
  uint64_t Revision() const { return revision_; }
  const DiagramTables& Tables() const { return tables_; }
  const CellTable& Table(TableId id) const { return tables_.Table(id); }
  const Parameters& ParameterTexts() const { return parameters_; }
  bool DiagramBuilt() const { return tables_.DiagramBuilt; }

  // Called after each change that changed something; returns a key for RemoveListener.
  int AddListener(Listener listener);
  void RemoveListener(int key);

  // A commit of the cell editor: the text stored, then the table's editing rule.
  DocumentChange SetCell(TableId table, int32_t col, int32_t row, const std::string& text);
  DocumentChange SetParameter(ParameterId id, const std::string& text);
  // `rows` written from (col, row) on, cell by cell as if typed, each through the editing rule
  // (which may grow the table for the rows and columns that follow). A text that lies beyond the
  // growth row (or the growth column of Signals) grows the table to it first, so the growth row
  // and column stay last and blank; an empty text there grows nothing. A cell in the fixed part,
  // in a column the table cannot have, or already holding its text is left out.
  DocumentChange SetBlock(TableId table, int32_t col, int32_t row,
                          const std::vector<std::vector<std::string>>& rows);
  // Blank rows put in before `at`, or rows taken out from `at` on. Only rows of the table's
  // own entries: not the fixed rows or the time row of Signals, not the growth row. A place
  // outside them changes nothing.
  DocumentChange InsertRows(TableId table, int32_t at, int32_t count);
  DocumentChange DeleteRows(TableId table, int32_t at, int32_t count);
  // The same for the state columns of Signals (the other tables have their columns fixed).
  DocumentChange InsertColumns(TableId table, int32_t at, int32_t count);
  DocumentChange DeleteColumns(TableId table, int32_t at, int32_t count);
  // A row or column dragged by its header to another place; no editing rule runs.
  DocumentChange MoveRow(TableId table, int32_t from, int32_t to);
  DocumentChange MoveColumn(TableId table, int32_t from, int32_t to);
  DocumentChange SetColumnWidth(TableId table, int32_t col, int32_t width);
  DocumentChange SetDiagramBuilt(bool built);
  // Everything replaced (a load), or the tables reset with the parameter texts kept.
  DocumentChange Replace(Parameters parameters, DiagramTables tables);
  DocumentChange Reset();

  // Puts back what `change` changed, or does it again; the document must be as the change left
  // it (or as it found it, for Redo). The record is updated for the way back.
  void Undo(DocumentChange& change);
  void Redo(DocumentChange& change);

 private:
  void Apply(DocumentChange::Step& step, bool forward);
  void Changed(const DocumentChange& change);
  DocumentChange Done(DocumentChange change);
  DocumentChange Delete(TableId table, Axis axis, int32_t at, int32_t count);
  DocumentChange Move(TableId table, Axis axis, int32_t from, int32_t to);

  Parameters parameters_;
  DiagramTables tables_;
  uint64_t revision_ = 0;
  int next_listener_ = 0;
  std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace pulsedex

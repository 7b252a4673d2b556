// SPDX-License-Identifier: MIT
// The diagram as its readers need it: which rows are signals and of what type, where each
// signal's stretches of one state begin and end, the annotations and comments, and every number
// read from its text. A text that does not convert is kept at its place, as the failure the build
// meets there, so each reader decides what a failure means to it: the drawing stops or shows the
// segment message, the linter reports it, the WaveJSON export refuses or leaves the part out.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/diagram_tables.h"
#include "core/signal_state.h"

namespace pulsedex {

// A number read from a text, or the failure to read it. The text is a view of a cell or of the
// model's copy of a parameter.
template <typename T>
class Reading {
 public:
  Reading(std::string_view text, std::optional<T> value) : text_(text), value_(value) {}

  std::string_view text() const { return text_; }
  bool ok() const { return value_.has_value(); }
  const std::optional<T>& value() const { return value_; }
  // The value, or throws ConvertError with the message the build shows for the text.
  T Get() const {
    if (value_) return *value_;
    ThrowFailure();
  }
  // The message of a failed reading: "'%s' is not a valid integer value" or "... floating point
  // value".
  std::string FailureMessage() const;

 private:
  [[noreturn]] void ThrowFailure() const;

  std::string_view text_;
  std::optional<T> value_;
};

using IntReading = Reading<int32_t>;
using ScaleReading = Reading<long double>;

// Where a failure lies, addressed as the linter reports cells: the three parameters have row -1
// and columns 0 (Scale), 1 (DrawEndTime) and 2 (DrawStep).
enum class Source { kParameters, kSignals, kTimings, kComments };
struct Place {
  Source source;
  int32_t row;
  int32_t column;
  bool operator==(const Place&) const = default;
};

struct ConversionFailure {
  // A stretch's failure lies at its first state cell.
  Place place;
  std::string message;
  // False for the segment message, which the drawing shows and then goes on; true for a failure
  // that ends the build.
  bool stops_build;
  // The text that did not convert: the place itself, or for a stretch its type cell, the time
  // cell of its start or end column, or DrawEndTime.
  Place cause;
};

class DiagramModel {
 public:
  // The tables must stay as they are while the model is in use: it holds views of their cells.
  // The parameter texts are copied. `decimal_separator` is the one Scale is read with.
  DiagramModel(const DiagramTables& tables, const Parameters& parameters,
               std::string_view decimal_separator);
  DiagramModel(const DiagramModel&) = delete;
  DiagramModel& operator=(const DiagramModel&) = delete;

  const DiagramTables& tables() const { return tables_; }
  const Parameters& parameters() const { return parameters_; }

  const ScaleReading& Scale() const { return scale_; }
  const IntReading& DrawEndTime() const { return draw_end_time_; }
  const IntReading& DrawStep() const { return draw_step_; }

  // The time a Signals column's stretches start at. Past the last column a stretch runs on to the
  // end of the drawing, so such a column reads DrawEndTime.
  IntReading ColumnTime(int32_t column) const;

  // Every row between the times and the end of Signals, named or not: an unnamed row is not
  // drawn, yet takes its place in the stack of bands.
  struct Signal {
    int32_t row;
    std::string_view name;
    std::optional<SignalType> type;  // none for an empty type cell
    int32_t annotations;             // the Timings rows that start at this name
    bool drawn() const { return !name.empty(); }
    bool bus() const { return type == SignalType::kBus; }
  };
  const std::vector<Signal>& Signals() const { return signals_; }
  // The first row bearing `name`, which annotations and comments are placed at; none when no row
  // does. The empty name finds the first unnamed row.
  const Signal* SignalNamed(std::string_view name) const;
  // How many Timings rows start at `name`, and how many of them lie above `timing_row`.
  int32_t TimingCount(std::string_view name) const;
  int32_t TimingLevel(int32_t timing_row, std::string_view name) const;

  // A run of columns of one row in one state: from a column whose text differs from the stretch
  // before up to the next such column. Empty and blank cells, and cells repeating the text,
  // continue a stretch.
  struct Stretch {
    int32_t row;
    int32_t start_column;
    // Where the next stretch starts; for the last of a row, the column past the table's last
    // plus one, which reads DrawEndTime.
    int32_t end_column;
    std::optional<SignalType> type;  // the signal's
    std::string_view text;           // the state cell
    std::string_view letter;         // its first character: "U" for an empty cell
    std::string_view previous;       // the text of the stretch before: "U" before the first
    SignalState state;               // kValue for a bus value
    SignalState previous_state;
    std::optional<std::string_view> value;  // what a bus box shows
  };
  class StretchIterator;
  class StretchRange;
  StretchRange Stretches(const Signal& signal) const;
  // Any run, as the drawing's DrawSegment is asked to draw it; `previous` is the text of the
  // stretch before or its first character.
  Stretch StretchAt(int32_t row, int32_t start_column, int32_t end_column,
                    std::string_view previous) const;

  // What the drawing reads of a stretch, in order: the type, the start time, the end time. At
  // the first that fails the rest keep these values, and `ok` is false.
  struct StretchValues {
    SignalType type = SignalType::kSingle;
    int32_t start_time = 0;
    int32_t end_time = 0;
    bool ok = true;
  };
  StretchValues ReadStretch(const Stretch& stretch) const;
  // The message the drawing shows for a stretch it cannot read.
  std::string SegmentMessage(const Stretch& stretch) const;
  // Where the first of those readings that fails takes its text from.
  Place StretchFailureCause(const Stretch& stretch) const;

  // A Timings row that is drawn: its start signal is not empty.
  struct Annotation {
    int32_t row;
    std::string_view start_signal;
    std::string_view end_signal;
    IntReading start_time;
    IntReading end_time;
    std::string_view label;  // as typed, with its "%t"
    int32_t level;           // its slot in the start signal's band
    // The label as drawn: its first "%t" replaced by the time between the two. Needs both times.
    std::string Label() const;
  };
  const std::vector<Annotation>& Annotations() const { return annotations_; }

  // A Comments row that is drawn: its time cell is neither empty nor blank.
  struct Comment {
    int32_t row;
    std::string_view signal;
    IntReading time;
    std::string_view text;
  };
  const std::vector<Comment>& Comments() const { return comments_; }

  // Every failed conversion in the order the build command meets them: the sizing reads
  // DrawEndTime and Scale; the pass reads DrawStep at its first drawn signal, then each stretch
  // (the segment messages), each annotation's start and end time and each comment's time. The
  // build stops at the first that stops_build, after showing the segment messages before it.
  // A Scale too large for a time to have an x is no conversion failure: the drawing meets it as
  // it computes.
  std::vector<ConversionFailure> Failures() const;

 private:
  const DiagramTables& tables_;
  Parameters parameters_;
  ScaleReading scale_;
  IntReading draw_end_time_;
  IntReading draw_step_;
  // Per Signals column from the first state column on.
  std::vector<IntReading> column_times_;
  std::vector<Signal> signals_;
  std::unordered_map<std::string_view, int32_t> first_signal_by_name_;
  std::unordered_map<std::string_view, std::vector<int32_t>> timing_rows_by_name_;
  std::vector<Annotation> annotations_;
  std::vector<Comment> comments_;
};

class DiagramModel::StretchIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Stretch;
  using difference_type = std::ptrdiff_t;
  using pointer = const Stretch*;
  using reference = const Stretch&;

  StretchIterator() = default;  // the end
  StretchIterator(const DiagramModel& model, const Signal& signal);

  const Stretch& operator*() const { return stretch_; }
  const Stretch* operator->() const { return &stretch_; }
  StretchIterator& operator++();
  bool operator==(const StretchIterator& other) const { return done_ == other.done_; }

 private:
  // Finds the first stretch at or after `column` that differs from the current one.
  void FindFrom(int32_t column);

  const DiagramModel* model_ = nullptr;
  const Signal* signal_ = nullptr;
  Stretch stretch_{};
  bool done_ = true;
};

class DiagramModel::StretchRange {
 public:
  StretchRange(const DiagramModel& model, const Signal& signal) : model_(model), signal_(signal) {}
  StretchIterator begin() const { return {model_, signal_}; }
  StretchIterator end() const { return {}; }

 private:
  const DiagramModel& model_;
  const Signal& signal_;
};

inline DiagramModel::StretchRange DiagramModel::Stretches(const Signal& signal) const {
  return {*this, signal};
}

// The model of the latest revision asked for, built when first asked for and kept while the
// revision stays the same. The caller bumps the revision whenever the tables or the parameter
// texts change; the tables must outlive the cached model.
class DiagramModelCache {
 public:
  const DiagramModel& Get(uint64_t revision, const DiagramTables& tables,
                          const Parameters& parameters, std::string_view decimal_separator);
  // The model Get gave last, kept alive by its holder after a later Get replaces it: a long pass
  // that lets the window handle events meanwhile holds it, since those may read a newer revision.
  std::shared_ptr<const DiagramModel> Current() const { return model_; }
  // The document went on to `revision` by a change that nothing in a model reads (column widths,
  // the build's flag): the model of the revision just before serves it too, rather than being
  // made again (a tenth of a second for 10^6 cells) after every build.
  void Follow(uint64_t revision) {
    if (model_ && revision_ + 1 == revision) revision_ = revision;
  }

 private:
  uint64_t revision_ = 0;
  std::string decimal_separator_;
  std::shared_ptr<DiagramModel> model_;
};

}  // namespace pulsedex

// SPDX-License-Identifier: MIT
#include "core/diagram_model.h"

#include <algorithm>

#include "core/diagram_geometry.h"
#include "core/error.h"
#include "core/table_layout.h"
#include "core/text.h"

namespace pulsedex {

// Turns the tables and the parameter texts into signals, stretches, annotations and comments, in
// which a number is a reading that holds its value or the text that failed to convert. The
// constructor goes through the tables once, and its later loops look up what the earlier ones
// filled in. Stretches are not stored: an iterator finds them cell by cell as a reader walks a
// row. Failures repeats the reads of a drawing pass over these parts and lists those that fail.
// The cache keeps one model and rebuilds it when the revision, the tables object or the separator
// differs. Names and texts are views into the tables' cells.
template <>
std::string Reading<int32_t>::FailureMessage() const {
  return NotAnIntegerMessage(text_);
}

template <>
std::string Reading<long double>::FailureMessage() const {
  return NotAFloatMessage(text_);
}

// Defined here rather than inside Get, so the header does not need the definition of ConvertError.
template <typename T>
void Reading<T>::ThrowFailure() const {
  throw ConvertError(FailureMessage());
}

// The member definitions above are visible in this source file alone, so other files link against
// these two instantiations. A Reading of a further type needs its own line here and its own
// FailureMessage, which must come before that line.
template class Reading<int32_t>;
template class Reading<long double>;

namespace {

IntReading ReadInt(std::string_view text) { return {text, TryStrToInt(text)}; }

// Takes a whole code point, so a letter of several bytes is not cut in the middle. The empty text
// is tested first because it has no code point at position 0 to measure.
std::string_view FirstLetter(std::string_view text) {
  return text.substr(0, text.empty() ? 0 : CodePointLength(text, 0));
}

// How a stretch in `text` is drawn: a bus shows a written-out value in a box, anything else
// takes the shape of its first letter.
SignalState StateOf(std::string_view text, std::optional<std::string_view> value) {
  return value ? SignalState::kValue : StateOfLetter(FirstLetter(text));
}

}  // namespace

// The readings are made from parameters_, the model's copy, and not from the argument, because
// they keep views of the text. Members are initialised in the order the class declares them, so
// parameters_ has to stay declared before the three readings.
DiagramModel::DiagramModel(const DiagramTables& tables, const Parameters& parameters,
                           std::string_view decimal_separator)
    : tables_(tables),
      parameters_(parameters),
      scale_(parameters_.Scale, TryStrToFloat(parameters_.Scale, decimal_separator)),
      draw_end_time_(ReadInt(parameters_.DrawEndTime)),
      draw_step_(ReadInt(parameters_.DrawStep)) {
  const CellTable& timings = tables.Timings;
  // This index must be complete before the loops below, which ask it through TimingCount and
  // TimingLevel. Rows are added in ascending order, which the binary search in TimingLevel relies
  // on. Rows with an empty start signal are indexed too, under the empty name.
  for (int32_t i = TimingsRow::kFirst; i < timings.RowCount(); ++i) {
    timing_rows_by_name_[timings.Cell(TimingsCol::kStartSignal, i)].push_back(i);
  }
  const CellTable& signals = tables.Signals;
  for (int32_t c = SignalsCol::kFirstState; c < signals.ColCount(); ++c) {
    column_times_.push_back(ReadInt(signals.Cell(c, SignalsRow::kTime)));
  }
  for (int32_t r = SignalsRow::kFirstSignal; r < signals.RowCount(); ++r) {
    const std::string& name = signals.Cell(SignalsCol::kName, r);
    // With a repeated name try_emplace keeps the entry already there, so the uppermost row wins.
    // The size taken before the push_back is the index the new signal is about to get.
    first_signal_by_name_.try_emplace(name, static_cast<int32_t>(signals_.size()));
    signals_.push_back(
        {r, name, SignalTypeOf(signals.Cell(SignalsCol::kType, r)), TimingCount(name)});
  }
  for (int32_t i = TimingsRow::kFirst; i < timings.RowCount(); ++i) {
    const std::string& start = timings.Cell(TimingsCol::kStartSignal, i);
    if (start.empty()) continue;
    annotations_.push_back({i, start, timings.Cell(TimingsCol::kEndSignal, i),
                            ReadInt(timings.Cell(TimingsCol::kStartTime, i)),
                            ReadInt(timings.Cell(TimingsCol::kEndTime, i)),
                            timings.Cell(TimingsCol::kLabel, i), TimingLevel(i, start)});
  }
  const CellTable& comments = tables.Comments;
  for (int32_t i = CommentsRow::kFirst; i < comments.RowCount(); ++i) {
    const std::string& time = comments.Cell(CommentsCol::kTime, i);
    if (IsBlankCell(time)) continue;
    comments_.push_back({i, comments.Cell(CommentsCol::kSignal, i), ReadInt(time),
                         comments.Cell(CommentsCol::kText, i)});
  }
}

// Column times were read once by the constructor, starting at the first state column. An earlier
// column has no entry there and would give a negative index, so its cell is read on the spot.
IntReading DiagramModel::ColumnTime(int32_t column) const {
  if (column >= tables_.Signals.ColCount()) return draw_end_time_;
  if (column < SignalsCol::kFirstState)
    return ReadInt(tables_.Signals.Cell(column, SignalsRow::kTime));
  return column_times_[static_cast<size_t>(column - SignalsCol::kFirstState)];
}

// The pointer goes into signals_, which does not change after construction, so it stays valid as
// long as the model does.
const DiagramModel::Signal* DiagramModel::SignalNamed(std::string_view name) const {
  const auto it = first_signal_by_name_.find(name);
  return it == first_signal_by_name_.end() ? nullptr : &signals_[static_cast<size_t>(it->second)];
}

int32_t DiagramModel::TimingCount(std::string_view name) const {
  const auto it = timing_rows_by_name_.find(name);
  return it == timing_rows_by_name_.end() ? 0 : static_cast<int32_t>(it->second.size());
}

// The position of the first listed row not less than timing_row is the number of rows above it.
// With rows 1, 4 and 6 listed for a name, row 4 gets level 1 and row 6 gets level 2.
int32_t DiagramModel::TimingLevel(int32_t timing_row, std::string_view name) const {
  const auto it = timing_rows_by_name_.find(name);
  if (it == timing_rows_by_name_.end()) return 0;
  const std::vector<int32_t>& rows = it->second;
  return static_cast<int32_t>(std::lower_bound(rows.begin(), rows.end(), timing_row) -
                              rows.begin());
}

// Works out both states from the texts it is given, where the iterator carries the previous state
// along. An empty cell gets the initial letter, but its state still comes from the empty text.
DiagramModel::Stretch DiagramModel::StretchAt(int32_t row, int32_t start_column, int32_t end_column,
                                              std::string_view previous) const {
  const CellTable& signals = tables_.Signals;
  const std::optional<SignalType> type = SignalTypeOf(signals.Cell(SignalsCol::kType, row));
  const bool bus = type == SignalType::kBus;
  const std::string& text = signals.Cell(start_column, row);
  const std::optional<std::string_view> value = bus ? BusValueOfCell(text) : std::nullopt;
  return {row,
          start_column,
          end_column,
          type,
          text,
          text.empty() ? kInitialStateLetter : FirstLetter(text),
          previous,
          StateOf(text, value),
          StateOf(previous, bus ? BusValueOfCell(previous) : std::nullopt),
          value};
}

// Starts as if a stretch in the initial state stood before the first state column. Leading cells
// that hold just that letter therefore give no stretch: for "U", "U", "1" the first one found
// starts at the third cell.
DiagramModel::StretchIterator::StretchIterator(const DiagramModel& model, const Signal& signal)
    : model_(&model), signal_(&signal), done_(false) {
  stretch_.row = signal.row;
  stretch_.type = signal.type;
  stretch_.text = kInitialStateLetter;
  stretch_.state = SignalState::kUninitialised;
  FindFrom(SignalsCol::kFirstState);
}

DiagramModel::StretchIterator& DiagramModel::StretchIterator::operator++() {
  // The columns up to the end hold nothing or the stretch's own text.
  FindFrom(stretch_.end_column);
  return *this;
}

void DiagramModel::StretchIterator::FindFrom(int32_t column) {
  const CellTable& signals = model_->tables_.Signals;
  const int32_t col_count = signals.ColCount();
  const int32_t row = signal_->row;
  const std::string_view previous = stretch_.text;
  for (int32_t col = column; col < col_count; ++col) {
    const std::string& s = signals.Cell(col, row);
    if (IsBlankCell(s) || s == previous) continue;
    // The stretch ends at the next different text, or two past the last column, which read
    // empty.
    int32_t end = col + 1;
    // With 5 columns and a last text in column 4, columns 5 and 6 read empty and the loop leaves
    // with end 6, which ColumnTime answers with DrawEndTime. If column 4 were blank after a "1" in
    // column 3, the end would be 6 as well.
    for (;;) {
      const std::string& u = signals.Cell(end, row);
      if (!IsBlankCell(u) && u != s) break;
      if (end > col_count) break;
      ++end;
    }
    const std::optional<std::string_view> value = signal_->bus() ? BusValueOfCell(s) : std::nullopt;
    // The new value is built in full before it is assigned, so stretch_.state here is still the
    // state of the stretch before.
    stretch_ = {row,
                col,
                end,
                signal_->type,
                s,
                FirstLetter(s),
                previous,
                StateOf(s, value),
                stretch_.state,
                value};
    return;
  }
  // The flag alone marks the end, and it is all that the comparison with end() looks at; stretch_
  // keeps the last stretch found.
  done_ = true;
}

// A stretch with a type, a start time of 10 and an unreadable end time comes back with start 10,
// end 0 and ok false, so callers must look at ok before they use the times.
DiagramModel::StretchValues DiagramModel::ReadStretch(const Stretch& stretch) const {
  StretchValues values;
  if (!stretch.type) {
    values.ok = false;
    return values;
  }
  values.type = *stretch.type;
  const IntReading start = ColumnTime(stretch.start_column);
  if (!start.ok()) {
    values.ok = false;
    return values;
  }
  values.start_time = *start.value();
  const IntReading end = ColumnTime(stretch.end_column);
  if (!end.ok()) {
    values.ok = false;
    return values;
  }
  values.end_time = *end.value();
  return values;
}

// Meant for a stretch that ReadStretch has refused, and tests in the same order, so both agree on
// which text failed. If the type and the start time are good, the end is taken to be the culprit
// without another test.
Place DiagramModel::StretchFailureCause(const Stretch& stretch) const {
  if (!stretch.type) return {Source::kSignals, stretch.row, SignalsCol::kType};
  const int32_t column =
      ColumnTime(stretch.start_column).ok() ? stretch.end_column : stretch.start_column;
  if (column >= tables_.Signals.ColCount()) return {Source::kParameters, -1, 1};
  return {Source::kSignals, SignalsRow::kTime, column};
}

std::string DiagramModel::SegmentMessage(const Stretch& stretch) const {
  // The time texts as the table holds them, also where the end time came from DrawEndTime.
  const CellTable& signals = tables_.Signals;
  // The last stretch of a row ends past the table, where cells read empty, so its message has
  // nothing after "EndTime=".
  return "Shit happens, Row=" + IntToStr(stretch.row) +
         ", StartColumn=" + IntToStr(stretch.start_column) +
         ", EndColumn=" + IntToStr(stretch.end_column) + ", State=" + std::string(stretch.letter) +
         ", StartTime=" + signals.Cell(stretch.start_column, SignalsRow::kTime) +
         ", EndTime=" + signals.Cell(stretch.end_column, SignalsRow::kTime);
}

// With times 10 and 35 the label "t=%t" becomes "t=25"; an end before the start gives a negative
// number. The times are read just when "%t" is found, so a label without it does not throw over a
// bad time.
std::string DiagramModel::Annotation::Label() const {
  std::string text(label);
  if (const size_t pos = text.find("%t"); pos != std::string::npos) {
    text.replace(pos, 2, IntToStr(WrapSub(end_time.Get(), start_time.Get())));
  }
  return text;
}

std::vector<ConversionFailure> DiagramModel::Failures() const {
  std::vector<ConversionFailure> failures;
  // For these readings the place reported and the text at fault are the same cell, so one Place
  // fills both fields.
  const auto stop = [&](Place place, const auto& reading) {
    if (!reading.ok()) failures.push_back({place, reading.FailureMessage(), true, place});
  };
  stop({Source::kParameters, -1, 1}, draw_end_time_);
  stop({Source::kParameters, -1, 0}, scale_);
  // DrawStep is reported once, at the first drawn signal, and not at all when no signal is drawn.
  bool step_read = false;
  for (const Signal& signal : signals_) {
    if (!signal.drawn()) continue;
    if (!step_read) stop({Source::kParameters, -1, 2}, draw_step_);
    step_read = true;
    for (const Stretch& stretch : Stretches(signal)) {
      if (ReadStretch(stretch).ok) continue;
      failures.push_back({{Source::kSignals, stretch.row, stretch.start_column},
                          SegmentMessage(stretch),
                          false,
                          StretchFailureCause(stretch)});
    }
  }
  for (const Annotation& a : annotations_) {
    stop({Source::kTimings, a.row, TimingsCol::kStartTime}, a.start_time);
    stop({Source::kTimings, a.row, TimingsCol::kEndTime}, a.end_time);
  }
  for (const Comment& c : comments_) stop({Source::kComments, c.row, CommentsCol::kTime}, c.time);
  return failures;
}

// The parameter texts are not compared, so a change to them under the same revision goes
// unnoticed. The reference is good until a later Get rebuilds the model; whoever needs it longer
// holds Current().
const DiagramModel& DiagramModelCache::Get(uint64_t revision, const DiagramTables& tables,
                                           const Parameters& parameters,
                                           std::string_view decimal_separator) {
  if (!model_ || revision != revision_ || &model_->tables() != &tables ||
      decimal_separator != decimal_separator_) {
    model_.reset();  // the old one's memory first, unless a pass still holds it
    model_ = std::make_shared<DiagramModel>(tables, parameters, decimal_separator);
    revision_ = revision;
    decimal_separator_ = decimal_separator;
  }
  return *model_;
}

}  // namespace pulsedex

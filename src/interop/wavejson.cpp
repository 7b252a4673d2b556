// SPDX-License-Identifier: MIT
#include "interop/wavejson.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

#include "core/diagram_model.h"
#include "core/signal_state.h"
#include "core/table_layout.h"
#include "core/text.h"
#include "interop/diagram_builder.h"
#include "interop/json.h"

namespace pulsedex::interop {
namespace {

// Converts between the diagram's tables and WaveJSON text, in both directions. The export reads
// rows, times, annotations and comments from a model, finds the largest step that divides all the
// times, and writes one wave character per step. The import parses the JSON, gathers the lanes,
// settles how many time units a cycle has, turns waves into timed events and fills the tables from
// them. Both are classes whose Run calls its steps in a fixed order over shared members, so a step
// relies on what earlier ones stored. Losses are told in notes, while input that cannot be
// represented throws WaveJsonError.
constexpr char kExtensionKey[] = "pulsedex";
// Visible cycle marks of WaveDrom are 40 pixels apart at hscale 1.
constexpr double kWaveDromCyclePx = 40;
// A cap that holds however many time columns there are: 600 columns would allow 2400 cycles by the
// four-per-column rule in ChooseStep, but anything above 2000 is still refused.
constexpr int64_t kMaxCycles = 2000;

// Scale as typed may use either decimal separator.
std::optional<long double> ScaleValue(const std::string& text) {
  // The point is tried first and the comma second, so "1.5" and "1,5" both read as 1.5. When
  // neither reading works the result is empty, and Assemble then writes neither hscale nor Scale.
  if (auto v = TryStrToFloat(text, ".")) return v;
  return TryStrToFloat(text, ",");
}

// A decimal without exponent, as short as still reads back exactly.
std::string DecimalText(double value, std::string_view separator) {
  // Fixed notation gets long at the ends of the range: the largest double has 309 digits before
  // the point, and the smallest ones need well over 300 places after it. 400 bytes hold them all,
  // sign included.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buf, end) : "0";
  // std::to_chars writes a point whatever the locale, so the caller's separator is put in
  // afterwards: 1.5 with "," gives "1,5". A whole number has no point and stays as it is.
  if (const size_t point = text.find('.'); point != std::string::npos) {
    text.replace(point, 1, separator);
  }
  return text;
}

// The markup WaveDrom knows inside texts; the tables show plain text.
std::string StripMarkup(std::string text, bool& stripped) {
  // Tags match only in exactly this form, in lower case and without attributes.
  static constexpr std::string_view kTags[] = {"b", "i", "o", "ins", "s", "sub", "sup", "tt"};
  for (std::string_view tag : kTags) {
    std::string open = "<";
    open += tag;
    open += '>';
    std::string close = "</";
    close += tag;
    close += '>';
    for (const std::string& mark : {open, close}) {
      // The search starts again from the front after each removal, so a mark that forms when
      // another is cut out goes too: "<<b>b>" becomes "<b>" and then nothing. The flag is set and
      // never cleared here, which lets one flag collect the answer over many texts.
      for (size_t at; (at = text.find(mark)) != std::string::npos;) {
        text.erase(at, mark.size());
        stripped = true;
      }
    }
  }
  return text;
}

// ============================== export ==========================================================

struct ExportRow {
  std::string name;
  bool bus = false;
  // Points at the element that ReadRows saw in the model's own list, so the model must outlive the
  // row and its list must stay put.
  const DiagramModel::Signal* signal = nullptr;
};

// A Signals column with a usable time. ReadColumns keeps these in strictly rising order of time,
// which its own check against the last entry depends on.
struct ExportColumn {
  int32_t col = 0;
  int64_t time = 0;
};

// An annotation that passed all checks: both lanes are indexes into rows_ (and so into lanes_),
// and both times are 0 or more, in diagram time units rather than cycles.
struct ExportAnnotation {
  size_t from_lane = 0;
  size_t to_lane = 0;
  int64_t start = 0;
  int64_t end = 0;
  std::string label;
};

struct ExportComment {
  std::optional<size_t> lane;  // none: the caption below the diagram
  int64_t time = 0;
  std::string text;
  // Kept for the notes, which name the row of the Comments table.
  int32_t table_row = 0;
};

// A stretch of a bus lane in one value, which may carry a data label.
struct ValueBox {
  // Half of start plus end in whole numbers, rounded down: a box from 5 to 10 has its middle at 7.
  // The import places its labels by the same formula, which lets TryDataLabel compare for
  // equality.
  int64_t mid_time = 0;
  std::string label;
  // Kept apart from the text because a value may have an empty one: such a box counts as labelled
  // and takes no comment.
  bool labelled = false;
};

// One lane as it will be written. The wave has a character per cycle and is shorter than the
// diagram when the row ends early; the node string stays empty until NodeAt puts an anchor on the
// lane.
struct ExportLane {
  std::string wave;
  std::string node;
  std::vector<ValueBox> boxes;  // in the order of the data characters
};

// Writes one model as WaveJSON. It holds references to the model, its parameters and its tables,
// so these must outlive it, and its steps append to the members, so one object serves for one Run.
class Exporter {
 public:
  explicit Exporter(const DiagramModel& model)
      : model_(model), parameters_(model.parameters()), tables_(model.tables()) {}

  // The order matters. Rows come before annotations and comments, which look up their lanes by
  // name; all times must be known before ChooseStep; the lanes must exist before anchors and data
  // labels are put into them; and NoteMarkup comes after PlaceComments, which may still add labels
  // and the caption.
  WaveJsonExport Run() {
    ReadRows();
    ReadColumns();
    ReadEndTime();
    ReadAnnotations();
    ReadComments();
    ChooseStep();
    // One lane is built per row in the same order, so an index into rows_ is also an index into
    // lanes_. The later steps rely on that.
    for (size_t i = 0; i < rows_.size(); ++i) lanes_.push_back(BuildLane(i));
    // Annotations first: their anchors take the letters in table order.
    PlaceAnnotations();
    PlaceComments();
    NoteMarkup();
    WaveJsonExport result;
    result.json = WriteJson(Assemble());
    result.notes = notes_.Take();
    return result;
  }

 private:
  const CellTable& S() const { return tables_.Signals; }

  void ReadRows() {
    for (const DiagramModel::Signal& signal : model_.Signals()) {
      if (!signal.drawn()) continue;  // the drawing skips it too
      const std::string name(signal.name);
      if (!signal.type) {
        notes_.Add("signal " + Quoted(name) + " has no type; written as a single signal");
      }
      // The lookup runs before the row is added, so a hit means an earlier row already has this
      // name.
      if (LaneOf(name)) {
        notes_.Add("two signals are named " + Quoted(name) +
                   "; annotations and comments go to the first, as in the drawing");
      }
      rows_.push_back({name, signal.bus(), &signal});
    }
  }

  // Looks at the rows that were taken, so a state belonging to a signal that is not drawn does not
  // force its column to have a time.
  bool ColumnHasStates(int32_t col) const {
    for (const auto& row : rows_) {
      if (!IsBlankCell(S().Cell(col, row.signal->row))) return true;
    }
    return false;
  }

  void ReadColumns() {
    for (int32_t c = SignalsCol::kFirstState; c < S().ColCount(); ++c) {
      const IntReading reading = model_.ColumnTime(c);
      const std::string text(reading.text());
      // A column without a time is passed over when it is empty for the drawn rows. With states in
      // it the export stops, because those states would have no cycle to go to.
      if (text.empty()) {
        if (ColumnHasStates(c)) {
          throw WaveJsonError("Signals column " + std::to_string(c) + " holds states but no time");
        }
        continue;
      }
      const std::optional<int32_t> time = reading.value();
      if (!time) {
        throw WaveJsonError("Signals column " + std::to_string(c) + ": the time " + Quoted(text) +
                            " is not a whole number");
      }
      if (*time < 0) {
        throw WaveJsonError("Signals column " + std::to_string(c) + ": the time " + text +
                            " is negative; WaveJSON cycles start at 0");
      }
      // Equal times are refused as well as falling ones: two columns at time 10 would share one
      // wave character, and the second state would overwrite the first.
      if (!columns_.empty() && *time <= columns_.back().time) {
        throw WaveJsonError("Signals column " + std::to_string(c) + ": the time " + text +
                            " does not come after " + std::to_string(columns_.back().time) +
                            "; the times must increase from column to column");
      }
      columns_.push_back({c, *time});
    }
  }

  // An end time of 0 is accepted; ChooseStep then still gives the diagram one cycle. The
  // comparison with 0 is reached only when the value could be read.
  void ReadEndTime() {
    const std::optional<int32_t> end = model_.DrawEndTime().value();
    if (!end || *end < 0) {
      throw WaveJsonError("DrawEndTime " + Quoted(parameters_.DrawEndTime) +
                          " is not a whole number of 0 or more");
    }
    end_time_ = *end;
  }

  // A linear search that returns the first match, so with duplicate names the upper row gets the
  // annotations and comments. Names are compared exactly, case included.
  std::optional<size_t> LaneOf(const std::string& name) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].name == name) return i;
    }
    return std::nullopt;
  }

  // A row that cannot be placed costs just that annotation and a note, unlike a bad column time,
  // which stops the export. Rows must be dropped here and not later, since the times of those that
  // stay go into the common step.
  void ReadAnnotations() {
    for (const DiagramModel::Annotation& a : model_.Annotations()) {
      const std::string where = "Timings row " + std::to_string(a.row) + ": ";
      const std::optional<int32_t> start = a.start_time.value();
      const std::optional<int32_t> end = a.end_time.value();
      if (!start || !end) {
        notes_.Add(where + "a time is not a whole number; the annotation is left out");
        continue;
      }
      const std::string from(a.start_signal);
      const auto from_lane = LaneOf(from);
      const std::string to(a.end_signal);
      const auto to_lane = LaneOf(to);
      if (!from_lane || !to_lane) {
        // When both names are unknown the note tells of the start signal.
        notes_.Add(where + "no signal is named " + Quoted(!from_lane ? from : to) +
                   "; the annotation is left out");
        continue;
      }
      // A negative time would give a negative cycle, which NodeAt would turn into a huge string
      // index.
      if (*start < 0 || *end < 0) {
        notes_.Add(where + "a negative time has no cycle; the annotation is left out");
        continue;
      }
      annotations_.push_back({*from_lane, *to_lane, *start, *end, a.Label()});
    }
  }

  void ReadComments() {
    for (const DiagramModel::Comment& c : model_.Comments()) {
      const std::string where = "Comments row " + std::to_string(c.row) + ": ";
      const std::optional<int32_t> time = c.time.value();
      if (!time || *time < 0) {
        notes_.Add(where + "the time " + Quoted(c.time.text()) +
                   " is not a whole number of 0 or more; the comment is left out");
        continue;
      }
      const std::string signal(c.signal);
      // The lane starts out as none, and a comment with an empty signal name keeps it so. That is
      // how PlaceComments later recognises a candidate for the caption.
      ExportComment comment{std::nullopt, *time, std::string(c.text), c.row};
      if (!signal.empty()) {
        comment.lane = LaneOf(signal);
        if (!comment.lane) {
          notes_.Add(where + "no signal is named " + Quoted(signal) + "; the comment is left out");
          continue;
        }
      }
      comments_.push_back(std::move(comment));
    }
  }

  // Finds the grid as the greatest common divisor of all times. With DrawEndTime 100, columns at
  // 0, 20 and 50 and a comment at 35, the step goes 100, 20, 10, 5, which gives 20 cycles. A time
  // of 0 leaves the step unchanged, since gcd(n, 0) is n.
  void ChooseStep() {
    int64_t step = end_time_;
    for (const auto& c : columns_) step = std::gcd(step, c.time);
    for (const auto& a : annotations_) step = std::gcd(std::gcd(step, a.start), a.end);
    for (const auto& c : comments_) step = std::gcd(step, c.time);
    // The step stays 0 when all times are 0; 1 avoids the division by zero below and in BuildLane.
    if (step == 0) step = 1;
    step_ = step;
    // The division is exact because the step also divides the end time. The minimum of 1 covers an
    // end time of 0.
    cycles_ = std::max<int64_t>(end_time_ / step_, 1);
    // Cycles that no column, annotation or comment needs mean the times are irregular; WaveJSON
    // would spell them as long runs of "." that nobody can read.
    const auto points = static_cast<int64_t>(columns_.size());
    // Up to 64 cycles pass however few columns there are, and beyond that four per column: 5
    // columns allow 64 cycles, 30 columns allow 120. Columns at 0, 7 and 100 with an end of 100
    // have a step of 1 and so 100 cycles, which is refused.
    if (cycles_ > std::max<int64_t>(64, 4 * points) || cycles_ > kMaxCycles) {
      std::string times;
      for (size_t i = 0; i < columns_.size() && i < 8; ++i) {
        times += (i ? ", " : "") + std::to_string(columns_[i].time);
      }
      if (columns_.size() > 8) times += ", ...";
      throw WaveJsonError("the times are not evenly spaced (" + times + ", DrawEndTime " +
                          std::to_string(end_time_) + "): their common step " +
                          std::to_string(step_) + " gives " + std::to_string(cycles_) +
                          " cycles for " + std::to_string(points) +
                          " time columns; WaveJSON needs times on a regular grid");
    }
  }

  // Writes a row's changes into a string of dots, one character per cycle, then mends the start of
  // the wave and finally measures its value boxes. A dot means that the state before it goes on,
  // so cycles without a change need no further work.
  ExportLane BuildLane(size_t index) {
    const ExportRow& row = rows_[index];
    const std::string who = "signal " + Quoted(row.name) + ": ";
    ExportLane lane;
    lane.wave.assign(static_cast<size_t>(cycles_), '.');
    std::map<int64_t, std::string> values;  // the written-out values by their cycle
    int64_t first_cycle = -1;
    for (const DiagramModel::Stretch& stretch : model_.Stretches(*row.signal)) {
      // Every column that holds a state has a time: ReadColumns made sure.
      const int64_t time = *model_.ColumnTime(stretch.start_column).value();
      // Exact, since the step divides the time of every column. Different columns therefore land
      // on different cycles.
      const int64_t cycle = time / step_;
      // A row that ends in the state that draws nothing is a lane that ends there.
      if (stretch.text == kInitialStateLetter && cycle < cycles_ &&
          stretch.end_column > model_.tables().Signals.ColCount()) {
        // The wave is cut where the row ends: a closing state at cycle 6 of 10 leaves six
        // characters. At least one is kept because the lead-in code below writes to wave[0].
        lane.wave.resize(static_cast<size_t>(std::max<int64_t>(cycle, 1)));
        break;
      }
      // The last cycle starts one step before the end. With an end time of 100 and a step of 10, a
      // change at 100 would be cycle 10 of cycles 0 to 9.
      if (cycle >= cycles_) {
        notes_.Add(who + "the change at time " + std::to_string(time) +
                   " lies at or after DrawEndTime and is left out");
        continue;
      }
      const std::string letter(stretch.letter);
      // A value is known by its whole text: "A5" after "A6" is a change. Letters that draw
      // nothing are told apart by the letter itself.
      const bool repeated =
          stretch.state != SignalState::kValue && stretch.state == stretch.previous_state &&
          (stretch.state != SignalState::kOther || letter == FirstChar(stretch.previous));
      char c = '.';
      if (repeated) {
        const bool edge = stretch.state == SignalState::kLow || stretch.state == SignalState::kHigh;
        // Only single signals with a low or high state get this note. For a repeated state the
        // character stays ".", so the level is kept but the edge is lost.
        if (!row.bus && edge) {
          notes_.Add(who + "the repeated " + Quoted(letter) + " at time " + std::to_string(time) +
                     " draws an edge that WaveJSON does not");
        }
      } else {
        switch (stretch.state) {
          case SignalState::kValue:
            c = '=';
            // The text is filed under its cycle because the wave itself can hold only "=". The box
            // loop below looks it up again by the position of that character.
            values[cycle] = *stretch.value;
            break;
          case SignalState::kUnknown:
            c = 'x';
            break;
          case SignalState::kHighImpedance:
            c = 'z';
            break;
          case SignalState::kLow:
          case SignalState::kHigh:
            // On a bus a level is a box without text, so it gets no entry in values and a comment
            // in its middle may still become its label. On a single signal the letter goes into
            // the wave as it is.
            c = row.bus ? '=' : letter[0];
            break;
          case SignalState::kBox:
            c = '=';
            if (!row.bus) notes_.Add(who + "the \"S\" box is written as a data box");
            break;
          case SignalState::kUninitialised:
          case SignalState::kOther:
            c = 'x';
            notes_.Add(who + "the state " + Quoted(letter) + " at time " + std::to_string(time) +
                       " draws nothing; written as x");
            break;
        }
      }
      if (first_cycle < 0) first_cycle = cycle;
      lane.wave[static_cast<size_t>(cycle)] = c;
    }
    if (first_cycle != 0) {
      // A wave cannot start with ".", as there is nothing before it to continue. A first state at
      // cycle 3 that is drawn as 1 turns "...1" into "x..1".
      lane.wave[0] = 'x';
      // A first state drawn as x continues the lead-in: a second x would read back as no change.
      if (first_cycle > 0 && lane.wave[static_cast<size_t>(first_cycle)] == 'x') {
        lane.wave[static_cast<size_t>(first_cycle)] = '.';
      }
      notes_.Add(who + (first_cycle < 0
                            ? "has no states; written as x"
                            : "has no state before time " + std::to_string(first_cycle * step_) +
                                  "; written as x there"));
    }
    // Measures each box from its "=" to the next character that is not a dot, or to the end of the
    // wave. With a step of 10, "=..x" has a box from 0 to 30 whose middle is 15.
    for (size_t k = 0; k < lane.wave.size(); ++k) {
      if (lane.wave[k] != '=') continue;
      size_t next = k + 1;
      while (next < lane.wave.size() && lane.wave[next] == '.') ++next;
      const int64_t start = static_cast<int64_t>(k) * step_;
      const int64_t end = static_cast<int64_t>(next) * step_;
      const auto value = values.find(static_cast<int64_t>(k));
      if (value == values.end()) {
        // A box without a value is recorded too: data labels are matched to boxes by position, so
        // leaving one out would shift all the labels after it.
        lane.boxes.push_back({(start + end) / 2, {}, false});
      } else {
        lane.boxes.push_back({(start + end) / 2, value->second, true});
      }
    }
    return lane;
  }

  // A comment in the middle of a bus value box is that value's label: WaveJSON's own way of
  // writing one, and where the import puts data labels back.
  bool TryDataLabel(const ExportComment& comment) {
    if (!comment.lane || !rows_[*comment.lane].bus) return false;
    for (ValueBox& box : lanes_[*comment.lane].boxes) {
      // The time must match exactly. For a box from 20 to 50, a comment at 35 becomes its label,
      // while one at 30 is written as an edge. A box that already has its value or an earlier
      // comment is not overwritten.
      if (box.mid_time == comment.time && !box.labelled) {
        box.label = comment.text;
        box.labelled = true;
        return true;
      }
    }
    return false;
  }

  // The node character at (lane, cycle), shared by everything that points there.
  std::optional<char> NodeAt(size_t lane, int64_t cycle) {
    // The lookup comes before the check for free letters, so a point that already has a letter can
    // still be used when the pool is empty. Two arrows that meet at one point share its letter.
    const auto key = std::make_pair(lane, cycle);
    if (const auto it = nodes_.find(key); it != nodes_.end()) return it->second;
    // Capitals are invisible anchors; past 26 the others show their character.
    static constexpr std::string_view kPool =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (nodes_.size() >= kPool.size()) return std::nullopt;
    // Entries are never removed, so the number of points in use is also the index of the next free
    // letter: the first point gets A, the 27th a.
    const char c = kPool[nodes_.size()];
    if (nodes_.size() == 26) {
      notes_.Add("more than 26 anchor points: the rest show their node letter");
    }
    nodes_[key] = c;
    std::string& node = lanes_[lane].node;
    // The node string grows just far enough, with dots as fillers: cycle 4 on a lane without nodes
    // gives "....A". It may become longer than the wave when a time lies past the end.
    if (node.size() <= static_cast<size_t>(cycle)) node.resize(static_cast<size_t>(cycle) + 1, '.');
    node[static_cast<size_t>(cycle)] = c;
    return c;
  }

  void PlaceComments() {
    bool caption_taken = false;
    for (const ExportComment& comment : comments_) {
      const std::string where = "Comments row " + std::to_string(comment.table_row) + ": ";
      if (!comment.lane) {
        if (caption_taken) {
          notes_.Add(where + "WaveJSON has one caption; the comment " + Quoted(comment.text) +
                     " is left out");
          continue;
        }
        caption_taken = true;
        caption_ = comment.text;
        // Half the end time is where the import puts a caption, so a comment already there loses
        // nothing and needs no note.
        if (comment.time != end_time_ / 2) {
          notes_.Add(where + "the caption is written as the foot text, centred, not at time " +
                     std::to_string(comment.time));
        }
        continue;
      }
      if (TryDataLabel(comment)) continue;
      // The comment's time took part in the common step, so this division has no remainder. The
      // same holds for the annotation times in PlaceAnnotations.
      const auto node = NodeAt(*comment.lane, comment.time / step_);
      if (!node) {
        notes_.Add(where + "no node letters left; the comment is left out");
        continue;
      }
      // An edge from a node to itself without an arrowhead, such as "A-A setup", stands for a
      // comment. ReadEdges turns exactly this form back into one.
      std::string edge = std::string(1, *node) + "-" + *node;
      if (!comment.text.empty()) edge += " " + comment.text;
      edges_.push_back(std::move(edge));
    }
  }

  // Each annotation becomes a double-headed edge such as "A<->B 30", with the label after the
  // first blank. If just one of its two points gets a letter, the annotation is left out but that
  // letter remains taken.
  void PlaceAnnotations() {
    for (const ExportAnnotation& a : annotations_) {
      const auto from = NodeAt(a.from_lane, a.start / step_);
      const auto to = NodeAt(a.to_lane, a.end / step_);
      if (!from || !to) {
        notes_.Add("no node letters left; the annotation " + Quoted(a.label) + " is left out");
        continue;
      }
      std::string edge = std::string(1, *from) + "<->" + *to;
      if (!a.label.empty()) edge += " " + a.label;
      edges_.push_back(std::move(edge));
    }
  }

  // Names, data labels and the caption are texts that WaveDrom draws with its markup.
  void NoteMarkup() {
    // Pointers avoid copying the texts. They stay valid because nothing below changes rows_,
    // lanes_ or caption_.
    std::vector<const std::string*> texts;
    for (const auto& row : rows_) texts.push_back(&row.name);
    for (const auto& lane : lanes_) {
      for (const ValueBox& box : lane.boxes) texts.push_back(&box.label);
    }
    if (caption_) texts.push_back(&*caption_);
    for (const std::string* text : texts) {
      bool markup = false;
      // Called for its flag alone: it works on a copy and the result is dropped, so the text goes
      // into the file with its tags.
      StripMarkup(*text, markup);
      if (markup) {
        notes_.Add("the text " + Quoted(*text) + " holds tags that WaveDrom draws as markup");
      }
    }
  }

  JsonValue Assemble() const {
    JsonValue root = JsonValue::Object();
    // The reference is used until the loop ends, and the next Set on the root comes after that.
    // Keep this order when adding members, as a further Set might move the stored values.
    JsonValue& signal = root.Set("signal", JsonValue::Array());
    for (size_t i = 0; i < rows_.size(); ++i) {
      const ExportLane& lane = lanes_[i];
      JsonValue item = JsonValue::Object();
      item.Set("name", JsonValue::String(rows_[i].name));
      item.Set("wave", JsonValue::String(lane.wave));
      const bool labelled = std::any_of(lane.boxes.begin(), lane.boxes.end(),
                                        [](const ValueBox& b) { return b.labelled; });
      if (labelled) {
        JsonValue data = JsonValue::Array();
        // As soon as one box has a label, all of them are listed, the others with an empty text,
        // because a reader hands out labels in order. A blank box followed by "A5" gives ["",
        // "A5"].
        for (const ValueBox& box : lane.boxes) data.Append(JsonValue::String(box.label));
        item.Set("data", std::move(data));
      }
      if (!lane.node.empty()) item.Set("node", JsonValue::String(lane.node));
      signal.Append(std::move(item));
    }
    if (!edges_.empty()) {
      JsonValue& edge = root.Set("edge", JsonValue::Array());
      for (const auto& e : edges_) edge.Append(JsonValue::String(e));
    }
    if (caption_) {
      JsonValue foot = JsonValue::Object();
      foot.Set("text", JsonValue::String(*caption_));
      root.Set("foot", std::move(foot));
    }
    const auto scale = ScaleValue(parameters_.Scale);
    // Scale times step is the width of one cycle in pixels: a Scale of 4 and a step of 20 give 80
    // pixels and an hscale of 2. The value is rounded to a whole number from 1 to 100, and 1 is
    // not written as it is the default.
    if (scale && *scale > 0) {
      const double px = static_cast<double>(*scale) * static_cast<double>(step_);
      const double hscale = std::clamp(std::round(px / kWaveDromCyclePx), 1.0, 100.0);
      if (hscale != 1) {
        JsonValue config = JsonValue::Object();
        config.Set("hscale", JsonValue::Number(hscale));
        root.Set("config", std::move(config));
      }
    }
    // Holds what the plain format cannot: the step in time units and the unrounded Scale.
    // ReadExtension takes these back, so a re-import does not have to choose its own unit or work
    // out a scale from hscale.
    JsonValue extension = JsonValue::Object();
    extension.Set("time_per_cycle", JsonValue::Number(static_cast<double>(step_)));
    if (scale) {
      extension.Set("Scale", JsonValue::Number(static_cast<double>(*scale)));
    }
    extension.Set("DrawEndTime", JsonValue::Number(static_cast<double>(end_time_)));
    if (const auto step = TryStrToInt(parameters_.DrawStep)) {
      extension.Set("DrawStep", JsonValue::Number(*step));
    }
    root.Set(kExtensionKey, std::move(extension));
    return root;
  }

  const DiagramModel& model_;
  const Parameters& parameters_;
  const DiagramTables& tables_;
  Notes notes_;
  std::vector<ExportRow> rows_;
  std::vector<ExportColumn> columns_;
  int64_t end_time_ = 0;
  std::vector<ExportAnnotation> annotations_;
  std::vector<ExportComment> comments_;
  // Time units per cycle, and below it the number of cycles. Both mean something only after
  // ChooseStep, and neither is ever less than 1.
  int64_t step_ = 1;
  int64_t cycles_ = 1;
  std::vector<ExportLane> lanes_;
  // Anchor letters by lane index and cycle. Its size also tells NodeAt which letter comes next.
  std::map<std::pair<size_t, int64_t>, char> nodes_;
  // Finished edge texts in the order of writing: annotations first, then comments.
  std::vector<std::string> edges_;
  std::optional<std::string> caption_;
};

// ============================== import ==========================================================

// A WaveJSON text: a string, a number or JsonML ["tspan", {attributes}, children...].
std::string FlattenText(const JsonValue& value, bool& stripped) {
  if (value.IsString()) return StripMarkup(value.AsString(), stripped);
  if (value.IsNumber()) {
    const double v = value.AsNumber();
    // Below 9e15 a double holds whole numbers exactly and they fit an int64_t, so 5.0 is written
    // as "5". Fractions and larger values are written by DecimalText.
    if (std::floor(v) == v && std::fabs(v) < 9e15) return std::to_string(static_cast<int64_t>(v));
    return DecimalText(v, ".");
  }
  if (value.IsArray()) {
    std::string out;
    const auto& items = value.Items();
    // Starts at 1 because the first item is normally the tag name: ["tspan", {...}, "a"] gives
    // "a". The attributes object adds no text.
    for (size_t i = 1; i < items.size(); ++i) {
      if (items[i].IsObject()) {
        stripped = true;  // attributes (classes, styles) have nowhere to go
        continue;
      }
      out += FlattenText(items[i], stripped);
    }
    // An array whose first item is not a string has no tag name, so that item is content and goes
    // in front: [["tspan", "a"], "b"] gives "ab".
    if (!items.empty() && !items[0].IsString()) out = FlattenText(items[0], stripped) + out;
    return out;
  }
  // Null, true, false and objects give an empty text, which ReadLane treats as having no name.
  return {};
}

// A change of state on a lane: from this time on the cell holds this text. Times are in diagram
// units, and emit has already moved those before 0 to 0.
struct Event {
  int64_t time = 0;
  std::string letter;
};

struct ImportLane {
  // Also the key by which Build finds the lane of a data label, since the name changes between
  // ConvertWave and NameRows.
  std::string path;       // JSON path, for messages
  // NameRows replaces it with the final, unique row name, which comments and timings then refer
  // to.
  std::string name;       // as written
  std::string group;      // group labels joined with "."
  bool has_name = false;  // a lane without a name draws no label
  bool has_wave = false;
  std::string wave;
  std::vector<std::string> data;
  double period = 1;
  // In cycles, and subtracted from all positions: a positive phase moves the lane to the left, so
  // a phase of 0.5 starts the first character at -0.5.
  double phase = 0;
  std::string node;
  // filled while converting
  bool bus = false;
  // Values among levels: drawn as a single signal whose values are boxes, their labels comments.
  bool mixed = false;
  // The lane's place in rows_, set by NameRows. It stays empty for a lane that has neither a wave
  // nor a name and just carries nodes.
  std::optional<size_t> row;
  std::vector<Event> events;
  int64_t end = 0;  // where the wave ends
};

// A point of a lane that an edge or a visible name refers to.
struct NodePoint {
  // Index into lanes_ of the lane that shows the node, which may differ from the lane that defines
  // it (see HostLane).
  size_t lane = 0;
  int64_t time = 0;
};

// Reads one WaveJSON text into an ImportResult. It keeps a view of the text and a reference to the
// options, so both must outlive it, and its members fill up as it goes, so one object serves for
// one Run.
class Importer {
 public:
  Importer(std::string_view text, const ImportOptions& options) : text_(text), options_(options) {}

  // The order matters. The extension may fix the time unit, which must be settled before waves
  // become times; rows need their final names before nodes and edges store them; and edges look up
  // the nodes read just before.
  ImportResult Run() {
    JsonValue root;
    try {
      JsonReadOptions relaxed;
      relaxed.relaxed = true;
      root = ReadJson(text_, relaxed);
    } catch (const JsonError& e) {
      // WaveDrom's test suites hold JavaScript beside WaveJSON ("module.exports = {...}").
      const size_t first = text_.find_first_not_of(" \t\r\n");
      const bool word = first != std::string_view::npos &&
                        std::isalpha(static_cast<unsigned char>(text_[first])) != 0;
      // A text that starts with a letter is more likely a script than broken JSON, so the parser's
      // message gets a hint. The message itself is kept in both cases.
      throw WaveJsonError(std::string(e.what()) +
                          (word ? " (the text is a program, not a WaveJSON object)" : ""));
    }
    if (!root.IsObject()) throw WaveJsonError("the document is not a JSON object");
    const JsonValue* signal = root.Find("signal");
    if (signal == nullptr) {
      if (root.Find("reg") != nullptr || root.Find("assign") != nullptr) {
        throw WaveJsonError("a register or circuit drawing, not a timing diagram: no 'signal'");
      }
      throw WaveJsonError("no 'signal' member: not a WaveJSON timing diagram");
    }
    if (!signal->IsArray()) throw WaveJsonError("signal: expected an array of lanes");
    ReadExtension(root);
    WalkLanes(*signal, "signal", "");
    ChooseTimeUnit();
    for (ImportLane& lane : lanes_) ConvertWave(lane);
    NameRows();
    ReadNodes();
    ReadEdges(root);
    ReadHeadAndFoot(root);
    ReadConfig(root);
    return Build();
  }

 private:
  [[noreturn]] static void Fail(const std::string& path, const std::string& what) {
    throw WaveJsonError(path + ": " + what);
  }

  void ReadExtension(const JsonValue& root) {
    const JsonValue* ext = root.Find(kExtensionKey);
    if (ext == nullptr) return;
    if (!ext->IsObject()) {
      notes_.Add(std::string(kExtensionKey) + ": not an object; ignored");
      return;
    }
    // A missing key is silent, while a value of the wrong kind is noted and ignored. The range is
    // that of a 32-bit integer, and a NaN fails the comparison with its own floor, so the cast at
    // the end is always in range.
    auto whole = [&](const char* key) -> std::optional<int64_t> {
      const JsonValue* v = ext->Find(key);
      if (v == nullptr) return std::nullopt;
      if (!v->IsNumber() || std::floor(v->AsNumber()) != v->AsNumber() ||
          std::fabs(v->AsNumber()) > 2147483647) {
        notes_.Add(std::string(kExtensionKey) + "." + key + ": not a whole number; ignored");
        return std::nullopt;
      }
      return static_cast<int64_t>(v->AsNumber());
    };
    // A unit of 0 or less is dropped without a note, and ChooseTimeUnit then picks one as if the
    // key were missing.
    if (const auto unit = whole("time_per_cycle"); unit && *unit > 0) time_unit_ = *unit;
    draw_end_ = whole("DrawEndTime");
    draw_step_ = whole("DrawStep");
    if (const JsonValue* scale = ext->Find("Scale")) {
      if (scale->IsNumber() && std::isfinite(scale->AsNumber())) {
        scale_ = scale->AsNumber();
      } else {
        notes_.Add(std::string(kExtensionKey) + ".Scale: not a number; ignored");
      }
    }
  }

  // `first` skips a group's label.
  void WalkLanes(const JsonValue& list, const std::string& path, const std::string& group,
                 size_t first = 0) {
    const auto& items = list.Items();
    for (size_t i = first; i < items.size(); ++i) {
      // Builds paths such as "signal[2][1]". The index counts a group's label too, so it matches
      // the position in the JSON text.
      const std::string here = path + "[" + std::to_string(i) + "]";
      const JsonValue& item = items[i];
      if (item.IsArray()) {
        // The label is a leading string or number; without one the group has none.
        const auto& inner = item.Items();
        const bool labelled = !inner.empty() && (inner[0].IsString() || inner[0].IsNumber());
        const std::string label = labelled ? FlattenText(inner[0], markup_) : std::string();
        if (!label.empty()) {
          notes_.Add("group " + Quoted(label) +
                     " is kept as the start of its lanes' names, without its bracket");
        }
        // Nested groups join their labels, so lanes in "bus" inside "cpu" get the prefix
        // "cpu.bus". The last argument steps over the label, which would otherwise be noted as
        // neither a lane nor a group.
        WalkLanes(item, here, group.empty() ? label : group + "." + label, labelled ? 1 : 0);
      } else if (item.IsObject()) {
        ReadLane(item, here, group);
      } else {
        notes_.Add(here + ": neither a lane nor a group; ignored");
      }
    }
  }

  void ReadLane(const JsonValue& item, const std::string& path, const std::string& group) {
    ImportLane lane;
    lane.path = path;
    lane.group = group;
    if (const JsonValue* name = item.Find("name")) {
      lane.name = FlattenText(*name, markup_);
      lane.has_name = !lane.name.empty();
    }
    if (const JsonValue* wave = item.Find("wave")) {
      if (wave->IsArray()) {
        notes_.Add(path + ".wave: analog (\"pw\") waves have no counterpart; the lane is left out");
        return;
      }
      if (!wave->IsString()) Fail(path + ".wave", "expected a string");
      lane.wave = wave->AsString();
      // Each brick starts a time column: refuse before building them all.
      const auto bricks = std::count_if(lane.wave.begin(), lane.wave.end(),
                                        [](char c) { return c != '<' && c != '>'; });
      if (bricks > options_.max_columns) {
        Fail(path + ".wave", std::to_string(bricks) + " cycles, more than the " +
                                 std::to_string(options_.max_columns) +
                                 " time columns a diagram takes");
      }
      lane.has_wave = true;
    }
    if (const JsonValue* data = item.Find("data")) {
      if (data->IsString()) {
        std::string word;
        // The blank added at the end flushes the last word. Runs of blanks give no empty labels
        // here, whereas an empty entry in an array keeps its place and uses up a box.
        for (char c : data->AsString() + " ") {
          if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty()) lane.data.push_back(StripMarkup(std::move(word), markup_));
            // The word may just have been moved from, which leaves its content unspecified, so it
            // has to be cleared before it is used again.
            word.clear();
          } else {
            word += c;
          }
        }
      } else if (data->IsArray()) {
        for (const JsonValue& d : data->Items()) lane.data.push_back(FlattenText(d, markup_));
      } else {
        Fail(path + ".data", "expected an array or a string");
      }
    }
    if (const JsonValue* period = item.Find("period")) {
      // Written as a negated comparison so that a NaN is refused along with 0 and negative
      // numbers.
      if (!period->IsNumber() || !(period->AsNumber() > 0) || period->AsNumber() > 1000) {
        Fail(path + ".period", "expected a positive number (at most 1000)");
      }
      lane.period = period->AsNumber();
    }
    if (const JsonValue* phase = item.Find("phase")) {
      if (!phase->IsNumber() || std::fabs(phase->AsNumber()) > 1e6) {
        Fail(path + ".phase", "expected a number");
      }
      lane.phase = phase->AsNumber();
    }
    if (const JsonValue* node = item.Find("node")) {
      if (!node->IsString()) Fail(path + ".node", "expected a string");
      lane.node = node->AsString();
    }
    if (item.Find("over") != nullptr || item.Find("under") != nullptr) {
      notes_.Add(path + ": the over/under lines have no counterpart");
    }
    // An empty wave string still counts as a wave and makes a row. A lane with nodes alone is kept
    // too, since edges may refer to them.
    if (!lane.has_wave && !lane.has_name && lane.node.empty()) {
      notes_.Add("blank lanes (gaps between signals) are not kept");
      return;
    }
    lanes_.push_back(std::move(lane));
  }

  // Width of one character in cycles, and where each character starts.
  struct Brick {
    char c;
    double start;  // cycles
    double width;
    // WaveDrom gives data labels to the value boxes it draws a body for: every box of whole
    // cycles, but a box of one half-cycle inside <...> only where it starts the lane or a '.'
    // or '|' continues it; it draws the others as the change into them alone, and they take no
    // label.
    bool takes_label;
  };
  // Splits a wave into its characters with their positions in cycles. With period 1 and no phase,
  // "0<1.>1" gives 0 at 0, 1 at 1, a dot at 1.5 and 1 at 2. The angle brackets switch to half
  // width and take no room themselves.
  static std::vector<Brick> Bricks(const ImportLane& lane) {
    std::vector<Brick> bricks;
    double at = -lane.phase;
    bool half = false;
    const std::string& w = lane.wave;
    // Looks at the character after the box, stepping over one ">", so a box that closes a
    // half-cycle group still counts as continued by a dot behind the bracket.
    const auto continued = [&](size_t next) {
      if (next < w.size() && w[next] == '>') ++next;
      return next < w.size() && (w[next] == '.' || w[next] == '|');
    };
    for (size_t i = 0; i < w.size(); ++i) {
      const char c = w[i];
      if (c == '<') {
        half = true;
        continue;
      }
      if (c == '>') {
        half = false;
        continue;
      }
      const double width = half ? lane.period / 2 : lane.period;
      const bool first = bricks.empty();
      bricks.push_back({c, at, width, !half || first || continued(i + 1)});
      at += width;
    }
    return bricks;
  }

  // Where the last character ends, found by the same walk as in Bricks; the two must treat the
  // angle brackets alike. An empty wave ends where it would start, at minus the phase.
  static double LaneEnd(const ImportLane& lane) {
    double at = -lane.phase;
    bool half = false;
    for (char c : lane.wave) {
      if (c == '<' || c == '>') {
        half = c == '<';
        continue;
      }
      at += half ? lane.period / 2 : lane.period;
    }
    return at;
  }

  // Time units per cycle: 10 unless the file says otherwise, more when periods, phases or
  // clock halves would fall between whole units.
  void ChooseTimeUnit() {
    // A unit fits when all periods, their halves or quarters, and all phases come out whole. A
    // clock with period 0.5 needs 0.25 cycles: that is 2.5 with a unit of 10, so 10 fails, but 5
    // with 20.
    auto fits = [&](int64_t unit) {
      const auto u = static_cast<double>(unit);
      for (const ImportLane& lane : lanes_) {
        // Clocks change in mid-cycle, and sub-cycle groups halve the bricks.
        double parts = lane.wave.find_first_of("pnPN") != std::string::npos ? 2 : 1;
        if (lane.wave.find('<') != std::string::npos) parts *= 2;
        for (double v : {lane.period * u / parts, lane.phase * u}) {
          // The small tolerance lets a product such as 0.1 times 10 pass in spite of binary
          // rounding.
          if (std::fabs(v - std::round(v)) > 1e-6) return false;
        }
      }
      return true;
    };
    // A unit from the extension is kept even when it does not fit, since the other times stored
    // there are counted in it.
    if (time_unit_) {
      if (!fits(*time_unit_)) notes_.Add("some times fall between whole time units; rounded");
      return;
    }
    for (int64_t unit : {10, 20, 40, 100, 200, 1000, 10000}) {
      if (fits(unit)) {
        time_unit_ = unit;
        return;
      }
    }
    time_unit_ = 10000;
    notes_.Add("some periods or phases fall between whole time units; times are rounded");
  }

  // Rounds to the nearest whole unit. It reads time_unit_ without a check, so it must not be
  // called before ChooseTimeUnit.
  int64_t Time(double cycles) const {
    return static_cast<int64_t>(std::llround(cycles * static_cast<double>(*time_unit_)));
  }

  // Walks the lane's characters and records an event where the state changes. The local state is
  // the letter in force, the kind of clock that is running, the next data label and the label
  // whose box is still open.
  void ConvertWave(ImportLane& lane) {
    const std::string who = lane.path + " (" + Quoted(lane.name) + "): ";
    bool levels = false;
    for (char c : lane.wave) {
      // Whether the lane is a bus is decided over the whole wave before any event is made.
      // Characters such as x, z and "." count for neither side, so a lane made of them alone
      // becomes a single signal.
      if (c == '=' || (c >= '2' && c <= '9')) lane.bus = true;
      if (std::string_view("01hlHLpnPNud").find(c) != std::string_view::npos) levels = true;
    }
    if (lane.bus && levels) {
      lane.bus = false;
      lane.mixed = true;
      notes_.Add(who +
                 "values among levels: drawn as a single signal whose values are boxes (S), "
                 "their labels comments in them");
    }
    const std::vector<Brick> bricks = Bricks(lane);
    std::string letter = "U";
    BusValueLetters value_letters;
    char clock = 0;
    size_t data_index = 0;
    // An open bus value waiting for its end to place its label.
    std::optional<std::pair<int64_t, std::string>> open_label;
    const int64_t lane_end = Time(LaneEnd(lane));
    // A label becomes a comment in the middle of its box, so it has to wait until the box ends:
    // opened at 20 and closed at 50, it goes to 35. Without an open label this does nothing.
    auto close_label = [&](int64_t at) {
      if (open_label) {
        labels_.push_back({lane.path, (open_label->first + at) / 2, open_label->second});
        open_label.reset();
      }
    };
    // Records a change and closes the open label at that moment. A state equal to the one in force
    // is skipped unless forced, so "0l0" gives one event. Times before 0, which a positive phase
    // causes, are moved to 0.
    auto emit = [&](double at, const std::string& l, bool force) {
      if (!force && l == letter) return;
      const int64_t t = Time(at);
      close_label(std::max<int64_t>(t, 0));
      letter = l;
      lane.events.push_back({std::max<int64_t>(t, 0), l});
    };
    auto level = [&](double at, char l) { emit(at, std::string(1, l), false); };
    for (const Brick& b : bricks) {
      switch (b.c) {
        case '.':
        case '|':
          if (b.c == '|') notes_.Add("gap marks (|) are not kept");
          // With nothing before it to continue, a leading dot shows the unknown state.
          if (letter == "U" && clock == 0) emit(b.start, "X", false);  // WaveDrom draws x
          if (clock != 0) {
            // A dot after a clock repeats a whole period. With a unit of 10, "p." gives 1 at 0, 0
            // at 5, 1 at 10 and 0 at 15.
            level(b.start, clock == 'p' ? '1' : '0');
            level(b.start + b.width / 2, clock == 'p' ? '0' : '1');
          }
          continue;
        case 'P':
        case 'N':
          notes_.Add("edge arrows (P N H L) are not kept");
          [[fallthrough]];
        case 'p':
        case 'n':
          // Setting this bit turns an ASCII capital into its small letter, so P runs on as p and N
          // as n.
          clock = static_cast<char>(b.c | 0x20);
          level(b.start, clock == 'p' ? '1' : '0');
          level(b.start + b.width / 2, clock == 'p' ? '0' : '1');
          continue;
        default:
          // Anything that is neither a clock nor a continuation stops the clock, so dots after it
          // extend the new state instead of ticking.
          clock = 0;
      }
      switch (b.c) {
        case 'H':
        case 'L':
          notes_.Add("edge arrows (P N H L) are not kept");
          level(b.start, b.c == 'H' ? '1' : '0');
          break;
        case 'u':
        case 'd':
          notes_.Add("weak levels (u d) are drawn as 1 and 0");
          level(b.start, b.c == 'u' ? '1' : '0');
          break;
        case '0':
        case '1':
        case 'h':
        case 'l':
          level(b.start, b.c == '1' || b.c == 'h' ? '1' : '0');
          break;
        case 'x':
        case 'X':
          emit(b.start, "X", false);
          break;
        case 'z':
        case 'Z':
          emit(b.start, "Z", false);
          break;
        case '=':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
          if (b.c != '=' && b.c != '2') notes_.Add("value colours (3 to 9) are not kept");
          std::string label;
          if (b.takes_label && data_index < lane.data.size()) label = lane.data[data_index];
          // Counts boxes even after the labels have run out. An index below the number of labels
          // at the end therefore means that some were left over.
          if (b.takes_label) ++data_index;
          if (lane.mixed) {
            // Boxes next to each other draw as one; their labels still stand apart.
            close_label(std::max<int64_t>(Time(b.start), 0));
            // When a box follows another the letter is already "S" and this returns early, which
            // is why the previous label had to be closed separately just above.
            emit(b.start, "S", false);
            if (!label.empty()) open_label.emplace(std::max<int64_t>(Time(b.start), 0), label);
            break;
          }
          if (options_.value_labels && !label.empty()) {
            // Where no cell can be made, control falls through to the lettered box below and the
            // text becomes a comment there. Where one can, the text sits in the cell and no label
            // is opened.
            if (const auto cell = ValueCell(label, letter)) {
              emit(b.start, *cell, true);
              break;
            }
          }
          // Forced, so that each box starts its own event whatever letter was in force before it.
          emit(b.start, value_letters.Next(), true);
          if (!label.empty()) open_label.emplace(std::max<int64_t>(Time(b.start), 0), label);
          break;
        }
        default:
          notes_.Add(who + "the wave character " + Quoted(std::string(1, b.c)) +
                     " is drawn as x (as WaveDrom does)");
          emit(b.start, "X", false);
      }
    }
    // The last box has no change after it, so it ends where the wave does.
    close_label(lane_end);
    lane.end = lane_end;
    if (data_index < lane.data.size()) {
      notes_.Add(who + "more data labels than values; the rest are left out");
    }
    // The longest lane sets the end of the diagram. Starting from 0, it cannot become negative
    // through phases.
    end_time_ = std::max(end_time_, lane_end);
  }

  // The cell of a value box. One right after a box of the same text must be written otherwise,
  // or the drawing would run the two together: "=A5" shows "A5" as well. A value that has no
  // second spelling (one character, or one starting with "=") has none: the box then keeps a
  // letter of its own and its text goes to a comment, as without value labels.
  std::optional<std::string> ValueCell(const std::string& label, const std::string& in_force) {
    // The label must not be empty, as front() is used below; the caller checks that. For three
    // boxes "A5" in a row the cells alternate: "A5", "=A5", "A5".
    std::string cell = CellOfBusValue(label);
    if (cell != in_force) return cell;
    if (cell.front() != '=') return "=" + cell;
    return std::nullopt;
  }

  void NameRows() {
    // Unnamed lanes with a wave are drawn without a label: a blank name does the same here.
    std::string blank;
    std::vector<SourceName> names;
    for (size_t i = 0; i < lanes_.size(); ++i) {
      ImportLane& lane = lanes_[i];
      if (!lane.has_wave && !lane.has_name) continue;  // anchors only
      if (!lane.has_name) {
        // Each unnamed lane gets one blank more than the last, so these names differ from one
        // another although all look empty.
        blank += ' ';
        lane.name = blank;
      }
      // A group's lanes are named after it, as WaveDrom shows them beside its bracket.
      bool cut = false;
      // The group's name is put in front only of lanes that have a name of their own; an unnamed
      // lane stays blank.
      const std::string name = BoundedName(
          lane.group.empty() || !lane.has_name ? lane.name : lane.group + "." + lane.name, cut);
      if (cut) {
        notes_.Add("names longer than " + std::to_string(kMaxNameBytes) +
                   " bytes keep only their last " + std::to_string(kMaxNameBytes));
      }
      names.push_back({name, name});
      // The lane remembers its row and rows_ remembers the lane, so both directions can be looked
      // up. The two lines belong together, in this order.
      lane.row = rows_.size();
      rows_.push_back(i);
    }
    const std::vector<std::string> unique = RowNames(names, options_, notes_);
    // From here on lane names are the unique ones in the tables. Names stored earlier would not
    // match, which is why ConvertWave files its labels by path.
    for (size_t r = 0; r < rows_.size(); ++r) lanes_[rows_[r]].name = unique[r];
  }

  // The lane whose row shows the nodes of lane `i`: its own, or for a lane of nodes alone (the
  // usual way of marking a duration under a signal) the nearest row above, else below.
  std::optional<size_t> HostLane(size_t i) const {
    if (lanes_[i].row) return i;
    // The test comes before the decrement, so the unsigned index never wraps: for lane 0 the body
    // does not run at all.
    for (size_t k = i; k-- > 0;) {
      if (lanes_[k].row) return k;
    }
    for (size_t k = i + 1; k < lanes_.size(); ++k) {
      if (lanes_[k].row) return k;
    }
    return std::nullopt;
  }

  void ReadNodes() {
    for (size_t i = 0; i < lanes_.size(); ++i) {
      const ImportLane& lane = lanes_[i];
      const std::optional<size_t> host = HostLane(i);
      if (host && *host != i && lane.node.find_first_not_of('.') != std::string::npos) {
        notes_.Add(lane.path + ": the nodes of a lane without a wave are placed on " +
                   Quoted(lanes_[*host].name));
      }
      // Two counters are needed because a node name may take several bytes: k moves by bytes,
      // index by characters, and the time comes from index.
      for (size_t k = 0, index = 0; k < lane.node.size(); ++index) {
        const size_t len = CodePointLength(lane.node, k);
        const std::string c = lane.node.substr(k, len);
        k += len;
        if (c == ".") continue;
        // A node's position counts whole periods from the start of its lane.
        const double at = -lane.phase + static_cast<double>(index) * lane.period;
        // Without a host the node keeps its own lane, which has no row; ReadEdges checks for that
        // and leaves such edges out.
        const NodePoint point{host.value_or(i), std::max<int64_t>(Time(at), 0)};
        if (point.time > kLargestTime) {
          notes_.Add(lane.path + ": the node " + Quoted(c) + " lies beyond the largest time");
          continue;
        }
        if (nodes_.count(c) != 0)
          notes_.Add("node " + Quoted(c) + " is defined twice; the last counts");
        nodes_[c] = point;
        const bool invisible = c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z';
        if (invisible) continue;
        // Any node name but a single capital is visible in the drawing, so it is also written as a
        // comment on the host's row.
        if (host) {
          comments_.push_back({lanes_[*host].name, point.time, c});
        } else {
          notes_.Add(lane.path + ": the node name " + Quoted(c) +
                     " sits on a lane without a wave; left out");
        }
      }
    }
  }

  // The label as the drawing would write it back: the first free-standing number equal to the
  // arrow's length becomes "%t", so that the label follows when the times are edited.
  static std::string WithDuration(const std::string& label, int64_t length) {
    const std::string number = std::to_string(length);
    for (size_t at = label.find(number); at != std::string::npos; at = label.find(number, at + 1)) {
      const size_t after = at + number.size();
      const auto is_digit = [&](size_t p) { return label[p] >= '0' && label[p] <= '9'; };
      // Skips a match inside a longer number. For a length of 20, "20 ns" becomes "%t ns", while
      // "120 ns", "-20" and "20.5" stay as they are, and the search goes on behind them.
      if (at > 0 && (is_digit(at - 1) || label[at - 1] == '-' || label[at - 1] == '.')) continue;
      if (after < label.size() && (is_digit(after) || label[after] == '.')) continue;
      return label.substr(0, at) + "%t" + label.substr(after);
    }
    return label;
  }

  void ReadEdges(const JsonValue& root) {
    const JsonValue* edges = root.Find("edge");
    if (edges == nullptr) return;
    if (!edges->IsArray()) Fail("edge", "expected an array of strings");
    for (size_t i = 0; i < edges->Items().size(); ++i) {
      const std::string path = "edge[" + std::to_string(i) + "]";
      const JsonValue& e = edges->Items()[i];
      if (!e.IsString()) Fail(path, "expected a string");
      const std::string& text = e.AsString();
      // The first blank ends the arrow, so "a<->b 30 ns" has the arrow "a<->b" and the label "30
      // ns". Without a blank the label is empty.
      const size_t space = text.find(' ');
      const std::string arrow = text.substr(0, space);
      const std::string label = space == std::string::npos ? "" : text.substr(space + 1);
      if (arrow.starts_with('[')) {
        notes_.Add(path + ": edges by lane coordinates are not supported; left out");
        continue;
      }
      size_t from_len = 0;
      size_t to_at = 0;
      if (!arrow.empty()) {
        // The two nodes are the first and the last character of the arrow, and all between them is
        // its shape. Both ends are found by whole UTF-8 characters, so the last one is reached by
        // stepping back over continuation bytes.
        from_len = CodePointLength(arrow, 0);
        to_at = arrow.size() - 1;
        while (to_at > 0 && (static_cast<unsigned char>(arrow[to_at]) & 0xC0) == 0x80) --to_at;
      }
      // Catches an arrow of a single character, where first and last are the same: "a" has its
      // last character at 0 and a first length of 1.
      if (arrow.empty() || to_at < from_len) {
        notes_.Add(path + ": " + Quoted(text) + " is not \"<from><shape><to> label\"; left out");
        continue;
      }
      const std::string from = arrow.substr(0, from_len);
      const std::string to = arrow.substr(to_at);
      const std::string shape = arrow.substr(from_len, to_at - from_len);
      const auto a = nodes_.find(from);
      const auto b = nodes_.find(to);
      if (a == nodes_.end() || b == nodes_.end()) {
        notes_.Add(path + ": " + Quoted(text) + " names a node no lane has; left out");
        continue;
      }
      const ImportLane& la = lanes_[a->second.lane];
      const ImportLane& lb = lanes_[b->second.lane];
      if (!la.row || !lb.row) {
        notes_.Add(path + ": " + Quoted(text) + " ends on a lane without a wave; left out");
        continue;
      }
      const bool headless = shape.find_first_of("<>") == std::string::npos;
      // The form in which the export writes a comment: one node, no arrowhead. With an arrowhead,
      // the same node at both ends still makes a timing of length 0.
      if (from == to && headless) {
        comments_.push_back({la.name, a->second.time, label});
        continue;
      }
      if (headless || shape.find_first_of("~|") != std::string::npos) {
        notes_.Add("edges are drawn as dimension arrows, whatever their shape");
      }
      timings_.push_back({la.name, a->second.time, lb.name, b->second.time,
                          WithDuration(label, b->second.time - a->second.time)});
    }
  }

  void ReadHeadAndFoot(const JsonValue& root) {
    for (const char* key : {"head", "foot"}) {
      const JsonValue* part = root.Find(key);
      if (part == nullptr) continue;
      if (!part->IsObject()) Fail(key, "expected an object");
      if (const JsonValue* text = part->Find("text")) {
        (std::string(key) == "foot" ? caption_ : title_) = FlattenText(*text, markup_);
      }
      if (part->Find("tick") != nullptr || part->Find("tock") != nullptr) {
        notes_.Add(std::string(key) + ": cycle numbers are not kept; the time axis shows times");
      }
    }
    if (root.Find("gaps") != nullptr) notes_.Add("gaps: gap marks across the lanes are not kept");
    // The diagram has one free place for a text, below the signals: the title goes there too,
    // before the caption.
    if (title_ && !title_->empty()) {
      if (caption_ && !caption_->empty()) {
        notes_.Add("the title " + Quoted(*title_) + " is written before the caption " +
                   Quoted(*caption_) + ", below the diagram");
        // Joins both texts with a dash, title first. A title without a caption takes the caption's
        // place in the branch below.
        caption_ = *title_ + " \u2014 " + *caption_;
      } else {
        notes_.Add("the title " + Quoted(*title_) + " is written as the caption below the diagram");
        caption_ = title_;
      }
    }
  }

  void ReadConfig(const JsonValue& root) {
    const JsonValue* config = root.Find("config");
    if (config == nullptr) return;
    if (!config->IsObject()) Fail("config", "expected an object");
    if (const JsonValue* h = config->Find("hscale")) {
      if (!h->IsNumber() || !(h->AsNumber() > 0)) Fail("config.hscale", "expected a number");
      // Used in Build to work out Scale when the extension does not give a usable one.
      hscale_ = h->AsNumber();
    }
    if (config->Find("hbounds") != nullptr) {
      notes_.Add("config.hbounds: the whole wave is imported, not only the bounded part");
    }
  }

  ImportResult Build() {
    const int64_t unit = *time_unit_;
    // A set both sorts the times and drops duplicates, so lanes with the same cycles share their
    // columns.
    std::set<int64_t> times;
    for (const ImportLane& lane : lanes_) {
      if (!lane.row) continue;
      // Each character starts a column even where nothing changes, which keeps the cycle grid in
      // the table. The events below add the times in between, such as the middle of a clock
      // period.
      for (const Brick& b : Bricks(lane)) {
        const int64_t t = Time(b.start);
        if (t >= 0 && t < end_time_) times.insert(t);
      }
      for (const Event& e : lane.events) {
        if (e.time < end_time_) times.insert(e.time);
      }
      if (lane.end > 0 && lane.end < end_time_) times.insert(lane.end);
      // Checked after each lane, so the set stops growing soon after the limit is passed and the
      // message can name the lane.
      if (static_cast<int64_t>(times.size()) > options_.max_columns) {
        throw WaveJsonError(lane.path + ": the diagram needs more than " +
                            std::to_string(options_.max_columns) + " time columns");
      }
    }
    // The lookups below and the layout then have at least one column, even if all waves are empty.
    if (times.empty()) times.insert(0);
    const std::vector<int64_t> columns(times.begin(), times.end());
    // Checks the end given by the extension as well as the waves' own, before either is written
    // into a table.
    if (std::max(end_time_, draw_end_.value_or(0)) > kLargestTime) {
      throw WaveJsonError("the waves are too long for the diagram's times (at most " +
                          std::to_string(kLargestTime) + ")");
    }

    ImportResult result;
    LayOutDiagram(result.tables, columns, rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r) {
      const ImportLane& lane = lanes_[rows_[r]];
      SetSignal(result.tables, r, lane.name, lane.bus ? "M" : "S");
      for (const Event& e : lane.events) {
        const auto at = std::lower_bound(columns.begin(), columns.end(), e.time);
        // Columns stop before the end time, so an event at the end or later finds no equal entry
        // and is skipped.
        if (at == columns.end() || *at != e.time) continue;  // at or after the end
        SetState(result.tables, r, static_cast<size_t>(at - columns.begin()), e.letter);
      }
      // A shorter lane stops where its wave does, its last box closed there: the state that
      // draws nothing.
      if (lane.end > 0 && lane.end < end_time_ && !lane.events.empty()) {
        // No check is needed here: under this same condition the lane's end was put into the set
        // of times above.
        const auto at = std::lower_bound(columns.begin(), columns.end(), lane.end);
        SetState(result.tables, r, static_cast<size_t>(at - columns.begin()),
                 std::string(kInitialStateLetter));
      }
    }
    for (const auto& t : timings_) {
      AppendTiming(result.tables, t.from, t.start, t.to, t.end, t.label);
    }
    for (const auto& l : labels_) {
      // Every label was made by ConvertWave from a lane in this list, and paths are unique by
      // their indexes, so the search finds it and the result can be used unchecked.
      const auto lane = std::find_if(lanes_.begin(), lanes_.end(),
                                     [&](const ImportLane& x) { return x.path == l.lane_path; });
      AppendComment(result.tables, lane->name, l.time, l.text);
    }
    for (const auto& c : comments_) AppendComment(result.tables, c.signal, c.time, c.text);
    // The extension's DrawEndTime wins over the longest wave, so an end that was set shorter or
    // longer comes back as it was.
    const int64_t end = draw_end_.value_or(end_time_);
    if (caption_) AppendComment(result.tables, "", end / 2, *caption_);

    Parameters& p = result.parameters;
    p.DrawEndTime = IntToStr(end);
    if (scale_ && *scale_ > 0) {
      p.Scale = DecimalText(*scale_, options_.decimal_separator);
    } else {
      // Pixels per time unit: 40 pixels per cycle times hscale, divided by the units in a cycle.
      // With an hscale of 1 and a unit of 10 this is 4.
      p.Scale = DecimalText(kWaveDromCyclePx * hscale_ / static_cast<double>(unit),
                            options_.decimal_separator);
    }
    if (draw_step_) {
      p.DrawStep = IntToStr(*draw_step_);
    } else {
      // Aims at no more than about 20 axis steps, each a round number of whole cycles: 40 cycles
      // ask for at least 2 per step, and short diagrams get one step per cycle.
      const double cycles = static_cast<double>(end) / static_cast<double>(unit);
      const RoundNumber every = RoundNumberAtLeast(std::max(1.0, cycles / 20));
      p.DrawStep = IntToStr(static_cast<int64_t>(std::llround(every.Value())) * unit);
    }
    // A Scale that came with the file is left as it is; a derived one may be adapted to the value
    // texts.
    if (!scale_) FitScaleToValues(result, options_, notes_);
    if (markup_) notes_.Add("text markup and styles (<sub>, tspan classes, ...) are not kept");
    result.notes = notes_.Take();
    return result;
  }

  struct Timing {
    std::string from;
    int64_t start;
    std::string to;
    int64_t end;
    std::string label;
  };
  struct Comment {
    std::string signal;
    int64_t time;
    std::string text;
  };
  struct DataLabel {
    // The lane's JSON path rather than its name, because labels are recorded before the rows have
    // their final names.
    std::string lane_path;
    int64_t time;
    std::string text;
  };

  std::string_view text_;
  const ImportOptions& options_;
  Notes notes_;
  // Collects over the whole import whether any text lost markup or styles, so that Build tells of
  // it in one note.
  bool markup_ = false;
  // Empty until the extension or ChooseTimeUnit sets it; Time and Build read it without a check.
  std::optional<int64_t> time_unit_;
  std::optional<int64_t> draw_end_;
  std::optional<int64_t> draw_step_;
  std::optional<double> scale_;
  double hscale_ = 1;
  std::vector<ImportLane> lanes_;
  std::vector<size_t> rows_;  // lanes that are signal rows, in order
  int64_t end_time_ = 0;
  // Keyed by the node's character as UTF-8 text. A name that is defined again replaces the earlier
  // point.
  std::map<std::string, NodePoint> nodes_;
  std::vector<Timing> timings_;
  std::vector<Comment> comments_;
  std::vector<DataLabel> labels_;
  std::optional<std::string> caption_;
  std::optional<std::string> title_;
};

}  // namespace

WaveJsonExport ExportWaveJson(const DiagramModel& model) { return Exporter(model).Run(); }

// The model made here is a temporary that lives until the whole export has returned, so the
// references the Exporter keeps stay valid.
WaveJsonExport ExportWaveJson(const Parameters& parameters, const DiagramTables& tables) {
  // Scale is read by the export itself, with either separator.
  return ExportWaveJson(DiagramModel(tables, parameters, "."));
}

// The caller's text and options are only borrowed for the length of this call; the result holds
// its own tables and notes.
ImportResult ImportWaveJson(std::string_view text, const ImportOptions& options) {
  return Importer(text, options).Run();
}

}  // namespace pulsedex::interop

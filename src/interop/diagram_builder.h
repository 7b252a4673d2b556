// SPDX-License-Identifier: MIT
// What the importers share. Writing a diagram into the tables the way the editing rules would have
// left it after typing: header copies of times and names, a blank growth row and a blank growth
// column in every table; texts are made valid UTF-8 on the way in, as the data file reader would
// make them. And the rules both formats follow: row names, bus value letters, notes, quoting, a
// readable scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/diagram_tables.h"
#include "interop/import.h"

namespace pulsedex::interop {

// The diagram's times are 32-bit integers, as the tables and the data file hold them.
inline constexpr int64_t kLargestTime = 2147483647;

// A text from the source as messages show it: in single quotes.
std::string Quoted(std::string_view text);

// Collects notes, each text once, in the order first met.
class Notes {
 public:
  void Add(std::string text);
  std::vector<std::string> Take() { return std::move(list_); }

 private:
  std::set<std::string> seen_;
  std::vector<std::string> list_;
};

// A bus shows each new value as a cross between two boxes, so the letters of its successive
// values alternate: "0", "1", "0", ... One of these per bus.
class BusValueLetters {
 public:
  std::string Next();

 private:
  bool last_was_zero_ = false;
};

// Each row's name in the source: the short one, and the one that says where it sits ("tb.dut.clk",
// "group.ack"), which is the same when the source has no such path.
struct SourceName {
  std::string short_name;
  std::string qualified;
};
// Names that annotations and comments can tell apart: the short name, or the qualified one when
// several rows share the short name; a name still taken gets " #2", " #3", ... appended.
std::vector<std::string> UniqueRowNames(const std::vector<SourceName>& names);

// A source's names and values may be of any length (a dump's scope path of megabytes, a vector of
// a million bits); the tables keep at most this much of each: a name's end, where its own part
// stands, and a value's start, which is all a box can show.
inline constexpr size_t kMaxNameBytes = 1000;
inline constexpr size_t kMaxValueChars = 256;
// The last kMaxNameBytes bytes of `name` (from a character's start) after "…".
std::string BoundedName(std::string_view name, bool& cut);
// The first kMaxValueChars characters of `value`, then "…".
std::string BoundedValue(std::string_view value, bool& cut);

// The names of the rows: UniqueRowNames, then, unless options.full_names, each name too wide for
// the room left of the time axis shortened while it stays unique: first without the scope that
// all scoped names share ("top.dut.state" as "dut.state"), then with the remaining scope
// components cut to their first character ("Master.write" as "M.write"), then with its middle
// cut out ("Acknowledge" as "Ack…edge").
// A note lists what was shortened, and names that stay too wide.
std::vector<std::string> RowNames(const std::vector<SourceName>& names,
                                  const ImportOptions& options, Notes& notes);

// Resets the tables, then gives Signals one time column per entry of `times` and `signal_count`
// blank signal rows.
void LayOutDiagram(DiagramTables& tables, const std::vector<int64_t>& times, size_t signal_count);
void SetSignal(DiagramTables& tables, size_t index, const std::string& name,
               const std::string& type);
void SetState(DiagramTables& tables, size_t index, size_t time_index, std::string state);
void AppendTiming(DiagramTables& tables, const std::string& start_signal, int64_t start_time,
                  const std::string& end_signal, int64_t end_time, const std::string& label);
void AppendComment(DiagramTables& tables, const std::string& signal, int64_t time,
                   const std::string& text);

// 1, 2 or 5 times a power of ten: the numbers people read off an axis without effort.
struct RoundNumber {
  int mantissa = 1;
  int exponent = 0;
  double Value() const;
  // Plain decimal, never an exponent, with `decimal_separator` before any fraction.
  std::string Text(std::string_view decimal_separator) const;
};
RoundNumber RoundNumberAtLeast(double x);
RoundNumber RoundNumberAtMost(double x);

struct ReadableScale {
  std::string scale;  // pixels per time unit
  std::string step;   // tick step in time units
  // The closest times end up this many pixels apart; below about 20 they crowd.
  double closest_px = 0;
  // The picture would have been wider than kMaxPictureWidth at a readable scale.
  bool squeezed = false;
};
inline constexpr double kMaxPictureWidth = 16000;
// A scale that puts the closest two times `min_gap` apart 20 to 50 pixels apart (and the whole
// span 0..end at least a few hundred pixels wide), and a tick step giving at most about 20 ticks
// whose labels do not touch.
ReadableScale ChooseScale(int64_t end, int64_t min_gap, std::string_view decimal_separator);
// A tick step (time units) giving at most about 20 ticks over 0..end whose labels do not touch.
std::string TickStep(int64_t end, double scale);

// Raises the Scale of an imported diagram until every bus value fits its box (as the drawing
// fits it: between the box's slanted ends, in the values' font), as far as the picture stays
// within options' limits, and sets the tick step for it. Notes the values that still do not fit
// and why. True when the Scale changed.
bool FitScaleToValues(ImportResult& result, const ImportOptions& options, Notes& notes);

}  // namespace pulsedex::interop

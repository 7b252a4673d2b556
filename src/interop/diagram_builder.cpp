// SPDX-License-Identifier: MIT
#include "interop/diagram_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/encoding.h"
#include "core/table_layout.h"
#include "core/text.h"

namespace pulsedex::interop {
namespace {

// Typing can only make valid UTF-8, and the data file keeps only that: a byte of the source file
// that starts no valid sequence is taken as Windows-1251, as the data file reader takes it, so
// what the import shows is what a save and a load give back.
std::string Typed(const std::string& text) { return DecodeUtf8Lenient(text); }

}  // namespace

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

void Notes::Add(std::string text) {
  if (seen_.insert(text).second) list_.push_back(std::move(text));
}

std::string BusValueLetters::Next() {
  last_was_zero_ = !last_was_zero_;
  return last_was_zero_ ? "0" : "1";
}

std::vector<std::string> UniqueRowNames(const std::vector<SourceName>& names) {
  std::map<std::string, int> count;
  for (const SourceName& n : names) ++count[n.short_name];
  std::set<std::string> used;
  std::vector<std::string> unique;
  unique.reserve(names.size());
  for (const SourceName& n : names) {
    const std::string& base = count[n.short_name] > 1 ? n.qualified : n.short_name;
    std::string name = base;
    for (int k = 2; used.count(name) != 0; ++k) name = base + " #" + std::to_string(k);
    used.insert(name);
    unique.push_back(std::move(name));
  }
  return unique;
}

void LayOutDiagram(DiagramTables& tables, const std::vector<int64_t>& times, size_t signal_count) {
  ResetTables(tables);
  CellTable& s = tables.Signals;
  TableWriter writer(tables);
  // One more column and row than filled: the growth column and row.
  s.SetColCount(static_cast<int32_t>(SignalsCol::kFirstState + times.size() + 1));
  s.SetRowCount(static_cast<int32_t>(SignalsRow::kFirstSignal + signal_count + 1));
  for (size_t i = 0; i < times.size(); ++i) {
    const auto col = static_cast<int32_t>(SignalsCol::kFirstState + i);
    SetSignalsText(writer, col, SignalsRow::kTime, IntToStr(times[i]));
  }
}

void SetSignal(DiagramTables& tables, size_t index, const std::string& name,
               const std::string& type) {
  const auto row = static_cast<int32_t>(SignalsRow::kFirstSignal + index);
  TableWriter writer(tables);
  SetSignalsText(writer, SignalsCol::kName, row, Typed(name));
  tables.Signals.SetCell(SignalsCol::kType, row, Typed(type));
}

void SetState(DiagramTables& tables, size_t index, size_t time_index, std::string state) {
  tables.Signals.SetCell(static_cast<int32_t>(SignalsCol::kFirstState + time_index),
                         static_cast<int32_t>(SignalsRow::kFirstSignal + index), Typed(state));
}

void AppendTiming(DiagramTables& tables, const std::string& start_signal, int64_t start_time,
                  const std::string& end_signal, int64_t end_time, const std::string& label) {
  CellTable& t = tables.Timings;
  const int32_t row = t.RowCount() - 1;  // the growth row takes the data, a new one follows
  t.SetCell(TimingsCol::kStartSignal, row, Typed(start_signal));
  t.SetCell(TimingsCol::kStartTime, row, IntToStr(start_time));
  t.SetCell(TimingsCol::kEndSignal, row, Typed(end_signal));
  t.SetCell(TimingsCol::kEndTime, row, IntToStr(end_time));
  t.SetCell(TimingsCol::kLabel, row, Typed(label));
  t.SetRowCount(row + 2);
}

void AppendComment(DiagramTables& tables, const std::string& signal, int64_t time,
                   const std::string& text) {
  CellTable& c = tables.Comments;
  const int32_t row = c.RowCount() - 1;
  c.SetCell(CommentsCol::kSignal, row, Typed(signal));
  c.SetCell(CommentsCol::kTime, row, IntToStr(time));
  c.SetCell(CommentsCol::kText, row, Typed(text));
  c.SetRowCount(row + 2);
}

double RoundNumber::Value() const { return mantissa * std::pow(10.0, exponent); }

std::string RoundNumber::Text(std::string_view decimal_separator) const {
  if (exponent >= 0) return std::to_string(mantissa) + std::string(exponent, '0');
  std::string text = "0";
  text += decimal_separator;
  text.append(static_cast<size_t>(-exponent - 1), '0');
  text += std::to_string(mantissa);
  return text;
}

namespace {
constexpr double kSlack = 1e-9;  // so that 0.2 * 100 counts as 20
}

RoundNumber RoundNumberAtLeast(double x) {
  const int e = static_cast<int>(std::floor(std::log10(x)));
  for (int m : {1, 2, 5}) {
    if (m * std::pow(10.0, e) >= x * (1 - kSlack)) return {m, e};
  }
  return {1, e + 1};
}

RoundNumber RoundNumberAtMost(double x) {
  const int e = static_cast<int>(std::floor(std::log10(x)));
  for (int m : {5, 2, 1}) {
    if (m * std::pow(10.0, e) <= x * (1 + kSlack)) return {m, e};
  }
  return {5, e - 1};
}

ReadableScale ChooseScale(int64_t end, int64_t min_gap, std::string_view decimal_separator) {
  ReadableScale result;
  if (end <= 0) {
    // A single instant: any scale draws it; keep the program's own defaults.
    result.scale = "2";
    result.step = "1";
    return result;
  }
  if (min_gap <= 0 || min_gap > end) min_gap = end;
  const auto span = static_cast<double>(end);
  RoundNumber scale = RoundNumberAtLeast(20.0 / static_cast<double>(min_gap));
  if (span * scale.Value() < 400) scale = RoundNumberAtLeast(400.0 / span);
  if (span * scale.Value() > kMaxPictureWidth) {
    scale = RoundNumberAtMost(kMaxPictureWidth / span);
    result.squeezed = true;
  }
  result.scale = scale.Text(decimal_separator);
  result.closest_px = static_cast<double>(min_gap) * scale.Value();

  // Tick labels are written at 7 points, about 6 pixels a digit; keep a gap between them.
  const double label_px = 6.0 * static_cast<double>(IntToStr(end).size()) + 12;
  const RoundNumber step = RoundNumberAtLeast(std::max({span / 20, label_px / scale.Value(), 1.0}));
  result.step = step.Text(".");  // an integer: exponent >= 0
  return result;
}

}  // namespace pulsedex::interop

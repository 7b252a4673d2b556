// SPDX-License-Identifier: MIT
#include "interop/vcd_export.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "interop/column_time.h"
#include "interop/diagram_builder.h"
#include "interop/vcd_import.h"

namespace pulsedex::interop {
namespace {

// The dump's identifier codes: printable ASCII from '!' on, more characters as needed.
std::string IdentifierCode(size_t index) {
  // Digits in base 94, the least significant first: 0 gives "!", 93 gives "~" and 94 gives "!"
  // followed by a double quote. The do-while makes index 0 yield one character instead of an empty
  // code.
  std::string code;
  do {
    code += static_cast<char>('!' + index % 94);
    index /= 94;
  } while (index > 0);
  return code;
}

void CheckTimescale(const std::string& text) {
  static const std::vector<std::string_view> kUnits = {"s", "ms", "us", "ns", "ps", "fs"};
  // The longest number goes first, or "100ns" would match "1" and leave "00ns" as its unit. Once a
  // number matches, no shorter one is tried. The unit must follow directly, so "1 ns" is refused.
  for (std::string_view number : {"100", "10", "1"}) {
    if (!text.starts_with(number)) continue;
    const std::string_view unit = std::string_view(text).substr(number.size());
    if (std::find(kUnits.begin(), kUnits.end(), unit) != kUnits.end()) return;
    break;
  }
  throw VcdError("the timescale " + Quoted(text) +
                 " is not 1, 10 or 100 followed by s, ms, us, ns, ps or fs");
}

// A name as one word: the dump separates its fields by blanks.
std::string OneWord(std::string_view text) {
  std::string word(text);
  std::replace_if(
      word.begin(), word.end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
  return word;
}

// An empty text is not a number, so one empty value is enough to make AddVariable declare the
// whole bus as a string.
bool IsHexDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Expects text that passed IsHexDigits. Leading zeros are dropped, as a reader fills a short
// vector with zeros on the left: "0A" becomes 00001010 and then "1010", while "00" keeps a single
// "0".
std::string HexToBinary(std::string_view hex) {
  std::string bits;
  for (char c : hex) {
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    for (int bit = 3; bit >= 0; --bit) bits += (digit >> bit & 1) != 0 ? '1' : '0';
  }
  const size_t first_one = bits.find('1');
  return first_one == std::string::npos ? "0" : bits.substr(first_one);
}

// A single signal is kBit. A bus is kVector while all its values are hexadecimal, and kString as
// soon as one is not.
enum class Kind { kBit, kVector, kString };

struct Variable {
  std::string code;
  std::string name;
  Kind kind;
  int32_t width;
  // Not owned: it points into the model, which must outlive the variable.
  const DiagramModel::Signal* signal;
};

class Exporter {
 public:
  Exporter(const DiagramModel& model, const VcdExportOptions& options)
      : model_(model), options_(options) {}

  // Works in two passes, because the header declares each variable's type and width, which depend
  // on all of the row's values. The second pass goes row by row while a dump runs in time order,
  // so the changes are gathered in a map keyed by time and written only at the end.
  VcdExport Run() {
    CheckTimescale(options_.timescale);
    const IntReading end = model_.DrawEndTime();
    if (!end.ok()) throw VcdError("DrawEndTime: " + end.FailureMessage());
    for (const DiagramModel::Signal& signal : model_.Signals()) {
      if (signal.drawn()) AddVariable(signal);
    }
    std::string dump = "$version\n\tpulsedex\n$end\n$timescale\n\t" + options_.timescale +
                       "\n$end\n$scope module diagram $end\n";
    for (const Variable& v : variables_) {
      dump += "$var " + std::string(v.kind == Kind::kString ? "string" : "wire") + " " +
              std::to_string(v.width) + " " + v.code + " " + v.name + " $end\n";
    }
    dump += "$upscope $end\n$enddefinitions $end\n";
    // Every row is x until its first entry, so the dump starts with all of them at time 0.
    std::map<int64_t, std::vector<std::string>> changes;
    for (const Variable& v : variables_) {
      changes[0].push_back(Unknown(v) + Separator(v) + v.code);
      // Compared as written text, so neighbouring stretches that come out the same give one
      // change: "A" after "0A" is again b1010, and an unknown first stretch adds nothing to the
      // initial x.
      std::string last = Unknown(v);
      for (const DiagramModel::Stretch& stretch : model_.Stretches(*v.signal)) {
        if (stretch.start_column >= model_.tables().Signals.ColCount()) break;
        const int64_t time = CheckedColumnTime<VcdError>(model_, stretch.start_column);
        const std::string value = ValueOf(v, stretch, time);
        if (value == last) continue;
        last = value;
        // The list for time 0 holds the initial entries of other rows too. The erased text ends in
        // this variable's code, so only its own entry goes: "x!" gives way to "1!".
        auto& at = changes[time];
        // A stretch at time 0 replaces the row's initial x.
        if (time == 0) std::erase(at, Unknown(v) + Separator(v) + v.code);
        at.push_back(value + Separator(v) + v.code);
      }
    }
    const int64_t last_time = changes.empty() ? 0 : changes.rbegin()->first;
    // Indexing alone creates an entry with no values. With the last change at 190 and the end at
    // 220 the dump closes with a bare "#220", which gives the last states their length.
    if (*end.value() > last_time) changes[*end.value()];
    for (const auto& [time, values] : changes) {
      dump += "#" + std::to_string(time) + "\n";
      if (time == 0) dump += "$dumpvars\n";
      for (const auto& value : values) dump += value + "\n";
      if (time == 0) dump += "$end\n";
    }
    return {std::move(dump), notes_.Take()};
  }

 private:
  void AddVariable(const DiagramModel::Signal& signal) {
    // The code comes from the count before this variable is appended, so each variable gets a
    // different one, even if two signals share a name.
    Variable v{IdentifierCode(variables_.size()), OneWord(signal.name), Kind::kBit, 1, &signal};
    if (v.name != signal.name) {
      notes_.Add("the signal " + Quoted(signal.name) + " is named " + Quoted(v.name) +
                 ": a dump's names hold no blanks");
    }
    // The width is four bits for each digit of the longest value: "A5" and "1F3" together give 12.
    // A bus without values stays a vector of 4 bits. A string variable is declared with width 1
    // whatever its texts.
    if (signal.bus()) {
      size_t digits = 1;
      bool numbers = true;
      for (const DiagramModel::Stretch& stretch : model_.Stretches(signal)) {
        if (stretch.state != SignalState::kValue) continue;
        numbers = numbers && IsHexDigits(*stretch.value);
        digits = std::max(digits, stretch.value->size());
      }
      v.kind = numbers ? Kind::kVector : Kind::kString;
      v.width = numbers ? static_cast<int32_t>(digits * 4) : 1;
    }
    variables_.push_back(std::move(v));
  }

  // Run compares these texts with what ValueOf returns, so both must spell the unknown state
  // alike. A single x is enough for a vector of any width, as a reader extends it to the left.
  static std::string Unknown(const Variable& v) {
    switch (v.kind) {
      case Kind::kBit:
        return "x";
      case Kind::kVector:
        return "bx";
      case Kind::kString:
        return "sX";
    }
    return "x";
  }
  // A dump writes a scalar's value right against its code, as in "1!", but needs a blank after a
  // vector or string value, as in "b1010 !".
  static std::string Separator(const Variable& v) { return v.kind == Kind::kBit ? "" : " "; }

  // Gives the value without its code, in the spelling of the variable's kind. States that a dump
  // cannot express become x and leave a note; unknown and uninitialised ones become x silently,
  // since x is what they mean there.
  std::string ValueOf(const Variable& v, const DiagramModel::Stretch& stretch, int64_t time) {
    const std::string who = "signal " + Quoted(v.name) + " at time " + std::to_string(time) + ": ";
    switch (stretch.state) {
      case SignalState::kLow:
      case SignalState::kHigh:
        if (v.kind == Kind::kBit) return std::string(stretch.letter);
        return v.kind == Kind::kVector ? "b" + std::string(stretch.letter)
                                       : "s" + std::string(stretch.letter);
      case SignalState::kUnknown:
        return Unknown(v);
      case SignalState::kHighImpedance:
        return v.kind == Kind::kBit ? "z" : v.kind == Kind::kVector ? "bz" : "sZ";
      case SignalState::kValue:
        // AddVariable chose kVector only after checking every value of the row, so HexToBinary
        // gets nothing but hexadecimal digits here.
        if (v.kind == Kind::kVector) return "b" + HexToBinary(*stretch.value);
        if (v.kind == Kind::kString) return "s" + OneWord(*stretch.value);
        notes_.Add(who + "the value " + Quoted(*stretch.value) +
                   " of a single signal is written as x");
        return Unknown(v);
      case SignalState::kBox:
        notes_.Add(who + "the \"S\" box is written as x");
        return Unknown(v);
      case SignalState::kOther:
        notes_.Add(who + "the state " + Quoted(stretch.letter) + " draws nothing; written as x");
        return Unknown(v);
      case SignalState::kUninitialised:
        return Unknown(v);
    }
    return Unknown(v);
  }

  // Both references are borrowed for one call of ExportVcd, which creates the exporter, runs it
  // and drops it. Run moves its results out, so an exporter serves a single run.
  const DiagramModel& model_;
  const VcdExportOptions& options_;
  std::vector<Variable> variables_;
  Notes notes_;
};

}  // namespace

VcdExport ExportVcd(const DiagramModel& model, const VcdExportOptions& options) {
  return Exporter(model, options).Run();
}

VcdExport ExportVcd(const Parameters& parameters, const DiagramTables& tables,
                    const VcdExportOptions& options) {
  const DiagramModel model(tables, parameters, ".");
  return ExportVcd(model, options);
}

}  // namespace pulsedex::interop

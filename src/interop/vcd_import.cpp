// SPDX-License-Identifier: MIT
#include "interop/vcd_import.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <streambuf>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/int128.h"
#include "core/signal_state.h"
#include "core/text.h"
#include "interop/diagram_builder.h"

namespace pulsedex::interop {
namespace {

constexpr size_t kMaxTokenLength = 1 << 20;
__extension__ using Unsigned128 = unsigned __int128;

[[noreturn]] void FailAt(int64_t line, const std::string& what) {
  throw VcdError("line " + std::to_string(line) + ": " + what);
}

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whitespace-separated tokens with the line each one starts on, read straight from the stream
// buffer so that nothing but the current token is held.
class Tokenizer {
 public:
  explicit Tokenizer(std::istream& in) : buf_(in.rdbuf()) {}

  bool Next(std::string& token) {
    using Traits = std::char_traits<char>;
    token.clear();
    if (buf_ == nullptr) return false;
    Traits::int_type c;
    for (;;) {
      c = buf_->sbumpc();
      if (Traits::eq_int_type(c, Traits::eof())) return false;
      if (c == '\n') ++line_;
      if (!IsBlank(c)) break;
    }
    token_line_ = line_;
    token += Traits::to_char_type(c);
    for (;;) {
      c = buf_->sgetc();
      if (Traits::eq_int_type(c, Traits::eof()) || IsBlank(c)) break;
      token += Traits::to_char_type(c);
      buf_->sbumpc();
      if (token.size() > kMaxTokenLength) FailAt(token_line_, "a word longer than 1 MiB");
    }
    return true;
  }

  // Line of the token last returned.
  int64_t line() const { return token_line_; }
  // Line the reading has reached.
  int64_t current_line() const { return line_; }

 private:
  std::streambuf* buf_;
  int64_t line_ = 1;
  int64_t token_line_ = 1;
};

bool GlobMatch(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear enough for names.
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string_view::npos;
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// kNone: a vector of no bits (GHDL and nvc declare such), which has nothing to draw.
enum class VarKind { kBit, kVector, kReal, kText, kEvent, kNone };

// Reals and strings change to a text; the other kinds to bits.
bool CarriesText(VarKind kind) { return kind == VarKind::kReal || kind == VarKind::kText; }

struct Variable {
  std::string leaf;  // the name, with a bit index when the declaration gives one
  // Index of the scope path: variables share their scope's path rather than copy it, as a path
  // may be megabytes long.
  size_t scope = 0;
  VarKind kind = VarKind::kBit;
  int64_t width = 1;
  int id = 0;  // index into the identifier codes
};

// One identifier code; several variables share one when a net is seen in several scopes.
struct Code {
  int64_t width = 1;
  VarKind kind = VarKind::kBit;
  int tracked = -1;  // index into the values kept, when a chosen variable uses this code
};

std::optional<int64_t> UnitFemtoseconds(std::string_view unit) {
  if (unit == "s") return 1'000'000'000'000'000;
  if (unit == "ms") return 1'000'000'000'000;
  if (unit == "us") return 1'000'000'000;
  if (unit == "ns") return 1'000'000;
  if (unit == "ps") return 1'000;
  if (unit == "fs") return 1;
  return std::nullopt;
}

// A decimal number without exponent: its digits as a whole number and how many of them follow
// the point. None past 20 digits, which keeps the arithmetic below in range.
struct Decimal {
  Int128 mantissa = 0;
  int fraction_digits = 0;
  Int128 Pow10() const {
    Int128 p = 1;
    for (int k = 0; k < fraction_digits; ++k) p *= 10;
    return p;
  }
};
std::optional<Decimal> ReadDecimal(std::string_view s, size_t& i) {
  Decimal d;
  int digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      if (++digits > 20) return std::nullopt;
      d.mantissa = d.mantissa * 10 + (s[i] - '0');
      if (point) ++d.fraction_digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  return d;
}

// "1ps", "10ns", "100us": how notes name a whole number of femtoseconds.
std::string FemtosecondsText(Int128 fs) {
  static constexpr std::pair<const char*, int64_t> kUnits[] = {{"s", 1'000'000'000'000'000},
                                                               {"ms", 1'000'000'000'000},
                                                               {"us", 1'000'000'000},
                                                               {"ns", 1'000'000},
                                                               {"ps", 1'000},
                                                               {"fs", 1}};
  for (const auto& [unit, size] : kUnits) {
    if (fs % size == 0 && fs / size < Int128{1} << 62) {
      return std::to_string(static_cast<int64_t>(fs / size)) + unit;
    }
  }
  return "?";
}

// A time from the options in dump units: whole dump units, or a decimal number with a unit.
int64_t ParseTimeOption(const std::string& text, const std::string& what, int64_t timescale_fs,
                        const std::string& timescale_text) {
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  const std::string bad = what + " " + Quoted(text) +
                          " is not a time: give whole dump time units or a number with s, ms, us, "
                          "ns, ps or fs";
  const auto decimal = ReadDecimal(s, i);
  if (!decimal) throw VcdError(bad);
  const Int128 mantissa = decimal->mantissa;
  const Int128 pow10 = decimal->Pow10();
  std::string_view unit = s.substr(i);
  while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  Int128 units = 0;
  if (unit.empty()) {
    if (mantissa % pow10 != 0) {
      throw VcdError(what + " " + Quoted(text) + " is not a whole number of dump time units");
    }
    units = mantissa / pow10;
  } else {
    const auto fs = UnitFemtoseconds(unit);
    if (!fs) throw VcdError(bad);
    if (timescale_fs == 0) {
      throw VcdError(what + " " + Quoted(text) +
                     " has a unit, but the dump gives no $timescale to convert it by");
    }
    const Int128 numerator = mantissa * *fs;
    const Int128 denominator = pow10 * timescale_fs;
    if (numerator % denominator != 0) {
      throw VcdError(what + " " + Quoted(text) + " is not a whole number of the dump's time unit " +
                     timescale_text);
    }
    units = numerator / denominator;
  }
  if (units > std::numeric_limits<int64_t>::max())
    throw VcdError(what + " " + Quoted(text) + " is too large");
  return static_cast<int64_t>(units);
}

class VcdImporter {
 public:
  VcdImporter(std::istream& in, const VcdImportOptions& options) : tokens_(in), options_(options) {}

  ImportResult Run() {
    ReadHeader();
    ChooseVariables();
    ReadWindowOptions();
    ReadChanges();
    return Build();
  }

 private:
  // ---- header -------------------------------------------------------------------------------

  static bool IsKeyword(const std::string& token) {
    static const std::set<std::string, std::less<>> kKeywords = {
        "$comment",        "$date",  "$dumpall",   "$dumpoff", "$dumpon", "$dumpvars",
        "$enddefinitions", "$scope", "$timescale", "$upscope", "$var",    "$version"};
    return kKeywords.count(token) != 0;
  }

  // The words of a section up to its $end, which must come before the dump ends. `raw` words
  // are taken first whatever they look like: identifier codes may be spelled like keywords.
  std::vector<std::string> SectionWords(const std::string& keyword, int64_t line, size_t keep = 64,
                                        size_t raw = 0) {
    std::vector<std::string> words;
    std::string token;
    while (tokens_.Next(token)) {
      if (words.size() < raw) {
        words.push_back(token);
        continue;
      }
      if (token == "$end") return words;
      if (IsKeyword(token) && keyword != "$comment" && keyword != "$date" &&
          keyword != "$version") {
        FailAt(tokens_.line(), keyword + " (line " + std::to_string(line) +
                                   ") is not closed by $end before " + token);
      }
      if (words.size() < keep) words.push_back(token);
    }
    FailAt(line, keyword + " is not closed by $end: the dump ends first");
  }

  void ReadHeader() {
    std::string token;
    std::vector<size_t> scopes{0};  // the open scopes' paths; the root's is empty
    scope_paths_.assign(1, std::string());
    bool any = false;
    while (tokens_.Next(token)) {
      any = true;
      const int64_t line = tokens_.line();
      if (token == "$enddefinitions") {
        SectionWords(token, line, 0);
        return;
      }
      if (token == "$date" || token == "$version" || token == "$comment") {
        SectionWords(token, line, 0);
      } else if (token == "$timescale") {
        ReadTimescale(SectionWords(token, line), line);
      } else if (token == "$scope") {
        // A scope without a name (Verilator writes one) adds nothing to the names below it.
        const auto words = SectionWords(token, line, 2);
        const std::string& parent = scope_paths_[scopes.back()];
        if (words.size() < 2 || words[1].empty()) {
          scopes.push_back(scopes.back());
        } else {
          scopes.push_back(scope_paths_.size());
          scope_paths_.push_back(parent + words[1] + ".");
        }
      } else if (token == "$upscope") {
        SectionWords(token, line, 0);
        if (scopes.size() < 2) FailAt(line, "$upscope without an open $scope");
        scopes.pop_back();
      } else if (token == "$var") {
        ReadVar(SectionWords(token, line, 64, 3), line, scopes.back());
      } else if (token.starts_with('$')) {
        SectionWords(token, line, 0);
        notes_.Add("the header section " + token + " (line " + std::to_string(line) +
                   ") was passed over");
      } else {
        FailAt(line, "unexpected " + Quoted(token) + " in the header (before $enddefinitions)");
      }
    }
    if (!any) throw VcdError("the dump is empty");
    FailAt(tokens_.current_line(), "the dump ends before $enddefinitions");
  }

  // The standard allows 1, 10 and 100 of a unit; dumps also write "0.1ps", "100 fs" or "1.5ns".
  // Any number is taken that makes a whole number of femtoseconds, up to 1000 s.
  void ReadTimescale(const std::vector<std::string>& words, int64_t line) {
    std::string text;
    for (const auto& w : words) text += w;
    size_t i = 0;
    const auto number = ReadDecimal(text, i);
    const auto unit = UnitFemtoseconds(std::string_view(text).substr(i));
    Int128 fs = 0;
    if (number && unit) fs = number->mantissa * *unit;
    if (!number || !unit || fs == 0 || fs % number->Pow10() != 0 ||
        fs / number->Pow10() > Int128{1'000'000'000'000'000} * 1000) {
      FailAt(line, "$timescale " + Quoted(text) +
                       " is not a number followed by s, ms, us, ns, ps or fs that makes a whole "
                       "number of femtoseconds");
    }
    timescale_fs_ = static_cast<int64_t>(fs / number->Pow10());
    timescale_text_ = text;
  }

  void ReadVar(const std::vector<std::string>& words, int64_t line, size_t scope) {
    if (words.size() < 4) {
      FailAt(line, "$var needs a type, a size, an identifier code and a name before $end");
    }
    const std::string& type = words[0];
    const auto size = TryStrToInt(words[1]);
    // Size 0 is what GHDL, nvc and GTKWave write for strings, events and empty vectors.
    if (!size || *size < 0 || words[1].find_first_not_of("0123456789") != std::string::npos) {
      FailAt(line, "$var size " + Quoted(words[1]) + " is not a whole number");
    }
    if (static_cast<size_t>(*size) > kMaxTokenLength) {
      FailAt(line, "$var size " + words[1] + " is beyond the 1048576 bits this reader takes");
    }
    Variable v;
    v.width = *size;
    if (type == "real" || type == "realtime" || type == "shortreal") {
      v.kind = VarKind::kReal;
    } else if (type == "string") {
      v.kind = VarKind::kText;
    } else if (type == "event") {
      v.kind = VarKind::kEvent;
    } else {
      v.kind = v.width == 0 ? VarKind::kNone : v.width == 1 ? VarKind::kBit : VarKind::kVector;
    }
    v.leaf = words[3];
    // "data [3]" names one bit of a vector; "data [7:0]" (or "data[7:0]") only repeats the width.
    if (const size_t open = v.leaf.find('['); open != std::string::npos && open > 0 &&
                                              v.leaf.back() == ']' &&
                                              v.leaf.find(':', open) != std::string::npos) {
      v.leaf.erase(open);
    }
    for (size_t k = 4; k < words.size(); ++k) {
      if (words[k].find(':') == std::string::npos) v.leaf += words[k];
    }
    v.scope = scope;

    const auto [it, fresh] = code_index_.try_emplace(words[2], static_cast<int>(codes_.size()));
    const auto bitless = [](VarKind kind) {
      return kind == VarKind::kEvent || kind == VarKind::kNone;
    };
    Code* code = fresh ? nullptr : &codes_[static_cast<size_t>(it->second)];
    if (fresh) {
      codes_.push_back({v.width, v.kind, -1});
    } else if (bitless(code->kind) && !bitless(v.kind)) {
      // An event or empty vector that shares the code of a real one draws from its values.
      code->width = v.width;
      code->kind = v.kind;
    } else if (bitless(v.kind) || bitless(code->kind)) {
      // Nothing of these is drawn: their width need not agree.
    } else if (code->width != v.width && !CarriesText(v.kind)) {
      FailAt(line, "identifier code " + Quoted(words[2]) + " was declared " +
                       std::to_string(codes_[it->second].width) + " bits wide before, here " +
                       words[1]);
    } else if (CarriesText(codes_[it->second].kind) != CarriesText(v.kind)) {
      // One code's changes cannot be both bits and texts: its rows would draw each other's.
      FailAt(line, "identifier code " + Quoted(words[2]) + " was declared " +
                       (CarriesText(v.kind) ? "for bits" : "for reals or strings") +
                       " before, here " + Quoted(type));
    }
    v.id = it->second;
    variables_.push_back(std::move(v));
  }

  // ---- selection --------------------------------------------------------------------------

  std::string FullName(const Variable& v) const { return scope_paths_[v.scope] + v.leaf; }

  // The full name as the tables may hold it: its end, when the scope path is too long.
  std::string NameOfRow(const Variable& v) {
    const std::string& path = scope_paths_[v.scope];
    bool cut = false;
    std::string name;
    if (path.size() + v.leaf.size() <= kMaxNameBytes) {
      name = path + v.leaf;
    } else {
      std::string tail = path.substr(path.size() - std::min(path.size(), kMaxNameBytes));
      tail += v.leaf;
      name = BoundedName(tail, cut);
      cut = true;
    }
    if (cut) long_names_ = true;
    return name;
  }

  bool Matches(const std::string& pattern, const Variable& v) const {
    if (pattern.find('.') == std::string::npos && GlobMatch(pattern, v.leaf)) return true;
    return GlobMatch(pattern, FullName(v));
  }

  void ChooseVariables() {
    std::vector<bool> taken(variables_.size(), false);
    auto take = [&](size_t i) {
      if (taken[i]) return;
      taken[i] = true;
      if (variables_[i].kind == VarKind::kEvent) {
        notes_.Add("the event " + Quoted(NameOfRow(variables_[i])) +
                   " has no level to draw and was left out");
        return;
      }
      if (variables_[i].kind == VarKind::kNone) {
        notes_.Add("the variable " + Quoted(NameOfRow(variables_[i])) +
                   " has no bits (size 0) and was left out");
        return;
      }
      chosen_.push_back(i);
    };
    if (options_.signals.empty()) {
      for (size_t i = 0; i < variables_.size(); ++i) take(i);
    }
    for (const auto& pattern : options_.signals) {
      bool found = false;
      for (size_t i = 0; i < variables_.size(); ++i) {
        if (Matches(pattern, variables_[i])) {
          found = true;
          take(i);
        }
      }
      if (!found) notes_.Add("no variable of the dump matches " + Quoted(pattern));
    }
    if (chosen_.empty()) {
      if (options_.signals.empty()) throw VcdError("the dump declares no variable to draw");
      std::string list;
      for (const auto& pattern : options_.signals)
        list += (list.empty() ? "" : ", ") + Quoted(pattern);
      throw VcdError("no variable of the dump to draw matches " + list);
    }
    for (size_t i : chosen_) {
      Code& code = codes_[static_cast<size_t>(variables_[i].id)];
      if (code.tracked < 0) {
        code.tracked = static_cast<int>(tracked_.size());
        Tracked tracked;
        // The kind of the rows that draw it: a code may also name an event, which none does.
        tracked.kind = variables_[i].kind;
        tracked.width = variables_[i].width;
        tracked_.push_back(std::move(tracked));
      }
    }
  }

  // ---- window -----------------------------------------------------------------------------

  void ReadWindowOptions() {
    if (!options_.from.empty()) {
      from_ = ParseTimeOption(options_.from, "window start", timescale_fs_, timescale_text_);
    }
    if (!options_.to.empty()) {
      to_ = ParseTimeOption(options_.to, "window end", timescale_fs_, timescale_text_);
      if (*to_ < from_) {
        throw VcdError("the window ends (" + options_.to + ") before it starts (" + options_.from +
                       ")");
      }
    }
    if (!options_.divisor.empty()) {
      divisor_given_ = true;
      divisor_ = ParseTimeOption(options_.divisor, "divisor", timescale_fs_, timescale_text_);
      if (divisor_ < 1) throw VcdError("divisor " + Quoted(options_.divisor) + " is zero");
    }
    if (to_ && DiagramTime(*to_) > kLargestTime) {
      if (divisor_given_) throw VcdError(TooLongMessage(*to_));
      GrowDivisor(*to_);
    }
  }

  int64_t DiagramTime(int64_t dump_time) const { return (dump_time - from_) / divisor_; }

  // The least divisor that brings the window's last time within the diagram's times.
  int64_t LeastDivisor(int64_t last) const { return (last - from_) / (kLargestTime + 1) + 1; }

  std::string TooLongMessage(int64_t last) const {
    return "the window reaches time " + std::to_string(last) +
           ", too far for the diagram's times (at most 2147483647 after the divisor " +
           std::to_string(divisor_) + "): choose a shorter window or a divisor of at least " +
           std::to_string(LeastDivisor(last)) + " (or none: one is then chosen)";
  }

  // Without a divisor from the options, a dump whose times run past the diagram's (GHDL writes
  // femtoseconds) is divided by the least power of ten that brings `dump_time` within them: a
  // power of ten keeps the times readable in the dump's units, and each new divisor a multiple
  // of the one before, so that the columns gathered so far merge exactly as if it had been used
  // from the start.
  void GrowDivisor(int64_t dump_time) {
    int64_t divisor = divisor_;
    while (divisor <= std::numeric_limits<int64_t>::max() / 10 &&
           (dump_time - from_) / divisor > kLargestTime) {
      divisor *= 10;
    }
    if (divisor == divisor_) return;
    grown_ = true;
    const int64_t ratio = divisor / divisor_;
    divisor_ = divisor;
    if (!started_) return;
    Flush();
    std::vector<Column> old = std::move(columns_);
    columns_.clear();
    for (Tracked& t : tracked_) t.shown.clear();
    pending_time_ = 0;
    for (Column& column : old) {
      for (Change& change : column.changes) {
        Record(change.tracked, column.time / ratio, std::move(change.value));
      }
    }
  }

  // ---- changes ----------------------------------------------------------------------------

  struct Tracked {
    VarKind kind = VarKind::kBit;
    int64_t width = 1;
    std::string current;  // empty until the dump gives a value
    std::string shown;    // value of the last column written
    int pending = -1;     // slot in pending_ for the column being gathered
  };
  struct Change {
    int tracked;
    std::string value;
  };
  struct Column {
    int64_t time;  // diagram time
    std::vector<Change> changes;
  };
  struct Pending {
    int tracked;
    std::string value;
    int count;
  };

  void ReadChanges() {
    std::string token;
    std::string id;
    int64_t time = 0;
    while (tokens_.Next(token)) {
      const int64_t line = tokens_.line();
      const char first = token[0];
      if (first == '#') {
        const int64_t t = ParseTime(token, line);
        if (t < time) {
          FailAt(line, "time " + token.substr(1) + " goes back before " + std::to_string(time));
        }
        time = t;
        if (to_ && time > *to_) {
          reached_end_ = true;
          break;  // the rest of the dump lies beyond the window
        }
        last_time_ = t;
        if (!started_ && time > from_) StartWindow();
        if (started_ && DiagramTime(time) > kLargestTime) {
          // Too far for the given divisor: read on to the window's end for the one that fits.
          if (divisor_given_) too_far_ = true;
          if (!too_far_) GrowDivisor(time);
        }
        continue;
      }
      if (first == '$') {
        if (token == "$comment") {
          SectionWords(token, line, 0);
        } else if (token != "$dumpvars" && token != "$dumpon" && token != "$dumpoff" &&
                   token != "$dumpall" && token != "$end") {
          SectionWords(token, line, 0);
          notes_.Add("the section " + token + " (line " + std::to_string(line) +
                     ") was passed over");
        }
        continue;
      }
      std::string value;
      if (first == 'b' || first == 'B' || first == 'r' || first == 'R' || first == 's' ||
          first == 'S') {
        value = token.substr(1);
        if (!tokens_.Next(id) || tokens_.line() != line) {
          FailAt(line, "the value " + Quoted(token) + " has no identifier code after it");
        }
      } else {
        value = token.substr(0, 1);
        id = token.substr(1);
        if (id.empty()) FailAt(line, Quoted(token) + " is not a value change");
      }
      const auto it = code_index_.find(id);
      if (it == code_index_.end()) {
        FailAt(line, "the identifier code " + Quoted(id) + " was not declared by any $var");
      }
      const Code& code = codes_[static_cast<size_t>(it->second)];
      if (too_far_) continue;
      bool weak = false;
      std::string normal = Normalize(first, value, code, token, line, weak);
      if (code.tracked >= 0) {
        weak_levels_ = weak_levels_ || weak;
        Apply(code.tracked, std::move(normal), time);
      }
    }
    if (too_far_) throw VcdError(TooLongMessage(to_ && reached_end_ ? *to_ : last_time_));
    if (!started_) {
      if (from_ > last_time_) {
        throw VcdError("the window starts at " + std::to_string(from_) +
                       ", after the dump's last time " + std::to_string(last_time_));
      }
      StartWindow();
    }
    Flush();
  }

  int64_t ParseTime(const std::string& token, int64_t line) const {
    std::string_view digits = std::string_view(token).substr(1);
    // Migen writes "#3.0": a fraction of zeros is still a whole number of the dump's unit.
    if (const size_t point = digits.find('.'); point != std::string_view::npos && point > 0) {
      const std::string_view fraction = digits.substr(point + 1);
      if (!fraction.empty() && fraction.find_first_not_of("0123456789") == std::string::npos &&
          digits.substr(0, point).find_first_not_of("0123456789") == std::string::npos) {
        if (fraction.find_first_not_of('0') != std::string_view::npos) {
          FailAt(line, Quoted(token) + " is not a whole number of the dump's time unit" +
                           (timescale_text_.empty() ? std::string() : " " + timescale_text_));
        }
        digits = digits.substr(0, point);
      }
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        digits.size() > 18) {
      FailAt(line, Quoted(token) + " is not a time (# followed by a whole number)");
    }
    int64_t t = 0;
    for (char c : digits) t = t * 10 + (c - '0');
    return t;
  }

  // One form per value, so that equal values compare equal: lower case, and vectors in their
  // shortest form, which the dump format extends to the full width ("b1" for "b0001", "bx0" for
  // "bxxx0"). Extending them here would hold a million characters for a "b1" of a wide vector.
  static std::string Normalize(char first, std::string value, const Code& code,
                               const std::string& token, int64_t line, bool& weak) {
    const bool real = first == 'r' || first == 'R';
    const bool text = first == 's' || first == 'S';
    if (real || text) {
      if (value.empty()) FailAt(line, Quoted(token) + " gives no value");
      if (code.kind == VarKind::kBit || code.kind == VarKind::kVector ||
          code.kind == VarKind::kEvent) {
        FailAt(line, Quoted(token) + " is a real or string value for a bit variable");
      }
      return value;
    }
    if (code.kind == VarKind::kReal || code.kind == VarKind::kText) {
      FailAt(line, Quoted(token) + " is a bit value for a real or string variable");
    }
    // Neither has bits to compare with the width: nothing of them is drawn.
    if (code.kind == VarKind::kEvent || code.kind == VarKind::kNone) return {};
    if (value.empty()) FailAt(line, Quoted(token) + " gives no value");
    for (char& c : value) {
      switch (c) {
        case '0':
        case '1':
          break;
        case 'x':
        case 'X':
          c = 'x';
          break;
        case 'z':
        case 'Z':
          c = 'z';
          break;
        // Nine-valued logic as VHDL simulators dump it: weak levels become strong ones,
        // unknown and don't-care become x.
        case 'l':
        case 'L':
          c = '0';
          weak = true;
          break;
        case 'h':
        case 'H':
          c = '1';
          weak = true;
          break;
        case 'u':
        case 'U':
        case 'w':
        case 'W':
        case '-':
          c = 'x';
          weak = true;
          break;
        default:
          FailAt(line, Quoted(token) + " is not a value change: " + Quoted(std::string(1, c)) +
                           " is none of 0 1 x z");
      }
    }
    const auto width = static_cast<size_t>(code.width);
    if (value.size() > width) {
      FailAt(line, "the value " + Quoted(token) + " has " + std::to_string(value.size()) +
                       " bits, its variable " + std::to_string(width));
    }
    // A leading 0 before 0 or 1, or a leading x or z before the same letter, is what the
    // extension would put back.
    size_t skip = 0;
    while (skip + 1 < value.size() &&
           ((value[skip] == '0' && (value[skip + 1] == '0' || value[skip + 1] == '1')) ||
            ((value[skip] == 'x' || value[skip] == 'z') && value[skip + 1] == value[skip]))) {
      ++skip;
    }
    value.erase(0, skip);
    return value;
  }

  void Apply(int index, std::string value, int64_t time) {
    Tracked& t = tracked_[static_cast<size_t>(index)];
    if (value == t.current) return;
    t.current = std::move(value);
    if (started_) Record(index, DiagramTime(time), t.current);
  }

  void StartWindow() {
    started_ = true;
    pending_time_ = 0;
    for (size_t i = 0; i < tracked_.size(); ++i) {
      if (!tracked_[i].current.empty()) Record(static_cast<int>(i), 0, tracked_[i].current);
    }
  }

  void Record(int index, int64_t diagram_time, std::string value) {
    if (diagram_time != pending_time_) {
      Flush();
      pending_time_ = diagram_time;
    }
    Tracked& t = tracked_[static_cast<size_t>(index)];
    if (t.pending >= 0) {
      Pending& p = pending_[static_cast<size_t>(t.pending)];
      p.value = std::move(value);
      ++p.count;
    } else {
      t.pending = static_cast<int>(pending_.size());
      pending_.push_back({index, std::move(value), 1});
    }
  }

  void Flush() {
    Column column{pending_time_, {}};
    for (Pending& p : pending_) {
      Tracked& t = tracked_[static_cast<size_t>(p.tracked)];
      t.pending = -1;
      if (p.value == t.shown) {
        hidden_changes_ += p.count;
        continue;
      }
      hidden_changes_ += p.count - 1;
      t.shown = p.value;
      column.changes.push_back({p.tracked, std::move(p.value)});
    }
    pending_.clear();
    // The window's first column stays even when empty: it is where the picture starts.
    if (column.changes.empty() && !columns_.empty()) return;
    AddColumn(std::move(column));
  }

  void AddColumn(Column column) {
    if (static_cast<int64_t>(columns_.size()) >= options_.max_columns) {
      throw VcdError("the window holds more than " + std::to_string(options_.max_columns) +
                     " change times (line " + std::to_string(tokens_.line()) +
                     " of the dump): choose a shorter window, fewer signals or a larger divisor");
    }
    columns_.push_back(std::move(column));
  }

  // ---- diagram ----------------------------------------------------------------------------

  ImportResult Build() {
    int64_t end = last_time_;
    if (to_) {
      if (reached_end_ || last_time_ >= *to_) {
        end = *to_;
      } else {
        notes_.Add("the dump ends at " + std::to_string(last_time_) + ", before the window's end " +
                   std::to_string(*to_));
      }
    }
    if (end < from_) end = from_;
    int64_t end_time = DiagramTime(end);
    if (!divisor_given_) end_time = DivideByCommonPowerOfTen(end_time);
    int64_t min_gap = 0;
    for (size_t i = 1; i < columns_.size(); ++i) {
      const int64_t gap = columns_[i].time - columns_[i - 1].time;
      if (min_gap == 0 || gap < min_gap) min_gap = gap;
    }
    // Values that change at the dump's last time would get boxes of no width: the diagram runs
    // on as far as the closest changes lie apart, so that they show.
    if (!to_ && end_time == columns_.back().time && !columns_.back().changes.empty() &&
        min_gap > 0 && end_time <= kLargestTime - min_gap) {
      notes_.Add("the dump ends at its last changes (time " + std::to_string(end_time) +
                 "): the diagram runs on to " + std::to_string(end_time + min_gap) +
                 " to show them");
      end_time += min_gap;
    }
    if (end_time > columns_.back().time) AddColumn({end_time, {}});

    std::vector<int64_t> times;
    times.reserve(columns_.size());
    for (const auto& c : columns_) times.push_back(c.time);

    ImportResult result;
    LayOutDiagram(result.tables, times, chosen_.size());
    std::vector<SourceName> source_names;
    std::map<std::string_view, int> leaf_count;
    for (size_t i : chosen_) ++leaf_count[variables_[i].leaf];
    for (size_t i : chosen_) {
      bool cut = false;
      std::string leaf = BoundedName(variables_[i].leaf, cut);
      long_names_ = long_names_ || cut;
      // The full name only where the short one is not enough: it may be megabytes long.
      std::string qualified = leaf_count[variables_[i].leaf] > 1 ? NameOfRow(variables_[i]) : leaf;
      source_names.push_back({std::move(leaf), std::move(qualified)});
    }
    if (long_names_) {
      notes_.Add("names longer than " + std::to_string(kMaxNameBytes) +
                 " bytes keep only their last " + std::to_string(kMaxNameBytes));
    }
    const std::vector<std::string> names = RowNames(source_names, options_, notes_);
    // Rows that show the same identifier code get the same letters.
    std::vector<std::vector<size_t>> rows_of(tracked_.size());
    for (size_t r = 0; r < chosen_.size(); ++r) {
      const Variable& v = variables_[chosen_[r]];
      const bool bus = v.kind != VarKind::kBit;
      SetSignal(result.tables, r, names[r], bus ? "M" : "S");
      rows_of[static_cast<size_t>(codes_[static_cast<size_t>(v.id)].tracked)].push_back(r);
    }
    std::vector<BusValueLetters> value_letters(tracked_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
      for (const Change& change : columns_[c].changes) {
        const auto index = static_cast<size_t>(change.tracked);
        const std::string state = State(change.value, tracked_[index], value_letters[index]);
        for (size_t r : rows_of[index]) SetState(result.tables, r, c, state);
      }
    }

    const ReadableScale scale = ChooseScale(end_time, min_gap, options_.decimal_separator);
    result.parameters.Scale = scale.scale;
    result.parameters.DrawEndTime = IntToStr(end_time);
    result.parameters.DrawStep = scale.step;

    if (multiplied_) {
      notes_.Add("the dump's times are multiplied by 10" +
                 (timescale_fs_ % 10 == 0
                      ? " (" + FemtosecondsText(timescale_fs_ / 10) + " a time unit)"
                      : std::string()) +
                 ", so that its shortest values have room for their text");
    }
    if (!divisor_given_ && divisor_ > 1) {
      notes_.Add(std::string(grown_ ? "the dump's times run past the diagram's largest time "
                                      "2147483647"
                                    : "the dump's times are all multiples of " +
                                          std::to_string(divisor_)) +
                 ": they are divided by " + std::to_string(divisor_) +
                 (timescale_fs_ > 0
                      ? " (" + FemtosecondsText(Int128{timescale_fs_} * divisor_) + " a time unit)"
                      : std::string()));
    }
    if (hidden_changes_ > 0) {
      notes_.Add((hidden_changes_ == 1 ? std::string("1 change is")
                                       : std::to_string(hidden_changes_) + " changes are") +
                 " not shown: undone or overtaken within one diagram time unit" +
                 (divisor_ > 1 ? " (divisor " + std::to_string(divisor_) + ")" : std::string()));
    }
    if (weak_levels_) notes_.Add("weak and unknown levels (L H W U -) are shown as 0, 1 and X");
    const bool widened = FitScaleToValues(result, options_, notes_);
    if (scale.squeezed && !widened) {
      notes_.Add("the closest changes are only " +
                 std::to_string(static_cast<int>(scale.closest_px)) +
                 " pixels apart, to keep the picture under " +
                 std::to_string(static_cast<int>(kMaxPictureWidth)) +
                 " pixels wide: a shorter window or a larger divisor shows them better");
    }
    result.notes = notes_.Take();
    return result;
  }

  // Without a divisor from the options, times that are all multiples of a power of ten (a dump
  // in femtoseconds of a clock in nanoseconds) are divided by it: nothing merges, and the times
  // read as the dump's designers thought of them. The values of a bus stay at least 10 units
  // long: a value box needs more than the 4 units its slanted ends take at a large Scale.
  int64_t DivideByCommonPowerOfTen(int64_t end_time) {
    int64_t common = end_time;
    int64_t shortest_value = 0;
    std::vector<int64_t> last_change(tracked_.size(), -1);
    for (const Column& column : columns_) {
      common = std::gcd(common, column.time);
      for (const Change& change : column.changes) {
        const auto index = static_cast<size_t>(change.tracked);
        if (tracked_[index].kind == VarKind::kBit) continue;
        const int64_t gap = column.time - last_change[index];
        if (last_change[index] >= 0 && (shortest_value == 0 || gap < shortest_value)) {
          shortest_value = gap;
        }
        last_change[index] = column.time;
      }
    }
    const auto values_stay_long = [&](int64_t power) {
      return shortest_value == 0 || shortest_value / power >= 10;
    };
    int64_t power = 1;
    while (common != 0 && common % (power * 10) == 0 && values_stay_long(power * 10) &&
           power <= std::numeric_limits<int64_t>::max() / 10 / divisor_) {
      power *= 10;
    }
    if (power == 1) {
      // Values shorter than 10 units (a counter on a clock of #1 halves) could never show their
      // text: the slanted ends of a box take 4 units at a large Scale. Ten diagram units to the
      // dump's one give them room, where nothing was merged.
      if (divisor_ == 1 && !grown_ && shortest_value > 0 && shortest_value < 10 &&
          end_time <= kLargestTime / 10) {
        multiplied_ = true;
        for (Column& c : columns_) c.time *= 10;
        return end_time * 10;
      }
      return end_time;
    }
    divisor_ *= power;
    for (Column& c : columns_) c.time /= power;
    return end_time / power;
  }

  std::string State(const std::string& value, const Tracked& tracked,
                    BusValueLetters& value_letters) {
    const VarKind kind = tracked.kind;
    if (kind == VarKind::kBit) return value == "x" ? "X" : value == "z" ? "Z" : value;
    if (kind == VarKind::kVector) {
      if (value.find_first_not_of('x') == std::string::npos) return "X";
      if (value.find_first_not_of('z') == std::string::npos) return "Z";
    }
    if (!options_.value_labels) return value_letters.Next();
    bool cut = false;
    std::string text =
        kind == VarKind::kVector ? VectorText(value, tracked.width, cut) : BoundedValue(value, cut);
    if (cut) {
      notes_.Add("values longer than " + std::to_string(kMaxValueChars) +
                 " characters are written cut, ending in \u2026");
    }
    return CellOfBusValue(text);
  }

  // The digits of a vector of `width` bits whose shortest form is `bits`: as many as the width
  // takes, or without the leading zeros; never more than a value's text may hold, so that only
  // what is kept is made.
  std::string VectorText(const std::string& bits, int64_t width, bool& cut) {
    Radix radix = options_.radix;
    if (radix == Radix::kDecimal && width > 128) {
      notes_.Add("vectors wider than 128 bits are written in hexadecimal");
      radix = Radix::kHex;
    }
    if (radix == Radix::kDecimal) return DecimalText(bits);
    const size_t bits_per_digit = radix == Radix::kHex ? 4 : 1;
    std::string digits = radix == Radix::kHex ? HexText(bits) : bits;
    const char extension = bits[0] == 'x' || bits[0] == 'z' ? bits[0] : '0';
    const auto all_digits = static_cast<size_t>((width + bits_per_digit - 1) / bits_per_digit);
    size_t padding = all_digits > digits.size() ? all_digits - digits.size() : 0;
    if (extension == '0' && !options_.keep_leading_zeros) {
      padding = 0;
      const size_t first = digits.find_first_not_of('0');
      digits.erase(0, first == std::string::npos ? digits.size() - 1 : first);
    }
    // Beyond the bound a value is cut anyway: pad no more than is kept.
    std::string text(std::min(padding, kMaxValueChars + 1), extension);
    text.append(digits, 0, std::min(digits.size(), kMaxValueChars + 1));
    return BoundedValue(text, cut);
  }

  // Four bits a digit from the right; the leftmost digit takes what is left.
  static std::string HexText(const std::string& bits) {
    std::string digits((bits.size() + 3) / 4, '0');
    for (size_t d = 0; d < digits.size(); ++d) {
      const size_t end = bits.size() - 4 * d;
      const size_t begin = end >= 4 ? end - 4 : 0;
      const std::string_view nibble = std::string_view(bits).substr(begin, end - begin);
      char& digit = digits[digits.size() - 1 - d];
      if (nibble.find('x') != std::string_view::npos) {
        digit = 'x';
      } else if (nibble.find('z') != std::string_view::npos) {
        digit = 'z';
      } else {
        int v = 0;
        for (char b : nibble) v = v * 2 + (b - '0');
        digit = "0123456789ABCDEF"[v];
      }
    }
    return digits;
  }

  static std::string DecimalText(const std::string& bits) {
    if (bits.find('x') != std::string::npos) return "x";
    if (bits.find('z') != std::string::npos) return "z";
    Unsigned128 v = 0;
    for (char b : bits) v = v * 2 + static_cast<unsigned>(b - '0');
    std::string digits;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v != 0);
    return digits;
  }

  Tokenizer tokens_;
  const VcdImportOptions& options_;
  int64_t timescale_fs_ = 0;
  std::string timescale_text_;
  std::vector<Variable> variables_;
  std::vector<Code> codes_;
  std::unordered_map<std::string, int> code_index_;
  std::vector<size_t> chosen_;  // indices into variables_, in row order
  std::vector<Tracked> tracked_;

  int64_t from_ = 0;
  std::optional<int64_t> to_;
  int64_t divisor_ = 1;

  std::vector<std::string> scope_paths_;  // "tb.dut." for each scope; "" for the root
  bool divisor_given_ = false;
  bool too_far_ = false;
  bool grown_ = false;       // the divisor was chosen to fit the times
  bool multiplied_ = false;  // each dump unit is 10 diagram units
  bool long_names_ = false;
  bool started_ = false;
  bool reached_end_ = false;
  int64_t last_time_ = 0;
  int64_t pending_time_ = 0;
  std::vector<Pending> pending_;
  std::vector<Column> columns_;
  int64_t hidden_changes_ = 0;
  bool weak_levels_ = false;
  Notes notes_;
};

}  // namespace

ImportResult ImportVcd(std::istream& in, const VcdImportOptions& options) {
  return VcdImporter(in, options).Run();
}

}  // namespace pulsedex::interop

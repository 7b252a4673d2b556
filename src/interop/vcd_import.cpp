// SPDX-License-Identifier: MIT
#include "interop/vcd_import.h"

#include <algorithm>
#include <limits>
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

enum class VarKind { kBit, kVector, kReal, kText, kEvent };

// Reals and strings change to a text; the other kinds to bits.
bool CarriesText(VarKind kind) { return kind == VarKind::kReal || kind == VarKind::kText; }

struct Variable {
  std::string leaf;  // the name, with a bit index when the declaration gives one
  std::string full;  // with the scope path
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

// A time from the options in dump units: whole dump units, or a decimal number with a unit.
int64_t ParseTimeOption(const std::string& text, const std::string& what, int64_t timescale_fs,
                        const std::string& timescale_text) {
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  Int128 mantissa = 0;
  int digits = 0;
  int fraction_digits = 0;
  bool point = false;
  const std::string bad = what + " " + Quoted(text) +
                          " is not a time: give whole dump time units or a number with s, ms, us, "
                          "ns, ps or fs";
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      if (++digits > 20) throw VcdError(bad);  // keeps the arithmetic below in range
      mantissa = mantissa * 10 + (s[i] - '0');
      if (point) ++fraction_digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) throw VcdError(bad);
  std::string_view unit = s.substr(i);
  while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  Int128 pow10 = 1;
  for (int k = 0; k < fraction_digits; ++k) pow10 *= 10;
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
    std::vector<std::string> scopes;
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
        const auto words = SectionWords(token, line);
        if (words.size() < 2) FailAt(line, "$scope needs a scope type and a name");
        scopes.push_back(words[1]);
      } else if (token == "$upscope") {
        SectionWords(token, line, 0);
        if (scopes.empty()) FailAt(line, "$upscope without an open $scope");
        scopes.pop_back();
      } else if (token == "$var") {
        ReadVar(SectionWords(token, line, 64, 3), line, scopes);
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

  void ReadTimescale(const std::vector<std::string>& words, int64_t line) {
    std::string text;
    for (const auto& w : words) text += w;
    size_t i = 0;
    int64_t number = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && number <= 1000) {
      number = number * 10 + (text[i++] - '0');
    }
    const auto unit = UnitFemtoseconds(std::string_view(text).substr(i));
    // The standard allows 1, 10 and 100; up to 1000 keeps the femtoseconds in range.
    if (i == 0 || number == 0 || !unit || number > 1000) {
      FailAt(line, "$timescale " + Quoted(text) +
                       " is not a number (1 to 1000) followed by s, ms, us, ns, ps or fs");
    }
    timescale_fs_ = number * *unit;
    timescale_text_ = text;
  }

  void ReadVar(const std::vector<std::string>& words, int64_t line,
               const std::vector<std::string>& scopes) {
    if (words.size() < 4) {
      FailAt(line, "$var needs a type, a size, an identifier code and a name before $end");
    }
    const std::string& type = words[0];
    const auto size = TryStrToInt(words[1]);
    if (!size || *size < 1 || words[1].find_first_not_of("0123456789") != std::string::npos) {
      FailAt(line, "$var size " + Quoted(words[1]) + " is not a positive whole number");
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
      v.kind = v.width == 1 ? VarKind::kBit : VarKind::kVector;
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
    for (const auto& s : scopes) v.full += s + ".";
    v.full += v.leaf;

    const auto [it, fresh] = code_index_.try_emplace(words[2], static_cast<int>(codes_.size()));
    if (fresh) {
      codes_.push_back({v.width, v.kind, -1});
    } else if (codes_[it->second].width != v.width) {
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

  bool Matches(const std::string& pattern, const Variable& v) const {
    if (GlobMatch(pattern, v.full)) return true;
    return pattern.find('.') == std::string::npos && GlobMatch(pattern, v.leaf);
  }

  void ChooseVariables() {
    std::vector<bool> taken(variables_.size(), false);
    auto take = [&](size_t i) {
      if (taken[i]) return;
      taken[i] = true;
      if (variables_[i].kind == VarKind::kEvent) {
        notes_.Add("the event " + Quoted(variables_[i].full) +
                   " has no level to draw and was left out");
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
      divisor_ = ParseTimeOption(options_.divisor, "divisor", timescale_fs_, timescale_text_);
      if (divisor_ < 1) throw VcdError("divisor " + Quoted(options_.divisor) + " is zero");
    }
    if (to_ && DiagramTime(*to_) > kLargestTime) {
      throw VcdError(TooLongMessage(*to_));
    }
  }

  int64_t DiagramTime(int64_t dump_time) const { return (dump_time - from_) / divisor_; }

  std::string TooLongMessage(int64_t dump_time) const {
    const auto needed =
        static_cast<int64_t>((static_cast<Int128>(dump_time - from_) / kLargestTime) + 1);
    return "the window reaches time " + std::to_string(dump_time) +
           ", too far for the diagram's times (at most 2147483647 after the divisor): choose "
           "a shorter window or a divisor of at least " +
           std::to_string(needed);
  }

  // ---- changes ----------------------------------------------------------------------------

  struct Tracked {
    VarKind kind = VarKind::kBit;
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
        last_time_ = t;
        if (!started_ && time > from_) StartWindow();
        if (to_ && time > *to_) {
          reached_end_ = true;
          break;  // the rest of the dump lies beyond the window
        }
        if (started_ && DiagramTime(time) > kLargestTime) {
          FailAt(line, TooLongMessage(time));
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
      bool weak = false;
      std::string normal = Normalize(first, value, code, token, line, weak);
      if (code.tracked >= 0) {
        weak_levels_ = weak_levels_ || weak;
        Apply(code.tracked, std::move(normal), time);
      }
    }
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
    const std::string_view digits = std::string_view(token).substr(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        digits.size() > 18) {
      FailAt(line, Quoted(token) + " is not a time (# followed by a whole number)");
    }
    int64_t t = 0;
    for (char c : digits) t = t * 10 + (c - '0');
    return t;
  }

  // One form per value, so that equal values compare equal: lower case, and vectors extended
  // to their full width the way the dump format extends them.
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
    if (value.size() < width) {
      const char pad = value[0] == 'x' || value[0] == 'z' ? value[0] : '0';
      value.insert(0, width - value.size(), pad);
    }
    return value;
  }

  void Apply(int index, std::string value, int64_t time) {
    Tracked& t = tracked_[static_cast<size_t>(index)];
    if (value == t.current) return;
    t.current = std::move(value);
    if (started_) Record(index, DiagramTime(time));
  }

  void StartWindow() {
    started_ = true;
    pending_time_ = 0;
    for (size_t i = 0; i < tracked_.size(); ++i) {
      if (!tracked_[i].current.empty()) Record(static_cast<int>(i), 0);
    }
  }

  void Record(int index, int64_t diagram_time) {
    if (diagram_time != pending_time_) {
      Flush();
      pending_time_ = diagram_time;
    }
    Tracked& t = tracked_[static_cast<size_t>(index)];
    if (t.pending >= 0) {
      Pending& p = pending_[static_cast<size_t>(t.pending)];
      p.value = t.current;
      ++p.count;
    } else {
      t.pending = static_cast<int>(pending_.size());
      pending_.push_back({index, t.current, 1});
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
    const int64_t end_time = DiagramTime(end);
    if (end_time > columns_.back().time) AddColumn({end_time, {}});

    std::vector<int64_t> times;
    times.reserve(columns_.size());
    for (const auto& c : columns_) times.push_back(c.time);

    ImportResult result;
    LayOutDiagram(result.tables, times, chosen_.size());
    std::vector<SourceName> source_names;
    for (size_t i : chosen_) source_names.push_back({variables_[i].leaf, variables_[i].full});
    const std::vector<std::string> names = UniqueRowNames(source_names);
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
        const std::string state = State(change.value, tracked_[index].kind, value_letters[index]);
        for (size_t r : rows_of[index]) SetState(result.tables, r, c, state);
      }
    }

    int64_t min_gap = 0;
    for (size_t i = 1; i < times.size(); ++i) {
      const int64_t gap = times[i] - times[i - 1];
      if (min_gap == 0 || gap < min_gap) min_gap = gap;
    }
    const ReadableScale scale = ChooseScale(end_time, min_gap, options_.decimal_separator);
    result.parameters.Scale = scale.scale;
    result.parameters.DrawEndTime = IntToStr(end_time);
    result.parameters.DrawStep = scale.step;

    if (hidden_changes_ > 0) {
      notes_.Add((hidden_changes_ == 1 ? std::string("1 change is")
                                       : std::to_string(hidden_changes_) + " changes are") +
                 " not shown: undone or overtaken within one diagram time unit" +
                 (divisor_ > 1 ? " (divisor " + std::to_string(divisor_) + ")" : std::string()));
    }
    if (weak_levels_) notes_.Add("weak and unknown levels (L H W U -) are shown as 0, 1 and X");
    if (scale.squeezed) {
      notes_.Add("the closest changes are only " +
                 std::to_string(static_cast<int>(scale.closest_px)) +
                 " pixels apart, to keep the picture under " +
                 std::to_string(static_cast<int>(kMaxPictureWidth)) +
                 " pixels wide: a shorter window or a larger divisor shows them better");
    }
    result.notes = notes_.Take();
    return result;
  }

  std::string State(const std::string& value, VarKind kind, BusValueLetters& value_letters) {
    if (kind == VarKind::kBit) return value == "x" ? "X" : value == "z" ? "Z" : value;
    if (kind == VarKind::kVector) {
      if (value.find_first_not_of('x') == std::string::npos) return "X";
      if (value.find_first_not_of('z') == std::string::npos) return "Z";
    }
    if (!options_.value_labels) return value_letters.Next();
    return CellOfBusValue(kind == VarKind::kVector ? VectorText(value) : value);
  }

  std::string VectorText(const std::string& bits) {
    Radix radix = options_.radix;
    if (radix == Radix::kDecimal && bits.size() > 128) {
      notes_.Add("vectors wider than 128 bits are written in hexadecimal");
      radix = Radix::kHex;
    }
    switch (radix) {
      case Radix::kBinary:
        return bits;
      case Radix::kDecimal:
        return DecimalText(bits);
      case Radix::kHex:
        break;
    }
    return HexText(bits);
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

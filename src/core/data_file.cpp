// SPDX-License-Identifier: MIT
#include "core/data_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <streambuf>
#include <unordered_map>
#include <utility>

#include "core/atomic_file.h"
#include "core/encoding.h"
#include "core/file_io.h"
#include "core/table_layout.h"
#include "core/text.h"

namespace pulsedex {
namespace {

constexpr std::string_view kEol = "\r\n";
// The section after the comments that holds the states of more than one character.
constexpr std::string_view kValuesHeader = "Values data:";

// A file of N bytes can fill a few cells per byte at most (one state character is one byte);
// anything within this allowance loads whatever the file holds, so short or truncated files
// of ordinary diagrams stay lenient.
constexpr int64_t kFreeCells = int64_t{1} << 20;
constexpr int64_t kCellsPerByte = 4;
// A file that has the lines of every row may keep them short: the states beyond a type line's
// end are blanks, as the writer would have written them. Such rows are real, however few bytes
// they take, but their blank cells still take memory: this many cells at the most (some 80 MB
// as tables, loaded from a file of 63 KB), far beyond a diagram anyone draws.
constexpr int64_t kMaxCellsOfShortLines = int64_t{1} << 24;

// ---------------------------------------------------------------------------------------------
// Writing

std::string TableName(TableId table) {
  switch (table) {
    case TableId::kSignals:
      return "Сигналы";
    case TableId::kTimings:
      return "Обозначения";
    case TableId::kComments:
      break;
  }
  return "Комментарии";
}

[[noreturn]] void CannotSave(const std::string& where, const std::string& what) {
  throw DataFileError("Нельзя сохранить: " + where + ": " + what);
}

std::string CellPlace(TableId table, int32_t col, int32_t row) {
  return "таблица «" + TableName(table) + "», строка " + IntToStr(row) + ", столбец " +
         IntToStr(col);
}

// Eight bytes at a time: the large files are nearly all state characters.
bool IsAscii(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & kHighBits) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0x80) != 0) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

class Writer {
 public:
  explicit Writer(const DiagramTables& tables) : tables_(tables) {}

  void Fixed(std::string_view line) {
    out_ += line;
    out_ += kEol;
  }

  void Field(const std::string& text, const std::string& label) {
    if (HasLineBreak(text)) CannotSave("поле «" + label + "»", "текст содержит перевод строки");
    Fixed(text);
  }

  // A cell written as a whole line.
  void Cell(TableId table, int32_t col, int32_t row) { Fixed(Text(table, col, row)); }

  // The text of a cell, checked for what the line-oriented format cannot carry.
  const std::string& Text(TableId table, int32_t col, int32_t row) {
    const std::string& text = tables_.Table(table).Cell(col, row);
    if (HasLineBreak(text)) CannotSave(CellPlace(table, col, row), "текст содержит перевод строки");
    return text;
  }

  // An empty time gives nullopt; one that is not an integer stops the save, because the reader
  // would fail on it or, worse, take the next number in its place.
  std::optional<int32_t> Time(TableId table, int32_t col, int32_t row) {
    const std::string& text = tables_.Table(table).Cell(col, row);
    if (text.empty()) return std::nullopt;
    if (auto value = TryStrToInt(text)) return value;
    CannotSave(CellPlace(table, col, row), "время «" + text + "» не является целым числом");
  }

  // The first character of a text, or a blank for the empty text: one position per column.
  void Char(TableId table, int32_t col, int32_t row) {
    AppendFirstChar(tables_.Table(table).Cell(col, row), table, col, row);
  }

  // The state characters of a signal row, columns `first` to `last`. A state longer than its
  // character is noted for the values section.
  void Chars(int32_t row, int32_t first, int32_t last) {
    const CellTable& signals = tables_.Signals;
    for (int32_t c = first; c <= last; ++c) {
      const std::string& text = signals.Cell(c, row);
      if (AppendFirstChar(text, TableId::kSignals, c, row) < text.size()) {
        long_states_.push_back({c, row});
      }
    }
  }

  // Written only when there is a state to hold, so that files without values keep the bytes
  // they always had; a reader of the older layout stops before it.
  void Values() {
    if (long_states_.empty()) return;
    Fixed(kValuesHeader);
    Fixed(IntToStr(static_cast<int64_t>(long_states_.size())));
    for (const auto& [col, row] : long_states_) {
      Fixed(IntToStr(row) + " " + IntToStr(col));
      Fixed(tables_.Signals.Cell(col, row));
    }
  }

  std::string& out() { return out_; }

 private:
  // The bytes of the character written.
  size_t AppendFirstChar(const std::string& text, TableId table, int32_t col, int32_t row) {
    // Nearly every state is one ASCII character: no search, no copy.
    if (text.size() == 1 && text[0] != '\r' && text[0] != '\n') {
      out_ += text[0];
      return 1;
    }
    if (text.empty()) {
      out_ += ' ';
      return 0;
    }
    if (HasLineBreak(text)) {
      CannotSave(CellPlace(table, col, row), "текст содержит перевод строки");
    }
    const size_t length = CodePointLength(text, 0);
    out_.append(text, 0, length);
    return length;
  }

  struct Place {
    int32_t col;
    int32_t row;
  };

  const DiagramTables& tables_;
  std::string out_;
  std::vector<Place> long_states_;
};

// Windows-1251 keeps old files byte-identical; UTF-8 with a mark keeps what 1251 cannot hold.
// A 1251 text can by chance also be valid UTF-8 (e.g. "ГЁ" is C3 A8, "è"); the reader would
// then take it for UTF-8, so such a text goes out as UTF-8 with the mark as well.
std::string EncodeForFile(std::string&& text) {
  if (IsAscii(text)) return std::move(text);
  if (auto cp1251 = Utf8ToCp1251(text)) {
    if (!IsValidUtf8(*cp1251)) return std::move(*cp1251);
  }
  std::string bytes;
  bytes.reserve(kUtf8Bom.size() + text.size());
  bytes += kUtf8Bom;
  bytes += text;
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Reading

[[noreturn]] void InvalidNumericInput() { throw InOutError(106); }

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

// The next integer at or after `pos`: blanks and control bytes before it are passed over, the
// token ends at the next such byte or after 32 bytes. nullopt when `bytes` ends first.
std::optional<int32_t> NextInteger(std::string_view bytes, size_t& pos) {
  while (pos < bytes.size() && IsSeparator(bytes[pos])) ++pos;
  if (pos == bytes.size()) return std::nullopt;
  const size_t start = pos;
  while (pos < bytes.size() && pos - start < 32 && !IsSeparator(bytes[pos])) ++pos;
  const auto value = TryStrToInt(bytes.substr(start, pos - start));
  if (!value) InvalidNumericInput();
  return value;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {
    if (bytes_.starts_with(kUtf8Bom)) {
      bytes_.remove_prefix(kUtf8Bom.size());
      encoding_ = FileEncoding::kUtf8WithBom;
    } else if (IsValidUtf8(bytes_)) {
      encoding_ = FileEncoding::kUtf8;
    } else {
      encoding_ = FileEncoding::kWindows1251;
    }
  }

  FileEncoding encoding() const { return encoding_; }

  // Every text read in the format is followed by a skip of its line, so the two go together.
  std::string Line() { return Text(View()); }

  // A line's text without CRs, decoded straight from the file's bytes: one copy, the one that
  // is kept.
  std::string Text(std::string_view line) const {
    if (line.find('\r') == std::string_view::npos) return Decode(line);
    return Decode(WithoutCrs(line));
  }

  // Bytes of the line without CRs, in the file's encoding; the line end is consumed.
  std::string RawLine() { return WithoutCrs(View()); }

  // The line's bytes, CRs and all, as they stand in the file; the line end is consumed.
  std::string_view View() {
    const size_t end = std::min(bytes_.find('\n', pos_), bytes_.size());
    const std::string_view line = bytes_.substr(pos_, end - pos_);
    pos_ = std::min(end + 1, bytes_.size());
    return line;
  }

  static std::string WithoutCrs(std::string_view line) {
    std::string text(line);
    if (text.find('\r') != std::string::npos) std::erase(text, '\r');
    return text;
  }

  void SkipLine() {
    const size_t end = bytes_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? bytes_.size() : end + 1;
  }

  bool AtEnd() const { return pos_ >= bytes_.size(); }

  // How many of `rows` rows of `lines_per_row` lines each the file holds after `lines_before`
  // more lines; the counting stops once it has them all.
  int64_t RowsAhead(int64_t rows, int64_t lines_per_row, int64_t lines_before) const {
    if (rows <= 0) return 0;
    const int64_t wanted = lines_before + rows * lines_per_row;
    int64_t lines = 0;
    for (size_t at = pos_; at < bytes_.size() && lines < wanted; ++lines) {
      const size_t end = bytes_.find('\n', at);
      at = end == std::string_view::npos ? bytes_.size() : end + 1;
    }
    return std::min(rows, std::max<int64_t>(lines - lines_before, 0) / lines_per_row);
  }

  // Line ends count as blanks here, so a line short of numbers takes them from the next.
  int32_t Integer() { return NextInteger(bytes_, pos_).value_or(0); }

  std::string Decode(std::string_view raw) const {
    switch (encoding_) {
      case FileEncoding::kWindows1251:
        return Cp1251ToUtf8(raw);
      case FileEncoding::kUtf8WithBom:
        return DecodeUtf8Lenient(raw);
      case FileEncoding::kUtf8:
        break;
    }
    return std::string(raw);
  }
  std::string Decode(std::string&& raw) const {
    if (encoding_ == FileEncoding::kUtf8) return std::move(raw);
    return Decode(std::string_view(raw));
  }

  // The decoded text of the first `chars` characters of a line (fewer where it is shorter), CRs
  // left out: a type line may run on for hundreds of megabytes past the columns it fills.
  std::string LinePrefix(size_t chars) {
    const std::string_view line = View();
    // No character takes more than 4 bytes, as the file holds it or as a lenient decoding
    // takes it apart.
    const size_t most = chars > line.size() / 4 ? line.size() : chars * 4;
    std::string raw;
    raw.reserve(std::min(most, line.size()));
    for (size_t i = 0; i < line.size() && raw.size() < most; ++i) {
      if (line[i] != '\r') raw += line[i];
    }
    return Decode(std::move(raw));
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  FileEncoding encoding_;
};

// `held_rows()` counts the rows whose lines the file has; it reads on through the file, so it
// runs only for tables beyond what the file's bytes back.
template <typename HeldRows>
void CheckTableSize(TableId table, int64_t rows, int64_t cols, size_t file_size,
                    HeldRows held_rows) {
  const int64_t budget = kFreeCells + kCellsPerByte * static_cast<int64_t>(file_size);
  if (rows * cols <= budget) return;
  if (rows * cols <= kMaxCellsOfShortLines && (rows - held_rows()) * cols <= budget) return;
  throw DataFileError(
      "Нельзя загрузить: таблица «" + TableName(table) + "» указана в файле размером " +
      IntToStr(rows) + " × " + IntToStr(cols) + " (строк × столбцов), а файл размером " +
      IntToStr(static_cast<int64_t>(file_size)) + " байт не может её заполнить; файл повреждён");
}

// Position 1 is the type, position 2 the separating blank, position c the state of column c.
// Positions beyond the line's end give a blank, as the writer writes one for an empty cell.
void SplitTypeLine(const std::string& line, int32_t col_count, LoadedSignal& row) {
  const int32_t first = SignalsCol::kFirstState;
  const size_t states = col_count > first ? static_cast<size_t>(col_count - first) : 0;
  row.states.clear();
  row.states.reserve(states);
  size_t pos = 0;
  const auto next = [&]() -> std::string_view {
    if (pos >= line.size()) return " ";
    const size_t length = CodePointLength(line, pos);
    const std::string_view ch(line.data() + pos, length);
    pos += length;
    return ch;
  };
  row.type = std::string(next());
  next();
  const std::string_view rest = std::string_view(line).substr(pos);
  if (IsAscii(rest)) {
    const size_t taken = std::min(states, rest.size());
    row.states.assign(rest.substr(0, taken));
    row.states.append(states - taken, ' ');
    return;
  }
  for (size_t i = 0; i < states; ++i) row.states += next();
}

// A timing row's two times come from their own line: taking a missing one from the label line
// below (as a read across line ends would) loses the row and shifts every line after it.
void SplitTimingTimes(std::string_view raw, LoadedTiming& row) {
  size_t pos = 0;
  const auto first = NextInteger(raw, pos);
  const auto second = NextInteger(raw, pos);
  if (first && second) {
    row.start_time = IntToStr(*first);
    row.end_time = IntToStr(*second);
  } else if (first) {
    // The writer writes " 20" for a row with only an end time and "10 " for only a start time.
    (IsSeparator(raw.front()) ? row.end_time : row.start_time) = IntToStr(*first);
  }
}

}  // namespace

std::string WriteDataFile(const Parameters& parameters, const DiagramTables& tables) {
  Writer w(tables);
  const CellTable& signals = tables.Signals;
  const int32_t rows = signals.RowCount();
  const int32_t cols = signals.ColCount();

  w.Fixed(";Pulsedex data file");
  w.Fixed("Common data");
  w.Field(parameters.Scale, "Масштаб");
  w.Field(parameters.DrawEndTime, "Конечное время");
  w.Field(parameters.DrawStep, "Цена деления");
  w.Fixed("");
  w.Fixed("Signals data:");
  w.Fixed(IntToStr(rows) + " " + IntToStr(cols));

  // The growth row is left out, and so is the growth column's time, though not its states.
  std::string& out = w.out();
  for (int32_t c = SignalsCol::kFirstState; c <= cols - 2; ++c) {
    const auto time = w.Time(TableId::kSignals, c, SignalsRow::kTime);
    out += time ? IntToStr(*time) + " " : std::string("-1 ");
  }
  out += kEol;

  for (int32_t r = SignalsRow::kFirstSignal; r <= rows - 2; ++r) {
    w.Cell(TableId::kSignals, SignalsCol::kName, r);
    // The type's first character only, so that the state of column c stands at position c
    // whatever the type text is.
    w.Char(TableId::kSignals, SignalsCol::kType, r);
    out += ' ';
    w.Chars(r, SignalsCol::kFirstState, cols - 1);
    out += kEol;
  }

  w.Fixed("");
  w.Fixed("Timings data:");
  const int32_t timing_rows = tables.Timings.RowCount();
  w.Fixed(IntToStr(timing_rows));
  for (int32_t r = TimingsRow::kFirst; r <= timing_rows - 2; ++r) {
    w.Cell(TableId::kTimings, TimingsCol::kStartSignal, r);
    w.Cell(TableId::kTimings, TimingsCol::kEndSignal, r);
    const auto start = w.Time(TableId::kTimings, TimingsCol::kStartTime, r);
    const auto end = w.Time(TableId::kTimings, TimingsCol::kEndTime, r);
    w.Fixed((start ? IntToStr(*start) : "") + " " + (end ? IntToStr(*end) : ""));
    w.Cell(TableId::kTimings, TimingsCol::kLabel, r);
    w.Fixed("");
  }

  w.Fixed("Comments data:");
  const int32_t comment_rows = tables.Comments.RowCount();
  w.Fixed(IntToStr(comment_rows));
  for (int32_t r = CommentsRow::kFirst; r <= comment_rows - 2; ++r) {
    w.Cell(TableId::kComments, CommentsCol::kSignal, r);
    w.Cell(TableId::kComments, CommentsCol::kTime, r);
    w.Cell(TableId::kComments, CommentsCol::kText, r);
    w.Fixed("");
  }
  w.Values();
  return EncodeForFile(std::move(out));
}

LoadedData ReadDataFile(std::string_view bytes) {
  LoadedData data;
  Reader in(bytes);
  data.encoding = in.encoding();

  in.SkipLine();
  in.SkipLine();
  data.parameters.Scale = in.Line();
  data.parameters.DrawEndTime = in.Line();
  data.parameters.DrawStep = in.Line();
  in.SkipLine();
  in.SkipLine();

  data.signals_row_count = in.Integer();
  data.signals_col_count = in.Integer();
  in.SkipLine();
  // The loops run over the counts as the table will hold them.
  const int32_t rows = std::max(data.signals_row_count, 1);
  const int32_t cols = std::max(data.signals_col_count, 1);
  // Each signal row takes two lines, after the line of times.
  // The signal rows and the time columns up to the growth row and column.
  const int32_t signal_rows = std::max(rows - 1 - SignalsRow::kFirstSignal, 0);
  const int32_t time_cols = std::max(cols - 1 - SignalsCol::kFirstState, 0);
  CheckTableSize(TableId::kSignals, rows, cols, bytes.size(),
                 [&] { return in.RowsAhead(signal_rows, 2, 1); });

  data.times.resize(static_cast<size_t>(time_cols));
  for (int32_t& time : data.times) time = in.Integer();
  in.SkipLine();

  data.signals.resize(static_cast<size_t>(signal_rows));
  for (LoadedSignal& row : data.signals) {
    row.name = in.Line();
    // The type, the blank and a character per state column: the rest of the line is unused.
    SplitTypeLine(in.LinePrefix(static_cast<size_t>(std::max(cols, 2))), cols, row);
  }

  in.SkipLine();
  in.SkipLine();
  data.timings_row_count = in.Integer();
  in.SkipLine();
  const int32_t timing_rows = std::max(data.timings_row_count, 2);
  CheckTableSize(TableId::kTimings, timing_rows, TimingsCol::kCount, bytes.size(),
                 [&] { return in.RowsAhead(timing_rows - 2, 5, 0); });
  data.timings.resize(static_cast<size_t>(timing_rows - 2));
  for (LoadedTiming& row : data.timings) {
    row.start_signal = in.Line();
    row.end_signal = in.Line();
    SplitTimingTimes(in.RawLine(), row);
    row.label = in.Line();
    in.SkipLine();
  }

  in.SkipLine();
  data.comments_row_count = in.Integer();
  in.SkipLine();
  const int32_t comment_rows = std::max(data.comments_row_count, 2);
  CheckTableSize(TableId::kComments, comment_rows, CommentsCol::kCount, bytes.size(),
                 [&] { return in.RowsAhead(comment_rows - 2, 4, 0); });
  data.comments.resize(static_cast<size_t>(comment_rows - 2));
  for (LoadedComment& row : data.comments) {
    row.signal = in.Line();
    row.time = in.Line();
    row.text = in.Line();
    in.SkipLine();
  }

  // The values section is known by its header: a file of the older layout ends here.
  if (in.RawLine() != kValuesHeader) return data;
  const int32_t value_count = in.Integer();
  in.SkipLine();
  // One entry per cell where a state can stand, the file's last for it: a file may repeat an
  // entry millions of times, and what it keeps is no more than the table has cells. The texts
  // stay in the file's bytes until the last entry of each cell is known.
  std::unordered_map<uint64_t, size_t> index;  // (row, column) to the place in `kept`
  std::vector<std::pair<LoadedValue, std::string_view>> kept;
  // Each value takes its own lines, so a count larger than the file is only read to its end.
  for (int32_t i = 0; i < value_count && !in.AtEnd(); ++i) {
    LoadedValue value;
    value.row = in.Integer();
    value.col = in.Integer();
    in.SkipLine();
    const std::string_view text = in.View();
    if (value.row < SignalsRow::kFirstSignal || value.row > rows - 2 ||
        value.col < SignalsCol::kFirstState || value.col >= cols ||
        text.find_first_not_of('\r') == std::string_view::npos) {
      continue;
    }
    const uint64_t cell =
        uint64_t{static_cast<uint32_t>(value.row)} << 32 | static_cast<uint32_t>(value.col);
    const auto [at, added] = index.try_emplace(cell, kept.size());
    if (added) {
      kept.emplace_back(std::move(value), text);
    } else {
      kept[at->second].second = text;
    }
  }
  data.values.reserve(kept.size());
  for (auto& [value, text] : kept) {
    value.text = in.Text(text);
    data.values.push_back(std::move(value));
  }
  return data;
}

void ApplyLoadedData(const LoadedData& loaded, Parameters& parameters, DiagramTables& tables) {
  parameters = loaded.parameters;
  ResetTables(tables);

  CellTable& signals = tables.Signals;
  TableWriter writer(tables);
  signals.SetRowCount(loaded.signals_row_count);
  signals.SetColCount(loaded.signals_col_count);
  for (size_t i = 0; i < loaded.times.size(); ++i) {
    const auto col = static_cast<int32_t>(i + SignalsCol::kFirstState);
    // A negative time stands for an empty cell.
    SetSignalsText(writer, col, SignalsRow::kTime,
                   loaded.times[i] < 0 ? std::string() : IntToStr(loaded.times[i]));
  }
  for (size_t i = 0; i < loaded.signals.size(); ++i) {
    const LoadedSignal& row = loaded.signals[i];
    const auto r = static_cast<int32_t>(i + SignalsRow::kFirstSignal);
    SetSignalsText(writer, SignalsCol::kName, r, row.name);
    signals.SetCell(SignalsCol::kType, r, row.type);
    int32_t col = SignalsCol::kFirstState;
    for (size_t pos = 0; pos < row.states.size(); ++col) {
      const size_t length =
          static_cast<unsigned char>(row.states[pos]) < 0x80 ? 1 : CodePointLength(row.states, pos);
      signals.SetCell(col, r, row.states.substr(pos, length));
      pos += length;
    }
  }

  // Where the type lines have a character: a value elsewhere has no cell to go to.
  for (const LoadedValue& value : loaded.values) {
    if (value.row >= SignalsRow::kFirstSignal && value.row <= signals.RowCount() - 2 &&
        value.col >= SignalsCol::kFirstState && value.col < signals.ColCount() &&
        !value.text.empty()) {
      signals.SetCell(value.col, value.row, value.text);
    }
  }

  if (loaded.timings_row_count > 2) tables.Timings.SetRowCount(loaded.timings_row_count);
  for (size_t i = 0; i < loaded.timings.size(); ++i) {
    const LoadedTiming& row = loaded.timings[i];
    const auto r = static_cast<int32_t>(i + TimingsRow::kFirst);
    tables.Timings.SetCell(TimingsCol::kStartSignal, r, row.start_signal);
    tables.Timings.SetCell(TimingsCol::kStartTime, r, row.start_time);
    tables.Timings.SetCell(TimingsCol::kEndSignal, r, row.end_signal);
    tables.Timings.SetCell(TimingsCol::kEndTime, r, row.end_time);
    tables.Timings.SetCell(TimingsCol::kLabel, r, row.label);
  }

  if (loaded.comments_row_count > 2) tables.Comments.SetRowCount(loaded.comments_row_count);
  for (size_t i = 0; i < loaded.comments.size(); ++i) {
    const LoadedComment& row = loaded.comments[i];
    const auto r = static_cast<int32_t>(i + CommentsRow::kFirst);
    tables.Comments.SetCell(CommentsCol::kSignal, r, row.signal);
    tables.Comments.SetCell(CommentsCol::kTime, r, row.time);
    tables.Comments.SetCell(CommentsCol::kText, r, row.text);
  }
}

void SaveDataFile(const std::string& path, const Parameters& parameters,
                  const DiagramTables& tables) {
  const std::string bytes = WriteDataFile(parameters, tables);
  try {
    WriteFileSafely(path, bytes);
  } catch (const FileWriteError& e) {
    throw DataWriteError(e, path);
  }
}

LoadedData LoadDataFile(const std::string& path) { return ReadDataFile(ReadWholeFile(path)); }

void LoadDataFile(const std::string& path, Parameters& parameters, DiagramTables& tables) {
  ApplyLoadedData(LoadDataFile(path), parameters, tables);
}

}  // namespace pulsedex

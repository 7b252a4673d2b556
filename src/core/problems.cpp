// SPDX-License-Identifier: MIT
// The Russian wording of every problem the window lists lives here, and only here.
#include "core/problems.h"

#include <algorithm>
#include <array>

#include "core/linter.h"
#include "core/table_layout.h"
#include "core/text.h"

namespace pulsedex {
namespace {

// Words a model's conversion failures and the linter's findings as one list of problems.
// CollectProblems takes the failures from the model first and words each with FailureText, then
// runs CheckDiagram and words what it returns with FindingText. The failures must be at hand
// before the findings, because RepeatsFailure drops a finding whose text a failure already
// reports. Places link the steps: TextAt reads the typed text back from the model through one, and
// ProblemPlaceText words one by itself. Nothing is kept between calls.
std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// A row or column of a finding's message, counted from 1 as the place texts are.
std::string Counted(const std::string& from_zero) {
  // Text that does not parse comes back unchanged. The sum is made in 64 bits, so "4" gives "5"
  // and "2147483647" gives "2147483648" without overflow.
  const std::optional<int32_t> n = TryStrToInt(from_zero);
  return n ? IntToStr(int64_t{*n} + 1) : from_zero;
}

// Indexed by the column of a parameter's place, so the order must match the fields array in
// TextAt: Scale, DrawEndTime, DrawStep.
constexpr std::array<const char*, 3> kFieldNames = {"Масштаб", "Конечное время", "Цена деления"};

// The names must match what the linter writes in Finding::table. Any other text counts as a
// parameter, so a table new to the linter would be reported as a field without an error.
Source SourceOfTable(const std::string& table) {
  if (table == "Signals") return Source::kSignals;
  if (table == "Timings") return Source::kTimings;
  if (table == "Comments") return Source::kComments;
  return Source::kParameters;
}

// The pointer leads into the model's own tables and must not outlive them. Null stands for the
// parameters, which have no table, and sends TextAt to their fields.
const CellTable* TableOf(const DiagramModel& model, Source source) {
  switch (source) {
    case Source::kSignals:
      return &model.tables().Signals;
    case Source::kTimings:
      return &model.tables().Timings;
    case Source::kComments:
      return &model.tables().Comments;
    case Source::kParameters:
      break;
  }
  return nullptr;
}

// The text at a place: a cell, or a parameter as typed.
std::string TextAt(const DiagramModel& model, const Place& place) {
  if (const CellTable* table = TableOf(model, place.source))
    return table->Cell(place.column, place.row);
  const Parameters& p = model.parameters();
  const std::array<const std::string*, 3> fields = {&p.Scale, &p.DrawEndTime, &p.DrawStep};
  // The clamp keeps the index inside the array: column -1 reads Scale and column 7 reads DrawStep.
  return *fields[static_cast<size_t>(std::clamp(place.column, 0, 2))];
}

// The cause is the text that failed to convert; the place is the stretch that suffers from it, and
// the two may be different cells.
std::string FailureText(const DiagramModel& model, const ConversionFailure& failure) {
  const std::string cause_text = TextAt(model, failure.cause);
  // Column 0 means the scale only among the parameters, so the source is tested too.
  const bool scale = failure.cause.source == Source::kParameters && failure.cause.column == 0;
  const std::string not_number =
      Quoted(cause_text) + (scale ? " — не десятичное число" : " — не целое число");
  // Everything below reads the place as a cell of Signals, so a failure that ends the build
  // returns before that, whichever table it is in.
  if (failure.stops_build) return not_number + ": построение останавливается здесь";
  const CellTable& signals = model.tables().Signals;
  const std::string stretch =
      "отрезок " + Quoted(signals.Cell(failure.place.column, failure.place.row)) + " сигнала " +
      Quoted(signals.Cell(SignalsCol::kName, failure.place.row));
  if (failure.cause.source == Source::kSignals && failure.cause.column == SignalsCol::kType) {
    return stretch + " нарисован как одиночный сигнал: тип сигнала пуст";
  }
  const std::string where = failure.cause.source == Source::kParameters
                                ? "конечное время " + Quoted(cause_text)
                                : "время " + Quoted(cause_text) + " (столбец " +
                                      IntToStr(int64_t{failure.cause.column} + 1) + ")";
  return stretch + " нарисован не на своём месте: " + where +
         (scale ? " — не десятичное число" : " — не целое число");
}

// Chosen by code, never by message. The arguments are taken by position, so a change of their
// order in the linter changes the meaning here with no compile error.
std::string FindingText(const Finding& f) {
  // A missing argument reads as empty text, which also leaves out the optional endings below that
  // test for it.
  const auto arg = [&f](size_t i) { return i < f.args.size() ? f.args[i] : std::string(); };
  const std::string& code = f.code;
  if (code == "scale-not-number") return Quoted(arg(0)) + " — не десятичное число";
  if (code == "end-time-not-integer" || code == "step-not-integer") {
    return Quoted(arg(0)) + " — не целое число";
  }
  if (code == "step-not-positive") return arg(0) + " — не больше нуля: деления не рисуются";
  if (code == "slow-ticks") {
    return "делений получается " + arg(0) + "; найти те, что попадают на картинку шириной " +
           arg(1) + " точек, — около " + arg(2) + " шагов (больше " + arg(3) +
           "): построение может занять секунды";
  }
  if (code == "duplicate-name") {
    return "имя " + Quoted(arg(0)) + " уже есть в строке " + Counted(arg(1)) +
           ": обозначения и комментарии ставятся у первой";
  }
  if (code == "name-cut") {
    return "имя " + Quoted(arg(0)) + " шириной " + arg(1) + " точек, а слева от оси времени " +
           "места " + arg(2) + ": картинка обрезает его по левому краю";
  }
  if (code == "time-not-integer") {
    std::string text = "время " + Quoted(arg(0)) + " — не целое число";
    if (f.table != "Signals") text += ": построение останавливается здесь";
    return text;
  }
  // The arguments are not used in their own order: "5", "3", "8" say that time 5 is not greater
  // than the previous 8 in column 4.
  if (code == "time-not-increasing") {
    return "время " + arg(0) + " не больше предыдущего (" + arg(2) + " в столбце " +
           Counted(arg(1)) + ")";
  }
  if (code == "state-without-time") return "состояние стоит в столбце без времени";
  if (code == "row-without-name") return "в строке есть состояния, но нет имени: она не рисуется";
  if (code == "type-empty") return "у сигнала " + Quoted(arg(0)) + " есть состояния, но тип пуст";
  if (code == "type-cyrillic") {
    return "тип " + Quoted(arg(0)) + " начинается с русской буквы: шине нужна латинская M";
  }
  if (code == "value-in-single-signal") {
    return "значение " + Quoted(arg(0)) + " в одиночном сигнале: рисуется только " +
           Quoted(arg(1)) + " (значению нужна шина, тип M)";
  }
  if (code == "state-draws-nothing") {
    std::string text = "состояние " + Quoted(arg(0)) + " ничего не рисует";
    if (!arg(1).empty()) text += " (состояния пишутся заглавными: " + Quoted(arg(1)) + ")";
    return text;
  }
  if (code == "value-does-not-fit") {
    // A filled second argument is the value's length in bytes; the first then holds only its
    // beginning, hence the added ellipsis, and the width is a bound it exceeds.
    const std::string value = arg(1).empty() ? "значение " + Quoted(arg(0)) + " шириной " + arg(2)
                                             : "значение " + Quoted(arg(0) + "…") + " (" + arg(1) +
                                                   " байт) шире " + arg(2);
    return value + " точек, а в его рамке места " + arg(3) + " при масштабе " + arg(4) + ": " +
           (arg(6).empty() ? std::string("не нарисовано") : "нарисовано как " + Quoted(arg(5)));
  }
  if (code == "name-unknown") {
    // A comment names one signal, so its column is not looked at; in other tables the column tells
    // the start signal from the end one.
    const char* role = f.table == "Comments"                  ? "сигнал "
                       : f.column == TimingsCol::kStartSignal ? "начальный сигнал "
                                                              : "конечный сигнал ";
    std::string text = role + Quoted(arg(0)) + ": такого сигнала нет";
    if (!arg(1).empty()) text += " (может быть, " + Quoted(arg(1)) + "?)";
    return text;
  }
  if (code == "time-outside-drawing") {
    return "время " + arg(0) + " лежит вне 0 .. " + arg(1) + " (конечное время)";
  }
  if (code == "start-signal-empty") return "начальный сигнал пуст: строка не рисуется";
  if (code == "time-empty") return "время пусто: комментарий не рисуется";
  return f.message;  // a finding new to this list keeps its own words rather than none
}

// Findings that say again what a build failure at the same text says.
bool RepeatsFailure(const Finding& f, const Place& place,
                    const std::vector<ConversionFailure>& failures) {
  static constexpr std::array<std::string_view, 5> kConversionCodes = {
      "scale-not-number", "end-time-not-integer", "step-not-integer", "time-not-integer",
      "type-empty"};
  // Other codes stay even at a cell where a conversion failed, since they tell something the
  // failure does not.
  if (std::find(kConversionCodes.begin(), kConversionCodes.end(), f.code) ==
      kConversionCodes.end()) {
    return false;
  }
  // Compared with the cause, not the place: a finding sits on the unreadable text itself, while
  // the failure's place is the stretch it spoils.
  return std::any_of(failures.begin(), failures.end(),
                     [&](const ConversionFailure& failure) { return failure.cause == place; });
}

}  // namespace

std::vector<Problem> CollectProblems(const DiagramModel& model, Canvas* measure) {
  const std::vector<ConversionFailure> failures = model.Failures();
  std::vector<Problem> problems;
  // Failures are not merged, so one bad text that spoils three stretches gives three problems with
  // the same cause.
  for (const ConversionFailure& failure : failures) {
    problems.push_back({failure.place, failure.cause, FailureText(model, failure), failure.message,
                        failure.stops_build});
  }
  for (const Finding& f : CheckDiagram(model, measure)) {
    const Place place{SourceOfTable(f.table), f.row, f.column};
    if (RepeatsFailure(f, place, failures)) continue;
    // A finding has no second cell to mark, so its place serves as the cause too.
    problems.push_back({place, place, FindingText(f), {}, false});
  }
  return problems;
}

std::string ProblemPlaceText(const Place& place) {
  // Handled before the tables because a parameter's row is -1, which would be worded as row 0.
  if (place.source == Source::kParameters) {
    return std::string("поле ") +
           Quoted(kFieldNames[static_cast<size_t>(std::clamp(place.column, 0, 2))]);
  }
  const char* table = place.source == Source::kSignals   ? "Сигналы"
                      : place.source == Source::kTimings ? "Обозначения"
                                                         : "Комментарии";
  return std::string(table) + ", строка " + IntToStr(int64_t{place.row} + 1) + ", столбец " +
         IntToStr(int64_t{place.column} + 1);
}

}  // namespace pulsedex

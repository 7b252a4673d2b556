// SPDX-License-Identifier: MIT
#include "core/problems.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/linter.h"

namespace pulsedex {
namespace {

// One clean signal "a" of type S over times 0, 10, 20 and an annotation from it to itself.
struct Small {
  // SetCell takes the column before the row, both counted from zero. Row 1 of Signals holds the
  // times from column 3 on; each signal below has its name in column 1, its type in column 2 and
  // its states under the times.
  Small() {
    ResetTables(t);
    CellTable& s = t.Signals;
    s.SetRowCount(4);
    for (int c = 3; c < 6; ++c) s.SetCell(c, 1, std::to_string((c - 3) * 10));
    s.SetCell(1, 2, "a");
    s.SetCell(2, 2, "S");
    // Column 5 gets no state, so the last stretch starts at time 10 and ends at DrawEndTime. No
    // stretch reads the time 20, and the cases below rely on that.
    s.SetCell(3, 2, "0");
    s.SetCell(4, 2, "1");
    t.Timings.SetRowCount(3);
    // Columns 1 to 5 are the start signal, start time, end signal, end time and text.
    const char* timing[] = {"a", "0", "a", "10", "%t"};
    for (int c = 1; c <= 5; ++c) t.Timings.SetCell(c, 1, timing[c - 1]);
  }
  // Builds the model anew from the tables and parameters as they stand, so a case must spoil them
  // before calling this. Each line joins the place and the words, in the order CollectProblems
  // gives them.
  std::vector<std::string> Lines() const {
    const DiagramModel model(t, p, ".");
    std::vector<std::string> lines;
    for (const Problem& problem : CollectProblems(model)) {
      lines.push_back(ProblemPlaceText(problem.place) + ": " + problem.text);
    }
    return lines;
  }
  Parameters p;
  DiagramTables t;
};

// Whole lists are compared, so an extra, missing or reordered problem fails a case. The tables
// count from zero and the messages from one: SetCell(4, 1, ...) on Timings is reported as row 2,
// column 5.
TEST(Problems, FailuresThenFindingsInRussianCountedFromOne) {
  const struct {
    const char* name;
    std::function<void(Small&)> spoil;
    std::vector<std::string> expected;
  } cases[] = {
      {"clean", [](Small&) {}, {}},
      // The linter's "empty type" says what both failures say: it is not listed again.
      {"empty type: each stretch is a failure at its first cell",
       [](Small& d) { d.t.Signals.SetCell(2, 2, ""); },
       {"Сигналы, строка 3, столбец 4: отрезок «0» сигнала «a» нарисован как одиночный сигнал: "
        "тип сигнала пуст",
        "Сигналы, строка 3, столбец 5: отрезок «1» сигнала «a» нарисован как одиночный сигнал: "
        "тип сигнала пуст"}},
      {"end time: the field stops the build, the last stretch reads it",
       [](Small& d) { d.p.DrawEndTime = "x"; },
       {"поле «Конечное время»: «x» — не целое число: построение останавливается здесь",
        "Сигналы, строка 3, столбец 5: отрезок «1» сигнала «a» нарисован не на своём месте: "
        "конечное время «x» — не целое число"}},
      {"a time cell that a stretch starts at",
       [](Small& d) { d.t.Signals.SetCell(4, 1, "1.5"); },
       {"Сигналы, строка 3, столбец 4: отрезок «0» сигнала «a» нарисован не на своём месте: "
        "время «1.5» (столбец 5) — не целое число",
        "Сигналы, строка 3, столбец 5: отрезок «1» сигнала «a» нарисован не на своём месте: "
        "время «1.5» (столбец 5) — не целое число"}},
      {"a time cell that no stretch reads is the linter's",
       [](Small& d) { d.t.Signals.SetCell(5, 1, "y"); },
       {"Сигналы, строка 2, столбец 6: время «y» — не целое число"}},
      {"annotation: unknown name with a hint, time that stops the build",
       [](Small& d) {
         // Differs from the signal "a" only in case, which is what brings the hint.
         d.t.Timings.SetCell(3, 1, "A");
         d.t.Timings.SetCell(4, 1, "");
       },
       {"Обозначения, строка 2, столбец 5: «» — не целое число: построение останавливается "
        "здесь",
        "Обозначения, строка 2, столбец 4: конечный сигнал «A»: такого сигнала нет (может быть, "
        "«a»?)"}},
      {"duplicate name counts its first row from one",
       [](Small& d) {
         // The new row has a name but no states, so the empty type adds no problem of its own.
         d.t.Signals.SetRowCount(5);
         d.t.Signals.SetCell(1, 3, "a");
       },
       {"Сигналы, строка 4, столбец 2: имя «a» уже есть в строке 3: обозначения и комментарии "
        "ставятся у первой"}},
      {"step",
       [](Small& d) { d.p.DrawStep = "0"; },
       {"поле «Цена деления»: 0 — не больше нуля: деления не рисуются"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Small d;
    c.spoil(d);
    EXPECT_EQ(d.Lines(), c.expected);
  }
}

// Each finding the linter can make has Russian words: none falls back to its English message.
TEST(Problems, EveryFindingOfTheLinterIsWordedInRussian) {
  Small d;
  CellTable& s = d.t.Signals;
  s.SetRowCount(8);
  // With the 7 set next, the times read 7, 5, 20.
  s.SetCell(4, 1, "5");  // no longer increasing after the next
  s.SetCell(3, 1, "7");
  s.SetCell(1, 3, "a");   // duplicate
  s.SetCell(2, 3, "М");   // Cyrillic
  s.SetCell(3, 3, "10");  // value in a single signal
  s.SetCell(4, 3, "q");   // draws nothing
  s.SetCell(7, 3, "1");   // no time
  s.SetCell(3, 4, "1");   // no name
  s.SetCell(1, 5, "nostates");
  // DrawEndTime keeps its default here, and 500 lies beyond it.
  d.t.Timings.SetCell(4, 1, "500");  // outside
  d.t.Timings.SetRowCount(4);
  d.t.Timings.SetCell(2, 2, "1");  // no start signal
  d.t.Comments.SetRowCount(3);
  d.t.Comments.SetCell(2, 1, "text");  // no time
  // No signal is called "b", so this comment has a time but nothing to stand at.
  d.t.Comments.SetCell(0, 2, "b");
  d.t.Comments.SetCell(1, 2, "1");
  const DiagramModel model(d.t, d.p, ".");
  const std::vector<Finding> findings = CheckDiagram(model);
  // Guards the checks below, which would pass trivially if the linter found nothing.
  ASSERT_GE(findings.size(), 9u);
  size_t worded = 0;
  for (const Problem& problem : CollectProblems(model)) {
    // Problems with a build message are left out, so that the count covers the linter's findings
    // alone.
    if (!problem.build_message.empty()) continue;
    ++worded;
    EXPECT_EQ(problem.text.find(" is "), std::string::npos) << problem.text;
    EXPECT_EQ(problem.text.find(" the "), std::string::npos) << problem.text;
  }
  // A finding dropped because a failure already says the same would make the count fall short, so
  // this diagram must avoid such overlaps.
  EXPECT_EQ(worded, findings.size());
}

}  // namespace
}  // namespace pulsedex

// SPDX-License-Identifier: MIT
// Everything wrong with a diagram in one list, worded in Russian for the window: each conversion
// failure a build meets and each finding of the linter, at the cell or field it concerns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/canvas.h"
#include "core/diagram_model.h"

namespace pulsedex {

struct Problem {
  // Where it is shown and where going to it leads; rows and columns from 0 as the tables count.
  Place place;
  // A second cell or field to mark: the text that a failed stretch could not read.
  Place cause;
  std::string text;  // Russian, without the place
  // For a conversion failure, the message the build shows for it; empty for a linter finding.
  std::string build_message;
  bool stops_build = false;
};

// The build's failures first, in the order it meets them, then the linter's findings. A finding
// that only repeats what a failure reports (a time or parameter that does not convert, an empty
// type) is left out. With `measure`, values and names are measured as the linter does.
std::vector<Problem> CollectProblems(const DiagramModel& model, Canvas* measure = nullptr);

// "Сигналы, строка 3, столбец 5" (counted from 1, as the user does), "поле «Масштаб»".
std::string ProblemPlaceText(const Place& place);

}  // namespace pulsedex

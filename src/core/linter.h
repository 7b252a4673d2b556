// SPDX-License-Identifier: MIT
// Finds what would make a drawing wrong or noisy, without drawing it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/canvas.h"
#include "core/diagram_model.h"
#include "core/diagram_tables.h"

namespace pulsedex {

struct Finding {
  std::string table;  // "Signals", "Timings", "Comments" or "Parameters"
  int32_t row;        // cell address as the tables count it, from 0; -1 for a parameter
  int32_t column;
  // What kind of finding it is, one short name that stays when the wording of messages changes
  // ("time-not-increasing"), for tools that sort or filter the findings.
  std::string code;
  std::string message;
  // The message's variable parts (texts as typed, numbers in decimal, rows and columns from 0),
  // in the order its translations take them, so that another language words the same finding.
  std::vector<std::string> args;
};

// With `measure`, a canvas that measures text as the drawing's canvas does, every bus value is
// also measured against its box and every name against the room left of the time axis; the
// canvas is left in the font last measured with.
std::vector<Finding> CheckDiagram(const DiagramModel& model, Canvas* measure = nullptr);
// The same for the model of these tables and parameter texts.
std::vector<Finding> CheckDiagram(const Parameters& parameters, const DiagramTables& tables,
                                  std::string_view decimal_separator, Canvas* measure = nullptr);

// "Signals row 2, column 5: ...", "Parameters, DrawStep: ...".
std::string FormatFinding(const Finding& finding);

}  // namespace pulsedex

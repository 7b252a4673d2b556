// SPDX-License-Identifier: MIT
// What a text format of the diagram is (a dump, a document, an exchange file): the exporters that
// write one describe it here, without Qt, and the table of output formats lists it beside the
// pictures, so that the tool and the window find every output in one place.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagram_tables.h"

namespace pulsedex {

// A choice the format offers: the tool's --NAME, and what the window's export gives it.
struct TextOption {
  std::string_view name;  // "timescale": the tool's --timescale
  bool takes_value;       // false: a switch, on when given
  // Given by the window's export; empty: left to the writer's default. A switch is on when set.
  std::string_view window_value;
};

// The options given, by name; a switch that is on has an empty value.
using TextOptions = std::map<std::string, std::string, std::less<>>;

struct TextExport {
  std::string text;
  std::vector<std::string> notes;  // what the format shows differently or leaves out
};

struct TextFormat {
  std::string_view name;   // lower case: the tool's export-NAME
  std::string_view label;  // how messages name it: "VCD"
  // The export dialog's file type entry, before the patterns, and the window's menu entry.
  std::string_view entry;
  std::string_view menu_text;
  // Lower case, without the point; the first is the one a saved name gets.
  std::vector<std::string_view> extensions;
  std::vector<TextOption> options;
  // The diagram as "Загрузить данные" leaves it; throws the exporter's error when it cannot be
  // written.
  TextExport (*write)(const Parameters& parameters, const DiagramTables& tables,
                      const TextOptions& options);
};

}  // namespace pulsedex

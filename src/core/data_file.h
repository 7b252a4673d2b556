// SPDX-License-Identifier: MIT
// The `.dtx` data file: the three parameter texts and the cells of `Signals`, `Timings` and
// `Comments`, one fixed order of CR LF lines. Reading parses the whole file before anything is
// applied, so a file that fails to load leaves the diagram as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagram_tables.h"
#include "core/error.h"

namespace pulsedex {

enum class FileEncoding {
  kWindows1251,  // every text was representable there: the bytes old files have always had
  kUtf8,         // no byte-order mark, valid UTF-8 throughout (all-ASCII files read as this)
  kUtf8WithBom,
};

// Signal row r (from 2 on) as the file gives it.
struct LoadedSignal {
  std::string name;
  std::string type;    // exactly one character: position 1 of the type line
  std::string states;  // exactly one character per column from 3 to C-1, in UTF-8
};

struct LoadedTiming {
  std::string start_signal;
  std::string start_time;  // empty or plain decimal
  std::string end_signal;
  std::string end_time;  // empty or plain decimal
  std::string label;
};

struct LoadedComment {
  std::string signal;
  std::string time;  // as text, never converted
  std::string text;
};

// A state of more than one character, which the type line holds only the first of.
struct LoadedValue {
  int32_t row = 0;
  int32_t col = 0;
  std::string text;
};

// Everything a file sets, held apart from the window's tables until ApplyLoadedData.
struct LoadedData {
  Parameters parameters{"", "", ""};
  FileEncoding encoding = FileEncoding::kUtf8;
  // The counts as the file gives them; the tables raise a count below 1 to 1.
  int32_t signals_row_count = 0;
  int32_t signals_col_count = 0;
  std::vector<int32_t> times;  // columns 3 to C-2; a negative time leaves its column empty
  std::vector<LoadedSignal> signals;
  int32_t timings_row_count = 0;  // applied only above 2, as are the comments'
  std::vector<LoadedTiming> timings;
  int32_t comments_row_count = 0;
  std::vector<LoadedComment> comments;
  // Where a state can stand, one per cell: the file's last entry for it that is not empty.
  std::vector<LoadedValue> values;
};

// The bytes of the file. Throws DataFileError, naming the cell, for a time that is neither empty
// nor an integer or a text holding a line break: the reader would reject or misread such a file.
std::string WriteDataFile(const Parameters& parameters, const DiagramTables& tables);

// Throws InOutError(106) for a malformed integer and DataFileError for table sizes that the file
// cannot plausibly fill. A file that simply ends early is no error.
LoadedData ReadDataFile(std::string_view bytes);

// The fields, then `ResetTables`, then the counts and the cells.
void ApplyLoadedData(const LoadedData& loaded, Parameters& parameters, DiagramTables& tables);

// Validates and encodes first, then replaces `path` as a whole; the previous file survives any
// failure. File errors are InOutError with the number of the message table.
void SaveDataFile(const std::string& path, const Parameters& parameters,
                  const DiagramTables& tables);

LoadedData LoadDataFile(const std::string& path);
// Load and apply; on any failure `parameters` and `tables` are untouched.
void LoadDataFile(const std::string& path, Parameters& parameters, DiagramTables& tables);

}  // namespace pulsedex
